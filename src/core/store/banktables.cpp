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
    return ledger::countSql(engine, All);
}

QString createdText()
{
    return ledger::createdText(QStringLiteral("der Bankverbindungen"), All);
}

QString incompleteText(int missing)
{
    return ledger::incompleteText(QStringLiteral("der Bankverbindungen"), All, missing);
}

} // namespace store::bank
