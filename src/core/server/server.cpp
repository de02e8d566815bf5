#include "core/server/server.h"

#include "core/server/pgbackend.h"
#include "core/server/pgconnection.h"
#include "core/server/pgrows.h"
#include "core/store/kundensatz.h"

#include <QHash>
#include <QStringList>

namespace server {
namespace {

store::OpenResult failed(const QString& display, const QString& reason)
{
    return {store::OpenStatus::ServerFailed, display, reason};
}

// The server's type of a column, with its checks.
QString columnDefinition(int column)
{
    const QString name = kunden::columnName(column);
    switch (column) {
    case kunden::ID:
        return QStringLiteral("integer PRIMARY KEY CHECK (ID >= 1)");
    case kunden::Active:
        return QStringLiteral("integer NOT NULL DEFAULT 1 CHECK (Active IN (0, 1))");
    case kunden::Preis:
        return QStringLiteral("double precision NOT NULL DEFAULT 0");
    case kunden::Am:
        return QStringLiteral("date");
    case kunden::Von:
        return QStringLiteral("integer NOT NULL DEFAULT 0");
    default:
        return QStringLiteral("text CHECK (char_length(%1) <= %2)")
            .arg(name)
            .arg(kunden::maxLength(column));
    }
}

// The table, its index and the triggers that raise the row version and
// tell every listening program of a change, whoever made it. The functions
// run with a fixed search path; the transition tables are found by name.
QString schemaSql()
{
    QStringList columns;
    for (int i = 0; i < kunden::FieldCount; ++i)
        columns << QStringLiteral("  ") + kunden::columnName(i).leftJustified(12) +
                       QLatin1Char(' ') + columnDefinition(i);
    columns << QStringLiteral("  Version      integer NOT NULL DEFAULT 1");
    return QStringLiteral("CREATE TABLE Kunden (\n") + columns.join(QStringLiteral(",\n")) +
           QStringLiteral(R"(
);
CREATE INDEX kunden_von ON Kunden (Von);

CREATE OR REPLACE FUNCTION kunden_version_raise() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  NEW.Version := CASE WHEN OLD.Version >= 2147483647 THEN 1 ELSE OLD.Version + 1 END;
  RETURN NEW;
END
$$;
CREATE TRIGGER kunden_version BEFORE UPDATE ON Kunden
  FOR EACH ROW EXECUTE FUNCTION kunden_version_raise();

CREATE OR REPLACE FUNCTION kunden_notify() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  touched bigint;
  ids text;
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    PERFORM pg_notify('kunden', '*');
    RETURN NULL;
  ELSIF TG_OP = 'INSERT' THEN
    SELECT count(*) INTO touched FROM (SELECT 1 FROM kunden_new LIMIT 101) AS t;
  ELSE
    SELECT count(*) INTO touched FROM (SELECT 1 FROM kunden_old LIMIT 101) AS t;
  END IF;
  IF touched = 0 THEN
    RETURN NULL;
  END IF;
  IF touched > 100 THEN
    PERFORM pg_notify('kunden', '*');
    RETURN NULL;
  END IF;
  IF TG_OP = 'INSERT' THEN
    SELECT string_agg(ID::text, ',' ORDER BY ID) INTO ids FROM kunden_new;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT string_agg(ID::text, ',' ORDER BY ID) INTO ids FROM kunden_old;
  ELSE
    SELECT string_agg(ID::text, ',' ORDER BY ID) INTO ids
      FROM (SELECT ID FROM kunden_old UNION SELECT ID FROM kunden_new) AS t;
  END IF;
  PERFORM pg_notify('kunden', ids);
  RETURN NULL;
END
$$;
CREATE TRIGGER kunden_notify_insert AFTER INSERT ON Kunden
  REFERENCING NEW TABLE AS kunden_new
  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify();
CREATE TRIGGER kunden_notify_update AFTER UPDATE ON Kunden
  REFERENCING OLD TABLE AS kunden_old NEW TABLE AS kunden_new
  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify();
CREATE TRIGGER kunden_notify_delete AFTER DELETE ON Kunden
  REFERENCING OLD TABLE AS kunden_old
  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify();
CREATE TRIGGER kunden_notify_truncate AFTER TRUNCATE ON Kunden
  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify();
)");
}

const char* const TriggerNames[] = {"kunden_version", "kunden_notify_insert",
                                    "kunden_notify_update", "kunden_notify_delete",
                                    "kunden_notify_truncate"};

QString listed(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

// Empty when the table Kunden is there with the store's columns and
// triggers; otherwise the German reason.
QString checkTable(PGconn* conn, const QString& display)
{
    // One row per column; a single row of NULLs for a table without any;
    // none when there is no table.
    pg::Result columns(PQexec(conn, "SELECT a.attname::text, a.atttypid::int8, "
                                    "pg_catalog.format_type(a.atttypid, a.atttypmod) "
                                    "FROM pg_catalog.pg_class c "
                                    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                                    "AND a.attnum > 0 AND NOT a.attisdropped "
                                    "WHERE c.oid = pg_catalog.to_regclass('kunden')"));
    if (!pg::succeeded(columns.get(), PGRES_TUPLES_OK))
        return QStringLiteral(
                   "Die Tabelle Kunden in der Datenbank %1 kann nicht geprüft werden: %2")
            .arg(display, pg::engineError(columns.get(), conn).description);
    const int rows = PQntuples(columns.get());
    if (rows == 0)
        return QStringLiteral("In der Datenbank %1 gibt es keine Tabelle Kunden.").arg(display);
    struct Found
    {
        Oid type;
        QString typeName;
    };
    QHash<QString, Found> found;
    for (int row = 0; row < rows; ++row) {
        if (PQgetisnull(columns.get(), row, 0))
            continue;
        found.insert(QString::fromUtf8(PQgetvalue(columns.get(), row, 0)),
                     {Oid(QByteArray(PQgetvalue(columns.get(), row, 1)).toUInt()),
                      QString::fromUtf8(PQgetvalue(columns.get(), row, 2))});
    }
    QStringList missing;
    for (int i = 0; i <= kunden::FieldCount; ++i) {
        const QString name =
            i < kunden::FieldCount ? kunden::columnName(i) : QStringLiteral("Version");
        const auto it = found.constFind(name.toLower());
        if (it == found.constEnd()) {
            missing << name;
            continue;
        }
        bool fits;
        QString wanted;
        switch (i) {
        case kunden::Preis:
            fits = it->type == pg::Float8Oid;
            wanted = QStringLiteral("double precision");
            break;
        case kunden::Am:
            fits = it->type == pg::DateOid;
            wanted = QStringLiteral("date");
            break;
        case kunden::Anrede:
        case kunden::Vorname:
        case kunden::Nachname:
        case kunden::KundenNummer:
        case kunden::Bemerkung:
            fits = it->type == pg::TextOid || it->type == pg::VarcharOid;
            wanted = QStringLiteral("text");
            break;
        default:
            fits = it->type == pg::Int4Oid;
            wanted = QStringLiteral("integer");
            break;
        }
        if (!fits)
            return QStringLiteral(
                       "Die Spalte %2 der Tabelle Kunden in der Datenbank %1 hat den Typ %3 "
                       "statt %4.")
                .arg(display, name, it->typeName, wanted);
    }
    if (missing.size() == 1)
        return QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlt die Spalte %2.")
            .arg(display, missing.first());
    if (!missing.isEmpty())
        return QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlen die Spalten %2.")
            .arg(display, listed(missing));

    pg::Result triggers(PQexec(conn, "SELECT tgname::text FROM pg_catalog.pg_trigger "
                                     "WHERE tgrelid = pg_catalog.to_regclass('kunden')"));
    if (!pg::succeeded(triggers.get(), PGRES_TUPLES_OK))
        return QStringLiteral(
                   "Die Tabelle Kunden in der Datenbank %1 kann nicht geprüft werden: %2")
            .arg(display, pg::engineError(triggers.get(), conn).description);
    QStringList have;
    for (int row = 0; row < PQntuples(triggers.get()); ++row)
        have << QString::fromUtf8(PQgetvalue(triggers.get(), row, 0));
    QStringList lacking;
    for (const char* name : TriggerNames) {
        if (!have.contains(QLatin1String(name)))
            lacking << QLatin1String(name);
    }
    if (!lacking.isEmpty())
        return QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlen die Trigger %2; "
                              "ohne sie sehen die Arbeitsplätze die Änderungen der anderen "
                              "nicht.")
            .arg(display, listed(lacking));
    return QString();
}

// The text after the user information up to the options: for an address
// the library cannot read. Where an '@' stands among the options, what
// precedes it may be a password; then nothing of it is shown.
QString roughName(const pg::UriParts& parts)
{
    if (parts.rest.contains(QLatin1Char('@')))
        return QStringLiteral("(Adresse nicht lesbar)");
    return parts.rest.left(parts.rest.indexOf(QLatin1Char('?')));
}

} // namespace

bool isServerUri(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://")) ||
           text.startsWith(QLatin1String("postgres://"));
}

QString displayName(const QString& uri)
{
    // Without the user information the library cannot take part of a
    // password (one with '/' or '@' in it) for host or database.
    const pg::UriParts parts = pg::splitUserInfo(uri);
    const QByteArray bytes = (parts.scheme + parts.rest).toUtf8();
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(bytes.constData(), &error);
    if (!options) {
        PQfreemem(error);
        return roughName(parts);
    }
    QString host, hostaddr, dbname;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (qstrcmp(o->keyword, "host") == 0)
            host = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "hostaddr") == 0)
            hostaddr = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "dbname") == 0)
            dbname = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    if (host.isEmpty())
        host = hostaddr.isEmpty() ? QStringLiteral("localhost") : hostaddr;
    return dbname.isEmpty() ? host : host + QLatin1Char('/') + dbname;
}

std::unique_ptr<store::Backend> openServer(const QString& uri, store::OpenResult& result)
{
    const QString display = displayName(uri);
    pg::ConnectOptions options;
    QString reason = options.parse(uri);
    if (!reason.isEmpty()) {
        result = failed(display, reason);
        return nullptr;
    }
    pg::Connection conn = pg::connect(options, display, &reason);
    if (!conn) {
        result = failed(display, reason);
        return nullptr;
    }
    reason = checkTable(conn.get(), display);
    if (!reason.isEmpty()) {
        result = failed(display, reason);
        return nullptr;
    }
    pg::Result listen(PQexec(conn.get(), PgBackend::listenSql()));
    if (!pg::succeeded(listen.get(), PGRES_COMMAND_OK)) {
        result = failed(display,
                        QStringLiteral("Der Server %1 meldet keine Änderungen: %2")
                            .arg(display, pg::engineError(listen.get(), conn.get()).description));
        return nullptr;
    }
    result = {store::OpenStatus::Ok, display, QString()};
    return std::make_unique<PgBackend>(std::move(conn), std::move(options), display);
}

bool createServerTable(const QString& uri, QString* error)
{
    const QString display = displayName(uri);
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    pg::ConnectOptions options;
    QString reason = options.parse(uri);
    if (!reason.isEmpty())
        return fail(reason);
    pg::Connection conn = pg::connect(options, display, &reason);
    if (!conn)
        return fail(reason);
    const auto refused = [&](const PGresult* result) {
        PQclear(PQexec(conn.get(), "ROLLBACK"));
        return fail(QStringLiteral("Die Tabelle Kunden kann in der Datenbank %1 nicht angelegt "
                                   "werden: %2")
                        .arg(display, pg::engineError(result, conn.get()).description));
    };
    pg::Result begin(PQexec(conn.get(), "BEGIN"));
    if (!pg::succeeded(begin.get(), PGRES_COMMAND_OK))
        return refused(begin.get());
    pg::Result exists(PQexec(conn.get(), "SELECT pg_catalog.to_regclass('kunden') IS NOT NULL"));
    if (!pg::succeeded(exists.get(), PGRES_TUPLES_OK))
        return refused(exists.get());
    if (PQgetvalue(exists.get(), 0, 0)[0] == 't') {
        PQclear(PQexec(conn.get(), "ROLLBACK"));
        return fail(QStringLiteral("In der Datenbank %1 gibt es schon eine Tabelle Kunden; sie "
                                   "wird nicht überschrieben.")
                        .arg(display));
    }
    // The statements hold no values; every one of them runs in this transaction.
    const QByteArray sql = schemaSql().toUtf8();
    pg::Result create(PQexec(conn.get(), sql.constData()));
    if (!pg::succeeded(create.get(), PGRES_COMMAND_OK))
        return refused(create.get());
    pg::Result commit(PQexec(conn.get(), "COMMIT"));
    if (!pg::succeeded(commit.get(), PGRES_COMMAND_OK) ||
        qstrcmp(PQcmdStatus(commit.get()), "COMMIT") != 0)
        return refused(commit.get());
    return true;
}

} // namespace server
