#pragma once

#include <QString>

// Questions to a server's database that need no open store, each through a
// connection of its own that reads only what it asks for.
namespace server {

// Whether the database answers that it has no table Kunden; false as well
// when it cannot be asked.
bool lacksKundenTable(const QString& uri);

} // namespace server
