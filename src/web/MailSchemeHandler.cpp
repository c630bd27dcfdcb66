/*
 * Holds documents in a hash keyed by URL path: publish adds an entry, requestStarted answers from
 * it, and withdraw drops it.
 */
#include "MailSchemeHandler.h"

#include "MailScheme.h"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineUrlRequestJob>

QUrl MailSchemeHandler::publish(const QByteArray &html)
{
    QUrl url;
    url.setScheme(QLatin1String(MailScheme::name));
    url.setPath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_documents.insert(url.path(), html);
    return url;
}

void MailSchemeHandler::withdraw(const QUrl &url)
{
    m_documents.remove(url.path());
}

void MailSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Only the path is compared, so a fragment or query on the URL still finds the document.
    const auto it = m_documents.constFind(job->requestUrl().path());
    if (it == m_documents.cend()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Parented to the job, so the buffer outlives this call and is deleted with the job.
    auto *buffer = new QBuffer(job);
    buffer->setData(*it);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html", buffer);
}
