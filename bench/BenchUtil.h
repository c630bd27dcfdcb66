#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <utility>

// Minimal timing helpers; every result line is exactly "name: value unit" for scripts to parse.
namespace bench {

struct Timing
{
    int iterations = 0;
    double totalMs = 0;
    double perIterationUs() const { return iterations > 0 ? totalMs * 1000.0 / iterations : 0; }
};

// Runs `f` `iterations` times (after one untimed warm-up run) and returns the wall time.
template <typename F> Timing time(int iterations, F &&f)
{
    f();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        f();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return { iterations, elapsed.count() };
}

// Peak resident set size of this process so far, in KiB (Linux reports ru_maxrss in KiB).
inline long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Fixed notation without trailing zeros: "12.5", "3", never "1e+06".
inline QByteArray formatValue(double value)
{
    if (!std::isfinite(value))
        return QByteArray::number(value);
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

inline void report(const char *name, double value, const char *unit)
{
    std::printf("%s: %s %s\n", name, formatValue(value).constData(), unit);
    std::fflush(stdout);
}

inline void report(const QString &name, double value, const QString &unit)
{
    report(name.toUtf8().constData(), value, unit.toUtf8().constData());
}

} // namespace bench
