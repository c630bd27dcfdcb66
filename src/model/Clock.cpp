/*
 * Real wall time, elapsed time and coroutine waits behind Clock's virtual methods.
 */
#include "Clock.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>

Date Clock::now() const
{
    return Date::fromUnixMilliseconds(QDateTime::currentMSecsSinceEpoch());
}

qint64 Clock::monotonicMilliseconds() const
{
    // Started by the first call and shared by all instances, so only differences between readings
    // mean anything.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

Clock &Clock::system()
{
    static Clock clock;
    return clock;
}
