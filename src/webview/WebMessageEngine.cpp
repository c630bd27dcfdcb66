#include "WebMessageEngine.h"

#include "web/MailScheme.h"
#include "web/MessagePage.h"

#include <QWebEngineView>

WebMessageEngine::WebMessageEngine()
{
    registerMailScheme();
}

MessageWebEngine::Parts WebMessageEngine::create(QWidget *parent, const QString &body,
                                                 const MessageDocument::Options &options,
                                                 std::function<void(const QUrl &)> onLink,
                                                 std::function<void(qreal)> onHeight)
{
    auto *view = new QWebEngineView(parent);
    auto *page = new MessagePage(body, options, view);
    QObject::connect(page, &MessagePage::linkRequested, page, std::move(onLink));
    QObject::connect(page, &MessagePage::heightChanged, page, std::move(onHeight));
    return { view, view, page };
}

void WebMessageEngine::setPage(const Parts &parts)
{
    parts.view->setPage(parts.page);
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
