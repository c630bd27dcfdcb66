#include "ZorvelmailApp.h"

int main(int argc, char **argv)
{
    // Message web views share GL contexts with the compositor. The web engine itself is loaded only
    // with the first message (see MessageWebEngine), too late to set this.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ZorvelmailApp app(argc, argv);
    return app.run();
}
