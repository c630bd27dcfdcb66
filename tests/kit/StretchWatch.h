#pragma once

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <limits>

// The longest stretch the GUI thread spent between two turns of its event loop while it ran,
// counted in the thread's own CPU time: a loaded machine that leaves the thread waiting for a core
// does not lengthen it, so tests can hold it to a bound. The gap on the clock is kept beside it.
class StretchWatch
{
public:
    // The window must answer within this; sanitized code runs about three times slower.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr double limitMs = 300;
#else
    static constexpr double limitMs = 100;
#endif

    StretchWatch()
    {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const double cpu = threadCpuMs();
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_longestWall = std::max(m_longestWall, m_wall.restart());
            m_lastCpu = cpu;
        });
    }

    void start()
    {
        m_longestCpu = 0;
        m_longestWall = 0;
        m_lastCpu = threadCpuMs();
        m_wall.start();
        m_tick.start();
    }
    void stop() { m_tick.stop(); }

    double longestCpuMs() const { return m_longestCpu; }
    qint64 longestWallMs() const { return m_longestWall; }

    // Runs `attempt` (which starts and stops the watch it is given around what it measures) up to
    // `attempts` times, until one keeps the longest stretch under limitMs, and returns the least
    // longest stretch seen. A loaded machine lengthens a stretch now and then, even in CPU time
    // (contended caches and cores); work that runs on the GUI thread lengthens every attempt.
    template<class Attempt>
    static double leastLongestCpuMs(Attempt attempt, int attempts = 5)
    {
        double least = std::numeric_limits<double>::infinity();
        for (int i = 0; i < attempts && least >= limitMs; ++i) {
            StretchWatch watch;
            if (!attempt(watch))
                break; // the attempt failed a check of its own
            least = std::min(least, watch.longestCpuMs());
            qInfo("attempt %d: longest stretch of the GUI thread: %.0f ms of CPU time (%lld ms on the clock)", i + 1,
                  watch.longestCpuMs(), watch.longestWallMs());
        }
        return least;
    }

    static double threadCpuMs()
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_wall;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    qint64 m_longestWall = 0;
};
