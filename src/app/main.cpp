#include "ZorvelmailApp.h"
#include "store/InboxListReads.h"

#include <malloc.h>

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts here: it loads the GL driver before the first paint. The GL
    // context the web engine shares is made with the first message (see WebGraphics).
    // Blocks of a megabyte or more (a cached list's text while it is read) are mapped and given
    // back when freed, instead of staying in the heap once glibc's moving threshold has risen.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // The cached lists are read while the application and its window are made.
    InboxListReads::startEarly();
    ZorvelmailApp app(argc, argv);
    return app.run();
}
