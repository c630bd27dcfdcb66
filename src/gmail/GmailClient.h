#pragma once

#include "ApiTypes.h"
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
#include <exception>
#include <memory>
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

    // ---- Gmail operations (GmailOperations.cpp, GmailBatch.cpp, GmailUpload.cpp) ----
    // Ids are inserted as single path segments; an id that cannot be one throws InvalidIdError
    // at the co_await (or leaves its slot absent in the batched operations).

    struct MessagePage
    {
        QStringList ids; // in answer order
        std::optional<QString> nextPageToken;
    };
    // One GET of the batch runner: a path under the REST base and its query.
    struct BatchItem
    {
        QString path;
        Query query;
    };

    // "format"="metadata", one "metadataHeaders" per header in order, then "fields".
    static Query metadataQuery(const QStringList &headers, const QString &fields);
    static const Query &threadMetadataQuery();

    QCoro::Task<APIThreadList> listThreads(int max, std::optional<QString> query = std::nullopt,
                                           std::optional<QString> label = std::nullopt,
                                           std::optional<QString> pageToken = std::nullopt) const;
    QCoro::Task<MessagePage> listMessages(int max, std::optional<QString> query = std::nullopt,
                                          std::optional<QString> label = std::nullopt,
                                          std::optional<QString> pageToken = std::nullopt) const;
    QCoro::Task<QStringList> messageIDs(QString label, int max) const;
    QCoro::Task<APIThread> threadMetadata(QString id) const;
    QCoro::Task<APIThread> threadFull(QString id) const;
    // The decoded bytes; data that is not base64url throws DecodingError.
    QCoro::Task<QByteArray> attachment(QString messageID, QString attachmentID) const;
    QCoro::Task<void> modifyMessage(QString id, QStringList add, QStringList remove) const;
    QCoro::Task<void> modifyThread(QString id, QStringList add, QStringList remove) const;
    QCoro::Task<void> trashMessage(QString id) const;
    QCoro::Task<void> trashThread(QString id) const;
    // The id of the draft whose message has this id; absent after the last page, or when the
    // server hands back a page token it already gave.
    QCoro::Task<std::optional<QString>> findDraftID(QString messageID) const;
    QCoro::Task<QList<APILabel>> labels() const;
    QCoro::Task<QList<APISendAs>> sendAsList() const;

    // Where a batch that yields none of its items puts what failed it: the batch request after its
    // retries, else a single fetch. Left empty when any item came back.
    using BatchFailure = std::shared_ptr<std::exception_ptr>;

    // Batched: one optional per id, same order; throw only CancellationError.
    QCoro::Task<QList<std::optional<APIThread>>> threadsMetadata(QStringList ids, BatchFailure failure = nullptr) const;
    QCoro::Task<QList<std::optional<APIMessage>>> messagesMetadata(QStringList ids, QStringList headers,
                                                                   BatchFailure failure = nullptr) const;
    QCoro::Task<QList<std::optional<APILabel>>> labelCounts(QStringList ids) const;

    // The batch runner, for T = APIMessage, APIThread, APILabel: 50 GETs per batch request,
    // chunks in order, leftovers fetched singly 8 at a time. Throws only CancellationError.
    template<class T>
    QCoro::Task<QList<std::optional<T>>> batchGet(QList<BatchItem> items, BatchFailure failure = nullptr) const;
    // One plain GET decoded as T; absent on any failure but a cancellation, which it throws.
    template<class T>
    QCoro::Task<std::optional<T>> fetchSingle(BatchItem item) const;

    // multipart/related upload of metadata and a raw RFC 5322 message to the upload base;
    // returns the answer's bytes. Throws what perform throws.
    QCoro::Task<QByteArray> upload(QString path, QByteArray method, APIDraftMeta meta, QByteArray raw) const;
    QCoro::Task<QByteArray> upload(QString path, QByteArray method, APIMessageMeta meta, QByteArray raw) const;
    // PUT drafts/<id> with an id, POST drafts without; returns the draft id of the answer.
    QCoro::Task<QString> saveDraft(std::optional<QString> id, APIDraftMeta meta, QByteArray raw) const;
    QCoro::Task<QByteArray> sendDraft(APIDraftMeta meta, QByteArray raw) const;     // POST drafts/send
    QCoro::Task<QByteArray> sendMessage(APIMessageMeta meta, QByteArray raw) const; // POST messages/send
    // ---- end of Gmail operations ----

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
