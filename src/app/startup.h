#pragma once

#include <QString>

namespace startup {

// Opens Daten.mdb of the folder as the shared store and loads the rates. On
// any failure the stop message has been shown and false is returned: the
// program must end before a window shows.
bool start(const QString& folder);

} // namespace startup
