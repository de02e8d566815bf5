#pragma once

#include <QString>

namespace startup {

// Opens Daten.mdb of the folder as the shared store, makes the first backup
// of the day and loads the rates. On any failure to open the stop message has
// been shown and false is returned: the program must end before a window
// shows. A failed backup is only a warning.
// Marks this program's use of the store for the run, and names the other
// programs that use it.
bool start(const QString& folder);

// Removes the mark of this program's use of the store; the end of the
// process does the same.
void finish();
// The mark file held, empty when none.
QString useMarkPath();

} // namespace startup
