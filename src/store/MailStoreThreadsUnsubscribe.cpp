// One-click unsubscribe (RFC 8058): a bare POST to the list's https link, or the link handed to
// the link opener.
#include "MailStore.h"

#include "LinkOpener.h"
#include "StoreLog.h"
#include "UnsubscribeOptions.h"
#include "gmail/NetworkAccessManager.h"
#include "gmail/TransportError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// Keeps nothing and offers nothing: no cookie ever travels with an unsubscribe request.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The link is posted only when it is https with a host; everything else is the user's to open.
bool postable(const QUrl &url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

} // namespace

QCoro::Task<bool> MailStore::unsubscribe(MessageDetail message)
{
    if (!message.unsubscribe)
        co_return false;
    QUrl url = *message.unsubscribe;
    if (!message.unsubscribeOneClick || !postable(url)) {
        if (m_linkOpener)
            m_linkOpener->openLink(url);
        co_return false;
    }

    if (!m_unsubscribeNetwork) {
        // Its own manager: the shared one may hold cookies or cached credentials for any host.
        m_unsubscribeNetwork = new NetworkAccessManager(this);
        m_unsubscribeNetwork->setCookieJar(new NoCookies(m_unsubscribeNetwork));
        m_unsubscribeNetwork->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    // Credentials in the link would go out as Basic authorization.
    url.setUserInfo(QString());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const UnsubscribeOptions defaults;
    const UnsubscribeOptions &options = m_unsubscribeOptions ? *m_unsubscribeOptions : defaults;
    if (!options.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(options.extraCaCertificates);
        request.setSslConfiguration(tls);
    }

    const QPointer<MailStore> self(this);
    QNetworkReply *reply = m_unsubscribeNetwork->post(request, QByteArrayLiteral("List-Unsubscribe=One-Click"));
    // The time-out is recorded before the abort, which Qt reports as a plain cancellation.
    const auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(options.timeout);

    auto awaitable = qCoro(reply);
    co_await awaitable.waitForFinished();
    timer->stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (!self)
        co_return false;

    if (status.isValid()) {
        const int code = status.toInt();
        if (code >= 200 && code <= 299)
            co_return true;
        self->setErrorMessage(QCoreApplication::translate("MailStore", "Unsubscribe failed (HTTP %1)").arg(code));
        co_return false;
    }
    if (error == QNetworkReply::NoError) {
        self->setErrorMessage(QCoreApplication::translate("MailStore", "Unsubscribe failed (HTTP 0)"));
        co_return false;
    }
    // Host only, no error string: the link's path and query often carry a personal token.
    const TransportError failure(TransportError::kindOf(error, *timedOut), error, QUrl(QStringLiteral("https://") + url.host()));
    qCInfo(storeLog).noquote() << "unsubscribe failed:" << failure.logText();
    self->setErrorMessage(failure.userText());
    co_return false;
}
