#include "core/store/fileupgrade.h"

#include "core/store/banktables.h"
#include "core/store/database.h"
#include "core/store/enginetext.h"
#include "core/store/kundensatz.h"
#include "core/store/ledgertables.h"
#include "core/store/rulecheck.h"
#include "core/store/schemaversion.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace store {
namespace {

// The name the new table has until it takes the old one's place.
const QString NewTable = QStringLiteral("Kunden_Upgrade");

// Why a step failed, in German; an engine's error becomes its German text.
struct Failure
{
    QString reason;
};

class FileUpgrade
{
public:
    FileUpgrade(const QSqlDatabase& db, const QString& path) : m_db(db), m_path(path) {}

    UpgradeResult run();

private:
    // Runs the statement; the engine's German text as failure otherwise.
    std::optional<Failure> exec(const QString& sql);
    // The first value of the statement's first row; a failure when it fails.
    std::optional<Failure> scalar(const QString& sql, QVariant* value);

    std::optional<Failure> rebuildTable(qint64* rows);
    // The row with the smallest ID that the new table would not take, and why.
    std::optional<Failure> firstUnfitRow();
    // The first row the copy did not take exactly as it was stored.
    std::optional<Failure> firstChangedRow();
    bool tableHasCurrentRules(std::optional<Failure>* failure);

    QSqlDatabase m_db;
    QString m_path;
    QStringList m_done;
};

std::optional<Failure> FileUpgrade::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return Failure{sentence(germanEngineText(q.lastError()))};
    return std::nullopt;
}

std::optional<Failure> FileUpgrade::scalar(const QString& sql, QVariant* value)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return Failure{sentence(germanEngineText(q.lastError()))};
    *value = q.next() ? q.value(0) : QVariant();
    if (q.lastError().isValid())
        return Failure{sentence(germanEngineText(q.lastError()))};
    return std::nullopt;
}

// The table's definition without its name, in which the engine's renaming
// may have put quotes, and with its spaces folded.
QString definitionOf(const QString& createSql)
{
    return createSql.mid(createSql.indexOf(QLatin1Char('('))).simplified();
}

bool FileUpgrade::tableHasCurrentRules(std::optional<Failure>* failure)
{
    QVariant sql;
    *failure = scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                     "name = 'Kunden' COLLATE NOCASE"),
                      &sql);
    return !*failure && definitionOf(sql.toString()) == definitionOf(schemaSql());
}

std::optional<Failure> FileUpgrade::firstUnfitRow()
{
    // Each rule on its own, so that the refusal names the one broken; the
    // smallest ID of all wins.
    struct Unfit
    {
        QString test; // the condition of a row the new table refuses
        QString why;  // %1 the ID
    };
    QVariant withoutId;
    if (auto f = scalar(QStringLiteral("SELECT count(*) FROM Kunden WHERE ID IS NULL"), &withoutId))
        return f;
    if (withoutId.toLongLong() > 0)
        return Failure{QStringLiteral("In der Tabelle Kunden stehen %1 Zeilen ohne ID.")
                           .arg(withoutId.toLongLong())};
    QVector<Unfit> tests;
    for (const QString& rule : checkRules(schemaSql()))
        tests.append({QStringLiteral("NOT (%1)").arg(rule),
                      QStringLiteral("Der Kunde mit der ID %1 verletzt die Regel \"%2\" der neuen "
                                     "Tabelle Kunden.")
                          .arg(QStringLiteral("%1"), rule)});
    for (int c = 0; c < kunden::FieldCount; ++c) {
        if (kunden::columnDefinition(c).contains(QLatin1String("NOT NULL")))
            tests.append({kunden::columnName(c) + QStringLiteral(" IS NULL"),
                          QStringLiteral("Beim Kunden mit der ID %1 ist die Spalte %2 leer, was "
                                         "die neue Tabelle Kunden nicht erlaubt.")
                              .arg(QStringLiteral("%1"), kunden::columnName(c))});
    }
    std::optional<qint64> smallest;
    QString why;
    for (const Unfit& t : tests) {
        QVariant id;
        if (auto f = scalar(
                QStringLiteral("SELECT ID FROM Kunden WHERE %1 ORDER BY ID LIMIT 1").arg(t.test),
                &id))
            return f;
        if (!id.isValid())
            continue;
        if (!smallest || id.toLongLong() < *smallest) {
            smallest = id.toLongLong();
            why = t.why.arg(*smallest);
        }
    }
    QVariant twice;
    if (auto f = scalar(QStringLiteral("SELECT ID FROM Kunden GROUP BY ID HAVING count(*) > 1 "
                                       "ORDER BY ID LIMIT 1"),
                        &twice))
        return f;
    if (twice.isValid() && (!smallest || twice.toLongLong() < *smallest))
        return Failure{QStringLiteral("Die ID %1 steht mehrmals in der Tabelle Kunden.")
                           .arg(twice.toLongLong())};
    if (smallest)
        return Failure{why};
    return std::nullopt;
}

// The condition of a column whose value the copy did not keep as stored:
// another kind of value (the new column's type changed it) or another value.
QString changedColumn(const QString& column)
{
    return QStringLiteral("NOT (typeof(a.%1) = typeof(b.%1) AND a.%1 IS b.%1)").arg(column);
}

std::optional<Failure> FileUpgrade::firstChangedRow()
{
    QStringList changed;
    for (int c = 0; c < kunden::FieldCount; ++c)
        changed << changedColumn(kunden::columnName(c));
    const QString from =
        QStringLiteral("FROM Kunden a LEFT JOIN %1 b ON b.ID = a.ID WHERE ").arg(NewTable);
    QVariant id;
    if (auto f = scalar(QStringLiteral("SELECT a.ID ") + from + QStringLiteral("b.ID IS NULL OR ") +
                            changed.join(QStringLiteral(" OR ")) +
                            QStringLiteral(" ORDER BY a.ID LIMIT 1"),
                        &id))
        return f;
    if (!id.isValid())
        return std::nullopt;
    for (int c = 0; c < kunden::FieldCount; ++c) {
        QVariant hit;
        if (auto f = scalar(QStringLiteral("SELECT 1 ") + from +
                                QStringLiteral("a.ID = %1 AND ").arg(id.toLongLong()) + changed[c],
                            &hit))
            return f;
        if (hit.isValid())
            return Failure{QStringLiteral("Der Wert der Spalte %1 des Kunden mit der ID %2 "
                                          "bliebe in der neuen Tabelle Kunden nicht, wie er "
                                          "gespeichert ist.")
                               .arg(kunden::columnName(c))
                               .arg(id.toLongLong())};
    }
    return Failure{QStringLiteral("Der Kunde mit der ID %1 bliebe in der neuen Tabelle Kunden "
                                  "nicht, wie er gespeichert ist.")
                       .arg(id.toLongLong())};
}

std::optional<Failure> FileUpgrade::rebuildTable(qint64* rows)
{
    if (auto f = firstUnfitRow())
        return f;
    // The indexes and triggers of the old table go with it; they are made
    // again on the new one as they were written.
    QStringList kept;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', "
                                   "'trigger') AND tbl_name = 'Kunden' COLLATE NOCASE AND sql IS "
                                   "NOT NULL ORDER BY type, name")))
            return Failure{sentence(germanEngineText(q.lastError()))};
        while (q.next())
            kept << q.value(0).toString();
    }
    QString create = schemaSql();
    create.replace(QStringLiteral("CREATE TABLE Kunden ("),
                   QStringLiteral("CREATE TABLE %1 (").arg(NewTable));
    const QString columns = kunden::columnNames(u", ");
    if (auto f = exec(create))
        return f;
    if (auto f = exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM Kunden ORDER BY ID")
                          .arg(NewTable, columns)))
        return f;
    if (auto f = firstChangedRow())
        return f;
    QVariant count;
    if (auto f = scalar(QStringLiteral("SELECT count(*) FROM %1").arg(NewTable), &count))
        return f;
    *rows = count.toLongLong();
    if (auto f = exec(QStringLiteral("DROP TABLE Kunden")))
        return f;
    if (auto f = exec(QStringLiteral("ALTER TABLE %1 RENAME TO Kunden").arg(NewTable)))
        return f;
    for (const QString& sql : kept) {
        if (auto f = exec(sql))
            return f;
    }
    return std::nullopt;
}

UpgradeResult FileUpgrade::run()
{
    UpgradeResult result;
    const QString file = QDir::toNativeSeparators(m_path);
    const auto refused = [&](const QString& reason) {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        result.status = UpgradeResult::Status::Refused;
        result.reason = QStringLiteral("Die Datei %1 kann nicht auf den aktuellen Stand gebracht "
                                       "werden: %2 Es wurde nichts geändert.")
                            .arg(file, reason);
        return result;
    };
    // Written at once: no other writer may come between the reading of the
    // version and the changes.
    if (auto f = exec(QStringLiteral("BEGIN IMMEDIATE")))
        return refused(f->reason);
    if (const Result read = readSchemaVersion(m_db, &result.from); !read)
        return refused(read.error.description);
    if (result.from > schema::Current)
        return refused(schema::newerText(QStringLiteral("Sie"), result.from));
    if (result.from == schema::Current) {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        result.status = UpgradeResult::Status::Current;
        return result;
    }

    std::optional<Failure> failure;
    const bool hasRules = tableHasCurrentRules(&failure);
    if (failure)
        return refused(failure->reason);
    if (!hasRules) {
        qint64 rows = 0;
        if (auto f = rebuildTable(&rows))
            return refused(f->reason);
        m_done << QStringLiteral("Die Tabelle Kunden ist mit den Regeln des aktuellen Aufbaus "
                                 "neu angelegt; ihre %1 Zeilen sind unverändert übernommen.")
                      .arg(rows);
    }
    QVariant index;
    if (auto f = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                       "AND name = 'KundenVon' COLLATE NOCASE"),
                        &index))
        return refused(f->reason);
    if (index.toInt() == 0) {
        if (auto f = exec(vonIndexSql()))
            return refused(f->reason);
        m_done << QStringLiteral("Der Index KundenVon auf der Spalte Von ist angelegt.");
    }
    QVariant ledgerTables;
    if (auto f = scalar(ledger::countSql(kunden::Engine::File, ledger::All), &ledgerTables))
        return refused(f->reason);
    const int missing = int(ledger::All.size()) - ledgerTables.toInt();
    if (missing > 0 && missing < int(ledger::All.size()))
        return refused(ledger::incompleteText(missing));
    if (missing > 0) {
        for (const QString& sql : ledger::createStatements(kunden::Engine::File)) {
            if (auto f = exec(sql))
                return refused(f->reason);
        }
        m_done << ledger::createdText();
    }
    QVariant bankTables;
    if (auto f = scalar(bank::countSql(kunden::Engine::File), &bankTables))
        return refused(f->reason);
    if (bankTables.toInt() < int(bank::All.size())) {
        if (bankTables.toInt() > 0)
            return refused(bank::incompleteText(int(bank::All.size()) - bankTables.toInt()));
        for (const QString& sql : bank::createStatements(kunden::Engine::File)) {
            if (auto f = exec(sql))
                return refused(f->reason);
        }
        m_done << bank::createdText();
    }
    QVariant versionTable;
    if (auto f = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                       "AND name = '%1' COLLATE NOCASE")
                            .arg(QLatin1String(schema::TableName)),
                        &versionTable))
        return refused(f->reason);
    for (const QString& sql : schema::setCurrentStatements()) {
        if (auto f = exec(sql))
            return refused(f->reason);
    }
    if (versionTable.toInt() == 0)
        m_done
            << QStringLiteral("Die Tabelle %1 ist angelegt.").arg(QLatin1String(schema::TableName));
    if (auto f = exec(QStringLiteral("COMMIT")))
        return refused(f->reason);
    result.status = UpgradeResult::Status::Done;
    result.done = m_done;
    return result;
}

} // namespace

UpgradeResult upgradeStoreFile(const QSqlDatabase& db, const QString& path)
{
    return FileUpgrade(db, path).run();
}

} // namespace store
