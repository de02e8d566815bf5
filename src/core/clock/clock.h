#pragma once

#include <QDate>
#include <QDateTime>

// The local date and time for everything that stamps or names something with
// the day or the moment. The system clock unless a test installs a clock of
// its own.
namespace calendar {

// A clock overrides either or both: one that gives only the day keeps the
// system's time of day.
class Clock
{
public:
    virtual ~Clock() = default;
    // The local date.
    virtual QDate today() const { return now().date(); }
    // The local date and time.
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

// Installs the clock (not owned); nullptr brings back the system clock.
// Returns the previous one, nullptr for the system clock.
Clock* install(Clock* clock);

QDate today();
// The moment: the clock's date with its time of day.
QDateTime now();

} // namespace calendar
