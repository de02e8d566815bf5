#include "gui/widgets/programicon.h"

QIcon programIcon()
{
    // The pictures live in a static library: its resources load on request.
    Q_INIT_RESOURCE(icons);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/ravelon-%1.png").arg(size), QSize(size, size));
    return icon;
}
