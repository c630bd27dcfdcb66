/*
 * Sorts each request by scheme first and resource type second: interceptRequest() passes the
 * stored URL and flag to the static allows(), whose answer depends on its arguments alone.
 */
#include "RemoteContentInterceptor.h"

#include "MailScheme.h"

#include <QLoggingCategory>

RemoteContentInterceptor::RemoteContentInterceptor(QUrl documentUrl, bool blockRemote, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_documentUrl(std::move(documentUrl))
    , m_blockRemote(blockRemote)
{
}

bool RemoteContentInterceptor::allows(const QUrl &documentUrl, bool blockRemote, const QUrl &url, int resourceType)
{
    const QString scheme = url.scheme().toLower();
    // Only the requested URL loses its fragment, so documentUrl must carry none or nothing
    // matches.
    if (scheme == QLatin1String(MailScheme::name))
        return resourceType == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && url.adjusted(QUrl::RemoveFragment) == documentUrl;
    // Tested before blockRemote, so inline content loads even while remote content is blocked.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return true;
    if (blockRemote || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // Only http(s) with remote content allowed gets here; a type not listed is refused.
    switch (resourceType) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return true;
    default:
        return false;
    }
}

void RemoteContentInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(m_documentUrl, m_blockRemote, info.requestUrl(), info.resourceType()))
        info.block(true);
}
