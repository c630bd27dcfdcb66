/*
 * Builds requests under the Gmail REST base, sends them with a bearer token and turns failures
 * into exceptions. A JSON call runs through prepare, performWith and Json::parse, while callers
 * wanting raw bytes use prepare and perform themselves. The const methods copy the client into
 * static coroutines, so no running call depends on the caller's object. The AuthService is reached
 * by pointer and supplies the tokens, clock and network manager. An Answer that comes back from
 * the send core has a 2xx status.
 */
#include "GmailClient.h"

#include "APIError.h"
#include "ApiTypes.h"
#include "AuthService.h"
#include "Cancellation.h"
#include "model/Clock.h"
#include "model/Json.h"
#include "GmailLog.h"
#include "TransportError.h"

#include <QRandomGenerator>
#include <QRegularExpression>

GmailClient::GmailClient(QString email, AuthService *auth)
    : m_email(std::move(email)), m_auth(auth ? auth : &AuthService::shared())
{
}

// An absent value writes the bare name, a present but empty one writes "name=". For example, q
// with the value "a+b c" becomes q=a%2Bb%20c.
QString GmailClient::encodeQuery(const Query &query)
{
    // Unreserved characters plus these stay literal; everything else, "+" included, is escaped.
    static const QByteArray literal = QByteArrayLiteral(":@/?");
    QByteArray out;
    for (const QueryItem &item : query) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(item.first, literal);
        if (item.second)
            out += '=' + QUrl::toPercentEncoding(*item.second, literal);
    }
    return QString::fromLatin1(out);
}

QString GmailClient::pathSegment(const QString &id)
{
    // Dots are unreserved, so percent-encoding would leave "." and ".." as they are, and URL
    // handling could then resolve them to another resource.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw InvalidIdError(id);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl GmailClient::makeURL(const QString &path, const Query &query) const
{
    QUrl url = m_auth->endpoints().gmailRestBase();
    // Tolerant mode keeps the escapes of pathSegment and escapes what a path may not hold.
    url.setPath(url.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    // The query is already escaped. Decoded mode would escape its percent signs again and send
    // "%2B" as "%252B".
    if (!query.isEmpty())
        url.setQuery(encodeQuery(query), QUrl::TolerantMode);
    return url;
}

GmailClient::Prepared GmailClient::prepare(const QByteArray &method, const QString &path, const Query &query) const
{
    Prepared p;
    p.request = QNetworkRequest(makeURL(path, query));
    p.method = method;
    p.timeout = m_options.timeout;
    return p;
}

int GmailClient::jitter() const
{
    if (m_options.jitterMs)
        return m_options.jitterMs();
    // The upper bound is exclusive, so this gives 0 to 499.
    return int(QRandomGenerator::global()->bounded(500));
}

// Not a coroutine itself. A member coroutine would keep only the this pointer, which dangles if a
// temporary client dies while the task is suspended.
QCoro::Task<QJsonValue> GmailClient::requestJson(QByteArray method, QString path, Query query,
                                                 std::optional<QJsonValue> body) const
{
    return requestJsonWith(*this, std::move(method), std::move(path), std::move(query), std::move(body));
}

QCoro::Task<QJsonValue> GmailClient::requestJsonWith(GmailClient self, QByteArray method, QString path, Query query,
                                                     std::optional<QJsonValue> body)
{
    Prepared prepared = self.prepare(method, path, query);
    std::optional<QByteArray> bytes;
    if (body) {
        prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        bytes = Json::compact(*body);
    }
    const Answer answer = co_await performWith(self, std::move(prepared), std::move(bytes), 0, true);
    // An empty body is not valid JSON, so a 2xx answer without content is read as an empty object.
    co_return Json::parse(answer.body.isEmpty() ? QByteArrayLiteral("{}") : answer.body);
}

QCoro::Task<GmailClient::Answer> GmailClient::perform(Prepared request, std::optional<QByteArray> body, int attempt,
                                                      bool allowRefresh) const
{
    return performWith(*this, std::move(request), std::move(body), attempt, allowRefresh);
}

// Loops until a 2xx answer or a throw. attempt is shared by the back-offs and the single network
// retry: a GET that fails transiently and then meets only 429 waits 1 s, then 2 s and 4 s plus
// jitter, and the next 429 throws.
QCoro::Task<GmailClient::Answer> GmailClient::performWith(GmailClient self, Prepared request,
                                                          std::optional<QByteArray> body, int attempt,
                                                          bool allowRefresh)
{
    // The retry state lives here; the request and body are reused unchanged for every sending.
    Clock &clock = self.m_auth->clock();
    NetworkAccessManager *network = self.m_auth->network();
    const QPointer<Cancellation> cancellation = self.m_options.cancellation;
    const auto checkCancelled = [&] {
        if (cancellation && cancellation->isCancelled())
            throw CancellationError();
    };

    for (;;) {
        checkCancelled();
        // The second argument turns true after a 401 and stays so for the rest of the call. Asking
        // on every pass also means that a long wait does not resend an old token.
        const AuthService::Tokens tokens = co_await self.m_auth->tokens(self.m_email, !allowRefresh);
        // The Authorization header goes on a copy, so the prepared request stays free of any
        // token.
        QNetworkRequest sending = request.request;
        sending.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + tokens.access.toUtf8());

        Answer answer;
        // C++ forbids co_await inside a catch handler, so the flag carries the decision out to
        // where the wait can happen.
        bool retryTransient = false;
        try {
            answer = co_await HttpExchange::send(network, sending, request.method, body, request.timeout, cancellation);
        } catch (const TransportError &e) {
            // Only a GET is repeated, because a POST may have taken effect before the connection
            // failed.
            if (!(isTransient(e) && request.method == "GET" && attempt == 0))
                throw;
            qCDebug(lcGmail) << "transient failure, retrying once:" << e.logText();
            retryTransient = true;
        }
        if (retryTransient) {
            co_await clock.sleep(std::chrono::seconds(1));
            checkCancelled();
            attempt = 1;
            continue;
        }

        const int status = answer.status;
        bool backOff = false;
        if (status == 429) {
            backOff = attempt < 3;
        } else if (status == 403) {
            // The whole body is searched, so a reason such as "rateLimitExceeded" backs off, while
            // a 403 without these words throws at once.
            static const QRegularExpression limited(QStringLiteral("quota|rate"), QRegularExpression::CaseInsensitiveOption);
            backOff = attempt < 3 && limited.match(QString::fromUtf8(answer.body)).hasMatch();
        } else if (status == 401 && allowRefresh) {
            qCDebug(lcGmail) << "401 for" << self.m_email << ", resending with refreshed tokens";
            // A second 401 finds this false and throws. attempt is untouched, so the refresh uses
            // up no back-off.
            allowRefresh = false;
            continue;
        } else if (status >= 200 && status <= 299) {
            co_return answer;
        }

        if (backOff) {
            // attempt 0, 1 and 2 give 1000, 2000 and 4000 ms; with a jitter of 137 the last wait
            // is 4137 ms.
            const auto wait = std::chrono::milliseconds((1000 << attempt) + self.jitter());
            qCDebug(lcGmail) << "rate limited (" << status << "), waiting" << wait.count() << "ms";
            co_await clock.sleep(wait);
            checkCancelled();
            ++attempt;
            continue;
        }

        const QString message = APIErrorRecord::messageOf(answer.body).value_or(QStringLiteral("HTTP %1").arg(status));
        qCDebug(lcGmail) << "Gmail answered" << status << "for" << request.request.url().path();
        throw APIError(status, message);
    }
}
