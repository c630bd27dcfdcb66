#include "MessageWebEngine.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>

// Defined by the web engine's object library: present in programs that link it, absent from the
// client, which finds the same function in the plugin instead.
extern "C" MessageWebEngine *zorvelMessageWebEngine() __attribute__((weak));

MessageWebEngine *MessageWebEngine::instance()
{
    static MessageWebEngine *const engine = []() -> MessageWebEngine * {
        if (zorvelMessageWebEngine)
            return zorvelMessageWebEngine();
        QLibrary plugin(QCoreApplication::applicationDirPath() + QLatin1Char('/') + pluginName);
        using Entry = MessageWebEngine *(*)();
        if (const auto entry = reinterpret_cast<Entry>(plugin.resolve(entryPoint)))
            return entry(); // the library stays loaded: QLibrary does not unload on destruction
        qWarning().noquote() << QStringLiteral("message view: cannot load the web engine plugin: ") + plugin.errorString();
        return nullptr;
    }();
    return engine;
}
