#pragma once

#include "core/store/backend.h"
#include "core/store/database.h"

#include <QString>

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
// triggers that tell of changes, in a database that has none. False with a
// German reason otherwise.
bool createServerTable(const QString& uri, QString* error);

} // namespace server
