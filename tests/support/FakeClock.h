#pragma once

#include "model/Clock.h"

#include <QList>

// A clock whose sleeps return at once, advance time and are recorded.
class FakeClock : public Clock
{
public:
    Date now() const override { return Date(m_wall); }
    qint64 monotonicMilliseconds() const override { return m_monotonic; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;

    void setNow(Date d) { m_wall = d.secondsSinceReference(); }
    void advance(double seconds);
    // Moves only the wall clock, as when the user changes the system time.
    void setWallOnly(Date d) { m_wall = d.secondsSinceReference(); }

    QList<std::chrono::milliseconds> sleeps;

private:
    double m_wall = 800000000; // 2026-05-08
    qint64 m_monotonic = 1000000;
};
