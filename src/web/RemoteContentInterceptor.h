#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Decides every load of one message page a second time, behind the content security policy: the
// page's own document, and while remote content is allowed, http(s) images, styles, fonts and media.
// Everything else (other documents of the private scheme, prefetch, pings, favicons, frames,
// scripts, workers, other schemes) is blocked. Runs on the GUI thread in Qt 6.
class RemoteContentInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    RemoteContentInterceptor(QUrl documentUrl, bool blockRemote, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    static bool allows(const QUrl &documentUrl, bool blockRemote, const QUrl &url, int resourceType);

private:
    QUrl m_documentUrl;
    bool m_blockRemote;
};
