/*
 * Fetches a small JSON feed and tells listeners whether it offers a newer version than the given
 * one. The constructor settles whether there is a usable feed. Both kinds of check then go through
 * check(), which hands the reply body to parseFeed() and emits checked(). The userInitiated flag
 * travels with each request and decides whether outcomes other than an available update are
 * reported.
 */
#include "Updater.h"

#include "PlatformLog.h"
#include "gmail/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>

Updater::Updater(QUrl feed, QString currentVersion, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_version(std::move(currentVersion))
    , m_network(network)
{
    // A refused feed is cleared, so later checks behave as if none had been given.
    if (!m_feed.isEmpty() && !Endpoints::isAcceptableBase(m_feed)) {
        qCWarning(lcPlatform) << "updates: the feed must be https; ignoring" << m_feed.toString();
        m_feed.clear();
    }
}

bool Updater::wantsBackgroundCheck(const QStringList &arguments)
{
    return arguments.contains(checkArgument, Qt::CaseSensitive);
}

void Updater::start(const QStringList &arguments)
{
    m_started = true;
    if (wantsBackgroundCheck(arguments))
        checkInBackground();
}

void Updater::checkInBackground()
{
    check(false);
}

void Updater::checkForUpdates()
{
    check(true);
}

Updater::Result Updater::parseFeed(const QByteArray &body, const QString &currentVersion)
{
    Result r;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject feed = doc.object();
    const QString version = feed.value(QStringLiteral("version")).toString();
    const QVersionNumber offered = QVersionNumber::fromString(version);
    // A version that is not a JSON string, or does not begin with a number ("v1.2"), parses to
    // null and stays Failed.
    if (!doc.isObject() || offered.isNull())
        return r; // Failed
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. Parsing stops at a suffix, so an
    // offered 1.2.0-beta equals 1.2.0 and counts as up to date.
    if (offered <= QVersionNumber::fromString(currentVersion)) {
        r.kind = Result::Kind::UpToDate;
        return r;
    }
    r.kind = Result::Kind::Available;
    r.version = version;
    r.notes = feed.value(QStringLiteral("notes")).toString();
    const QUrl link(feed.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty())
        r.link = link;
    return r;
}

void Updater::check(bool userInitiated)
{
    ++m_checks;
    // The pointer is a QPointer, so a destroyed network manager also ends here. This answer is
    // emitted before check() returns; the others come later.
    if (m_feed.isEmpty() || !m_network) {
        if (userInitiated)
            emit checked(Result { Result::Kind::NoFeed, {}, {}, {} }, true);
        return;
    }
    QNetworkRequest request(m_feed);
    // A stalled transfer is aborted after 30 seconds; finished still fires, and the check ends as
    // Failed.
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    const QString version = m_version;
    connect(reply, &QNetworkReply::finished, this, [this, reply, version, userInitiated] {
        reply->deleteLater();
        Result result;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200)
            result = parseFeed(reply->readAll(), version);
        else
            qCInfo(lcPlatform).noquote() << "updates: feed unreadable:" << reply->errorString();
        if (userInitiated || result.kind == Result::Kind::Available)
            emit checked(result, userInitiated);
    });
}
