#include "core/payout/fileledger.h"

#include "core/payout/filerun.h"

#include "core/store/banktables.h"
#include "core/store/ledgertables.h"
#include "core/store/schemaversion.h"
#include "core/store/sqlite.h"

#include <sqlite3.h>

#include "core/concurrency/workers.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <type_traits>
#include <variant>

namespace payout::file {
namespace {

store::Result failed(sqlite3* db)
{
    return store::Result::failed(sqlite::errorOf(db));
}

store::Result exec(sqlite3* db, const QString& sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(db);
    return store::Result::done();
}

// Runs a prepared statement whose values are bound to its end.
store::Result run(sqlite3* db, sqlite::Statement& stmt)
{
    const int rc = stmt.step();
    stmt.reset();
    return rc == SQLITE_DONE ? store::Result::done() : failed(db);
}

// Reads every row of a select: read(stmt) takes the current one.
template <typename Read> store::Result readRows(sqlite3* db, const QString& sql, Read read)
{
    sqlite::Statement stmt(db, sql.toUtf8());
    if (!stmt.isValid())
        return failed(db);
    int rc;
    while ((rc = stmt.step()) == SQLITE_ROW)
        read(stmt);
    return rc == SQLITE_DONE ? store::Result::done() : failed(db);
}

} // namespace

store::Result hasLedger(sqlite3* db, bool* has)
{
    sqlite::Statement count(
        db, store::ledger::countSql(kunden::Engine::File, store::ledger::All).toUtf8());
    if (count.step() != SQLITE_ROW)
        return failed(db);
    const int found = int(count.integer(0));
    *has = found == int(store::ledger::All.size());
    if (found != 0 && !*has)
        return store::Result::failed(
            0, store::ledger::incompleteText(int(store::ledger::All.size()) - found));
    return store::Result::done();
}

store::Result createLedger(sqlite3* db)
{
    QStringList sql = store::ledger::createStatements(kunden::Engine::File);
    // The tables beside the ledger come with it where the file has none.
    sqlite::Statement count(db, store::bank::countSql(kunden::Engine::File).toUtf8());
    if (count.step() != SQLITE_ROW)
        return failed(db);
    if (count.integer(0) == 0)
        sql += store::bank::createStatements(kunden::Engine::File);
    for (const QString& statement : sql) {
        if (store::Result r = exec(db, statement); !r)
            return r;
    }
    return store::Result::done();
}

namespace {

store::Result readRuns(sqlite3* db, Ledger& ledger)
{
    return readRows(db, store::ledger::selectSql(store::ledger::Laeufe),
                    [&](sqlite::Statement& s) { ledger.laeufe.append(laufFrom(s)); });
}

store::Result readPayouts(sqlite3* db, Ledger& ledger)
{
    return readRows(
        db, store::ledger::selectSql(store::ledger::Auszahlungen),
        [&](sqlite::Statement& s) { ledger.auszahlungen.push_back(auszahlungFrom(s)); });
}

// The largest row number of the items: about how many there are, as rows
// are only ever added.
qint64 lastItemRow(sqlite3* db)
{
    sqlite::Statement last(db, "SELECT max(rowid) FROM Posten");
    return last.step() == SQLITE_ROW ? std::max<qint64>(0, last.integer(0)) : 0;
}

// The items whose row numbers lie in [from, to), to 0 for no end, in the
// order they were added, which is the key's as every run adds its rows in
// key order: walking the key's index instead would look up each row a
// second time. Room is made for about expected rows.
store::Result readItems(sqlite3* db, qint64 from, qint64 to, qint64 expected, ItemNames names,
                        std::vector<Posten>& items)
{
    items.reserve(size_t(std::max<qint64>(0, expected)));
    QString sql = store::ledger::scanSql(store::ledger::Posten) +
                  QStringLiteral(" WHERE rowid >= %1").arg(from);
    if (to > 0)
        sql += QStringLiteral(" AND rowid < %1").arg(to);
    const bool withNames = names == ItemNames::Read;
    return readRows(db, sql,
                    [&](sqlite::Statement& s) { items.push_back(postenFrom(s, withNames)); });
}

// The items in the order of their key, as the ledger holds them.
void sortItems(std::vector<Posten>& items)
{
    const auto byKey = [](const Posten& a, const Posten& b) {
        return std::tie(a.Lauf, a.Empfaenger, a.Kunde, a.Linie) <
               std::tie(b.Lauf, b.Empfaenger, b.Kunde, b.Linie);
    };
    if (!std::is_sorted(items.begin(), items.end(), byKey))
        std::sort(items.begin(), items.end(), byKey);
}

} // namespace

store::Result ensureLedger(sqlite3* db)
{
    bool has = false;
    if (store::Result r = hasLedger(db, &has); !r)
        return r;
    QStringList sql;
    if (!has) {
        if (store::Result r = createLedger(db); !r)
            return r;
    } else {
        sqlite::Statement count(db, store::bank::countSql(kunden::Engine::File).toUtf8());
        if (count.step() != SQLITE_ROW)
            return failed(db);
        if (count.integer(0) == int(store::bank::All.size()))
            return store::Result::done();
        if (count.integer(0) > 0)
            return store::Result::failed(
                0, store::bank::incompleteText(int(store::bank::All.size() - count.integer(0))));
        sql = store::bank::createStatements(kunden::Engine::File);
    }
    for (const QString& statement : sql + store::schema::setCurrentStatements()) {
        if (store::Result r = exec(db, statement); !r)
            return r;
    }
    return store::Result::done();
}

bool hasItems(sqlite3* db)
{
    return lastItemRow(db) > 0;
}

store::Result readLedger(sqlite3* db, Ledger& ledger, ItemNames names)
{
    ledger = Ledger();
    if (store::Result r = readRuns(db, ledger); !r)
        return r;
    if (store::Result r = readItems(db, 1, 0, lastItemRow(db), names, ledger.posten); !r)
        return r;
    sortItems(ledger.posten);
    return readPayouts(db, ledger);
}

store::Result readLedgerAt(const QString& path, Ledger& ledger, Vorgaben& vorgaben, ItemNames names,
                           qint64 rangeRows)
{
    ledger = Ledger();
    // Each connection is one thread's alone.
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    sqlite::Connection main(path, flags);
    if (!main.isOpen())
        return store::Result::failed(main.error());
    const qint64 rows = lastItemRow(main.handle());
    const int threads = int(std::clamp<qint64>(rows / std::max<qint64>(rangeRows, 1), 1,
                                               concurrency::workerThreads(4)));
    std::vector<std::vector<Posten>> ranges(static_cast<size_t>(threads));
    std::vector<store::Result> read(static_cast<size_t>(threads));
    std::atomic<int> next{0};
    concurrency::Workers items;
    items.start(threads, [&] {
        for (int t; (t = next.fetch_add(1)) < threads;) {
            sqlite::Connection range(path, flags);
            if (!range.isOpen()) {
                read[size_t(t)] = store::Result::failed(range.error());
                continue;
            }
            // The last range takes whatever lies beyond, whose end was counted.
            const qint64 from = 1 + rows * t / threads;
            const qint64 to = 1 + rows * (t + 1) / threads;
            read[size_t(t)] = readItems(range.handle(), from, t + 1 == threads ? 0 : to, to - from,
                                        names, ranges[size_t(t)]);
        }
    });
    store::Result r = readRuns(main.handle(), ledger);
    if (r)
        r = readPayouts(main.handle(), ledger);
    if (r)
        r = readVorgaben(main.handle(), vorgaben);
    items.wait();
    for (const store::Result& range : read) {
        if (r && !range)
            r = range;
    }
    if (!r)
        return r;
    ledger.posten = std::move(ranges.front());
    for (size_t t = 1; t < ranges.size(); ++t) {
        ledger.posten.insert(ledger.posten.end(), std::make_move_iterator(ranges[t].begin()),
                             std::make_move_iterator(ranges[t].end()));
        ranges[t] = std::vector<Posten>();
    }
    sortItems(ledger.posten);
    return store::Result::done();
}

store::Result fillDroppedNames(sqlite3* db, Plan& plan)
{
    if (plan.namesFrom.empty())
        return store::Result::done();
    sqlite::Statement names(db, "SELECT KundenNummer, Vorname, Nachname FROM Posten WHERE Lauf = ? "
                                "AND Empfaenger = ? AND Kunde = ? AND Linie = ?");
    if (!names.isValid())
        return failed(db);
    for (const auto& [index, lauf] : plan.namesFrom) {
        Posten& p = plan.posten[index];
        names.bind(1, qint64(lauf));
        names.bind(2, qint64(p.Empfaenger));
        names.bind(3, qint64(p.Kunde));
        names.bind(4, qint64(p.Linie));
        const int rc = names.step();
        if (rc == SQLITE_ROW) {
            p.KundenNummer = names.string(0);
            p.Vorname = names.string(1);
            p.Nachname = names.string(2);
        }
        names.reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return failed(db);
    }
    return store::Result::done();
}

store::Result readVorgaben(sqlite3* db, Vorgaben& vorgaben)
{
    vorgaben = Vorgaben();
    return readRows(db, store::ledger::selectSql(store::ledger::Vorgaben),
                    [&](sqlite::Statement& s) { takeVorgabe(vorgaben, s.string(0), s.string(1)); });
}

store::Result writeVorgaben(sqlite3* db, const Vorgaben& vorgaben)
{
    sqlite::Statement stmt(db, "INSERT OR REPLACE INTO Vorgaben (Schluessel, Wert) VALUES (?, ?)");
    if (!stmt.isValid())
        return failed(db);
    for (const auto& [key, value] : vorgabenRows(vorgaben)) {
        stmt.bind(1, key);
        stmt.bind(2, value);
        if (store::Result r = run(db, stmt); !r)
            return r;
    }
    return store::Result::done();
}

void bindValues(sqlite::Statement& stmt, std::span<const Value> values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = int(i) + 1;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    stmt.bind(at, QString());
                else if constexpr (std::is_same_v<T, qint32>)
                    stmt.bind(at, qint64(v));
                else if constexpr (std::is_same_v<T, QDate>)
                    stmt.bind(at, v.toString(Qt::ISODate));
                else
                    stmt.bind(at, v);
            },
            values[i]);
    }
}

store::Result book(sqlite3* db, const Plan& plan, RunProgress* progress)
{
    // Each row counted as it is written; a cancel ends the writing there.
    const auto next = [progress] {
        if (!progress)
            return store::Result::done();
        progress->add(1);
        if (progress->isCancelled())
            return store::Result::failed(0, cancelledText());
        return store::Result::done();
    };
    // Writes the rows into the table, each after reached(row) is told.
    const auto write = [&](const store::ledger::Table& table, const auto& rows, auto reached) {
        sqlite::Statement insert(db, store::ledger::insertSql(table).toUtf8());
        if (!insert.isValid())
            return failed(db);
        for (const auto& row : rows) {
            reached(row);
            const auto values = valuesOf(row);
            bindValues(insert, values);
            if (store::Result r = run(db, insert); !r)
                return r;
            if (store::Result r = next(); !r)
                return r;
        }
        return store::Result::done();
    };
    const auto nothing = [](const auto&) {};
    if (store::Result r = write(store::ledger::Laeufe, std::array<Lauf, 1>{plan.lauf}, nothing); !r)
        return r;
    const Posten* half = plan.posten.empty() ? nullptr : &plan.posten[plan.posten.size() / 2];
    if (store::Result r = write(store::ledger::Posten, plan.posten,
                                [half](const Posten& p) {
                                    if (&p == half)
                                        reachRunStep(RunStep::HalfTheItems);
                                });
        !r)
        return r;
    return write(store::ledger::Auszahlungen, plan.auszahlungen, nothing);
}

} // namespace payout::file
