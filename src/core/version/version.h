#pragma once

#include <QString>

namespace version {

// The program's version, "1.01", from the build.
QString number();
// What --version prints: "Ravelon 1.01".
QString text();

} // namespace version
