#pragma once

#include "HttpExchange.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class AuthService;
class Cancellation;

// One account's access to the Gmail REST API: URL building, typed JSON requests and the send
// core with its fixed retry rules (one token refresh on 401; back-off 1/2/4 s plus jitter on 429
// and on a 403 about quota or rate; one 1 s retry of a GET's first sending after a transient
// network failure; nothing else). A cheap value; its coroutines copy it, so a temporary client
// may be awaited later. The AuthService must outlive the calls.
class GmailClient
{
public:
    using QueryItem = QPair<QString, std::optional<QString>>;
    using Query = QList<QueryItem>;
    using Answer = HttpExchange::Answer;

    // A request ready for the send core: URL, headers (no Authorization), method and the
    // inactivity time-out. Its body travels beside it and is resent byte for byte.
    struct Prepared
    {
        QNetworkRequest request;
        QByteArray method;
        std::chrono::milliseconds timeout{60000};
    };

    struct Options
    {
        std::chrono::milliseconds timeout{60000};        // inactivity of an ordinary request
        std::chrono::milliseconds uploadTimeout{300000}; // inactivity of an upload
        std::function<int()> jitterMs;                   // 0..499; null: random
        QPointer<Cancellation> cancellation;             // aborts requests and waits
    };

    explicit GmailClient(QString email, AuthService *auth = nullptr); // null: AuthService::shared()

    const QString &email() const { return m_email; }
    AuthService &auth() const { return *m_auth; }
    Options &options() { return m_options; }
    const Options &options() const { return m_options; }

    // <rest base><path>?<query>; the query keeps ":", "@", "/", "?" literal and sends "+" as "%2B".
    QUrl makeURL(const QString &path, const Query &query = {}) const;
    // Encodes the query as Gmail wants it (also for the batch runner's inner requests).
    static QString encodeQuery(const Query &query);
    // An id as exactly one path segment: "/", "?", "#", "%" and the like percent-encoded;
    // "", "." and ".." throw InvalidIdError.
    static QString pathSegment(const QString &id);

    // A request under the REST base with the ordinary time-out.
    Prepared prepare(const QByteArray &method, const QString &path, const Query &query = {}) const;

    // Sends and decodes the JSON answer; an empty answer reads as {}. Throws what perform throws,
    // DecodingError for a 2xx answer that is not JSON.
    QCoro::Task<QJsonValue> requestJson(QByteArray method, QString path, Query query = {},
                                        std::optional<QJsonValue> body = std::nullopt) const;

    // requestJson decoded as a record with a static fromJson (DecodingError when it does not fit).
    template<class T>
    QCoro::Task<T> request(QByteArray method, QString path, Query query = {}, std::optional<QJsonValue> body = std::nullopt) const
    {
        QCoro::Task<QJsonValue> json = requestJson(std::move(method), std::move(path), std::move(query), std::move(body));
        const QJsonValue value = co_await std::move(json);
        co_return T::fromJson(value);
    }

    // The send core: adds the bearer token and applies the retry rules. Callers pass attempt 0
    // and allowRefresh true. Throws AuthError, TransportError, CancellationError, APIError.
    QCoro::Task<Answer> perform(Prepared request, std::optional<QByteArray> body = std::nullopt, int attempt = 0,
                                bool allowRefresh = true) const;

private:
    static QCoro::Task<Answer> performWith(GmailClient self, Prepared request, std::optional<QByteArray> body,
                                           int attempt, bool allowRefresh);
    static QCoro::Task<QJsonValue> requestJsonWith(GmailClient self, QByteArray method, QString path, Query query,
                                                   std::optional<QJsonValue> body);
    int jitter() const;

    QString m_email;
    AuthService *m_auth;
    Options m_options;
};
