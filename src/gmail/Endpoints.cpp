/*
 * Builds the set of URLs and client values from compile-time settings, lets environment variables
 * replace them one by one, and derives the Gmail API URLs from the host. A URL override must pass
 * isAcceptableBase(), so tokens are not sent over plain http to another machine. The client id and
 * secret are taken as they come.
 */
#include "Endpoints.h"

#include "GmailLog.h"

#include <QHostAddress>

namespace {

// Replaces the path instead of appending to it, so any path, query or fragment in the configured
// host is lost; scheme, host and port stay.
QUrl withPath(QUrl base, const QString &path)
{
    base.setPath(path);
    base.setQuery(QString());
    base.setFragment(QString());
    return base;
}

void overrideFrom(const char *name, QUrl &target)
{
    if (!qEnvironmentVariableIsSet(name))
        return;
    // Strict parsing makes a malformed value invalid instead of repairing it. Such a value, or an
    // empty one, is refused below and the default stays.
    const QUrl url(qEnvironmentVariable(name), QUrl::StrictMode);
    if (!Endpoints::isAcceptableBase(url)) {
        qCWarning(lcGmail) << "ignoring" << name << ": not https and not a loopback http URL";
        return;
    }
    target = url;
}

} // namespace

Endpoints Endpoints::defaults()
{
    Endpoints e;
    e.gmailHost = QUrl(QStringLiteral("https://gmail.googleapis.com"));
    e.authorizeUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    e.tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    e.serviceUrl = QUrl(QStringLiteral(ZORVEL_SERVICE_URL));
    e.clientId = QStringLiteral(ZORVEL_GOOGLE_CLIENT_ID);
    e.clientSecret = QStringLiteral(ZORVEL_GOOGLE_CLIENT_SECRET);
    return e;
}

Endpoints Endpoints::fromEnvironment()
{
    Endpoints e = defaults();
    overrideFrom("ZORVEL_GMAIL_HOST", e.gmailHost);
    overrideFrom("ZORVEL_OAUTH_AUTHORIZE_URL", e.authorizeUrl);
    overrideFrom("ZORVEL_OAUTH_TOKEN_URL", e.tokenUrl);
    overrideFrom("ZORVEL_SERVICE_URL", e.serviceUrl);
    // Tests for being set, not for content: where the platform allows an empty variable, it
    // replaces the built-in value. For the secret below, that means none is sent.
    if (qEnvironmentVariableIsSet("ZORVEL_GOOGLE_CLIENT_ID"))
        e.clientId = qEnvironmentVariable("ZORVEL_GOOGLE_CLIENT_ID");
    if (qEnvironmentVariableIsSet("ZORVEL_GOOGLE_CLIENT_SECRET"))
        e.clientSecret = qEnvironmentVariable("ZORVEL_GOOGLE_CLIENT_SECRET");
    return e;
}

bool Endpoints::isAcceptableBase(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    // Compared by name, because QHostAddress parses literal addresses only and looks nothing up.
    if (host == QLatin1String("localhost"))
        return true;
    // Any other host name gives a null address and is refused, even if it would resolve to this
    // machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Overrides were checked when they were read, but the built-in values were not, so a bad service
// URL from the build shows up here.
bool Endpoints::isValid() const
{
    return isAcceptableBase(gmailHost) && isAcceptableBase(authorizeUrl) && isAcceptableBase(tokenUrl)
        && isAcceptableBase(serviceUrl);
}

QUrl Endpoints::gmailRestBase() const
{
    return withPath(gmailHost, QStringLiteral("/gmail/v1/users/me/"));
}

QUrl Endpoints::gmailBatchUrl() const
{
    return withPath(gmailHost, QStringLiteral("/batch/gmail/v1"));
}

QUrl Endpoints::gmailUploadBase() const
{
    return withPath(gmailHost, QStringLiteral("/upload/gmail/v1/users/me/"));
}
