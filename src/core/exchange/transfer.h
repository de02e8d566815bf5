#pragma once

#include <QString>

class QIODevice;

// Getting customers out of a store: the CSV export and the online backup.
namespace transfer {

// Writes every customer of the store as CSV (UTF-8, semicolons, a header line
// with the column names, decimal commas, dates dd.MM.yyyy, RFC 4180 quoting of
// texts that hold a semicolon, a quote or a line break), in ascending ID.
// The store is read through a read-only connection in one read transaction.
bool exportCsv(const QString& storePath, QIODevice& out, QString* error);

// Copies the store to copyPath through SQLite's online backup: a consistent
// copy even while the program or another connection writes to it. Refuses an
// existing copyPath; a failed copy leaves no file behind.
bool backupStore(const QString& storePath, const QString& copyPath, QString* error);

} // namespace transfer
