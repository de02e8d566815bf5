#pragma once

#include "core/store/backend.h"
#include "core/store/database.h"
#include "core/store/schemaversion.h"

#include <QString>
#include <QVector>

#include <memory>

// The customer store on a PostgreSQL server.
namespace server {

// True when the text names a server (a libpq connection URI, postgresql://
// or postgres://) rather than a file.
bool isServerUri(const QString& text);

// The server as messages name it: host(s) and database, never user or password.
QString displayName(const QString& uri);

// Connects, checks that the table Kunden is there with the right columns, and
// listens for the other programs' changes. On failure returns null and sets
// result (status, path = displayName, German reason).
std::unique_ptr<store::Backend> openServer(const QString& uri, store::OpenResult& result);

// Makes the table Kunden, with its checks, row version, index on Von and the
// triggers that tell of changes, and the schema version, in a database that
// has none. Fails with the German reason otherwise.
store::Result createServerTable(const QString& uri);

// Brings the table Kunden of an older schema version to the current one in
// one transaction: the row version, the triggers' functions, the triggers
// and the index where missing, and the version table. Refuses a database
// newer than the program, changing nothing.
store::UpgradeResult upgradeServer(const QString& uri);

// One check of ravelon-db check: its name and, when it failed, why.
struct CheckLine
{
    QString name; // German, "Verbindung", "Tabelle Kunden", ...
    bool passed = false;
    QString detail; // German: what was found, or why it failed
};
// Connects and checks what a desk needs: the table, its columns and
// triggers, the rights of the role on it, the schema version. A check that
// cannot run after a failed one is left out.
QVector<CheckLine> checkServer(const QString& uri);

} // namespace server
