#pragma once

#include "core/store/result.h"

#include <QString>
#include <QStringList>

// The version of a store's schema, the same number on a file and on a
// server: one table Schemaversion with one column Version and one row. A
// store without that table is of the first version, as every store made
// before the table was. A store newer than the program is never opened;
// ravelon-db upgrade brings an older one to the current version.
namespace store::schema {

// 2: Kunden with its checks, the index on Von and this table; 3: the payout
// ledger beside it.
inline constexpr int Current = 4;
// The version of a store without the table.
inline constexpr int Unversioned = 1;

// The table's name as the engines' catalogues hold it: the file keeps the
// name as written, the server folds it to lower case.
inline constexpr const char* TableName = "Schemaversion";

// The statements that give a store the version table, made where missing,
// holding the current version as its one row; written the same for both
// engines.
QStringList setCurrentStatements();
// One row: the largest version held and the number of rows.
QString readSql();

// The version the table's row says (max, count as readSql() gives them; a
// null max for an empty table). Fails with the German reason when the table
// does not hold exactly one version.
Result versionOf(bool isNull, qint64 maxVersion, qint64 rows, int* version);

// The refusal of a store newer than the program; store names it as the
// sentence's subject ("Die Datei …", "Die Datenbank …").
QString newerText(const QString& store, int version);
// The sentence that follows the reason why an older store cannot be used as
// it is.
QString upgradeHint();
// What check says of a store of that version (store as for newerText):
// true for the current version.
bool versionPasses(int version, const QString& store, QString* detail);
// What upgrade says of a store that needs nothing.
QString currentText(const QString& store);
// What upgrade says at its end; from the current version, when it made
// what a store of that version lacked.
QString upgradedText(const QString& store, int from);

} // namespace store::schema

namespace store {

// What an upgrade of a store did.
struct UpgradeResult
{
    enum class Status
    {
        Done,    // brought to the current version, or given what it lacked
        Current, // had it already; nothing was written
        Refused  // nothing was changed; reason says why
    };
    Status status = Status::Refused;
    int from = 0;     // the version the store had
    QStringList done; // German, one sentence for each change made
    QString reason;   // German, when refused
};

} // namespace store
