/*
 * Turns typed request bodies into JSON, posts them to the service and turns the answers back into
 * values or exceptions. A call to post() builds the request first, which checks the base address
 * and attaches the token, then send() runs the exchange and lets only status 200 through. The
 * typed post() in the header adds the decoding step, where the relay's dates go through
 * decodeDate(). Failures carry both a sentence for the user and a line for the log, and the static
 * helpers of Failure recover one from a stored exception.
 */
#include "RelayClient.h"

#include "gmail/Endpoints.h"
#include "gmail/HttpExchange.h"
#include "gmail/NetworkAccessManager.h"
#include "gmail/TransportError.h"
#include "model/Json.h"
#include "StoreLog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

std::optional<RelayClient::Failure> RelayClient::Failure::from(const std::exception_ptr &error)
{
    // Rethrowing is the standard way to see the type behind an exception_ptr; the catch then
    // copies the Failure out. The pointer must not be null, since rethrow_exception requires an
    // exception to throw, and the same holds for statusOf().
    try {
        std::rethrow_exception(error);
    } catch (const Failure &f) {
        return f;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<int> RelayClient::Failure::statusOf(const std::exception_ptr &error)
{
    if (const std::optional<Failure> f = from(error))
        return f->status();
    return std::nullopt;
}

QString RelayClient::Failure::userText() const
{
    return QCoreApplication::translate("RelayClient", "Push relay: ") + m_message;
}

QString RelayClient::Failure::logText() const
{
    return QStringLiteral("RelayClient.Failure(status: %1, message: %2)").arg(m_status).arg(m_message);
}

QString RelayClient::InsecureService::userText() const
{
    return QCoreApplication::translate("RelayClient", "The service address of this build is not secure (https is required).");
}

QString RelayClient::InsecureService::logText() const
{
    // Only scheme, host and port stay in the log line; user info and query are cut because they
    // could hold credentials.
    return QStringLiteral("refused service base URL %1: not https and not loopback")
        .arg(m_url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
}

QJsonObject RelayClient::Prefs::toJson() const
{
    return {
        {QStringLiteral("notify"), notify},
        {QStringLiteral("sound"), sound},
        {QStringLiteral("categories"), QJsonArray::fromStringList(categories)},
        {QStringLiteral("labels"), QJsonArray::fromStringList(labels)},
        {QStringLiteral("no_badge"), noBadge},
    };
}

QJsonObject RelayClient::Register::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id_token"), idToken},
        {QStringLiteral("device_token"), deviceToken},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("apns_env"), apnsEnv},
        {QStringLiteral("topic"), topic},
        {QStringLiteral("device_name"), deviceName},
        {QStringLiteral("prefs"), prefs.toJson()},
    };
    if (serverAuthCode)
        o.insert(QStringLiteral("server_auth_code"), *serverAuthCode);
    return o;
}

QJsonObject RelayClient::Settings::toJson() const
{
    return {
        {QStringLiteral("id_token"), idToken},
        {QStringLiteral("device_token"), deviceToken},
        {QStringLiteral("prefs"), prefs.toJson()},
    };
}

QJsonObject RelayClient::Token::toJson() const
{
    return {{QStringLiteral("id_token"), idToken}};
}

QJsonObject RelayClient::Snooze::toJson() const
{
    return {
        {QStringLiteral("id_token"), idToken},
        {QStringLiteral("thread_id"), threadId},
        {QStringLiteral("until"), until ? QJsonValue(encodeDate(*until)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("subject"), subject},
    };
}

RelayClient::SnoozeList::Item RelayClient::SnoozeList::Item::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    Item item;
    item.threadId = r.string(u"thread_id");
    // The raw value goes to decodeDate() together with its path, so a malformed date is reported
    // at this field and not at the whole item.
    item.until = decodeDate(r.required(u"until"), r.pathOf(u"until"));
    return item;
}

RelayClient::SnoozeList RelayClient::SnoozeList::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    SnoozeList list;
    list.snoozes = r.list<Item>(u"snoozes");
    list.labelId = r.string(u"label_id");
    return list;
}

Date RelayClient::decodeDate(const QJsonValue &v, const QString &path)
{
    // A value that passes the pattern can still be no real time, such as month 13, so the parsed
    // result is checked too. Both cases end in the same error.
    const QString text = Json::toString(v, path);
    // RFC 3339 internet date-time: the offset is required, the fraction optional.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (m.hasMatch()) {
        // The fraction is left out of the text given to Qt and added afterwards as a double, which
        // keeps up to nine digits instead of Qt's milliseconds. A time of 10:00:00.25+02:00 is
        // parsed as 10:00:00+02:00, which is 08:00:00 UTC, and then gains 0.25 s.
        QDateTime dt = QDateTime::fromString(m.captured(1) + m.captured(3), Qt::ISODate);
        if (dt.isValid()) {
            double fraction = 0;
            if (m.hasCaptured(2))
                fraction = (QStringLiteral("0.") + m.captured(2)).toDouble();
            return Date::fromUnixSeconds(double(dt.toSecsSinceEpoch()) + fraction);
        }
    }
    throw DecodingError(path, QStringLiteral("bad date ") + text);
}

QString RelayClient::encodeDate(Date date)
{
    // Rounds down, not towards zero, so times before 1970 also land on the second they fall in:
    // 12.9 gives 12 and -0.5 gives -1.
    const qint64 seconds = qint64(std::floor(date.unixSeconds()));
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QString RelayClient::failureMessage(int status, const QByteArray &body)
{
    // A body that is not JSON, such as an HTML error page or nothing at all, parses to a null
    // document and falls through to the status text. So does an object whose "error" is missing or
    // no string: a 502 then reads "HTTP 502".
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        if (error.isString())
            return error.toString();
    }
    return QStringLiteral("HTTP ") + QString::number(status);
}

// Keeps the JSON parser out of the header: the post() template there can decode answers without
// including model/Json.h.
QJsonValue RelayClient::parseAnswer(const QByteArray &bytes)
{
    return Json::parse(bytes);
}

RelayClient::RelayClient(QUrl serviceBaseURL, NetworkAccessManager *network)
    : m_base(std::move(serviceBaseURL)), m_network(network)
{
}

QNetworkRequest RelayClient::request(const QString &path, const std::optional<QString> &token) const
{
    // Checked before the token is attached, so an unacceptable base stops the call before a
    // request that could carry it exists.
    if (!Endpoints::isAcceptableBase(m_base))
        throw InsecureService(m_base);
    QUrl url = m_base;
    QString basePath = url.path();
    // The paths passed in begin with a slash, so trailing ones on the base are dropped to avoid
    // doubling: "/api//" and "/v1/snooze" give "/api/v1/snooze". A bare "/" becomes empty, which
    // also ends the loop.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    QNetworkRequest rq(url);
    rq.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (token)
        rq.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8());
    return rq;
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments; its
// own frame holds them while it is suspended.
QCoro::Task<QByteArray> RelayClient::post(QString path, QJsonObject body, std::optional<QString> token) const
{
    QNetworkRequest rq = request(path, token);
    co_return co_await send(std::move(rq), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<QByteArray> RelayClient::send(QNetworkRequest request, QByteArray body) const
{
    // The manager is not owned and may be destroyed before this call, which sets the pointer to
    // null. That case becomes a Failure with status 0, as no HTTP answer exists.
    QPointer<NetworkAccessManager> network = m_network;
    if (!network)
        throw Failure(0, QStringLiteral("no network"));
    // HttpExchange pins same-origin redirects: a blocked one comes back as its 3xx answer.
    // Named outside the awaited call: g++ 12 mishandles braced temporaries there.
    QPointer<Cancellation> noCancellation;
    const HttpExchange::Answer answer = co_await HttpExchange::send(network, std::move(request), QByteArrayLiteral("POST"),
                                                                    std::move(body), timeout, noCancellation);
    if (answer.status == 200)
        co_return answer.body;
    // Logs the status alone; the service's message travels in the Failure.
    qCDebug(relayLog) << "relay answered" << answer.status;
    throw Failure(answer.status, failureMessage(answer.status, answer.body));
}
