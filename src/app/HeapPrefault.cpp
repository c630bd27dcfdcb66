#include "HeapPrefault.h"
#include "PageTouch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

struct Reserved
{
    char *begin = nullptr;
    char *end = nullptr;
    void *fence = nullptr;
    std::atomic_bool stop = false;
    std::mutex touching;
};

Reserved &reserved()
{
    static Reserved r;
    return r;
}

} // namespace

void HeapPrefault::reserve(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's allocator keeps freed blocks to itself, and would report the touch's reads.
    (void)bytes;
#else
    // Blocks below glibc's least mapping threshold come from the heap's top, one after another,
    // where the heap has no free chunk of their size (as at the start). One more after them keeps
    // the heap from trimming them away once they are freed; freed, they are one free chunk the
    // next allocations are cut from.
    constexpr std::size_t block = 64 * 1024;
    std::array<void *, 64> blocks {};
    const std::size_t count = std::min(blocks.size(), std::max<std::size_t>(1, bytes / block));
    for (std::size_t i = 0; i < count; ++i)
        blocks[i] = std::malloc(block);
    void *fence = std::malloc(block);
    const auto first = reinterpret_cast<std::uintptr_t>(blocks[0]);
    const auto last = reinterpret_cast<std::uintptr_t>(blocks[count - 1]);
    // Another allocator may place them apart, and nothing is touched then.
    bool adjacent = fence != nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = reinterpret_cast<std::uintptr_t>(blocks[i]);
        const auto next = reinterpret_cast<std::uintptr_t>(i + 1 < count ? blocks[i + 1] : fence);
        adjacent = adjacent && at != 0 && next > at && next - at <= block + 64;
    }
    for (void *b : blocks)
        std::free(b);
    Reserved &r = reserved();
    if (!adjacent) {
        std::free(fence);
        return;
    }
    r.fence = fence;
    r.begin = reinterpret_cast<char *>(first);
    r.end = reinterpret_cast<char *>(last + block);
#endif
}

void HeapPrefault::touch()
{
    Reserved &r = reserved();
    const std::lock_guard lock(r.touching);
    if (r.begin)
        touchPages(r.begin, r.end, PageTouch::Read, r.stop);
}

void HeapPrefault::release()
{
    Reserved &r = reserved();
    r.stop = true;
    // Freed, the fence lets a trim unmap what a touch may still read: it goes once none runs.
    const std::lock_guard lock(r.touching);
    std::free(r.fence);
    r.fence = nullptr;
    r.begin = r.end = nullptr;
}

std::pair<const char *, const char *> HeapPrefault::range()
{
    Reserved &r = reserved();
    const std::lock_guard lock(r.touching);
    return { r.begin, r.end };
}
