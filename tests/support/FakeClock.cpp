#include "FakeClock.h"

#include <QCoroTimer>

QCoro::Task<void> FakeClock::sleep(std::chrono::milliseconds duration)
{
    sleeps.append(duration);
    advance(double(duration.count()) / 1000.0);
    // Yield to the event loop once, as a real wait would.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void FakeClock::advance(double seconds)
{
    m_wall += seconds;
    m_monotonic += qint64(seconds * 1000.0);
}
