#pragma once

#include <QIcon>

// The program's icon, from the same picture files that the desktop's icon
// theme gets (data/icons/hicolor), in every size they come in.
QIcon programIcon();
