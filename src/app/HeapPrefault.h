#pragma once

#include <cstddef>
#include <utility>

// The heap the window's thread allocates from while it makes and first paints the window, mapped
// on a worker beforehand: that thread would otherwise take a fault on each of those pages,
// hundreds of them, at several microseconds each under some hypervisors.
namespace HeapPrefault {

// On the window's thread, first thing: sets about `bytes` of its heap aside as free memory its
// next allocations come from, which the heap keeps until release().
void reserve(std::size_t bytes);
// On a worker: maps those pages, keeping what the window's thread has written there meanwhile.
void touch();
// Once the window has painted: ends a touch still running and lets the heap give the pages back.
void release();
// The pages set aside; empty under an allocator that placed them apart, a sanitizer, or after release().
std::pair<const char *, const char *> range();

} // namespace HeapPrefault
