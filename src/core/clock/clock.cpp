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

QDateTime now()
{
    return g_clock ? QDateTime(g_clock->today(), g_clock->now().time())
                   : QDateTime::currentDateTime();
}

} // namespace calendar
