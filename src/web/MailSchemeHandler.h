#pragma once

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the message documents of the private scheme from memory. A page publishes its document
// under a fresh URL and withdraws it when it goes; any other URL of the scheme is not found.
class MailSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl publish(const QByteArray &html);
    void withdraw(const QUrl &url);
    bool isPublished(const QUrl &url) const { return m_documents.contains(url.path()); }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QHash<QString, QByteArray> m_documents;
};
