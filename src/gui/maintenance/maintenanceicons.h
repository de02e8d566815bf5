#pragma once

#include <QIcon>

// The window icons of the maintenance window and of the password prompt,
// drawn at run time so that they need no picture files.
namespace maintenanceicons {

QIcon spezial();  // a database drum with a red cross
QIcon passwort(); // a key

} // namespace maintenanceicons
