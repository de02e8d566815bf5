#include "core/payout/serverledger.h"

#include "core/payout/ledgercopy.h"
#include "core/payout/serversession.h"
#include "core/server/pgconnection.h"
#include "core/server/pgrows.h"
#include "core/server/pgwait.h"
#include "core/server/server.h"
#include "core/server/serverschema.h"
#include "core/store/ledgertables.h"

#include <QStringList>

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

namespace payout {
namespace {

namespace pg = server::pg;
using session::Cells;
using session::readRows;
using session::Session;
namespace ledger = store::ledger;

// The most rows one INSERT carries: each value is a parameter, of which a
// statement takes at most 65535.
constexpr int RowsPerInsert = 1000;

std::function<void()>& runLockedHook()
{
    static std::function<void()> hook;
    return hook;
}

store::Result refused(const QString& reason)
{
    return store::Result::failed(0, reason);
}

QString noLedgerText(const QString& display)
{
    return QStringLiteral("Die Datenbank %1 hat noch kein Auszahlungsbuch; bis dahin sind keine "
                          "Auszahlungsläufe möglich. Der Administrator legt es mit \"ravelon-db "
                          "upgrade\" an.")
        .arg(display);
}

QString runUnderWayText()
{
    return QStringLiteral("An einem anderen Arbeitsplatz wird gerade ein Auszahlungslauf "
                          "gebucht. Bitte versuchen Sie es gleich noch einmal.");
}

QString kundenBusyText(const QString& display)
{
    return QStringLiteral("Die Kunden der Datenbank %1 werden gerade von einem anderen Vorgang "
                          "geschrieben, der nicht rechtzeitig fertig wurde. Es wurde nichts "
                          "gebucht; bitte versuchen Sie es gleich noch einmal.")
        .arg(display);
}

// The ledger's tables are there: refused with the reason when they are not
// all there, or not at all while needed.
store::Result checkLedger(Session& s, bool needed, bool* present)
{
    if (store::Result problem = server::schema::ledgerProblem(s.conn(), s.display(), present);
        !problem)
        return problem;
    if (needed && !*present)
        return refused(noLedgerText(s.display()));
    return store::Result::done();
}

// Takes the run lock and then the table Kunden against every writer, each
// refused with the German reason when another desk holds it.
store::Result lockForRun(Session& s)
{
    pg::Params key;
    key.addBigInt(RunLockKey);
    pg::Result result;
    if (store::Result ran = s.exec("SELECT pg_catalog.pg_try_advisory_xact_lock($1)", key, &result,
                                   PGRES_TUPLES_OK);
        !ran)
        return ran;
    if (PQntuples(result.get()) != 1 || PQgetvalue(result.get(), 0, 0)[0] != 't')
        return refused(runUnderWayText());
    // Conflicts with every writer's ROW EXCLUSIVE and with itself; readers
    // go on.
    store::Result locked = s.exec("LOCK TABLE Kunden IN SHARE ROW EXCLUSIVE MODE");
    if (!locked && locked.error.code == QLatin1String("55P03"))
        return refused(kundenBusyText(s.display()));
    return locked;
}

store::Result readLedger(Session& s, Ledger& book)
{
    book = Ledger();
    store::Result r =
        readRows(s, ledger::Laeufe, [&](const Cells& c) { book.laeufe.append(laufFrom(c)); });
    if (!r)
        return r;
    r = readRows(s, ledger::Posten, [&](const Cells& c) { book.posten.push_back(postenFrom(c)); });
    if (!r)
        return r;
    return readRows(s, ledger::Auszahlungen,
                    [&](const Cells& c) { book.auszahlungen.push_back(auszahlungFrom(c)); });
}

store::Result readVorgaben(Session& s, Vorgaben& vorgaben)
{
    vorgaben = Vorgaben();
    return readRows(s, ledger::Vorgaben,
                    [&](const Cells& c) { takeVorgabe(vorgaben, c.string(0), c.string(1)); });
}

// Whether the run was asked to stop.
bool cancelled(const RunProgress* progress)
{
    return progress && progress->isCancelled();
}

// Writes rows into the table, many to a statement: bind adds one row's
// values in the order of the table's columns. The rows written are counted
// in progress, when given, and a cancel ends the writing there.
template <typename Row, typename Bind>
store::Result insertRows(Session& s, const ledger::Table& table, const std::vector<Row>& rows,
                         Bind bind, RunProgress* progress, const QString& conflict = QString())
{
    const int columns = int(table.columns.size());
    for (size_t from = 0; from < rows.size(); from += RowsPerInsert) {
        const size_t to = std::min(rows.size(), from + RowsPerInsert);
        pg::Params params;
        QStringList values;
        for (size_t i = from; i < to; ++i) {
            bind(params, rows[i]);
            QStringList marks;
            for (int c = params.count() - columns + 1; c <= params.count(); ++c)
                marks << QStringLiteral("$%1").arg(c);
            values << QStringLiteral("(%1)").arg(marks.join(QStringLiteral(", ")));
        }
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3%4")
                                   .arg(QLatin1String(table.name), ledger::columnList(table),
                                        values.join(QStringLiteral(", ")), conflict)
                                   .toUtf8();
        if (store::Result r = s.exec(sql, params, nullptr, PGRES_COMMAND_OK); !r)
            return r;
        if (progress)
            progress->add(qint64(to - from));
        if (cancelled(progress))
            return refused(cancelledText());
    }
    return store::Result::done();
}

// Adds a row's values (valuesOf) to the parameters, each with the server's
// type of its column.
void addValues(pg::Params& params, std::span<const Value> values)
{
    for (const Value& value : values) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    params.addNullInt();
                else if constexpr (std::is_same_v<T, qint32>)
                    params.addInt(v);
                else if constexpr (std::is_same_v<T, qint64>)
                    params.addBigInt(v);
                else if constexpr (std::is_same_v<T, double>)
                    params.addDouble(v);
                else if constexpr (std::is_same_v<T, QString>)
                    params.addText(v);
                else
                    params.addDate(v);
            },
            value);
    }
}

store::Result book(Session& s, const Plan& plan, RunProgress* progress)
{
    const auto bind = [](pg::Params& p, const auto& row) {
        const auto values = valuesOf(row);
        addValues(p, values);
    };
    const std::vector<Lauf> lauf{plan.lauf};
    if (store::Result r = insertRows(s, ledger::Laeufe, lauf, bind, progress); !r)
        return r;
    if (store::Result r = insertRows(s, ledger::Posten, plan.posten, bind, progress); !r)
        return r;
    return insertRows(s, ledger::Auszahlungen, plan.auszahlungen, bind, progress);
}

store::Result writeVorgaben(Session& s, const Vorgaben& vorgaben)
{
    using Entry = std::pair<QString, QString>;
    const std::vector<Entry> entries = vorgabenRows(vorgaben);
    return insertRows(
        s, ledger::Vorgaben, entries,
        [](pg::Params& p, const Entry& e) {
            p.addText(e.first);
            p.addText(e.second);
        },
        nullptr, QStringLiteral(" ON CONFLICT (Schluessel) DO UPDATE SET Wert = EXCLUDED.Wert"));
}

// The customers as the run's transaction sees them, through the server's
// own reader of the table.
store::Result readCustomers(Session& s, QVector<Kundensatz>& records, store::LoadDetail& detail)
{
    PGresult* failed = nullptr;
    store::Result read = pg::copyAll(s.conn(), records, detail, &failed);
    const pg::Result kept(failed);
    if (!read && read.error.description.isEmpty())
        return store::Result::failed(pg::engineError(kept.get(), s.conn()));
    return read;
}

} // namespace

RunOutcome runOnServer(const QString& uri, const RunRequest& request)
{
    RunOutcome out;
    Session s(uri);
    const bool writes = request.kind != RunKind::Dry;
    if (!(out.result = s.begin(writes ? Session::Kind::Writing : Session::Kind::Reading)))
        return out;
    bool present = false;
    if (!(out.result = checkLedger(s, true, &present)))
        return out;
    if (writes) {
        if (!(out.result = lockForRun(s)))
            return out;
        // A copy: the hook may put another in its place.
        if (const std::function<void()> hook = runLockedHook())
            hook();
    }
    Ledger ledger;
    Vorgaben vorgaben;
    if (!(out.result = readLedger(s, ledger)) || !(out.result = readVorgaben(s, vorgaben)))
        return out;
    if (const QString why = requestRefusal(ledger, request); !why.isEmpty()) {
        out.result = refused(why);
        return out;
    }
    QVector<Kundensatz> records;
    store::LoadDetail detail;
    if (!(out.result = readCustomers(s, records, detail)))
        return out;
    if (request.progress)
        request.progress->add(records.size() + ledger.laeufe.size() + qint64(ledger.posten.size()) +
                              qint64(ledger.auszahlungen.size()));
    const auto stopped = [&] {
        if (!cancelled(request.progress))
            return false;
        out.result = refused(cancelledText());
        return true;
    };
    if (stopped())
        return out;
    out.plan = planRequest(ledger, LedgerState(ledger), vorgaben, records, detail, request);
    if (stopped() || !writes || out.plan.isEmpty())
        return out;
    if (!(out.result = book(s, out.plan, request.progress)))
        return out;
    // The last moment to stop: nothing is written until the commit.
    if (stopped() || !(out.result = s.commit()))
        return out;
    out.booked = true;
    return out;
}

store::Result readServerLedger(const QString& uri, LedgerRead& read)
{
    read = LedgerRead();
    Session s(uri);
    if (store::Result r = s.begin(Session::Kind::Reading); !r)
        return r;
    if (store::Result r = checkLedger(s, false, &read.exists); !r || !read.exists)
        return r;
    if (store::Result r = readLedger(s, read.ledger); !r)
        return r;
    return readVorgaben(s, read.vorgaben);
}

store::Result writeServerVorgaben(const QString& uri, const Vorgaben& vorgaben)
{
    Session s(uri);
    bool present = false;
    if (store::Result r = s.begin(Session::Kind::Writing); !r)
        return r;
    if (store::Result r = checkLedger(s, true, &present); !r)
        return r;
    if (store::Result r = writeVorgaben(s, vorgaben); !r)
        return r;
    return s.commit();
}

store::Result carryIntoServer(const QString& uri, const LedgerRead& source, int* carried)
{
    *carried = 0;
    if (!source.exists)
        return store::Result::done();
    Session s(uri);
    bool present = false;
    Ledger ledger;
    std::vector<Plan> runs;
    if (store::Result r = s.begin(Session::Kind::Writing); !r)
        return r;
    if (store::Result r = checkLedger(s, true, &present); !r)
        return r;
    if (store::Result r = lockForRun(s); !r)
        return r;
    if (store::Result r = readLedger(s, ledger); !r)
        return r;
    if (store::Result r = runsToCarry(source.ledger, ledger, runs); !r)
        return r;
    for (const Plan& plan : runs) {
        if (store::Result r = book(s, plan, nullptr); !r)
            return r;
    }
    if (takesSettings(source.ledger, ledger)) {
        if (store::Result r = writeVorgaben(s, source.vorgaben); !r)
            return r;
    }
    if (store::Result r = s.commit(); !r)
        return r;
    *carried = int(runs.size());
    return store::Result::done();
}

void setRunLockedHook(std::function<void()> hook)
{
    runLockedHook() = std::move(hook);
}

} // namespace payout
