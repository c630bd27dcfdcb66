#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class MessagePage;
class QUrl;
class QWebEngineView;
class QWidget;

// The web engine's side of a message web view: the only code of the reading column that makes or
// calls QtWebEngine objects. Programs that link it (the tests) use it directly; the client does
// not link QtWebEngine and loads it from a plugin beside its executable when the first message is
// shown, so starting the client never loads or starts the web engine.
class MessageWebEngine
{
public:
    struct Parts
    {
        QWidget *widget = nullptr; // the web view as a widget
        QWebEngineView *view = nullptr;
        MessagePage *page = nullptr; // owned by the view
    };

    virtual ~MessageWebEngine() = default;

    // A web view, child of `parent`, and a new message page for the built `document` (UTF-8), not
    // yet shown in it. Activated links and measured content heights go to the callbacks.
    virtual Parts create(QWidget *parent, const QByteArray &document, bool blockRemote,
                         std::function<void(const QUrl &)> onLink, std::function<void(qreal)> onHeight)
        = 0;
    // Puts the page into its view; the page's render widget arrives as a child of the view.
    virtual void setPage(const Parts &parts) = 0;
    virtual void scrollDocumentTo(MessagePage *page, int y) = 0;
    // Makes every view draw in software, without GL: called before the first view when the GL of
    // the machine is a software rasteriser or missing (see WebGraphics).
    virtual void drawInSoftware() = 0;

    // The linked engine, else the plugin's, loaded on the first call after the GL it draws with is
    // chosen; null (and logged once) when the plugin cannot be loaded.
    static MessageWebEngine *instance();

    // The plugin's file name, beside the executable, and the function it exports.
    static inline const QString pluginName = QStringLiteral("zorvel-mail-web");
    static constexpr char entryPoint[] = "zorvelMessageWebEngine";
};
