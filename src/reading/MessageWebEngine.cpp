#include "MessageWebEngine.h"
#include "WebGraphics.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>

// Defined by the web engine's object library: present in programs that link it, absent from the
// client, which finds the same function in the plugin instead.
extern "C" MessageWebEngine *zorvelMessageWebEngine() __attribute__((weak));

MessageWebEngine *MessageWebEngine::instance()
{
    static MessageWebEngine *const engine = []() -> MessageWebEngine * {
        // Before the engine's library is loaded: it looks for the shared GL context as it loads.
        const WebGraphics::Mode mode = WebGraphics::prepare();
        MessageWebEngine *loaded = nullptr;
        if (zorvelMessageWebEngine) {
            loaded = zorvelMessageWebEngine();
        } else {
            QLibrary plugin(QCoreApplication::applicationDirPath() + QLatin1Char('/') + pluginName);
            using Entry = MessageWebEngine *(*)();
            if (const auto entry = reinterpret_cast<Entry>(plugin.resolve(entryPoint)))
                loaded = entry(); // the library stays loaded: QLibrary does not unload on destruction
            else
                qWarning().noquote() << QStringLiteral("message view: cannot load the web engine plugin: ")
                        + plugin.errorString();
        }
        if (loaded && mode == WebGraphics::Mode::software)
            loaded->drawInSoftware();
        return loaded;
    }();
    return engine;
}
