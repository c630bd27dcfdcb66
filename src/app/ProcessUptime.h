#pragma once

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

// Milliseconds since the kernel started this process, dynamic loading included (the start time
// has the kernel's clock-tick resolution, usually 10 ms). Header-only, so the start-up floor
// program shares it without linking the client. -1 when /proc cannot be read.
inline double processUptimeMs()
{
    char buffer[1024] = {};
    FILE *f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The command name may hold spaces: fields are counted after its closing parenthesis; the
    // start time is field 22, the 20th after it.
    const char *p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long long startTicks = 0;
    for (int field = 2; field < 22 && p; ++field)
        p = std::strchr(p + 1, ' ');
    if (!p || std::sscanf(p + 1, "%llu", &startTicks) != 1)
        return -1;
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - double(startTicks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The process's peak resident set so far (VmHWM), in kB; -1 when /proc cannot be read.
inline long processPeakKb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}
