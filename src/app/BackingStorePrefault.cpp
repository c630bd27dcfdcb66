#include "BackingStorePrefault.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

// Sends the requests that made the store to the X server now instead of at the next round trip:
// the server makes its own copy of the window's pixels (a full-window pixmap) while the content is
// built, not while the window is shown. libxcb is the platform plugin's; nothing is loaded here.
void flushX11Requests()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    static const auto flush = reinterpret_cast<int (*)(xcb_connection_t *)>([]() -> void * {
        void *xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return xcb ? dlsym(xcb, "xcb_flush") : nullptr;
    }());
    if (flush && x11->connection())
        flush(x11->connection());
}

// Writes to each page of bits[begin, end), a slice at a time so that a stop holds the window back
// little. The kernel maps a slice's pages in one call; the writes then take what a first write
// still costs under some hypervisors. The pixels are undefined until the first paint fills them.
void touch(uchar *bits, qsizetype begin, qsizetype end, qsizetype page, const std::atomic_bool &stop)
{
    const qsizetype slice = 64 * page;
    for (qsizetype from = begin; from < end && !stop.load(std::memory_order_relaxed); from += slice) {
        const qsizetype to = std::min(end, from + slice);
#ifdef MADV_POPULATE_WRITE
        const auto first = quintptr(bits + from) & ~quintptr(page - 1);
        madvise(reinterpret_cast<void *>(first), size_t(quintptr(bits + to) - first), MADV_POPULATE_WRITE);
#endif
        for (qsizetype at = from; at < to; at += page)
            bits[at] = 0;
        bits[to - 1] = 0;
    }
}

} // namespace

BackingStorePrefault::~BackingStorePrefault()
{
    wait();
}

void BackingStorePrefault::start(QWidget *window)
{
    if (!m_touch.isEmpty() || !window->isWindow() || window->isVisible())
        return;
    window->winId(); // makes the backing store
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    // The size the first paint asks for: the store keeps this image then.
    store->resize(window->size());
    flushX11Requests();
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    auto *image = static_cast<QImage *>(device);
    auto *bits = const_cast<uchar *>(image->constBits()); // no detach: the store's own pixels
    const qsizetype size = image->sizeInBytes();
    if (!bits || size <= 0)
        return;
    m_stop = false;
    const auto page = qsizetype(sysconf(_SC_PAGESIZE));
    // Two workers, each on its half: one alone often has not finished when the keyring answers.
    const qsizetype half = (size / 2) & ~(page - 1);
    for (const auto &[begin, end] : { std::pair<qsizetype, qsizetype>(0, half), std::pair<qsizetype, qsizetype>(half, size) })
        m_touch.append(QtConcurrent::run([bits, begin, end, page, stop = &m_stop] { touch(bits, begin, end, page, *stop); }));
}

void BackingStorePrefault::wait()
{
    m_stop = true;
    for (QFuture<void> &touch : m_touch)
        touch.waitForFinished();
    m_touch.clear();
}
