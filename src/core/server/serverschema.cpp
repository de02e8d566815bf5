#include "core/server/serverschema.h"

#include "core/server/pgconnection.h"
#include "core/server/rules.h"
#include "core/store/kundensatz.h"
#include "core/store/banktables.h"
#include "core/store/ledgertables.h"
#include "core/store/schemaversion.h"

#include <QHash>

namespace server::schema {
namespace {

// The row version, which the guarded saves compare.
const char* const VersionColumn = "Version      integer NOT NULL DEFAULT 1";

// The functions run with a fixed search path; the transition tables are
// found by name.
const char* const FunctionsSql = R"(
CREATE OR REPLACE FUNCTION kunden_version_raise() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  NEW.Version := CASE WHEN OLD.Version >= 2147483647 THEN 1 ELSE OLD.Version + 1 END;
  RETURN NEW;
END
$$;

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
)";

// The triggers that raise the row version and tell every listening
// program of a change, whoever made it: name, then what follows the name.
struct Trigger
{
    const char* name;
    const char* definition;
};
const Trigger Triggers[] = {
    {"kunden_version", "BEFORE UPDATE ON Kunden\n"
                       "  FOR EACH ROW EXECUTE FUNCTION kunden_version_raise()"},
    {"kunden_notify_insert", "AFTER INSERT ON Kunden\n"
                             "  REFERENCING NEW TABLE AS kunden_new\n"
                             "  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify()"},
    {"kunden_notify_update", "AFTER UPDATE ON Kunden\n"
                             "  REFERENCING OLD TABLE AS kunden_old NEW TABLE AS kunden_new\n"
                             "  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify()"},
    {"kunden_notify_delete", "AFTER DELETE ON Kunden\n"
                             "  REFERENCING OLD TABLE AS kunden_old\n"
                             "  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify()"},
    {"kunden_notify_truncate", "AFTER TRUNCATE ON Kunden\n"
                               "  FOR EACH STATEMENT EXECUTE FUNCTION kunden_notify()"},
};

QString listed(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

QString cannotCheck(const QString& display, const PGresult* result, PGconn* conn)
{
    return QStringLiteral("Die Tabelle Kunden in der Datenbank %1 kann nicht geprüft werden: %2")
        .arg(display, pg::engineError(result, conn).description);
}

// The first value of a one-row result as text.
QByteArray firstValue(const PGresult* result)
{
    return PQntuples(result) > 0 ? QByteArray(PQgetvalue(result, 0, 0)) : QByteArray();
}

// A query whose one row says that Laeufe has the trigger that tells of new runs.
QString noticeTriggerSql()
{
    return QStringLiteral("SELECT 1 FROM pg_catalog.pg_trigger WHERE tgrelid = "
                          "pg_catalog.to_regclass('laeufe') AND tgname = '%1'")
        .arg(QLatin1String(store::ledger::NoticeTrigger));
}

} // namespace

QString tableSql()
{
    return kunden::createTableSql(kunden::Engine::Server, {QLatin1String(VersionColumn)});
}

QVector<Step> steps()
{
    QVector<Step> list;
    list.append({QStringLiteral("Die Spalte Version der Tabelle Kunden ist angelegt."),
                 QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute WHERE "
                                "attrelid = pg_catalog.to_regclass('kunden') AND attname = "
                                "'version' AND NOT attisdropped)"),
                 QStringLiteral("ALTER TABLE Kunden ADD COLUMN IF NOT EXISTS ") +
                     QLatin1String(VersionColumn)});
    list.append({QStringLiteral("Die Funktionen kunden_version_raise und kunden_notify sind auf "
                                "dem aktuellen Stand."),
                 QString(), QLatin1String(FunctionsSql)});
    for (const Trigger& t : Triggers)
        list.append({QStringLiteral("Der Trigger %1 ist angelegt.").arg(QLatin1String(t.name)),
                     QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger "
                                    "WHERE tgrelid = pg_catalog.to_regclass('kunden') AND "
                                    "tgname = '%1')")
                         .arg(QLatin1String(t.name)),
                     QStringLiteral("CREATE TRIGGER %1 %2")
                         .arg(QLatin1String(t.name), QLatin1String(t.definition))});
    list.append(
        {QStringLiteral("Die Trigger kunden_rules_insert und kunden_rules_update, die die "
                        "Regeln der Werber prüfen, sind angelegt."),
         QStringLiteral("SELECT (SELECT count(*) FROM pg_catalog.pg_trigger WHERE tgrelid = "
                        "pg_catalog.to_regclass('kunden') AND tgname IN "
                        "('kunden_rules_insert', 'kunden_rules_update')) < 2"),
         recruiterRulesSql()});
    list.append({QStringLiteral("Der Index kunden_von auf der Spalte Von ist angelegt."),
                 QStringLiteral("SELECT pg_catalog.to_regclass('kunden_von') IS NULL"),
                 QStringLiteral("CREATE INDEX IF NOT EXISTS kunden_von ON Kunden (Von)")});
    list.append({store::ledger::createdText(),
                 QStringLiteral("SELECT pg_catalog.to_regclass('laeufe') IS NULL"),
                 store::ledger::createStatements(kunden::Engine::Server).join(u";\n")});
    list.append({store::bank::createdText(),
                 QStringLiteral("SELECT pg_catalog.to_regclass('bankverbindungen') IS NULL"),
                 store::bank::createStatements(kunden::Engine::Server).join(u";\n")});
    // A ledger made before the runs were told of, at the same schema version.
    list.append({store::ledger::noticeCreatedText(),
                 QStringLiteral("SELECT pg_catalog.to_regclass('laeufe') IS NOT NULL AND NOT "
                                "EXISTS (%1)")
                     .arg(noticeTriggerSql()),
                 store::ledger::noticeStatements().join(u";\n")});
    return list;
}

QStringList triggerNames()
{
    QStringList names;
    for (const Trigger& t : Triggers)
        names << QLatin1String(t.name);
    return names;
}

store::Result hasTable(PGconn* conn, bool* has)
{
    const pg::Result result(PQexec(conn, "SELECT pg_catalog.to_regclass('kunden') IS NOT NULL"));
    if (!pg::succeeded(result.get(), PGRES_TUPLES_OK))
        return store::Result::failed(pg::engineError(result.get(), conn));
    *has = firstValue(result.get()) == "t";
    return store::Result::done();
}

store::Result applySteps(PGconn* conn, QStringList* done, bool missingOnly)
{
    for (const Step& step : steps()) {
        if (step.needed.isEmpty() && missingOnly)
            continue;
        if (!step.needed.isEmpty()) {
            pg::Result needed(PQexec(conn, step.needed.toUtf8().constData()));
            if (!pg::succeeded(needed.get(), PGRES_TUPLES_OK))
                return store::Result::failed(pg::engineError(needed.get(), conn));
            if (firstValue(needed.get()) != "t")
                continue;
        }
        // The statements hold no values; every one of them runs in the
        // caller's transaction.
        pg::Result ran(PQexec(conn, step.sql.toUtf8().constData()));
        if (!pg::succeeded(ran.get(), PGRES_COMMAND_OK))
            return store::Result::failed(pg::engineError(ran.get(), conn));
        if (done)
            *done << step.done;
    }
    return store::Result::done();
}

store::Result setCurrentVersion(PGconn* conn)
{
    // Every desk reads the version when it opens the store, whatever its
    // role's grants name.
    const QStringList statements = store::schema::setCurrentStatements()
                                   << QStringLiteral("GRANT SELECT ON %1 TO PUBLIC")
                                          .arg(QLatin1String(store::schema::TableName));
    for (const QString& sql : statements) {
        pg::Result ran(PQexec(conn, sql.toUtf8().constData()));
        if (!pg::succeeded(ran.get(), PGRES_COMMAND_OK))
            return store::Result::failed(pg::engineError(ran.get(), conn));
    }
    return store::Result::done();
}

store::Result readVersion(PGconn* conn, const QString& display, int* version)
{
    const auto cannotRead = [&](const PGresult* result) {
        store::EngineError error = pg::engineError(result, conn);
        error.description =
            QStringLiteral("Die Schemaversion der Datenbank %1 kann nicht gelesen werden: %2")
                .arg(display, error.description);
        return store::Result::failed(std::move(error));
    };
    pg::Result present(PQexec(conn, "SELECT pg_catalog.to_regclass('schemaversion') IS NOT NULL"));
    if (!pg::succeeded(present.get(), PGRES_TUPLES_OK))
        return cannotRead(present.get());
    if (firstValue(present.get()) != "t") {
        *version = store::schema::Unversioned;
        return store::Result::done();
    }
    pg::Result read(PQexec(conn, store::schema::readSql().toUtf8().constData()));
    if (!pg::succeeded(read.get(), PGRES_TUPLES_OK) || PQntuples(read.get()) != 1)
        return cannotRead(read.get());
    store::Result held = store::schema::versionOf(
        PQgetisnull(read.get(), 0, 0), QByteArray(PQgetvalue(read.get(), 0, 0)).toLongLong(),
        QByteArray(PQgetvalue(read.get(), 0, 1)).toLongLong(), version);
    if (!held)
        held.error.description =
            QStringLiteral("In der Datenbank %1: %2").arg(display, held.error.description);
    return held;
}

store::Result columnProblem(PGconn* conn, const QString& display, bool* onlyVersion)
{
    if (onlyVersion)
        *onlyVersion = false;
    // One row per column; a single row of NULLs for a table without any;
    // none when there is no table.
    pg::Result columns(PQexec(conn, "SELECT a.attname::text, a.atttypid::int8, "
                                    "pg_catalog.format_type(a.atttypid, a.atttypmod) "
                                    "FROM pg_catalog.pg_class c "
                                    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                                    "AND a.attnum > 0 AND NOT a.attisdropped "
                                    "WHERE c.oid = pg_catalog.to_regclass('kunden')"));
    if (!pg::succeeded(columns.get(), PGRES_TUPLES_OK))
        return store::Result::failed(0, cannotCheck(display, columns.get(), conn));
    const int rows = PQntuples(columns.get());
    if (rows == 0)
        return store::Result::failed(
            0, QStringLiteral("In der Datenbank %1 gibt es keine Tabelle Kunden.").arg(display));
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
        // The row version is a whole number as the keys are.
        const kunden::Kind kind =
            i < kunden::FieldCount ? kunden::column(i).kind : kunden::Kind::Reference;
        bool fits;
        QString wanted;
        switch (kind) {
        case kunden::Kind::Number:
            fits = it->type == pg::Float8Oid;
            wanted = QStringLiteral("double precision");
            break;
        case kunden::Kind::Date:
            fits = it->type == pg::DateOid;
            wanted = QStringLiteral("date");
            break;
        case kunden::Kind::Text:
            fits = it->type == pg::TextOid || it->type == pg::VarcharOid;
            wanted = QStringLiteral("text");
            break;
        case kunden::Kind::Key:
        case kunden::Kind::Flag:
        case kunden::Kind::Reference:
            fits = it->type == pg::Int4Oid;
            wanted = QStringLiteral("integer");
            break;
        }
        if (!fits)
            return store::Result::failed(
                0, QStringLiteral(
                       "Die Spalte %2 der Tabelle Kunden in der Datenbank %1 hat den Typ %3 "
                       "statt %4.")
                       .arg(display, name, it->typeName, wanted));
    }
    if (onlyVersion)
        *onlyVersion = missing == QStringList{QStringLiteral("Version")};
    if (missing.size() == 1)
        return store::Result::failed(
            0, QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlt die Spalte %2.")
                   .arg(display, missing.first()));
    if (!missing.isEmpty())
        return store::Result::failed(
            0, QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlen die Spalten %2.")
                   .arg(display, listed(missing)));
    return store::Result::done();
}

store::Result triggerProblem(PGconn* conn, const QString& display)
{
    pg::Result triggers(PQexec(conn, "SELECT tgname::text FROM pg_catalog.pg_trigger "
                                     "WHERE tgrelid = pg_catalog.to_regclass('kunden')"));
    if (!pg::succeeded(triggers.get(), PGRES_TUPLES_OK))
        return store::Result::failed(0, cannotCheck(display, triggers.get(), conn));
    QStringList have;
    for (int row = 0; row < PQntuples(triggers.get()); ++row)
        have << QString::fromUtf8(PQgetvalue(triggers.get(), row, 0));
    QStringList lacking;
    for (const QString& name : triggerNames()) {
        if (!have.contains(name))
            lacking << name;
    }
    if (!lacking.isEmpty())
        return store::Result::failed(
            0, QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlen die Trigger %2; "
                              "ohne sie sehen die Arbeitsplätze die Änderungen der anderen "
                              "nicht.")
                   .arg(display, listed(lacking)));
    return store::Result::done();
}

store::Result noticeProblem(PGconn* conn, const QString& display, bool* present)
{
    *present = false;
    const QByteArray sql =
        QStringLiteral("SELECT pg_catalog.to_regclass('laeufe') IS NOT NULL, EXISTS (%1)")
            .arg(noticeTriggerSql())
            .toUtf8();
    pg::Result found(PQexec(conn, sql.constData()));
    if (!pg::succeeded(found.get(), PGRES_TUPLES_OK) || PQntuples(found.get()) != 1)
        return store::Result::failed(
            0, QStringLiteral("Der Trigger %2 der Tabelle Laeufe in der Datenbank %1 kann nicht "
                              "geprüft werden: %3")
                   .arg(display, QLatin1String(store::ledger::NoticeTrigger),
                        pg::engineError(found.get(), conn).description));
    if (PQgetvalue(found.get(), 0, 0)[0] != 't')
        return store::Result::done();
    if (PQgetvalue(found.get(), 0, 1)[0] != 't')
        return store::Result::failed(
            0, QStringLiteral("Der Tabelle Laeufe in der Datenbank %1 fehlt der Trigger %2; ohne "
                              "ihn sehen die Arbeitsplätze die Läufe der anderen erst, wenn sie "
                              "das Auszahlungsbuch neu lesen. %3")
                   .arg(display, QLatin1String(store::ledger::NoticeTrigger),
                        store::schema::upgradeHint()));
    *present = true;
    return store::Result::done();
}

} // namespace server::schema

namespace server::schema {
namespace {

// The ledger's tables as the server's catalogue names them.
QStringList ledgerTables()
{
    QStringList names;
    for (const store::ledger::Table* t : store::ledger::All)
        names << QLatin1String(t->name).toString().toLower();
    return names;
}

// "to_regclass('laeufe'), to_regclass('posten'), ...": the ledger's tables
// that are there.
QString ledgerOids()
{
    QStringList oids;
    for (const QString& name : ledgerTables())
        oids << QStringLiteral("pg_catalog.to_regclass('%1')").arg(name);
    return oids.join(QStringLiteral(", "));
}

} // namespace

store::Result ledgerProblem(PGconn* conn, const QString& display, bool* present)
{
    *present = false;
    const auto cannotRead = [&](const PGresult* result) {
        return store::Result::failed(
            0, QStringLiteral("Das Auszahlungsbuch in der Datenbank %1 kann nicht geprüft werden: "
                              "%2")
                   .arg(display, pg::engineError(result, conn).description));
    };
    // One row per column of each ledger table there is.
    const QByteArray columnsSql =
        QStringLiteral("SELECT c.relname::text, a.attname::text FROM pg_catalog.pg_class c "
                       "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND "
                       "a.attnum > 0 AND NOT a.attisdropped WHERE c.oid IN (%1)")
            .arg(ledgerOids())
            .toUtf8();
    pg::Result columns(PQexec(conn, columnsSql.constData()));
    if (!pg::succeeded(columns.get(), PGRES_TUPLES_OK))
        return cannotRead(columns.get());
    QHash<QString, QStringList> found;
    for (int row = 0; row < PQntuples(columns.get()); ++row)
        found[QString::fromUtf8(PQgetvalue(columns.get(), row, 0))]
            << QString::fromUtf8(PQgetvalue(columns.get(), row, 1));
    if (found.isEmpty())
        return store::Result::done();
    const int missing = int(store::ledger::All.size()) - int(found.size());
    if (missing > 0)
        return store::Result::failed(0, QStringLiteral("In der Datenbank %1: %2")
                                            .arg(display, store::ledger::incompleteText(missing)));
    for (const store::ledger::Table* t : store::ledger::All) {
        const QStringList& have = found[QLatin1String(t->name).toString().toLower()];
        QStringList lacking;
        for (const store::ledger::Column& c : t->columns) {
            if (!have.contains(QLatin1String(c.name).toString().toLower()))
                lacking << QLatin1String(c.name);
        }
        if (lacking.size() == 1)
            return store::Result::failed(
                0, QStringLiteral("Der Tabelle %2 in der Datenbank %1 fehlt die Spalte %3.")
                       .arg(display, QLatin1String(t->name), lacking.first()));
        if (!lacking.isEmpty())
            return store::Result::failed(
                0, QStringLiteral("Der Tabelle %2 in der Datenbank %1 fehlen die Spalten %3.")
                       .arg(display, QLatin1String(t->name), listed(lacking)));
    }
    const QByteArray triggersSql = QStringLiteral("SELECT tgname::text FROM pg_catalog.pg_trigger "
                                                  "WHERE tgrelid IN (%1)")
                                       .arg(ledgerOids())
                                       .toUtf8();
    pg::Result triggers(PQexec(conn, triggersSql.constData()));
    if (!pg::succeeded(triggers.get(), PGRES_TUPLES_OK))
        return cannotRead(triggers.get());
    QStringList have;
    for (int row = 0; row < PQntuples(triggers.get()); ++row)
        have << QString::fromUtf8(PQgetvalue(triggers.get(), row, 0));
    QStringList lacking;
    for (const QString& name : store::ledger::triggerNames(kunden::Engine::Server)) {
        if (!have.contains(name))
            lacking << name;
    }
    if (!lacking.isEmpty())
        return store::Result::failed(
            0, QStringLiteral("Dem Auszahlungsbuch in der Datenbank %1 fehlen die Trigger %2; "
                              "ohne sie ist es nicht vor Änderungen geschützt.")
                   .arg(display, listed(lacking)));
    *present = true;
    return store::Result::done();
}

} // namespace server::schema
