#pragma once

#include <QString>

namespace startup {

// Opens Daten.mdb of the folder as the shared store, makes the first backup
// of the day and loads the rates. On any failure to open the stop message has
// been shown and false is returned: the program must end before a window
// shows. A failed backup is only a warning.
bool start(const QString& folder);

} // namespace startup
