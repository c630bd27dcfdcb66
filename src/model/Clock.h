#pragma once

#include "Date.h"

#include <QCoroTask>

#include <chrono>

// Wall time, monotonic time and waits, injectable so tests never sleep for real back-offs.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual Date now() const;                  // wall clock
    virtual qint64 monotonicMilliseconds() const; // never goes back
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration);

    // The process's real clock.
    static Clock &system();
};
