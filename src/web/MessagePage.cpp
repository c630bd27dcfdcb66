#include "MessagePage.h"

#include "HeightReceiver.h"
#include "MailProfile.h"
#include "MailSchemeHandler.h"
#include "RemoteContentInterceptor.h"

#include <QColor>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

MessagePage::MessagePage(const QString &body, const MessageDocument::Options &options, QObject *parent)
    : MessagePage(MessageDocument::build(body, options).toUtf8(), options.blockRemote, parent)
{
}

MessagePage::MessagePage(const QByteArray &document, bool blockRemote, QObject *parent)
    : QWebEnginePage(MailProfile::profile(), parent)
    , m_height(new HeightReceiver(this))
    , m_channel(new QWebChannel(this))
{
    setBackgroundColor(Qt::transparent);
    m_documentUrl = MailProfile::schemeHandler()->publish(document);
    setUrlRequestInterceptor(new RemoteContentInterceptor(m_documentUrl, blockRemote, this));

    m_channel->registerObject(QStringLiteral("h"), m_height);
    setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    addScripts();
    connect(m_height, &HeightReceiver::heightChanged, this, &MessagePage::heightChanged);

    // No new window is opened, and none is reported: the guard script turns a click on a link that
    // would open one into a plain link activation, so what asks here is a form, or a click the
    // guard never saw, and nothing the user asked to open.

    // An offset asked for before the document existed is applied once it has loaded.
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        if (m_top != 0)
            scrollDocumentTo(m_top);
    });
    load(m_documentUrl);
}

MessagePage::~MessagePage()
{
    if (auto *handler = MailProfile::schemeHandler())
        handler->withdraw(m_documentUrl);
}

qreal MessagePage::contentHeight() const
{
    return m_height->height();
}

void MessagePage::addScripts()
{
    auto add = [this](const QString &name, const QString &source, QWebEngineScript::InjectionPoint point) {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(point);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        scripts().insert(script);
    };
    add(QStringLiteral("zorvel-guard"), MessageDocument::guardScript(), QWebEngineScript::DocumentCreation);
    add(QStringLiteral("zorvel-handler"), MessageDocument::messageHandlerShim(), QWebEngineScript::DocumentCreation);
    add(QStringLiteral("zorvel-limit"), MessageDocument::elementLimitScript(), QWebEngineScript::DocumentReady);
    add(QStringLiteral("zorvel-frames"), MessageDocument::frameRemovalScript(), QWebEngineScript::DocumentReady);
    add(QStringLiteral("zorvel-height"), MessageDocument::heightScript(), QWebEngineScript::DocumentReady);
    add(QStringLiteral("zorvel-width"), MessageDocument::widthWatchScript(), QWebEngineScript::DocumentReady);
    add(QStringLiteral("zorvel-scroll"), MessageDocument::scrollPinScript(), QWebEngineScript::DocumentCreation);
}

void MessagePage::scrollDocumentTo(int y)
{
    m_top = y;
    runJavaScript(QStringLiteral("typeof zorvelScrollTo==='function'&&zorvelScrollTo(%1)").arg(y),
                  QWebEngineScript::ApplicationWorld);
}

bool MessagePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeLinkClicked) {
        emit linkRequested(url);
        return false;
    }
    // The document's own first load is the one navigation; reloads, redirects, form posts, history,
    // drops, frames and refreshes are all refused.
    if (!m_navigated && isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeOther)
        && url == m_documentUrl) {
        m_navigated = true;
        return true;
    }
    return false;
}
