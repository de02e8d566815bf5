#include "core/store/recordset.h"

#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/store/enginetext.h"
#include "core/store/loader.h"
#include "core/store/sqlitebackend.h"

#include <QCoreApplication>

#include <algorithm>

namespace store {
namespace {

namespace text = messages::text;

// The engine's numbers for faults the copy detects itself.
constexpr int ErrNoCurrentRecord = 3021;
constexpr int ErrNoSuchField = 3265;
constexpr int ErrNotOpen = 3420;
constexpr int ErrNoEdit = 3020;
constexpr int ErrRecordDeleted = 3167;
constexpr int ErrChangedMeanwhile = 3197;

bool sameText(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

// Whether two records hold the same value in a column, each with the values
// the store held where the record cannot give them back.
bool sameValue(const Kundensatz& a, const StoredValues* aStored, const Kundensatz& b,
               const StoredValues* bStored, int column)
{
    const bool aHas = aStored && aStored->has(column);
    const bool bHas = bStored && bStored->has(column);
    if (aHas || bHas)
        return aHas && bHas && aStored->isTextBytes(column) == bStored->isTextBytes(column) &&
               aStored->values[size_t(column)] == bStored->values[size_t(column)];
    switch (column) {
    case kunden::ID:
        return a.ID == b.ID;
    case kunden::Active:
        return a.Active == b.Active;
    case kunden::Anrede:
        return sameText(a.Anrede, b.Anrede);
    case kunden::Vorname:
        return sameText(a.Vorname, b.Vorname);
    case kunden::Nachname:
        return sameText(a.Nachname, b.Nachname);
    case kunden::KundenNummer:
        return sameText(a.KundenNummer, b.KundenNummer);
    case kunden::Preis:
        return a.Preis == b.Preis;
    case kunden::Bemerkung:
        return sameText(a.Bemerkung, b.Bemerkung);
    case kunden::Am:
        return a.Am == b.Am;
    case kunden::Von:
        return a.Von == b.Von;
    }
    return true;
}

} // namespace

Recordset& rs()
{
    // Never destroyed: the SQL driver's own globals may be gone by then. The
    // file is closed when the application object goes.
    static Recordset* shared = [] {
        auto* r = new Recordset;
        if (QCoreApplication::instance())
            qAddPostRoutine([] { rs().close(); });
        return r;
    }();
    return *shared;
}

Recordset::~Recordset()
{
    close();
}

bool Recordset::attach(std::unique_ptr<Backend> backend)
{
    close();
    QVector<Kundensatz> rows;
    LoadDetail detail;
    EngineError error;
    if (!backend->loadAll(rows, detail, error)) {
        m_error = error;
        return false;
    }
    attach(std::move(backend), std::move(rows), std::move(detail));
    return true;
}

void Recordset::attach(std::unique_ptr<Backend> backend, QVector<Kundensatz> rows,
                       LoadDetail detail)
{
    close();
    m_backend = std::move(backend);
    if (m_outsideCallback)
        m_backend->setOutsideChangeCallback(m_outsideCallback);
    m_rows = std::move(rows);
    keepRoom();
    m_stored = std::move(detail.stored);
    m_misfits = std::move(detail.misfits);
    m_open = true;
    m_pos = m_rows.isEmpty() ? -1 : 0;
    m_currentDeleted = false;
    m_mode = EditMode::None;
    ++m_generation;
}

void Recordset::close()
{
    if (m_open)
        tellChange(Change::Whole);
    m_open = false;
    m_rows.clear();
    m_stored.clear();
    m_misfits = Misfits();
    m_pos = -1;
    m_mode = EditMode::None;
    ++m_generation;
    m_backend.reset();
}

QString Recordset::fileName() const
{
    return m_backend ? m_backend->name() : QString();
}

bool Recordset::fail(int number, const QString& description) const
{
    m_error = {number, description};
    return false;
}

bool Recordset::MoveFirst()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_currentDeleted = false;
    if (m_rows.isEmpty())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_pos = 0;
    return true;
}

bool Recordset::MoveLast()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_currentDeleted = false;
    if (m_rows.isEmpty())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_pos = int(m_rows.size()) - 1;
    return true;
}

bool Recordset::MoveNext()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (Eof())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    // After a delete the record that followed the deleted one is already at
    // the position; moving on reaches it rather than skipping it.
    if (m_currentDeleted)
        m_currentDeleted = false;
    else
        ++m_pos;
    return true;
}

int Recordset::AbsolutePosition() const
{
    return current() ? m_pos : -1;
}

bool Recordset::setAbsolutePosition(int position)
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (position < 0 || position >= RecordCount())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_pos = position;
    m_currentDeleted = false;
    return true;
}

qint64 Recordset::Bookmark() const
{
    const Kundensatz* k = current();
    return k ? k->ID : 0;
}

bool Recordset::setBookmark(qint64 bookmark)
{
    const int index = indexOfId(qint32(bookmark));
    if (index < 0)
        return fail(ErrNoCurrentRecord, QStringLiteral("Ungültiges Lesezeichen."));
    m_pos = index;
    m_currentDeleted = false;
    return true;
}

int Recordset::addChangeHook(ChangeHook hook)
{
    m_hooks.emplace_back(++m_nextHook, std::move(hook));
    return m_nextHook;
}

void Recordset::removeChangeHook(int key)
{
    std::erase_if(m_hooks, [key](const auto& hook) { return hook.first == key; });
}

void Recordset::tellChange(Change change, int index)
{
    for (const auto& hook : m_hooks)
        hook.second(change, index);
}

int Recordset::indexOfId(qint32 id) const
{
    auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), id,
                               [](const Kundensatz& k, qint32 v) { return k.ID < v; });
    if (it == m_rows.cend() || it->ID != id)
        return -1;
    return int(it - m_rows.cbegin());
}

const Kundensatz* Recordset::current() const
{
    if (!m_open || m_currentDeleted || m_pos < 0 || m_pos >= int(m_rows.size()))
        return nullptr;
    return &m_rows[m_pos];
}

bool Recordset::field(int column, QVariant& value) const
{
    value = QVariant();
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (column < 0 || column >= kunden::FieldCount)
        return fail(ErrNoSuchField, text::noSuchField());
    if (m_currentDeleted)
        return fail(ErrRecordDeleted, QStringLiteral("Datensatz ist gelöscht."));
    const Kundensatz* k = current();
    if (!k)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    switch (column) {
    case kunden::ID:
        value = k->ID;
        break;
    case kunden::Active:
        value = k->Active;
        break;
    case kunden::Anrede:
        value = k->Anrede;
        break;
    case kunden::Vorname:
        value = k->Vorname;
        break;
    case kunden::Nachname:
        value = k->Nachname;
        break;
    case kunden::KundenNummer:
        value = k->KundenNummer;
        break;
    case kunden::Preis:
        value = k->Preis;
        break;
    case kunden::Bemerkung:
        value = k->Bemerkung;
        break;
    case kunden::Am:
        value = k->Am.isValid() ? QVariant(k->Am) : QVariant();
        break;
    case kunden::Von:
        value = k->Von;
        break;
    }
    return true;
}

bool Recordset::storedValue(int column, QVariant& value) const
{
    const Kundensatz* k = current();
    if (!k || m_stored.isEmpty())
        return false;
    const auto it = m_stored.constFind(k->ID);
    if (it == m_stored.constEnd() || column < 0 || column >= kunden::FieldCount || !it->has(column))
        return false;
    value = it->values[size_t(column)];
    return true;
}

bool Recordset::field(const QString& name, QVariant& value) const
{
    const int column = kunden::columnOf(name);
    if (column < 0) {
        value = QVariant();
        return fail(ErrNoSuchField, text::noSuchField());
    }
    return field(column, value);
}

KeptRecord Recordset::kept(int index) const
{
    KeptRecord kept;
    if (!m_open || index < 0 || index >= int(m_rows.size()))
        return kept;
    kept.record = m_rows[index];
    const auto stored = m_stored.constFind(kept.record.ID);
    if (stored != m_stored.constEnd())
        kept.stored = *stored;
    return kept;
}

bool Recordset::Edit()
{
    return Edit(kept(m_pos));
}

bool Recordset::Edit(const KeptRecord& kept)
{
    const Kundensatz* k = current();
    if (!k || k->ID != kept.record.ID)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    // The buffer holds the record as the copy has it now; only the fields
    // set are written, and only they are compared with what was kept.
    m_buffer = *k;
    m_editId = k->ID;
    m_kept = kept;
    m_setFields = 0;
    m_mode = EditMode::Edit;
    return true;
}

bool Recordset::AddNew()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_buffer = Kundensatz();
    m_setFields = 0;
    m_mode = EditMode::AddNew;
    return true;
}

bool Recordset::setField(const QString& name, const QVariant& value)
{
    if (m_mode == EditMode::None)
        return fail(ErrNoEdit, text::noEdit());
    const int column = kunden::columnOf(name);
    if (column < 0)
        return fail(ErrNoSuchField, text::noSuchField());
    bool ok = true;
    Kundensatz& k = m_buffer;
    switch (column) {
    case kunden::ID:
        k.ID = value.toInt(&ok);
        break;
    case kunden::Active:
        k.Active = value.toBool();
        break;
    case kunden::Anrede:
        k.Anrede = value.toString();
        break;
    case kunden::Vorname:
        k.Vorname = value.toString();
        break;
    case kunden::Nachname:
        k.Nachname = value.toString();
        break;
    case kunden::KundenNummer:
        k.KundenNummer = value.toString();
        break;
    case kunden::Preis:
        k.Preis = value.toDouble(&ok);
        break;
    case kunden::Bemerkung:
        k.Bemerkung = value.toString();
        break;
    case kunden::Am:
        k.Am = value.isNull() ? QDate() : value.toDate();
        ok = value.isNull() || k.Am.isValid();
        break;
    case kunden::Von:
        k.Von = value.toInt(&ok);
        break;
    }
    if (!ok)
        return fail(ConversionError, QStringLiteral("Datentypkonvertierungsfehler."));
    m_setFields |= quint16(1u << column);
    return true;
}

void Recordset::CancelUpdate()
{
    m_mode = EditMode::None;
}

HeldRow Recordset::held(int index) const
{
    const Kundensatz& k = m_rows[index];
    const auto stored = m_stored.constFind(k.ID);
    return {k, stored == m_stored.constEnd() ? nullptr : &*stored};
}

bool Recordset::settle(Outcome outcome, const EngineError& error)
{
    m_outcome = outcome;
    switch (outcome) {
    case Outcome::Done:
        return true;
    case Outcome::ChangedMeanwhile:
        return refuseChangedMeanwhile();
    case Outcome::HasRecruits:
    case Outcome::SelfRecruit:
    case Outcome::LeadsBack:
        m_error = {ErrChangedMeanwhile, text::changedMeanwhile()};
        return false;
    case Outcome::Failed:
    case Outcome::NotEmpty:
        break;
    }
    m_error = error;
    if (m_error.number == 0 && m_error.code.isEmpty())
        m_error.number = -1;
    messages::show(text::writeError(m_error.numberText(), m_error.description),
                   messages::Icon::Warning, messages::Buttons::Ok, m_error.description);
    return false;
}

bool Recordset::reload()
{
    QVector<Kundensatz> rows;
    LoadDetail detail;
    EngineError error;
    if (!m_backend->loadAll(rows, detail, error))
        return false;
    // The cursor stays with its record where it is still there.
    const Kundensatz* k = current();
    const qint32 currentId = k ? k->ID : 0;
    tellChange(Change::Whole);
    m_rows = std::move(rows);
    keepRoom();
    m_stored = std::move(detail.stored);
    const int at = currentId ? indexOfId(currentId) : -1;
    m_pos = at >= 0 ? at : (m_rows.isEmpty() ? -1 : 0);
    m_currentDeleted = false;
    ++m_generation;
    return true;
}

bool Recordset::readRowAnew(qint32 id)
{
    // The file tells nothing of the other programs' changes and holds stored
    // values beside its rows: it is read whole.
    if (!isServer())
        return reload();
    QVector<Kundensatz> rows;
    EngineError error;
    if (!m_backend->fetch({id}, rows, error))
        return false;
    takeRow(id, rows.isEmpty() ? nullptr : &rows.constFirst());
    return true;
}

void Recordset::followFileRow(int index)
{
    // The server hands back the row it wrote whole and tells of the others'
    // changes; the file does neither.
    if (isServer())
        return;
    EngineError error;
    if (m_backend->stillHeld(held(index), error) == Outcome::ChangedMeanwhile)
        reload();
}

bool Recordset::refuseChanged(const KeptRecord& kept, quint16 columns)
{
    const qint32 id = kept.record.ID;
    const int index = readRowAnew(id) ? indexOfId(id) : -1;
    if (index < 0)
        return refuseChangedMeanwhile();
    const Kundensatz& now = m_rows[index];
    const auto stored = m_stored.constFind(id);
    const StoredValues* nowStored = stored == m_stored.constEnd() ? nullptr : &*stored;
    const StoredValues* keptStored = kept.stored.columns != 0 ? &kept.stored : nullptr;
    quint16 differing = 0;
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (((columns >> column) & 1u) &&
            !sameValue(kept.record, keptStored, now, nowStored, column))
            differing |= quint16(1u << column);
    }
    // Changed and changed back before it could be read: refused all the same.
    if (differing == 0)
        return refuseChangedMeanwhile();
    m_changedMeanwhile = true;
    m_refused = differing;
    m_pos = index;
    m_currentDeleted = false;
    m_error = {ErrChangedMeanwhile, text::changedMeanwhile()};
    return false;
}

bool Recordset::refuseChangedMeanwhile()
{
    m_changedMeanwhile = true;
    m_error = {ErrChangedMeanwhile, text::changedMeanwhile()};
    // The copy is read anew; if even that fails it stays as it was.
    if (reload())
        m_pos = m_rows.isEmpty() ? -1 : 0;
    messages::show(text::changedMeanwhile(), messages::Icon::Warning);
    return false;
}

bool Recordset::Update()
{
    m_changedMeanwhile = false;
    m_refused = 0;
    m_outcome = Outcome::Done;
    if (m_mode == EditMode::None)
        return fail(ErrNoEdit, text::noEdit());
    const EditMode mode = m_mode;
    m_mode = EditMode::None;
    Kundensatz k = m_buffer;
    if (mode == EditMode::AddNew && k.ID <= 0)
        k.ID = m_rows.isEmpty() ? 1 : m_rows.constLast().ID + 1;

    // The buffer belongs to the record it was taken from, wherever the
    // cursor went since.
    const int edited = mode == EditMode::Edit ? indexOfId(m_editId) : -1;
    if (mode == EditMode::Edit && edited < 0) {
        // Removed by another program since it was shown.
        if (isServer())
            return settle(Outcome::ChangedMeanwhile, {});
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    }

    EngineError error;
    Outcome outcome;
    if (mode == EditMode::AddNew) {
        outcome = m_backend->insert(k, error);
    } else if (m_setFields == 0) {
        // Nothing to write, so nothing to compare: the row must still be
        // there, its fields as the others wrote them.
        if (!settle(m_backend->stillHeld(m_kept.held(kunden::Columns()), error), error))
            return false;
        followFileRow(edited);
        return true;
    } else {
        // Compared only where written: the others' changes to the other
        // fields stay.
        outcome = m_backend->update(m_kept.held(kunden::Columns::fromInt(m_setFields)), k,
                                    kunden::Columns::fromInt(m_setFields), error);
        if (outcome == Outcome::ChangedMeanwhile) {
            m_outcome = outcome;
            return refuseChanged(m_kept, m_setFields);
        }
    }
    if (!settle(outcome, error))
        return false;
    if (mode == EditMode::AddNew) {
        insertRecord(k);
    } else {
        tellChange(Change::Replacing, edited);
        m_rows[edited] = k;
        // A written column now holds what the record holds.
        const auto stored = m_stored.find(m_editId);
        if (stored != m_stored.end()) {
            for (int column = 0; column < kunden::FieldCount; ++column) {
                if ((m_setFields >> column) & 1u)
                    stored->drop(column);
            }
            if (stored->columns == 0)
                m_stored.erase(stored);
        }
        followFileRow(edited);
    }
    ++m_generation;
    return true;
}

bool Recordset::Delete()
{
    return Delete(kept(m_pos));
}

bool Recordset::Delete(const KeptRecord& kept)
{
    m_changedMeanwhile = false;
    m_refused = 0;
    m_outcome = Outcome::Done;
    const Kundensatz* k = current();
    if (!k || k->ID != kept.record.ID)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    EngineError error;
    const Outcome outcome = m_backend->remove(kept.held(AllColumns), error);
    if (outcome == Outcome::ChangedMeanwhile) {
        m_outcome = outcome;
        return refuseChanged(kept, AllColumns);
    }
    if (!settle(outcome, error))
        return false;
    tellChange(Change::Removing, m_pos);
    m_stored.remove(k->ID);
    m_rows.removeAt(m_pos);
    m_currentDeleted = true;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

bool Recordset::deleteAll()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    EngineError error;
    if (!settle(m_backend->deleteAll(error), error))
        return false;
    tellChange(Change::Whole);
    m_rows.clear();
    m_stored.clear();
    m_pos = -1;
    m_currentDeleted = false;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

bool Recordset::clearAllLinks()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    EngineError error;
    if (!settle(m_backend->clearAllLinks(error), error))
        return false;
    m_mode = EditMode::None;
    // The server's rows carry new versions now, and may hold rows this copy
    // has not seen yet.
    if (isServer() && reload())
        return true;
    for (Kundensatz& k : m_rows)
        k.Von = 0;
    for (auto it = m_stored.begin(); it != m_stored.end();) {
        it->drop(kunden::Von);
        it = it->columns == 0 ? m_stored.erase(it) : std::next(it);
    }
    ++m_generation;
    return true;
}

void Recordset::keepRoom()
{
    // The room the load leaves for new customers stays; more than that, as
    // a table grown row by row may have, goes.
    if (m_rows.capacity() > tableRoom(m_rows.size()))
        m_rows.squeeze();
}

void Recordset::insertRecord(const Kundensatz& k)
{
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), k.ID,
                               [](const Kundensatz& r, qint32 v) { return r.ID < v; });
    const int at = int(it - m_rows.begin());
    m_rows.insert(at, k);
    tellChange(Change::Added, at);
    // The cursor stays with its record; after a delete, with the record that
    // followed the deleted one.
    if (m_pos > at || (m_pos == at && !m_currentDeleted))
        ++m_pos;
}

void Recordset::setOutsideChangeCallback(std::function<void()> callback)
{
    m_outsideCallback = std::move(callback);
    if (m_backend)
        m_backend->setOutsideChangeCallback(m_outsideCallback);
}

bool Recordset::readStored(QVector<Kundensatz>& rows, EngineError& error) const
{
    if (!m_open || !m_backend) {
        error = {-1, QStringLiteral("Es ist kein Kundenbestand geöffnet.")};
        return false;
    }
    LoadDetail detail;
    return m_backend->loadAll(rows, detail, error);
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

} // namespace

void Recordset::takeRow(qint32 id, const Kundensatz* row)
{
    const int index = indexOfId(id);
    if (index >= 0 && row) {
        const Kundensatz& k = m_rows[index];
        // The server raises the version with every change: the same version
        // is this program's own change, already in the copy.
        if (row->rowVersion != 0 && k.rowVersion == row->rowVersion)
            return;
        tellChange(Change::Replacing, index);
        Kundensatz taken = *row;
        shareUnchangedTexts(taken, k);
        m_rows[index] = std::move(taken);
        m_stored.remove(id);
    } else if (index >= 0) {
        tellChange(Change::Removing, index);
        m_stored.remove(id);
        m_rows.removeAt(index);
        // The cursor stays with its record; on the removed one it goes on to
        // the one that followed, as after a delete.
        if (m_pos > index)
            --m_pos;
        else if (m_pos == index)
            m_currentDeleted = true;
    } else if (row) {
        insertRecord(*row);
        if (m_pos < 0)
            m_pos = 0;
    } else {
        return;
    }
    ++m_generation;
}

namespace {

// The most customers a look at the row versions reads one by one; the
// server's triggers tell of more as "everything".
constexpr qsizetype ReadWholeAbove = 100;

} // namespace

bool Recordset::takeOutsideChanges()
{
    if (!m_open || !m_backend || m_mode != EditMode::None)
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
    EngineError error;
    if (!m_backend->fetch(changes.ids, rows, error))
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

bool Recordset::addChangedVersions(QVector<qint32>& ids)
{
    QVector<RowVersion> versions;
    EngineError error;
    if (!m_backend->rowVersions(versions, error))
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
