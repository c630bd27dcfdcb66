#include "WebMessageEngine.h"

#include "web/MailScheme.h"
#include "web/MessagePage.h"

#include <QQuickWindow>
#include <QWebEngineView>

namespace {
const char chromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
}

WebMessageEngine::WebMessageEngine()
{
    registerMailScheme();
}

MessageWebEngine::Parts WebMessageEngine::create(QWidget *parent, const QByteArray &document, bool blockRemote,
                                                 std::function<void(const QUrl &)> onLink,
                                                 std::function<void(qreal)> onHeight)
{
    auto *view = new QWebEngineView(parent);
    auto *page = new MessagePage(document, blockRemote, view);
    // The page's profile started the engine, which has read its flags by now.
    if (m_restoreFlags) {
        m_restoreFlags = false;
        if (m_savedFlags)
            qputenv(chromiumFlags, *m_savedFlags);
        else
            qunsetenv(chromiumFlags);
    }
    QObject::connect(page, &MessagePage::linkRequested, page, std::move(onLink));
    QObject::connect(page, &MessagePage::heightChanged, page, std::move(onHeight));
    return { view, view, page };
}

void WebMessageEngine::setPage(const Parts &parts)
{
    parts.view->setPage(parts.page);
}

void WebMessageEngine::drawInSoftware()
{
    // Views are Qt Quick items inside widgets: the software scene graph paints them into the
    // window's own image, and Chromium composes in software, so no window goes through GL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (qEnvironmentVariableIsSet(chromiumFlags))
        m_savedFlags = qgetenv(chromiumFlags);
    qputenv(chromiumFlags, m_savedFlags.value_or(QByteArray()) + " --disable-gpu");
    m_restoreFlags = true;
}

void WebMessageEngine::scrollDocumentTo(MessagePage *page, int y)
{
    page->scrollDocumentTo(y);
}

// The entry point MessageWebEngine::instance() calls, linked or from the plugin.
extern "C" Q_DECL_EXPORT MessageWebEngine *zorvelMessageWebEngine()
{
    static WebMessageEngine engine;
    return &engine;
}
