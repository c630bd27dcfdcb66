#include "HeapPrefault.h"
#include "ZorvelmailApp.h"
#include "store/InboxListReads.h"

#include <QThreadPool>

#include <dlfcn.h>
#include <malloc.h>

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts here: it loads the GL driver before the first paint. The GL
    // context the web engine shares is made with the first message (see WebGraphics).
    // Blocks of a megabyte or more (a cached list's text while it is read) are mapped and given
    // back when freed, instead of staying in the heap once glibc's moving threshold has risen.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // About what this thread allocates until the window's first paint; touched on a worker below.
    HeapPrefault::reserve(1536 * 1024);
    // The cached lists are read while the application and its window are made.
    InboxListReads::startEarly();
    // Fontconfig reads its configuration (tens of XML files) the first time a font is asked for;
    // done on a worker now, it is ready when the window measures its first text. Qt's own
    // FcInit() then finds it loaded. The heap reserved above is mapped after it, before the
    // window is made; a thread more, made now, would hold the application back.
    QThreadPool::globalInstance()->start([] {
        if (auto *fcInit = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit")))
            fcInit();
        HeapPrefault::touch();
    });
    ZorvelmailApp app(argc, argv);
    return app.run();
}
