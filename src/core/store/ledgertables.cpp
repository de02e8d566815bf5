#include "core/store/ledgertables.h"

namespace store::ledger {

QString createTable(const Table& table, kunden::Engine engine)
{
    QStringList lines;
    for (const Column& c : table.columns) {
        lines << QStringLiteral("  %1 %2").arg(
            QLatin1String(c.name),
            QString::fromUtf8(engine == kunden::Engine::File ? c.fileSql : c.serverSql));
    }
    lines << QStringLiteral("  PRIMARY KEY (%1)").arg(QLatin1String(table.key));
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)")
        .arg(QLatin1String(table.name), lines.join(QStringLiteral(",\n")));
}

namespace {

QString refusal(const Table& table)
{
    return QStringLiteral("Die Tabelle %1 nimmt nur neue Zeilen an.")
        .arg(QLatin1String(table.name));
}

// The file: one trigger for changes and one for deletes of each table rows
// are only added to, and the numbering of the runs.
QStringList fileTriggers()
{
    QStringList sql;
    for (const Table* t : All)
        sql << appendOnlyTriggers(*t, kunden::Engine::File);
    sql << QStringLiteral("CREATE TRIGGER Laeufe_nummer BEFORE INSERT ON Laeufe WHEN NEW.Nr IS NOT "
                          "(SELECT coalesce(max(Nr), 0) + 1 FROM Laeufe) BEGIN SELECT "
                          "RAISE(ABORT, 'Die Läufe werden ohne Lücke gezählt.'); END");
    return sql;
}

// The server: one function that refuses, fired before every change, delete
// and emptying of each table rows are only added to; the numbering in a
// function of its own.
QStringList serverTriggers()
{
    QStringList sql;
    sql << appendOnlyFunction();
    sql << QStringLiteral(
        "CREATE OR REPLACE FUNCTION ledger_run_number() RETURNS trigger\n"
        "LANGUAGE plpgsql SET search_path = public, pg_catalog, pg_temp AS $$\n"
        "BEGIN\n"
        "  IF NEW.Nr IS DISTINCT FROM (SELECT coalesce(max(Nr), 0) + 1 FROM Laeufe) THEN\n"
        "    RAISE EXCEPTION 'Die Läufe werden ohne Lücke gezählt.'\n"
        "      USING ERRCODE = 'check_violation';\n"
        "  END IF;\n"
        "  RETURN NEW;\n"
        "END $$");
    for (const Table* t : All)
        sql << appendOnlyTriggers(*t, kunden::Engine::Server);
    sql << QStringLiteral("CREATE TRIGGER laeufe_number BEFORE INSERT ON Laeufe FOR EACH ROW "
                          "EXECUTE FUNCTION ledger_run_number()");
    return sql + noticeStatements();
}

} // namespace

QString appendOnlyFunction()
{
    return QStringLiteral(
        "CREATE OR REPLACE FUNCTION ledger_append_only() RETURNS trigger\n"
        "LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$\n"
        "BEGIN\n"
        "  RAISE EXCEPTION 'Die Tabelle % nimmt nur neue Zeilen an.', TG_TABLE_NAME\n"
        "    USING ERRCODE = 'restrict_violation';\n"
        "END $$");
}

QStringList appendOnlyTriggers(const Table& table, kunden::Engine engine)
{
    QStringList sql;
    if (!table.appendOnly)
        return sql;
    if (engine == kunden::Engine::File) {
        const QLatin1String name(table.name);
        for (const char* event : {"UPDATE", "DELETE"}) {
            sql << QStringLiteral("CREATE TRIGGER %1_%2 BEFORE %3 ON %1 BEGIN SELECT RAISE(ABORT, "
                                  "'%4'); END")
                       .arg(name, QLatin1String(event).toString().toLower(), QLatin1String(event),
                            refusal(table));
        }
        return sql;
    }
    const QString name = QLatin1String(table.name).toString().toLower();
    sql << QStringLiteral("CREATE TRIGGER %1_append_only BEFORE UPDATE OR DELETE ON %1 FOR "
                          "EACH ROW EXECUTE FUNCTION ledger_append_only()")
               .arg(name);
    sql << QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 FOR EACH "
                          "STATEMENT EXECUTE FUNCTION ledger_append_only()")
               .arg(name);
    return sql;
}

QString columnList(const Table& table)
{
    QStringList names;
    for (const Column& c : table.columns)
        names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

QString insertSql(const Table& table)
{
    QStringList marks;
    for (size_t i = 0; i < table.columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table.name), columnList(table), marks.join(QStringLiteral(", ")));
}

QString selectSql(const Table& table)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(columnList(table), QLatin1String(table.name), QLatin1String(table.key));
}

QString scanSql(const Table& table)
{
    return QStringLiteral("SELECT %1 FROM %2").arg(columnList(table), QLatin1String(table.name));
}

QString largestIdSql(bool posten, bool auszahlungen)
{
    // The first select names the column for both engines.
    QStringList parts{QStringLiteral("SELECT 0 AS m")};
    if (posten)
        parts << QStringLiteral("SELECT max(Empfaenger) FROM Posten")
              << QStringLiteral("SELECT max(Kunde) FROM Posten");
    if (auszahlungen)
        parts << QStringLiteral("SELECT max(Empfaenger) FROM Auszahlungen");
    return QStringLiteral("SELECT coalesce(max(m), 0) FROM (%1) AS t")
        .arg(parts.join(QStringLiteral(" UNION ALL ")));
}

QStringList createStatements(kunden::Engine engine)
{
    QStringList sql;
    for (const Table* t : All)
        sql << createTable(*t, engine);
    sql << (engine == kunden::Engine::File ? fileTriggers() : serverTriggers());
    // A new customer's ID on the server is found inside his insert, above
    // every ID the ledger names: through these indexes, not a pass over
    // every item. The file reads it once a load, beside the customers.
    if (engine == kunden::Engine::Server)
        sql << QStringLiteral("CREATE INDEX posten_empfaenger ON Posten (Empfaenger)")
            << QStringLiteral("CREATE INDEX posten_kunde ON Posten (Kunde)")
            << QStringLiteral("CREATE INDEX auszahlungen_empfaenger ON Auszahlungen (Empfaenger)");
    return sql;
}

QStringList triggerNames(kunden::Engine engine)
{
    QStringList names;
    for (const Table* t : All) {
        if (!t->appendOnly)
            continue;
        const QString name = QLatin1String(t->name).toString();
        if (engine == kunden::Engine::File)
            names << name + QStringLiteral("_update") << name + QStringLiteral("_delete");
        else
            names << name.toLower() + QStringLiteral("_append_only")
                  << name.toLower() + QStringLiteral("_no_truncate");
    }
    names << (engine == kunden::Engine::File ? QStringLiteral("Laeufe_nummer")
                                             : QStringLiteral("laeufe_number"));
    return names;
}

QStringList noticeStatements()
{
    // An INSERT that adds no row tells nothing. The notification goes out
    // when the run's transaction commits, with all of its rows.
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger\n"
                           "LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$\n"
                           "DECLARE\n"
                           "  latest integer;\n"
                           "BEGIN\n"
                           "  SELECT max(Nr) INTO latest FROM laeufe_new;\n"
                           "  IF latest IS NOT NULL THEN\n"
                           "    PERFORM pg_notify('%2', latest::text);\n"
                           "  END IF;\n"
                           "  RETURN NULL;\n"
                           "END $$")
                .arg(QLatin1String(NoticeTrigger), QLatin1String(NoticeChannel)),
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON Laeufe REFERENCING NEW TABLE AS "
                           "laeufe_new FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                .arg(QLatin1String(NoticeTrigger))};
}

QString noticeCreatedText()
{
    return QStringLiteral("Der Trigger %1, der den Arbeitsplätzen neue Läufe meldet, ist angelegt.")
        .arg(QLatin1String(NoticeTrigger));
}

QString countSql(kunden::Engine engine, std::span<const Table* const> tables)
{
    QStringList names;
    for (const Table* t : tables)
        names << QStringLiteral("'%1'").arg(QLatin1String(t->name).toString().toLower());
    if (engine == kunden::Engine::File)
        return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                              "lower(name) IN (%1)")
            .arg(names.join(u", "));
    return QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                          "current_schema() AND tablename IN (%1)")
        .arg(names.join(u", "));
}

QString namesOf(std::span<const Table* const> tables)
{
    QStringList names;
    for (const Table* t : tables)
        names << QLatin1String(t->name);
    return names.join(QStringLiteral(", "));
}

QString createdText(const QString& group, std::span<const Table* const> tables)
{
    return QStringLiteral("Die Tabellen %1 (%2) sind angelegt.").arg(group, namesOf(tables));
}

QString incompleteText(const QString& group, std::span<const Table* const> tables, int missing)
{
    return QStringLiteral("Von den Tabellen %1 (%2) fehlen %3.")
        .arg(group, namesOf(tables))
        .arg(missing);
}

QString createdText()
{
    return createdText(QStringLiteral("des Auszahlungsbuchs"), All);
}

QString incompleteText(int missing)
{
    return incompleteText(QStringLiteral("des Auszahlungsbuchs"), All, missing);
}

QString firmaKey(int line)
{
    return QStringLiteral("Firma%1").arg(line);
}

} // namespace store::ledger
