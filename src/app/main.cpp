#include "ZorvelmailApp.h"

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts here: it loads the GL driver before the first paint. The GL
    // context the web engine shares is made with the first message (see WebGraphics).
    ZorvelmailApp app(argc, argv);
    return app.run();
}
