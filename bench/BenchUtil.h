#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Median of a list of figures; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `f` once untimed, then `runs` times, timing each run on its own; returns the median run in
// milliseconds. A median is steadier than a minimum or a mean on a shared machine. `after` runs
// after each run, outside the clock (to drop what the run built).
template <typename F, typename After> double medianMs(int runs, F &&f, After &&after)
{
    f();
    after();
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        ms.push_back(elapsed.count());
        after();
    }
    return median(std::move(ms));
}

template <typename F> double medianMs(int runs, F &&f)
{
    return medianMs(runs, std::forward<F>(f), [] {});
}

// Bytes the allocator has handed out and not taken back (small blocks and mmapped ones).
inline qint64 heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// Current resident set size in KiB, from /proc/self/statm.
inline long currentRssKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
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
