#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include "MessageDocument.h"

class HeightReceiver;
class QWebChannel;

// One message document on the mail profile. Its only allowed navigation is the first load of its
// own document; every other one is refused, and no new window is opened. Link activations (those
// that would open a window included) are reported through linkRequested and go nowhere else. Heights posted by the height script
// arrive through heightChanged.
class MessagePage : public QWebEnginePage
{
    Q_OBJECT
public:
    MessagePage(const QString &body, const MessageDocument::Options &options, QObject *parent = nullptr);
    // A document already built (and encoded as UTF-8), for one built away from the GUI thread.
    MessagePage(const QByteArray &document, bool blockRemote, QObject *parent = nullptr);
    ~MessagePage() override;

    QUrl documentUrl() const { return m_documentUrl; }
    qreal contentHeight() const;

    // Scrolls the document to `y` (page scripts are off; this runs in the application's world).
    void scrollDocumentTo(int y);

signals:
    void linkRequested(const QUrl &url);
    void heightChanged(qreal height);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void addScripts();

    QUrl m_documentUrl;
    HeightReceiver *m_height = nullptr;
    QWebChannel *m_channel = nullptr;
    bool m_navigated = false;
    int m_top = 0;
};
