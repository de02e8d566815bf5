// What the administrator's tool does on the server: make the table, bring
// an older one up to date, check what a desk needs.
#include "core/server/pgconnection.h"
#include "core/server/server.h"
#include "core/server/serverschema.h"

namespace server {
namespace {

// Runs a statement without values; false with the server's German text.
bool execute(PGconn* conn, const char* sql, QString* reason, PGresult** kept = nullptr)
{
    PGresult* result = PQexec(conn, sql);
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        *reason = pg::engineError(result, conn).description;
    if (ok && kept)
        *kept = result;
    else
        PQclear(result);
    return ok;
}

bool committed(PGconn* conn, QString* reason)
{
    PGresult* result = nullptr;
    if (!execute(conn, "COMMIT", reason, &result))
        return false;
    const pg::Result kept(result);
    // A transaction that failed meanwhile ends in ROLLBACK.
    if (qstrcmp(PQcmdStatus(result), "COMMIT") != 0) {
        *reason = QStringLiteral("Der Server hat die Änderungen verworfen.");
        return false;
    }
    return true;
}

} // namespace

bool createServerTable(const QString& uri, QString* error)
{
    const QString display = displayName(uri);
    QString reason;
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    pg::Connection conn = pg::connect(uri, display, &reason);
    if (!conn)
        return fail(reason);
    PGconn* c = conn.get();
    const auto refused = [&] {
        PQclear(PQexec(c, "ROLLBACK"));
        return fail(QStringLiteral("Die Tabelle Kunden kann in der Datenbank %1 nicht angelegt "
                                   "werden: %2")
                        .arg(display, reason));
    };
    if (!execute(c, "BEGIN", &reason))
        return refused();
    const bool exists = schema::hasTable(c, &reason);
    if (!reason.isEmpty())
        return refused();
    if (exists) {
        PQclear(PQexec(c, "ROLLBACK"));
        return fail(QStringLiteral("In der Datenbank %1 gibt es schon eine Tabelle Kunden; sie "
                                   "wird nicht überschrieben.")
                        .arg(display));
    }
    // The statements hold no values; every one of them runs in this transaction.
    if (!execute(c, schema::tableSql().toUtf8().constData(), &reason) ||
        !schema::applySteps(c, nullptr, &reason) || !schema::setCurrentVersion(c, &reason) ||
        !committed(c, &reason))
        return refused();
    return true;
}

store::UpgradeResult upgradeServer(const QString& uri)
{
    const QString display = displayName(uri);
    store::UpgradeResult result;
    QString reason;
    pg::Connection conn = pg::connect(uri, display, &reason);
    if (!conn) {
        result.reason = reason;
        return result;
    }
    PGconn* c = conn.get();
    const auto refused = [&] {
        PQclear(PQexec(c, "ROLLBACK"));
        result.status = store::UpgradeResult::Status::Refused;
        result.reason = QStringLiteral("Die Datenbank %1 kann nicht auf den aktuellen Stand "
                                       "gebracht werden: %2 Es wurde nichts geändert.")
                            .arg(display, reason);
        return result;
    };
    if (!execute(c, "BEGIN", &reason))
        return refused();
    const bool exists = schema::hasTable(c, &reason);
    if (!reason.isEmpty())
        return refused();
    if (!exists) {
        reason = QStringLiteral("Es gibt keine Tabelle Kunden; \"ravelon-db create\" legt sie an.");
        return refused();
    }
    // Alone on the table while it changes; a desk's long transaction is
    // waited for a while, not for ever.
    if (!execute(c, "SET LOCAL lock_timeout = '10s'", &reason) ||
        !execute(c, "LOCK TABLE Kunden IN ACCESS EXCLUSIVE MODE", &reason))
        return refused();
    // Read under the lock: an upgrade that ran meanwhile has set it.
    if (!schema::readVersion(c, display, &result.from, &reason))
        return refused();
    if (result.from > store::schema::Current) {
        reason = store::schema::newerText(QStringLiteral("Sie"), result.from);
        return refused();
    }
    if (result.from == store::schema::Current) {
        PQclear(PQexec(c, "ROLLBACK"));
        result.status = store::UpgradeResult::Status::Current;
        return result;
    }
    bool onlyVersion = false;
    reason = schema::columnProblem(c, display, &onlyVersion);
    if (!reason.isEmpty() && !onlyVersion)
        return refused();
    reason.clear();
    QStringList done;
    if (!schema::applySteps(c, &done, &reason) || !schema::setCurrentVersion(c, &reason) ||
        !committed(c, &reason))
        return refused();
    result.status = store::UpgradeResult::Status::Done;
    result.done = done;
    return result;
}

QVector<CheckLine> checkServer(const QString& uri)
{
    const QString display = displayName(uri);
    QVector<CheckLine> lines;
    QString reason;
    pg::Connection conn = pg::connect(uri, display, &reason);
    if (!conn) {
        lines.append({QStringLiteral("Verbindung"), false, reason});
        return lines;
    }
    PGconn* c = conn.get();
    lines.append({QStringLiteral("Verbindung"), true, display});
    const bool exists = schema::hasTable(c, &reason);
    if (!exists) {
        lines.append({QStringLiteral("Tabelle Kunden"), false,
                      reason.isEmpty() ? QStringLiteral("Es gibt sie nicht; \"ravelon-db "
                                                        "create\" legt sie an.")
                                       : reason});
        return lines;
    }
    lines.append({QStringLiteral("Tabelle Kunden"), true, QStringLiteral("vorhanden")});
    bool onlyVersion = false;
    reason = schema::columnProblem(c, display, &onlyVersion);
    lines.append({QStringLiteral("Spalten"), reason.isEmpty(),
                  reason.isEmpty() ? QStringLiteral("vollständig") : reason});
    reason = schema::triggerProblem(c, display);
    lines.append({QStringLiteral("Trigger"), reason.isEmpty(),
                  reason.isEmpty() ? schema::triggerNames().join(QStringLiteral(", ")) : reason});

    // What the desk's role may do: the rights the program uses, on the table
    // and on its sequence if it has one, and the reading of the version.
    PGresult* rights = nullptr;
    const char* const rightsSql =
        "SELECT p.privilege || ' auf Kunden' FROM unnest(ARRAY['SELECT', 'INSERT', 'UPDATE', "
        "'DELETE']) AS "
        "p(privilege) WHERE NOT pg_catalog.has_table_privilege('kunden', p.privilege) "
        "UNION ALL SELECT 'USAGE auf ' || s.seq FROM (SELECT "
        "pg_catalog.pg_get_serial_sequence('kunden', 'id') AS seq) AS s WHERE s.seq IS NOT NULL "
        "AND NOT pg_catalog.has_sequence_privilege(s.seq, 'USAGE') "
        "UNION ALL SELECT 'SELECT auf Schemaversion' WHERE "
        "pg_catalog.to_regclass('schemaversion') IS NOT NULL AND NOT "
        "pg_catalog.has_table_privilege('schemaversion', 'SELECT')";
    if (!execute(c, rightsSql, &reason, &rights)) {
        lines.append({QStringLiteral("Rechte"), false, reason});
    } else {
        const pg::Result kept(rights);
        QStringList lacking;
        for (int row = 0; row < PQntuples(rights); ++row)
            lacking << QString::fromUtf8(PQgetvalue(rights, row, 0));
        lines.append({QStringLiteral("Rechte"), lacking.isEmpty(),
                      lacking.isEmpty()
                          ? QStringLiteral("Die Rolle dieser Verbindung darf Kunden lesen und "
                                           "schreiben.")
                          : QStringLiteral("Der Rolle dieser Verbindung fehlen die Rechte %1.")
                                .arg(lacking.join(QStringLiteral(", ")))});
    }

    int version = 0;
    bool passed = false;
    if (schema::readVersion(c, display, &version, &reason))
        passed = store::schema::versionPasses(
            version, QStringLiteral("Die Datenbank %1").arg(display), &reason);
    lines.append({QStringLiteral("Schemaversion"), passed, reason});
    return lines;
}

} // namespace server
