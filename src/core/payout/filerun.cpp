#include "core/payout/filerun.h"

#include "core/clock/clock.h"
#include "core/concurrency/workers.h"
#include "core/numbers/numbertext.h"
#include "core/payout/fileledger.h"
#include "core/payout/ledgercopy.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/loader.h"
#include "core/store/schemaversion.h"
#include "core/store/sqlite.h"

#include <QSqlQuery>

#include <sqlite3.h>

namespace payout {
namespace {

std::function<void(RunStep)>& runStepHook()
{
    static std::function<void(RunStep)> hook;
    return hook;
}

// One transaction on a connection of its own, rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    ~Transaction()
    {
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Written at once: no other writer may come between the reads and the
    // writes.
    store::Result begin() { return exec("BEGIN IMMEDIATE", true); }
    store::Result commit() { return exec("COMMIT", false); }

private:
    store::Result exec(const char* sql, bool opens)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return store::Result::failed(sqlite::errorOf(m_db));
        m_open = opens;
        return store::Result::done();
    }

    sqlite3* m_db;
    bool m_open = false;
};

store::Result refused(const QString& reason)
{
    return store::Result::failed(0, reason);
}

void count(const RunRequest& request, qint64 rows)
{
    if (request.progress)
        request.progress->add(rows);
}

bool cancelled(const RunRequest& request)
{
    return request.progress && request.progress->isCancelled();
}

// The customers whose price the run cannot value: not a number in the file.
QSet<qint32> unvaluedOf(const store::LoadDetail& detail)
{
    QSet<qint32> ids;
    for (auto it = detail.stored.cbegin(); it != detail.stored.cend(); ++it) {
        if (it->has(kunden::Preis))
            ids.insert(it.key());
    }
    return ids;
}

// The ledger, its settings and what it has booked, read on connections of
// their own beside the customers.
struct LedgerReading
{
    store::Result result;
    Ledger ledger;
    Vorgaben vorgaben;
    std::optional<LedgerState> state;

    void read(const QString& path)
    {
        if ((result = file::readLedgerAt(path, ledger, vorgaben, file::ItemNames::Left)))
            state.emplace(ledger);
    }
};

// Reads the names of the customers ids (ascending) into their records, which
// were read without them: one by one where they are few, else with the
// whole table's names.
store::Result readNames(const QSqlDatabase& db, QVector<Kundensatz>& records,
                        const std::vector<qint32>& ids)
{
    const kunden::Columns names = nameColumns();
    const auto copy = [&](Kundensatz& to, const Kundensatz& from) {
        for (int c = 0; c < kunden::FieldCount; ++c) {
            if (kunden::contains(names, c))
                kunden::fieldOf<QString>(to, c) = kunden::fieldOf<QString>(from, c);
        }
    };
    if (qsizetype(ids.size()) > records.size() / 8) {
        QVector<Kundensatz> named;
        if (store::Result r = store::loadColumns(db, names, named); !r)
            return r;
        // The same rows: no writer comes between the two reads.
        for (qsizetype i = 0; i < records.size() && i < named.size(); ++i)
            copy(records[i], named[i]);
        return store::Result::done();
    }
    QStringList list;
    for (int c = 0; c < kunden::FieldCount; ++c) {
        if (kunden::contains(names, c))
            list << QLatin1String(kunden::column(c).name);
    }
    sqlite3* handle = sqlite::handleOf(db);
    sqlite::Statement read(
        handle,
        QStringLiteral("SELECT %1 FROM Kunden WHERE ID = ?").arg(list.join(u", ")).toUtf8());
    if (!read.isValid())
        return store::Result::failed(sqlite::errorOf(handle));
    for (const qint32 id : ids) {
        const auto at = std::lower_bound(records.begin(), records.end(), id,
                                         [](const Kundensatz& k, qint32 v) { return k.ID < v; });
        if (at == records.end() || at->ID != id)
            continue;
        read.bind(1, qint64(id));
        const int rc = read.step();
        if (rc == SQLITE_ROW) {
            int position = 0;
            for (int c = 0; c < kunden::FieldCount; ++c) {
                if (kunden::contains(names, c))
                    kunden::fieldOf<QString>(*at, c) = read.string(position++);
            }
        }
        read.reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return store::Result::failed(sqlite::errorOf(handle));
    }
    return store::Result::done();
}

RunOutcome run(const QString& path, store::ScopedDatabase& file, store::FileCheck& check,
               const RunRequest& request)
{
    RunOutcome out;
    sqlite3* db = sqlite::handleOf(file.db());
    Transaction transaction(db);
    if (request.kind != RunKind::Dry)
        reachRunStep(RunStep::BeforeTransaction);
    if (!(out.result = transaction.begin()))
        return out;
    bool has = false;
    if (!(out.result = file::hasLedger(db, &has)))
        return out;
    // The ledger is read on connections of its own beside the customers:
    // this transaction has written nothing yet and keeps every other writer
    // out, so all readers see the same state.
    LedgerReading reading;
    concurrency::Workers beside;
    if (has)
        beside.start(1, [&] { reading.read(path); });
    else
        reading.state.emplace(reading.ledger);
    // Where the ledger has items, a run books rows for few customers: their
    // names are read once the run knows them.
    const bool namesLater = has && file::hasItems(db);
    const kunden::Columns columns = namesLater ? runColumns() & ~nameColumns() : runColumns();
    QVector<Kundensatz> records;
    store::LoadDetail detail;
    const store::Result loaded = store::loadColumns(file.db(), columns, records, &detail);
    beside.wait();
    // What was read counts only for a whole file.
    if (const store::OpenResult& checked = check.result();
        checked.status != store::OpenStatus::Ok) {
        out.result = refused(checked.reason);
        return out;
    }
    if (!(out.result = reading.result) || !(out.result = loaded))
        return out;
    const Ledger& ledger = reading.ledger;
    count(request, records.size() + ledger.laeufe.size() + qint64(ledger.posten.size()) +
                       qint64(ledger.auszahlungen.size()));
    if (cancelled(request)) {
        out.result = refused(cancelledText());
        return out;
    }
    if (const QString why = requestRefusal(ledger, request); !why.isEmpty()) {
        out.result = refused(why);
        return out;
    }
    out.plan = planRequest(ledger, *reading.state, reading.vorgaben, records, detail, request);
    if (namesLater) {
        if (!(out.result = readNames(file.db(), records, namedIds(out.plan))))
            return out;
        nameRows(out.plan, records);
    }
    if (!(out.result = file::fillDroppedNames(db, out.plan)))
        return out;
    if (cancelled(request)) {
        out.result = refused(cancelledText());
        return out;
    }
    if (request.kind == RunKind::Dry || out.plan.isEmpty())
        return out;
    if (!(out.result = file::ensureLedger(db)))
        return out;
    reachRunStep(RunStep::LedgerMade);
    if (!(out.result = file::book(db, out.plan, request.progress)))
        return out;
    reachRunStep(RunStep::BeforeCommit);
    // The last moment to stop: nothing is written until the commit.
    if (cancelled(request)) {
        out.result = refused(cancelledText());
        return out;
    }
    if (!(out.result = transaction.commit()))
        return out;
    reachRunStep(RunStep::AfterCommit);
    out.booked = true;
    return out;
}

// Opens the store file on a connection of its own; failed with the reason.
store::Result openFile(const QString& path, store::ScopedDatabase& file)
{
    const store::OpenResult opened = store::openStoreFile(path, file);
    if (opened.status != store::OpenStatus::Ok)
        return refused(opened.reason);
    return store::Result::done();
}

// The same with the check of every page running beside what is read next.
store::Result openFile(const QString& path, store::ScopedDatabase& file, store::FileCheck& check)
{
    const store::OpenResult opened = store::openStoreFile(path, file, check);
    if (opened.status != store::OpenStatus::Ok)
        return refused(opened.reason);
    return store::Result::done();
}

} // namespace

void setRunStepHook(std::function<void(RunStep)> hook)
{
    runStepHook() = std::move(hook);
}

void reachRunStep(RunStep step)
{
    if (runStepHook())
        runStepHook()(step);
}

QString cancelRefusal(const Ledger& ledger, int cancels)
{
    const int cancellable = ledger.cancellable();
    if (cancellable == 0)
        return QStringLiteral("Es gibt keinen Lauf, der storniert werden kann.");
    if (cancels != 0 && cancels != cancellable)
        return QStringLiteral("Der Lauf Nr. %1 kann nicht storniert werden: stornieren lässt sich "
                              "jetzt nur der Lauf Nr. %2.")
            .arg(cancels)
            .arg(cancellable);
    return QString();
}

QString cancelledText()
{
    return QStringLiteral("Der Lauf wurde abgebrochen. Es wurde nichts gebucht.");
}

QString requestRefusal(const Ledger& ledger, const RunRequest& request)
{
    if (const QString why = dateRefusal(ledger, request.date); !why.isEmpty())
        return why;
    if (request.kind == RunKind::Cancel)
        return cancelRefusal(ledger, request.cancels);
    return QString();
}

Plan planRequest(const Ledger& ledger, const LedgerState& state, const Vorgaben& vorgaben,
                 const QVector<Kundensatz>& records, const store::LoadDetail& detail,
                 const RunRequest& request)
{
    RunInput input;
    input.records = &records;
    input.unvalued = unvaluedOf(detail);
    input.rates = request.rates;
    input.minimum = request.minimum.value_or(vorgaben.Mindestbetrag);
    input.date = request.date;
    input.created = calendar::now().toString(Qt::ISODate);
    input.place = store::thisDesk();
    return request.kind == RunKind::Cancel ? planCancellation(ledger, input)
                                           : planRun(ledger, state, input);
}

QString dateRefusal(const Ledger& ledger, const QDate& date)
{
    if (!date.isValid())
        return QStringLiteral("Das Datum des Laufs ist kein gültiges Datum.");
    if (!ledger.laeufe.isEmpty() && date < ledger.laeufe.constLast().Datum) {
        const Lauf& last = ledger.laeufe.constLast();
        return QStringLiteral("Der %1 liegt vor dem Datum des letzten Laufs Nr. %2 vom %3.")
            .arg(numbertext::fromDate(date))
            .arg(last.Nr)
            .arg(numbertext::fromDate(last.Datum));
    }
    return QString();
}

RunOutcome runOnFile(const QString& path, const RunRequest& request)
{
    store::ScopedDatabase file(QStringLiteral("ravelon-payout"));
    store::FileCheck check; // ends before the connection closes
    if (store::Result opened = openFile(path, file, check); !opened)
        return {opened, {}, false};
    return run(path, file, check, request);
}

namespace {

// Runs work on the file at path in one IMMEDIATE transaction on a
// connection of its own, told whether the file has the ledger; commits
// when work is done.
store::Result inTransaction(const QString& path,
                            const std::function<store::Result(sqlite3* db, bool hasLedger)>& work)
{
    store::ScopedDatabase file(QStringLiteral("ravelon-ledger"));
    if (store::Result opened = openFile(path, file); !opened)
        return opened;
    sqlite3* db = sqlite::handleOf(file.db());
    Transaction transaction(db);
    bool has = false;
    if (store::Result r = transaction.begin(); !r)
        return r;
    if (store::Result r = file::hasLedger(db, &has); !r)
        return r;
    if (store::Result r = work(db, has); !r)
        return r;
    return transaction.commit();
}

} // namespace

store::Result readFileLedger(const QString& path, LedgerRead& read)
{
    read = LedgerRead();
    return inTransaction(path, [&](sqlite3*, bool has) {
        read.exists = has;
        if (!has)
            return store::Result::done();
        // This transaction keeps every writer out while the ledger is read
        // on connections of its own.
        return file::readLedgerAt(path, read.ledger, read.vorgaben);
    });
}

store::Result carryIntoFile(const QString& path, const LedgerRead& source, int* carried)
{
    *carried = 0;
    if (!source.exists)
        return store::Result::done();
    std::vector<Plan> runs;
    const store::Result r = inTransaction(path, [&](sqlite3* db, bool has) {
        Ledger ledger;
        if (has) {
            if (store::Result read = file::readLedger(db, ledger); !read)
                return read;
        }
        if (store::Result planned = runsToCarry(source.ledger, ledger, runs); !planned)
            return planned;
        if (store::Result made = file::ensureLedger(db); !made)
            return made;
        for (const Plan& plan : runs) {
            if (store::Result booked = file::book(db, plan); !booked)
                return booked;
        }
        if (takesSettings(source.ledger, ledger))
            return file::writeVorgaben(db, source.vorgaben);
        return store::Result::done();
    });
    if (r)
        *carried = int(runs.size());
    return r;
}

store::Result writeFileVorgaben(const QString& path, const Vorgaben& vorgaben)
{
    return inTransaction(path, [&](sqlite3* db, bool) {
        if (store::Result made = file::ensureLedger(db); !made)
            return made;
        return file::writeVorgaben(db, vorgaben);
    });
}

} // namespace payout
