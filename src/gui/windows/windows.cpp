#include "gui/windows/windows.h"

#include <QtGlobal>

namespace {

Windows* installed = nullptr;

} // namespace

Windows& Windows::instance()
{
    if (!installed)
        qFatal("no window registry installed");
    return *installed;
}

Windows* Windows::install(Windows* registry)
{
    Windows* previous = installed;
    installed = registry;
    return previous;
}
