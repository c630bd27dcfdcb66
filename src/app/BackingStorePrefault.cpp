#include "BackingStorePrefault.h"
#include "PageTouch.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <dlfcn.h>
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
    // Two workers, each on its half: one alone often has not finished when the keyring answers.
    // The pixels are undefined until the first paint fills them.
    char *const first = reinterpret_cast<char *>(bits);
    char *const half = first + size / 2;
    for (const auto &[begin, end] : { std::pair(first, half), std::pair(half, first + size) })
        m_touch.append(QtConcurrent::run([begin, end, stop = &m_stop] { touchPages(begin, end, PageTouch::Write, *stop); }));
}

void BackingStorePrefault::wait()
{
    m_stop = true;
    for (QFuture<void> &touch : m_touch)
        touch.waitForFinished();
    m_touch.clear();
}
