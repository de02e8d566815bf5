#include "core/store/busytimeout.h"

namespace store {
namespace {

int timeoutMs = 5000;

} // namespace

int busyTimeoutMs()
{
    return timeoutMs;
}

void setBusyTimeoutMs(int ms)
{
    timeoutMs = ms;
}

} // namespace store
