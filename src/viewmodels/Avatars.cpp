/*
 * Finds the logo for a sender's domain. domain() reduces an address to the name logos are filed
 * under, and logo() answers for such a name from memory, from a load already running, or by
 * starting one. A load tries the image on disk, then a marker that says there is none, then the
 * service. Definitive answers, including "no logo", are remembered; other failures are left open
 * for the next call. Decoded images live in a separate process-wide table that callers fill
 * through storeDecodedLogo.
 */
#include "Avatars.h"

#include "gmail/AuthService.h"
#include "gmail/Endpoints.h"
#include "gmail/HttpExchange.h"
#include "model/AppId.h"
#include "model/CacheFolder.h"
#include "model/Clock.h"
#include "store/StoreLog.h"
#include "store/BackgroundTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace {

// Labels that, in front of a two-letter country ending, belong to the registry and not to the
// owner of the domain.
const QSet<QString> &secondLevelLabels()
{
    static const QSet<QString> labels{
        QStringLiteral("com"), QStringLiteral("co"), QStringLiteral("net"), QStringLiteral("org"),
        QStringLiteral("gov"), QStringLiteral("edu"), QStringLiteral("ac"),  QStringLiteral("or"),
        QStringLiteral("ne"),  QStringLiteral("go"),  QStringLiteral("biz"), QStringLiteral("info"),
    };
    return labels;
}

// Free personal mail services: their senders are people, never an organisation with a logo.
const QSet<QString> &personalMailDomains()
{
    // Compared with the reduced domain, so subdomains of these services match too, and entries
    // such as "yahoo.co.uk" need all three labels.
    static const QSet<QString> domains{
        QStringLiteral("gmail.com"),     QStringLiteral("googlemail.com"), QStringLiteral("yahoo.com"),
        QStringLiteral("yahoo.co.uk"),   QStringLiteral("ymail.com"),      QStringLiteral("outlook.com"),
        QStringLiteral("hotmail.com"),   QStringLiteral("hotmail.co.uk"),  QStringLiteral("live.com"),
        QStringLiteral("msn.com"),       QStringLiteral("icloud.com"),     QStringLiteral("me.com"),
        QStringLiteral("mac.com"),       QStringLiteral("aol.com"),        QStringLiteral("proton.me"),
        QStringLiteral("protonmail.com"), QStringLiteral("pm.me"),         QStringLiteral("gmx.com"),
        QStringLiteral("gmx.de"),        QStringLiteral("gmx.net"),        QStringLiteral("web.de"),
        QStringLiteral("mail.com"),      QStringLiteral("yandex.ru"),      QStringLiteral("yandex.com"),
        QStringLiteral("mail.ru"),       QStringLiteral("zoho.com"),       QStringLiteral("fastmail.com"),
        QStringLiteral("tutanota.com"),  QStringLiteral("qq.com"),         QStringLiteral("163.com"),
    };
    return domains;
}

// Accepts letters and digits of any script and the hyphen. Slashes, spaces and underscores fail,
// which matters because the result becomes part of a file name.
bool isDomainLabel(const QString &label)
{
    if (label.isEmpty())
        return false;
    for (const uint c : label.toUcs4()) {
        if (c != u'-' && !QChar::isLetterOrNumber(char32_t(c)))
            return false;
    }
    return true;
}

bool decodesAsImage(const QByteArray &bytes)
{
    return !QImage::fromData(bytes).isNull();
}

QHash<QString, QImage> &decodedLogos()
{
    static QHash<QString, QImage> logos;
    return logos;
}

} // namespace

Avatars::Avatars(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
}

QString Avatars::standardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + appId()
        + QStringLiteral("/avatars");
}

Avatars &Avatars::shared()
{
    // Created on first use and not deleted, so no destructor runs for it during process exit.
    static Avatars *instance = new Avatars(
        Options{standardFolder(), Endpoints::fromEnvironment().serviceUrl, AuthService::sharedNetwork(), nullptr});
    return *instance;
}

std::optional<QString> Avatars::domain(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    const qsizetype at = address->lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    // Empty parts are kept so that a doubled or trailing dot produces an empty label, which the
    // loop below rejects.
    const QStringList labels = address->mid(at + 1).toLower().split(u'.', Qt::KeepEmptyParts);
    if (labels.size() < 2)
        return std::nullopt;
    for (const QString &label : labels) {
        if (!isDomainLabel(label))
            return std::nullopt;
    }
    const qsizetype n = labels.size();
    // "mail.shop.co.uk" ends in a two-letter label after "co", so three labels remain:
    // "shop.co.uk". "news.shop.com" keeps two, "shop.com". The n > 2 test leaves a bare "co.uk" at
    // its two labels.
    const bool countryUnderSecondLevel = n > 2 && labels[n - 1].size() == 2 && secondLevelLabels().contains(labels[n - 2]);
    const QString result = labels.mid(n - (countryUnderSecondLevel ? 3 : 2)).join(u'.');
    if (personalMailDomains().contains(result))
        return std::nullopt;
    return result;
}

std::optional<QImage> Avatars::cachedLogo(const std::optional<QString> &domain)
{
    if (!domain)
        return std::nullopt;
    // Only looks, and starts no load. An empty optional means that nothing is stored, which
    // differs from a stored null image.
    const auto it = decodedLogos().constFind(*domain);
    if (it == decodedLogos().constEnd())
        return std::nullopt;
    return *it;
}

void Avatars::storeDecodedLogo(const QString &domain, const QImage &image)
{
    // The table is emptied as a whole and not trimmed: it can reach 501 entries, and the next
    // store clears it and leaves one.
    if (decodedLogos().size() > 500)
        decodedLogos().clear();
    decodedLogos().insert(domain, image);
}

void Avatars::clearDecodedLogos()
{
    decodedLogos().clear();
}

// Expects a domain already reduced by domain(). Something like "mail.shop.com" reduces to
// "shop.com", differs from what was passed, and gets an empty answer without any lookup.
QFuture<std::optional<QByteArray>> Avatars::logo(const QString &domain)
{
    // File names come from the domain: only what the domain rule gives ever reaches the disk
    // (no "/", no "..", no empty label).
    if (Avatars::domain(QStringLiteral("x@") + domain) != domain)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    // A remembered empty value is an answer as well: the domain is known to have no logo.
    const auto known = m_memory.constFind(domain);
    if (known != m_memory.constEnd())
        return QtFuture::makeReadyFuture(*known);
    // Callers asking during a load share its future, so a domain has at most one load running per
    // object.
    const auto running = m_inflight.constFind(domain);
    if (running != m_inflight.constEnd())
        return *running;
    QPromise<std::optional<QByteArray>> promise;
    QFuture<std::optional<QByteArray>> future = promise.future();
    promise.start();
    // Has to precede settle(), which runs at once up to its first suspension. An answer from disk
    // can finish and remove the entry before startInBackground returns; inserting afterwards would
    // leave a stale one behind.
    m_inflight.insert(domain, future);
    startInBackground(settle(domain, std::move(promise)), QStringLiteral("sender logo"));
    return future;
}

// Takes the domain by value because the coroutine outlives the caller's reference. The promise is
// finished on success and failure alike, so those waiting always get a result.
QCoro::Task<void> Avatars::settle(QString domain, QPromise<std::optional<QByteArray>> promise)
{
    QPointer<Avatars> self(this);
    Loaded loaded;
    try {
        loaded = co_await load(domain);
    } catch (...) {
        loaded = Loaded{}; // a failure of this load only: tried again next time
    }
    // The object may have been destroyed during the wait, so members are touched only behind this
    // check. The tables are updated before the promise finishes, so a continuation that calls
    // logo() again finds the settled state.
    if (self) {
        m_inflight.remove(domain);
        if (loaded.definitive)
            m_memory.insert(domain, loaded.bytes);
    }
    promise.addResult(loaded.bytes);
    promise.finish();
}

QUrl Avatars::requestUrl(const QString &domain) const
{
    QUrl url = m_options.serviceUrl;
    QString path = url.path();
    // Trailing slashes go first to avoid a double one: the base path "/api/" gives
    // "/api/v1/avatar/shop.com.png".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/avatar/") + domain + QStringLiteral(".png"));
    return url;
}

QCoro::Task<Avatars::Loaded> Avatars::load(QString domain)
{
    // Paths are built before the network wait, so nothing after it needs to read the folder from
    // the object again.
    const QString folder = m_options.folder;
    const QString png = folder + QLatin1Char('/') + domain + QStringLiteral(".png");
    const QString marker = folder + QLatin1Char('/') + domain + QStringLiteral(".none");
    const Clock &clock = m_options.clock ? *m_options.clock : Clock::system();

    // A kept file that is no image (damaged, or written by something else) counts as absent.
    QFile file(png);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (decodesAsImage(bytes))
            co_return Loaded{bytes, true};
    }
    const QFileInfo markerInfo(marker);
    if (markerInfo.exists()) {
        const double written = double(markerInfo.lastModified().toMSecsSinceEpoch()) / 1000.0;
        // Equivalent to an age below noneMarkerSeconds. A marker written 10 seconds ago gives -10
        // and holds as long as the limit is above 10; one dated in the future gives a positive
        // number and also holds. An expired marker falls through to the request.
        if (written - clock.now().unixSeconds() > -noneMarkerSeconds)
            co_return Loaded{std::nullopt, true};
    }

    // Without a usable network or service address the answer is not definitive, so a later call
    // tries again.
    if (!m_options.network || !Endpoints::isAcceptableBase(m_options.serviceUrl))
        co_return Loaded{};
    QPointer<Avatars> self(this);
    const QUrl url = requestUrl(domain);
    HttpExchange::Answer answer;
    try {
        answer = co_await HttpExchange::send(m_options.network, QNetworkRequest(url), QByteArrayLiteral("GET"),
                                             std::nullopt, m_options.timeout, nullptr);
    } catch (const std::exception &) {
        co_return Loaded{};
    }
    // The object is checked after the wait as well as the status; either way nothing is written
    // and the result stays open.
    if (!self || answer.status == 0)
        co_return Loaded{};

    // Of the statuses handled here, only 404 is recorded as "no logo". A server error such as 500
    // reaches the last return and leaves no marker.
    if (answer.status == 404) {
        makePrivatePath(folder);
        QFile none(marker);
        // The marker has no content; its existence and date carry the information. It is closed
        // last because setFileTime needs an open file. If it cannot be written, the answer still
        // holds in this object's memory.
        if (none.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            none.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            // Dated by the clock the age is read with, so a marker is renewed exactly when written.
            none.setFileTime(clock.now().toDateTime(), QFileDevice::FileModificationTime);
            none.close();
        }
        co_return Loaded{std::nullopt, true};
    }
    if (answer.status == 200) {
        // A proxy's error page answered with 200 would otherwise stay the logo for ever.
        if (!decodesAsImage(answer.body)) {
            // Not definitive, so neither disk nor memory keeps it and the next call asks the
            // service again.
            qCInfo(storeLog) << "sender logo answer is not an image; not kept";
            co_return Loaded{};
        }
        makePrivatePath(folder);
        // QSaveFile writes to a temporary file and replaces the target on commit, so an
        // interrupted write does not leave half an image under the final name.
        QSaveFile out(png);
        if (out.open(QIODevice::WriteOnly)) {
            out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            out.write(answer.body);
            out.commit();
        }
        // The bytes are returned even if saving failed; the logo then has to be fetched again in a
        // later process.
        co_return Loaded{answer.body, true};
    }
    co_return Loaded{};
}
