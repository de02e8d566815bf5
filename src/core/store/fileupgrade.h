#pragma once

#include "core/store/schemaversion.h"

#include <QSqlDatabase>
#include <QString>

namespace store {

// Brings the store file open on db (checked by openStoreFile) to the current
// schema version in one transaction: a table Kunden without the current
// table's checks is made anew with them, every row kept exactly as it is
// stored; the index on Von is made where missing; the version table is set.
// A row that breaks a rule of the new table refuses the whole upgrade, naming
// its ID. The caller makes sure no other program uses the file.
UpgradeResult upgradeStoreFile(const QSqlDatabase& db, const QString& path);

} // namespace store
