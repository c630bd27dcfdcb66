/*
 * Maps a memory range ahead of use, 64 pages at a time, reading the stop flag before each slice so
 * that a caller waits for one slice at most.
 */
#include "PageTouch.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

void touchPages(char *begin, char *end, PageTouch how, const std::atomic_bool &stop)
{
    static const auto page = std::ptrdiff_t(sysconf(_SC_PAGESIZE));
    const std::ptrdiff_t slice = 64 * page;
    for (char *from = begin, *to = begin; from < end && !stop.load(std::memory_order_relaxed); from = to) {
        to = from + std::min(slice, end - from);
#ifdef MADV_POPULATE_WRITE
        // Fills the page tables without writing to the pages, so it is safe on memory in use.
        const auto first = std::uintptr_t(from) & ~std::uintptr_t(page - 1);
        // madvise() needs a page-aligned start. Its result is ignored because the loop below
        // touches each page anyway.
        madvise(reinterpret_cast<void *>(first), std::size_t(std::uintptr_t(to) - first), MADV_POPULATE_WRITE);
#endif
        for (char *at = from; at < to; at += page) {
            if (how == PageTouch::Write)
                *at = 0;
            else
                (void)*static_cast<volatile const char *>(at);
        }
        // An unaligned start can miss the last page: with 4096-byte pages, 4096 bytes from offset
        // 100 are stepped at 100 only, yet end at 4195.
        if (how == PageTouch::Write)
            to[-1] = 0;
        else
            (void)*static_cast<volatile const char *>(to - 1);
    }
}
