#include "core/store/repository.h"

#include "core/messages/catalogue.h"
#include "core/store/loader.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace store {
namespace {

// A load of the whole table leaves the memory of what it read through
// behind (the engine's pages, the pools' tables, the rows' room while they
// grew); the allocator keeps it for later unless told to give it back.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace text = messages::text;

// Generations count over every repository, so that an index derived from
// one copy is never taken for that of another.
quint64 nextGeneration()
{
    static std::atomic<quint64> generations{0};
    return ++generations;
}

// Whether two records hold the same value in a column, each with the values
// the store held where the record cannot give them back.
bool sameStoredValue(const Kundensatz& a, const StoredValues* aStored, const Kundensatz& b,
                     const StoredValues* bStored, int column)
{
    const bool aHas = aStored && aStored->has(column);
    const bool bHas = bStored && bStored->has(column);
    if (aHas || bHas)
        return aHas && bHas && aStored->isTextBytes(column) == bStored->isTextBytes(column) &&
               aStored->values[size_t(column)] == bStored->values[size_t(column)];
    return kunden::sameValue(a, b, column);
}

Result notOpen()
{
    return Result::failed(ErrNotOpen, text::notOpen());
}

CustomerRepository* g_installed = nullptr;

} // namespace

CustomerRepository& repository()
{
    if (g_installed)
        return *g_installed;
    // Never destroyed: the SQL driver's own globals may be gone by then. The
    // store is closed when the application object goes.
    static CustomerRepository* made = [] {
        auto* r = new CustomerRepository;
        if (QCoreApplication::instance())
            qAddPostRoutine([] { repository().close(); });
        return r;
    }();
    return *made;
}

CustomerRepository* installRepository(CustomerRepository* repository)
{
    return std::exchange(g_installed, repository);
}

CustomerRepository::CustomerRepository(QObject* parent)
    : QObject(parent), m_generation(nextGeneration())
{
}

CustomerRepository::~CustomerRepository()
{
    if (g_installed == this)
        g_installed = nullptr;
    close();
}

Result CustomerRepository::open(std::unique_ptr<Backend> backend)
{
    close();
    QVector<Kundensatz> rows;
    LoadDetail detail;
    if (const Result loaded = backend->loadAll(rows, detail); !loaded)
        return Result::failed(loaded.error);
    attach(std::move(backend), std::move(rows), std::move(detail));
    return Result::done();
}

void CustomerRepository::attach(std::unique_ptr<Backend> backend, QVector<Kundensatz> rows,
                                LoadDetail detail)
{
    close();
    m_backend = std::move(backend);
    m_backend->setOutsideChangeCallback([this] { outsideCall(); });
    m_connected = m_backend->isConnected();
    m_rows = std::move(rows);
    keepRoom();
    m_stored = std::move(detail.stored);
    m_misfits = std::move(detail.misfits);
    m_ledgerId = detail.largestLedgerId;
    m_open = true;
    m_generation = nextGeneration();
    releaseFreedMemory();
}

void CustomerRepository::close()
{
    if (m_open)
        emit aboutToReset();
    const bool wasOpen = m_open;
    m_open = false;
    m_rows.clear();
    m_stored.clear();
    m_misfits = Misfits();
    m_ledgerId = 0;
    m_generation = nextGeneration();
    m_backend.reset();
    m_connected = true;
    if (wasOpen)
        emit reset();
}

QString CustomerRepository::fileName() const
{
    return m_backend ? m_backend->name() : QString();
}

QString CustomerRepository::location() const
{
    return m_backend ? m_backend->location() : QString();
}

qint64 CustomerRepository::largestId() const
{
    const qint32 copied = m_rows.isEmpty() ? 0 : m_rows.constLast().ID;
    return std::max(copied, m_ledgerId);
}

void CustomerRepository::noteLedgerId(qint32 id)
{
    m_ledgerId = std::max(m_ledgerId, id);
}

void CustomerRepository::outsideCall()
{
    // Taken first: a receiver of the signals may close the store.
    const std::optional<qint32> booked = m_backend->takeLedgerChange();
    const bool connected = isConnected();
    if (connected != std::exchange(m_connected, connected)) {
        if (connected)
            emit connectionBack();
        else
            emit connectionLost();
    }
    emit outsideChangesWaiting();
    if (booked && m_open)
        emit ledgerChanged(*booked);
}

int CustomerRepository::indexOfId(qint32 id) const
{
    auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), id,
                               [](const Kundensatz& k, qint32 v) { return k.ID < v; });
    if (it == m_rows.cend() || it->ID != id)
        return -1;
    return int(it - m_rows.cbegin());
}

bool CustomerRepository::storedValue(int index, int column, QVariant& value) const
{
    if (index < 0 || index >= count() || m_stored.isEmpty())
        return false;
    const auto it = m_stored.constFind(m_rows[index].ID);
    if (it == m_stored.constEnd() || column < 0 || column >= kunden::FieldCount || !it->has(column))
        return false;
    value = it->values[size_t(column)];
    return true;
}

KeptRecord CustomerRepository::kept(int index) const
{
    KeptRecord kept;
    if (index < 0 || index >= count())
        return kept;
    kept.record = m_rows[index];
    const auto stored = m_stored.constFind(kept.record.ID);
    if (stored != m_stored.constEnd())
        kept.stored = *stored;
    return kept;
}

HeldRow CustomerRepository::held(int index) const
{
    const Kundensatz& k = m_rows[index];
    const auto stored = m_stored.constFind(k.ID);
    return {k, stored == m_stored.constEnd() ? nullptr : &*stored};
}

Result CustomerRepository::settled(const Result& written)
{
    const Outcome outcome = written.outcome;
    switch (outcome) {
    case Outcome::Done:
        return Result::done();
    case Outcome::ChangedMeanwhile:
        return Result::changedMeanwhile();
    case Outcome::HasRecruits:
    case Outcome::SelfRecruit:
    case Outcome::LeadsBack:
        // The caller names the rule; the error says what the write came to.
        return {outcome, EngineError(ErrChangedMeanwhile, text::changedMeanwhile()), {}};
    case Outcome::Failed:
    case Outcome::NotEmpty:
        break;
    }
    EngineError error = written.error;
    if (error.number == 0 && error.code.isEmpty())
        error.number = -1;
    return {outcome, std::move(error), {}};
}

bool CustomerRepository::reload()
{
    QVector<Kundensatz> rows;
    LoadDetail detail;
    if (!m_backend->loadAll(rows, detail))
        return false;
    emit aboutToReset();
    m_rows = std::move(rows);
    keepRoom();
    m_stored = std::move(detail.stored);
    // The ledger only grows.
    noteLedgerId(detail.largestLedgerId);
    m_generation = nextGeneration();
    emit reset();
    return true;
}

bool CustomerRepository::readRowAnew(qint32 id)
{
    // The file tells nothing of the other programs' changes and holds stored
    // values beside its rows: it is read whole.
    if (!isServer())
        return reload();
    QVector<Kundensatz> rows;
    if (!m_backend->fetch({id}, rows))
        return false;
    takeRow(id, rows.isEmpty() ? nullptr : &rows.constFirst());
    return true;
}

void CustomerRepository::followFileRow(int index)
{
    // The server hands back the row it wrote whole and tells of the others'
    // changes; the file does neither.
    if (isServer())
        return;
    if (m_backend->stillHeld(held(index)).outcome == Outcome::ChangedMeanwhile)
        reload();
}

Result CustomerRepository::refuseChanged(const KeptRecord& kept, kunden::Columns columns)
{
    const qint32 id = kept.record.ID;
    const int index = readRowAnew(id) ? indexOfId(id) : -1;
    if (index < 0)
        return refuseChangedMeanwhile();
    const Kundensatz& now = m_rows[index];
    const auto stored = m_stored.constFind(id);
    const StoredValues* nowStored = stored == m_stored.constEnd() ? nullptr : &*stored;
    const StoredValues* keptStored = kept.stored.columns ? &kept.stored : nullptr;
    kunden::Columns differing;
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (kunden::contains(columns, column) &&
            !sameStoredValue(kept.record, keptStored, now, nowStored, column))
            differing |= kunden::flagOf(column);
    }
    // Changed and changed back before it could be read: refused all the same.
    if (!differing)
        return refuseChangedMeanwhile();
    Result refused = Result::changedMeanwhile(differing);
    refused.error = {ErrChangedMeanwhile, text::changedMeanwhile()};
    return refused;
}

Result CustomerRepository::refuseChangedMeanwhile()
{
    // The copy is read anew; if even that fails it stays as it was.
    reload();
    Result refused = Result::changedMeanwhile();
    refused.error = {ErrChangedMeanwhile, text::changedMeanwhile()};
    return refused;
}

Result CustomerRepository::refuseRemovedMeanwhile()
{
    return refuseChangedMeanwhile();
}

Result CustomerRepository::insert(Kundensatz record)
{
    if (!m_open)
        return notOpen();
    const Result result = settled(m_backend->insert(record));
    if (!result)
        return result;
    insertRecord(record);
    m_generation = nextGeneration();
    return result;
}

Result CustomerRepository::update(const KeptRecord& kept, const Kundensatz& typed,
                                  kunden::Columns columns)
{
    if (!m_open)
        return notOpen();
    const qint32 id = kept.record.ID;
    const int edited = indexOfId(id);
    if (edited < 0) {
        // Removed by another program since it was shown.
        if (isServer())
            return refuseChangedMeanwhile();
        return Result::failed(ErrNoCurrentRecord, text::noCurrentRecord());
    }
    if (!columns) {
        // Nothing to write, so nothing to compare: the row must still be
        // there, its fields as the others wrote them.
        const Result still = m_backend->stillHeld(kept.held({}));
        if (still.outcome == Outcome::ChangedMeanwhile)
            return refuseChangedMeanwhile();
        if (const Result result = settled(still); !result)
            return result;
        followFileRow(edited);
        return Result::done();
    }
    // The record as the copy holds it now, with the columns typed; compared
    // only where written, so that the others' changes to the other fields stay.
    Kundensatz k = m_rows[edited];
    kunden::copyColumns(typed, k, columns);
    const Result written = m_backend->update(kept.held(columns), k, columns);
    if (written.outcome == Outcome::ChangedMeanwhile)
        return refuseChanged(kept, columns);
    if (const Result result = settled(written); !result)
        return result;
    emit aboutToReplace(edited);
    m_rows[edited] = k;
    // A written column now holds what the record holds.
    const auto stored = m_stored.find(id);
    if (stored != m_stored.end()) {
        for (int column = 0; column < kunden::FieldCount; ++column) {
            if (kunden::contains(columns, column))
                stored->drop(column);
        }
        if (!stored->columns)
            m_stored.erase(stored);
    }
    followFileRow(edited);
    m_generation = nextGeneration();
    return Result::done();
}

Result CustomerRepository::remove(const KeptRecord& kept)
{
    if (!m_open)
        return notOpen();
    const int index = indexOfId(kept.record.ID);
    if (index < 0)
        return Result::failed(ErrNoCurrentRecord, text::noCurrentRecord());
    const Result removed = m_backend->remove(kept.held(kunden::AllColumns));
    if (removed.outcome == Outcome::ChangedMeanwhile)
        return refuseChanged(kept, kunden::AllColumns);
    if (const Result result = settled(removed); !result)
        return result;
    emit aboutToRemove(index);
    m_stored.remove(kept.record.ID);
    m_rows.removeAt(index);
    m_generation = nextGeneration();
    return Result::done();
}

Result CustomerRepository::bulk(Result (Backend::*operation)())
{
    if (!m_open)
        return notOpen();
    return settled((m_backend.get()->*operation)());
}

Result CustomerRepository::deleteAll()
{
    if (const Result result = bulk(&Backend::deleteAll); !result)
        return result;
    emit aboutToReset();
    m_rows.clear();
    m_stored.clear();
    m_generation = nextGeneration();
    emit reset();
    return Result::done();
}

Result CustomerRepository::clearAllLinks()
{
    if (const Result result = bulk(&Backend::clearAllLinks); !result)
        return result;
    // The server's rows carry new versions now, and may hold rows this copy
    // has not seen yet.
    if (isServer() && reload())
        return Result::done();
    for (Kundensatz& k : m_rows)
        k.Von = 0;
    for (auto it = m_stored.begin(); it != m_stored.end();) {
        it->drop(kunden::Von);
        it = !it->columns ? m_stored.erase(it) : std::next(it);
    }
    m_generation = nextGeneration();
    return Result::done();
}

void CustomerRepository::keepRoom()
{
    // The room the load leaves for new customers stays; more than that, as
    // a table grown row by row may have, goes.
    if (m_rows.capacity() > tableRoom(m_rows.size()))
        m_rows.squeeze();
}

void CustomerRepository::insertRecord(const Kundensatz& k)
{
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), k.ID,
                               [](const Kundensatz& r, qint32 v) { return r.ID < v; });
    const int at = int(it - m_rows.begin());
    m_rows.insert(at, k);
    emit added(at);
}

Result CustomerRepository::readStored(QVector<Kundensatz>& rows) const
{
    if (!m_open || !m_backend)
        return Result::failed(-1, QStringLiteral("Es ist kein Kundenbestand geöffnet."));
    LoadDetail detail;
    if (const Result loaded = m_backend->loadAll(rows, detail); !loaded)
        return Result::failed(loaded.error);
    return Result::done();
}

namespace {

// A text another desk left as it was keeps the copy's string: the changed
// row then costs memory for its changed texts alone.
void shareUnchangedTexts(Kundensatz& taken, const Kundensatz& held)
{
    for (QString Kundensatz::*text :
         {&Kundensatz::Anrede, &Kundensatz::Vorname, &Kundensatz::Nachname,
          &Kundensatz::KundenNummer, &Kundensatz::Bemerkung}) {
        if (taken.*text == held.*text && (taken.*text).isNull() == (held.*text).isNull())
            taken.*text = held.*text;
    }
}

// The most customers a look at the row versions reads one by one; the
// server's triggers tell of more as "everything".
constexpr qsizetype ReadWholeAbove = 100;

} // namespace

void CustomerRepository::takeRow(qint32 id, const Kundensatz* row)
{
    const int index = indexOfId(id);
    if (index >= 0 && row) {
        const Kundensatz& k = m_rows[index];
        // The server raises the version with every change: the same version
        // is this program's own change, already in the copy.
        if (row->rowVersion != 0 && k.rowVersion == row->rowVersion)
            return;
        emit aboutToReplace(index);
        Kundensatz taken = *row;
        shareUnchangedTexts(taken, k);
        m_rows[index] = std::move(taken);
        m_stored.remove(id);
    } else if (index >= 0) {
        emit aboutToRemove(index);
        m_stored.remove(id);
        m_rows.removeAt(index);
    } else if (row) {
        insertRecord(*row);
    } else {
        return;
    }
    m_generation = nextGeneration();
}

bool CustomerRepository::takeOutsideChanges()
{
    if (!m_open || !m_backend)
        return false;
    OutsideChanges changes = m_backend->takeOutsideChanges();
    if (changes.isEmpty())
        return false;
    if (changes.whole)
        return reload();
    if (changes.checkVersions) {
        // A store that lost the connection asks again when it is back.
        if (!addChangedVersions(changes.ids))
            return false;
        // Many changes are read whole, as the server tells of a statement
        // that touched many rows: one by one, each new or removed record
        // would move the rest of the table.
        if (changes.ids.size() > ReadWholeAbove)
            return reload();
    }
    std::sort(changes.ids.begin(), changes.ids.end());
    changes.ids.erase(std::unique(changes.ids.begin(), changes.ids.end()), changes.ids.end());
    QVector<Kundensatz> rows;
    if (!m_backend->fetch(changes.ids, rows))
        return false;
    const quint64 before = m_generation;
    qsizetype next = 0;
    for (const qint32 id : changes.ids) {
        const bool there = next < rows.size() && rows[next].ID == id;
        takeRow(id, there ? &rows[next] : nullptr);
        if (there)
            ++next;
    }
    return m_generation != before;
}

bool CustomerRepository::addChangedVersions(QVector<qint32>& ids)
{
    QVector<RowVersion> versions;
    if (!m_backend->rowVersions(versions))
        return false;
    // Both are in ascending ID.
    qsizetype held = 0;
    qsizetype stored = 0;
    while (held < m_rows.size() || stored < versions.size()) {
        if (stored == versions.size() ||
            (held < m_rows.size() && m_rows[held].ID < versions[stored].id)) {
            ids.append(m_rows[held++].ID); // gone
        } else if (held == m_rows.size() || versions[stored].id < m_rows[held].ID) {
            ids.append(versions[stored++].id); // new
        } else {
            if (m_rows[held].rowVersion != versions[stored].version)
                ids.append(m_rows[held].ID);
            ++held;
            ++stored;
        }
    }
    return true;
}

} // namespace store
