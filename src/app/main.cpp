#include "ZorvelmailApp.h"
#include "store/InboxListReads.h"

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts here: it loads the GL driver before the first paint. The GL
    // context the web engine shares is made with the first message (see WebGraphics).
    // The cached lists are read on workers while the application and its window are made; the
    // application hands them to the store it makes (see README.md for the start order).
    ZorvelmailApp app(argc, argv, InboxListReads::start(CacheFolder::standard()));
    return app.run();
}
