#pragma once

#include <atomic>
#include <cstddef>

// How a page is touched ahead of its first use.
enum class PageTouch {
    Write, // one byte of each page is overwritten: for memory nobody has written yet
    Read,  // the contents are kept: for memory in use on another thread
};

// Maps the pages of [begin, end) now, a slice at a time, until `stop` is set: a page's first touch
// costs a fault, several microseconds under some hypervisors, which the thread that would take it
// next is spared. The kernel maps a slice's pages in one call (where it can); the touches then take
// what a first access still costs there.
void touchPages(char *begin, char *end, PageTouch how, const std::atomic_bool &stop);
