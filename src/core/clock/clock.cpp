#include "core/clock/clock.h"

namespace calendar {
namespace {

Clock* g_clock = nullptr;

} // namespace

Clock* install(Clock* clock)
{
    Clock* previous = g_clock;
    g_clock = clock;
    return previous;
}

QDate today()
{
    return g_clock ? g_clock->today() : QDate::currentDate();
}

} // namespace calendar
