/*
 * Derives the service's pages from the store's endpoints and opens them through a replaceable
 * function, falling back to QDesktopServices.
 */
#include "ServiceLinks.h"

#include "store/MailStore.h"

#include <QDesktopServices>

namespace {
std::function<void(const QUrl &)> &opener()
{
    static std::function<void(const QUrl &)> f;
    return f;
}
} // namespace

namespace ServiceLinks {

QUrl website(const MailStore &store)
{
    return store.endpoints().serviceUrl;
}

QUrl privacyPolicy(const MailStore &store)
{
    // Works on a copy of the URL. An empty path gives "/policy", and both "/mail" and "/mail/"
    // give "/mail/policy".
    QUrl url = store.endpoints().serviceUrl;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("policy"));
    return url;
}

void open(const QUrl &url)
{
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void setOpener(std::function<void(const QUrl &)> f)
{
    opener() = std::move(f);
}

} // namespace ServiceLinks
