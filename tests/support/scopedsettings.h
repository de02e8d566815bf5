#pragma once

#include "core/clock/clock.h"
#include "core/store/busytimeout.h"

#include <QDateTime>

// Settings of the program that a test changes for as long as one of these
// lives, and puts back afterwards.

// Shows the time it is set to, and its day, installed while it exists.
class FakeClock : public calendar::Clock
{
public:
    explicit FakeClock(const QDateTime& now) : m_now(now), m_previous(calendar::install(this)) {}
    ~FakeClock() override { calendar::install(m_previous); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
    calendar::Clock* m_previous;
};

// How long the store connections opened meanwhile wait for a lock.
class BusyTimeout
{
public:
    explicit BusyTimeout(int ms) : m_saved(store::busyTimeoutMs()) { store::setBusyTimeoutMs(ms); }
    ~BusyTimeout() { store::setBusyTimeoutMs(m_saved); }
    BusyTimeout(const BusyTimeout&) = delete;
    BusyTimeout& operator=(const BusyTimeout&) = delete;

private:
    int m_saved;
};
