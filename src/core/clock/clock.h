#pragma once

#include <QDate>

// Today's date for everything that stamps or names something with the day.
// The system clock unless a test installs a clock of its own.
namespace calendar {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
};

// Installs the clock (not owned); nullptr brings back the system clock.
// Returns the previous one, nullptr for the system clock.
Clock* install(Clock* clock);

QDate today();

} // namespace calendar
