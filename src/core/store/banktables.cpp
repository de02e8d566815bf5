#include "core/store/banktables.h"

namespace store::bank {

QStringList createStatements(kunden::Engine engine)
{
    QStringList sql;
    if (engine == kunden::Engine::Server)
        sql << ledger::appendOnlyFunction();
    for (const Table* t : All)
        sql << ledger::createTable(*t, engine) << ledger::appendOnlyTriggers(*t, engine);
    return sql;
}

QString countSql(kunden::Engine engine)
{
    QStringList names;
    for (const Table* t : All)
        names << QStringLiteral("'%1'").arg(QLatin1String(t->name).toString().toLower());
    if (engine == kunden::Engine::File)
        return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                              "lower(name) IN (%1)")
            .arg(names.join(u", "));
    return QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                          "current_schema() AND tablename IN (%1)")
        .arg(names.join(u", "));
}

QString createdText()
{
    return QStringLiteral("Die Tabellen der Bankverbindungen (Bankverbindungen, "
                          "Bankverbindungen_Verlauf, Ueberweisungsdateien) sind angelegt.");
}

QString incompleteText(int missing)
{
    return QStringLiteral("Von den Tabellen der Bankverbindungen (Bankverbindungen, "
                          "Bankverbindungen_Verlauf, Ueberweisungsdateien) fehlen %1.")
        .arg(missing);
}

} // namespace store::bank
