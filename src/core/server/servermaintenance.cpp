// What the administrator's tool does on the server: make the table, bring
// an older one up to date, check what a desk needs.
#include "core/server/pgconnection.h"
#include "core/server/server.h"
#include "core/server/serverschema.h"
#include "core/store/ledgertables.h"

namespace server {
namespace {

// Runs a statement without values; fails with the server's German text.
store::Result execute(PGconn* conn, const char* sql, PGresult** kept = nullptr)
{
    PGresult* result = PQexec(conn, sql);
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    store::Result ran;
    if (!ok)
        ran = store::Result::failed(pg::engineError(result, conn));
    if (ok && kept)
        *kept = result;
    else
        PQclear(result);
    return ran;
}

// The rights a desk needs on the ledger's tables, as rows (right, table) of
// a VALUES list: to read and add to the tables rows are only
// added to, and also to change the payout settings.
QByteArray ledgerRightsRows()
{
    QStringList rows;
    for (const store::ledger::Table* t : store::ledger::All) {
        QStringList privileges{QStringLiteral("SELECT"), QStringLiteral("INSERT")};
        if (!t->appendOnly)
            privileges << QStringLiteral("UPDATE");
        for (const QString& p : privileges)
            rows << QStringLiteral("('%1', '%2')").arg(p, QLatin1String(t->name));
    }
    return rows.join(QStringLiteral(", ")).toUtf8();
}

store::Result committed(PGconn* conn)
{
    PGresult* result = nullptr;
    if (store::Result ran = execute(conn, "COMMIT", &result); !ran)
        return ran;
    const pg::Result kept(result);
    // A transaction that failed meanwhile ends in ROLLBACK.
    if (qstrcmp(PQcmdStatus(result), "COMMIT") != 0)
        return store::Result::failed(0, QStringLiteral("Der Server hat die Änderungen verworfen."));
    return store::Result::done();
}

} // namespace

store::Result createServerTable(const QString& uri)
{
    const QString display = displayName(uri);
    store::Result step;
    pg::Connection conn = pg::connect(uri, display, step);
    if (!conn)
        return step;
    PGconn* c = conn.get();
    const auto refused = [&] {
        PQclear(PQexec(c, "ROLLBACK"));
        step.error.description = QStringLiteral("Die Tabelle Kunden kann in der Datenbank %1 "
                                                "nicht angelegt werden: %2")
                                     .arg(display, step.error.description);
        return step;
    };
    if (!(step = execute(c, "BEGIN")))
        return refused();
    bool exists = false;
    if (!(step = schema::hasTable(c, &exists)))
        return refused();
    if (exists) {
        PQclear(PQexec(c, "ROLLBACK"));
        return store::Result::failed(0, QStringLiteral("In der Datenbank %1 gibt es schon eine "
                                                       "Tabelle Kunden; sie wird nicht "
                                                       "überschrieben.")
                                            .arg(display));
    }
    // The statements hold no values; every one of them runs in this transaction.
    if (!(step = execute(c, schema::tableSql().toUtf8().constData())) ||
        !(step = schema::applySteps(c, nullptr)) || !(step = schema::setCurrentVersion(c)) ||
        !(step = committed(c)))
        return refused();
    return step;
}

store::UpgradeResult upgradeServer(const QString& uri)
{
    const QString display = displayName(uri);
    store::UpgradeResult result;
    store::Result step;
    pg::Connection conn = pg::connect(uri, display, step);
    if (!conn) {
        result.reason = step.error.description;
        return result;
    }
    PGconn* c = conn.get();
    const auto refused = [&] {
        PQclear(PQexec(c, "ROLLBACK"));
        result.status = store::UpgradeResult::Status::Refused;
        result.reason = QStringLiteral("Die Datenbank %1 kann nicht auf den aktuellen Stand "
                                       "gebracht werden: %2 Es wurde nichts geändert.")
                            .arg(display, step.error.description);
        return result;
    };
    if (!(step = execute(c, "BEGIN")))
        return refused();
    bool exists = false;
    if (!(step = schema::hasTable(c, &exists)))
        return refused();
    if (!exists) {
        step = store::Result::failed(
            0, QStringLiteral("Es gibt keine Tabelle Kunden; \"ravelon-db create\" legt sie an."));
        return refused();
    }
    // Alone on the table while it changes; a desk's long transaction is
    // waited for a while, not for ever.
    if (!(step = execute(c, "SET LOCAL lock_timeout = '10s'")) ||
        !(step = execute(c, "LOCK TABLE Kunden IN ACCESS EXCLUSIVE MODE")))
        return refused();
    // Read under the lock: an upgrade that ran meanwhile has set it.
    if (!(step = schema::readVersion(c, display, &result.from)))
        return refused();
    if (result.from > store::schema::Current) {
        step =
            store::Result::failed(0, store::schema::newerText(QStringLiteral("Sie"), result.from));
        return refused();
    }
    if (result.from == store::schema::Current) {
        // What a later program adds to a store of the same version, such
        // as the trigger that tells the desks of new runs.
        QStringList done;
        if (!(step = schema::applySteps(c, &done, true)))
            return refused();
        if (done.isEmpty()) {
            PQclear(PQexec(c, "ROLLBACK"));
            result.status = store::UpgradeResult::Status::Current;
            return result;
        }
        if (!(step = committed(c)))
            return refused();
        result.status = store::UpgradeResult::Status::Done;
        result.done = done;
        return result;
    }
    bool onlyVersion = false;
    if (store::Result columns = schema::columnProblem(c, display, &onlyVersion);
        !columns && !onlyVersion) {
        step = std::move(columns);
        return refused();
    }
    QStringList done;
    if (!(step = schema::applySteps(c, &done)) || !(step = schema::setCurrentVersion(c)) ||
        !(step = committed(c)))
        return refused();
    result.status = store::UpgradeResult::Status::Done;
    result.done = done;
    return result;
}

QVector<CheckLine> checkServer(const QString& uri)
{
    const QString display = displayName(uri);
    QVector<CheckLine> lines;
    store::Result step;
    pg::Connection conn = pg::connect(uri, display, step);
    if (!conn) {
        lines.append({QStringLiteral("Verbindung"), false, step.error.description});
        return lines;
    }
    PGconn* c = conn.get();
    lines.append({QStringLiteral("Verbindung"), true, display});
    bool exists = false;
    step = schema::hasTable(c, &exists);
    if (!exists) {
        lines.append({QStringLiteral("Tabelle Kunden"), false,
                      step ? QStringLiteral("Es gibt sie nicht; \"ravelon-db "
                                            "create\" legt sie an.")
                           : step.error.description});
        return lines;
    }
    lines.append({QStringLiteral("Tabelle Kunden"), true, QStringLiteral("vorhanden")});
    bool onlyVersion = false;
    const store::Result columns = schema::columnProblem(c, display, &onlyVersion);
    lines.append({QStringLiteral("Spalten"), columns.ok(),
                  columns ? QStringLiteral("vollständig") : columns.error.description});
    store::Result triggers = schema::triggerProblem(c, display);
    QStringList triggerNames = schema::triggerNames();
    // The ledger's trigger that tells the desks of new runs, where there is a ledger.
    bool notice = false;
    if (triggers)
        triggers = schema::noticeProblem(c, display, &notice);
    if (notice)
        triggerNames << QLatin1String(store::ledger::NoticeTrigger);
    lines.append({QStringLiteral("Trigger"), triggers.ok(),
                  triggers ? triggerNames.join(QStringLiteral(", ")) : triggers.error.description});

    bool ledger = false;
    const store::Result book = schema::ledgerProblem(c, display, &ledger);
    lines.append({QStringLiteral("Auszahlungsbuch"), book && ledger,
                  !book    ? book.error.description
                  : ledger ? QStringLiteral("Laeufe, Posten, Auszahlungen, Vorgaben, mit den "
                                            "Triggern %1")
                                 .arg(store::ledger::triggerNames(kunden::Engine::Server)
                                          .join(QStringLiteral(", ")))
                           : QStringLiteral("Seine Tabellen fehlen; \"ravelon-db upgrade\" "
                                            "legt sie an.")});

    // What the desk's role may do: the rights the program uses, on the table
    // and on its sequence if it has one, the reading of the version, and on
    // the ledger's tables where they are.
    PGresult* rights = nullptr;
    const QByteArray rightsSql =
        QByteArray("SELECT p.privilege || ' auf Kunden' FROM unnest(ARRAY['SELECT', 'INSERT', "
                   "'UPDATE', 'DELETE']) AS "
                   "p(privilege) WHERE NOT pg_catalog.has_table_privilege('kunden', p.privilege) "
                   "UNION ALL SELECT 'USAGE auf ' || s.seq FROM (SELECT "
                   "pg_catalog.pg_get_serial_sequence('kunden', 'id') AS seq) AS s WHERE s.seq "
                   "IS NOT NULL AND NOT pg_catalog.has_sequence_privilege(s.seq, 'USAGE') "
                   "UNION ALL SELECT 'SELECT auf Schemaversion' WHERE "
                   "pg_catalog.to_regclass('schemaversion') IS NOT NULL AND NOT "
                   "pg_catalog.has_table_privilege('schemaversion', 'SELECT')") +
        (ledger ? QByteArray(" UNION ALL SELECT r.p || ' auf ' || r.t FROM (VALUES ") +
                      ledgerRightsRows() +
                      ") AS r(p, t) WHERE NOT pg_catalog.has_table_privilege(r.t, r.p)"
                : QByteArray());
    if (step = execute(c, rightsSql.constData(), &rights); !step) {
        lines.append({QStringLiteral("Rechte"), false, step.error.description});
    } else {
        const pg::Result kept(rights);
        QStringList lacking;
        for (int row = 0; row < PQntuples(rights); ++row)
            lacking << QString::fromUtf8(PQgetvalue(rights, row, 0));
        lines.append({QStringLiteral("Rechte"), lacking.isEmpty(),
                      lacking.isEmpty()
                          ? (ledger ? QStringLiteral("Die Rolle dieser Verbindung darf Kunden "
                                                     "lesen und schreiben und das "
                                                     "Auszahlungsbuch lesen und fortschreiben.")
                                    : QStringLiteral("Die Rolle dieser Verbindung darf Kunden "
                                                     "lesen und schreiben."))
                          : QStringLiteral("Der Rolle dieser Verbindung fehlen die Rechte %1.")
                                .arg(lacking.join(QStringLiteral(", ")))});
    }

    int version = 0;
    bool passed = false;
    QString reason;
    if (step = schema::readVersion(c, display, &version); step)
        passed = store::schema::versionPasses(
            version, QStringLiteral("Die Datenbank %1").arg(display), &reason);
    else
        reason = step.error.description;
    lines.append({QStringLiteral("Schemaversion"), passed, reason});
    return lines;
}

} // namespace server
