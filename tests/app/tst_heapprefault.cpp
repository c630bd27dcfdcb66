// Pages mapped on a worker before the thread that uses them gets there: the touched range is
// resident afterwards, what was written there is kept, and a stopped touch maps nothing more.
#include "app/HeapPrefault.h"
#include "app/PageTouch.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const long page = sysconf(_SC_PAGESIZE);

// How many of the `pages` pages from `at` are resident.
int residentPages(const void *at, int pages)
{
    std::vector<unsigned char> in(pages);
    const auto first = reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t(page - 1);
    if (mincore(reinterpret_cast<void *>(first), std::size_t(pages) * page, in.data()) != 0)
        return -1;
    int n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

struct Mapping
{
    explicit Mapping(int pages) : size(std::size_t(pages) * page)
    {
        bytes = static_cast<char *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~Mapping() { munmap(bytes, size); }
    std::size_t size;
    char *bytes;
};

} // namespace

class TestHeapPrefault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void touchMapsTheRangeAndKeepsWhatIsWritten_data()
    {
        QTest::addColumn<PageTouch>("how");
        QTest::newRow("read") << PageTouch::Read;
        QTest::newRow("write") << PageTouch::Write;
    }

    void touchMapsTheRangeAndKeepsWhatIsWritten()
    {
        QFETCH(PageTouch, how);
        // 130 pages: two full slices and a part, from an unaligned start, and a page past the end.
        Mapping m(132);
        QVERIFY(m.bytes != MAP_FAILED);
        char *begin = m.bytes + 100;
        char *end = m.bytes + 131 * page - 7;
        m.bytes[5 * page + 1] = 'x';
        const std::atomic_bool running = false;
        touchPages(begin, end, how, running);
        QCOMPARE(residentPages(m.bytes, 131), 131);
        QCOMPARE(residentPages(m.bytes + 131 * page, 1), 0);
        QCOMPARE(m.bytes[5 * page + 1], 'x'); // a byte that is not at a page's start or end
    }

    void stoppedTouchMapsNothing()
    {
        Mapping m(16);
        QVERIFY(m.bytes != MAP_FAILED);
        const std::atomic_bool stopped = true;
        touchPages(m.bytes, m.bytes + m.size, PageTouch::Read, stopped);
        QCOMPARE(residentPages(m.bytes, 16), 0);
    }

    // The heap grows into the reserved pages while a worker maps them: every block keeps what this
    // thread wrote into it, and after release() a touch does nothing.
    void reservedHeapIsMappedWhileInUse()
    {
        constexpr std::size_t reserved = 1024 * 1024;
        HeapPrefault::reserve(reserved);
        const auto [before, end] = HeapPrefault::range();
        if (!before)
            QSKIP("no heap is set aside under this allocator");
        QVERIFY(std::size_t(end - before) >= reserved);
        const int pages = int((end - before) / page);
        std::thread worker(&HeapPrefault::touch);
        // A fifth of the reserve written here; the rest is mapped by the worker alone.
        std::vector<char *> blocks;
        for (int i = 0; i < 300; ++i) {
            blocks.push_back(static_cast<char *>(malloc(700)));
            std::memset(blocks.back(), char('a' + i % 26), 700);
        }
        worker.join();
        QCOMPARE(residentPages(before, pages), pages);
        HeapPrefault::release();
        QVERIFY(!HeapPrefault::range().first);
        HeapPrefault::touch();
        HeapPrefault::release();
        for (int i = 0; i < int(blocks.size()); ++i) {
            const char expected = char('a' + i % 26);
            QVERIFY(std::all_of(blocks[i], blocks[i] + 700, [expected](char c) { return c == expected; }));
            free(blocks[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestHeapPrefault)
#include "tst_heapprefault.moc"
