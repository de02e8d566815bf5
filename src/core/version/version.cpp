#include "core/version/version.h"

namespace version {

QString number()
{
    return QStringLiteral(RAVELON_VERSION);
}

QString text()
{
    return QStringLiteral("Ravelon ") + number();
}

} // namespace version
