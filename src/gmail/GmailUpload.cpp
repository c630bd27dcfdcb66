/*
 * Frames a metadata JSON and a raw message as one multipart/related body and sends it to the
 * upload endpoint through GmailClient. The public methods turn their typed metadata into compact
 * JSON and end in uploadWith, which builds the URL, the request and the body. A draft save takes
 * the same way and then reads the id out of the answer. The coroutines are free functions that
 * take the client by value, so a waiting upload does not depend on the object it was started from.
 */
#include "GmailUpload.h"

#include "AuthService.h"
#include "GmailClient.h"
#include "model/Json.h"

#include <QCoroFuture>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

namespace GmailUpload {

QString newBoundary()
{
    // 9 + 36 = 45 characters, within the 70 that MIME allows, and all of them may stand unquoted
    // in the Content-Type parameter.
    return QStringLiteral("zorvelup_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray buildBody(const QString &boundary, const QByteArray &metadataJson, const QByteArray &raw)
{
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    // The boundary occurs three times and the fixed text takes 99 bytes, so 120 covers it and the
    // buffer does not grow while a large message is appended.
    body.reserve(raw.size() + metadataJson.size() + 3 * b.size() + 120);
    body += "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += metadataJson;
    body += "\r\n--" + b + "\r\nContent-Type: message/rfc822\r\n\r\n";
    body += raw;
    body += "\r\n--" + b + "--\r\n";
    return body;
}

} // namespace GmailUpload

namespace {

constexpr qsizetype frameOnWorkerAbove = 1024 * 1024;

QCoro::Task<QByteArray> uploadWith(GmailClient client, QString path, QByteArray method, QByteArray metadataJson, QByteArray raw)
{
    const QString boundary = GmailUpload::newBoundary();
    QUrl url = client.auth().endpoints().gmailUploadBase();
    // Both parts are joined in encoded form and parsed tolerantly, so a percent escape in an id
    // stays one; the default decoded mode would turn its % into %25. No slash is put between them,
    // so the base path has to end with one.
    url.setPath(url.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    url.setQuery(QStringLiteral("uploadType=multipart"));

    GmailClient::Prepared prepared;
    prepared.request = QNetworkRequest(url);
    prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/related; boundary=" + boundary.toUtf8()));
    prepared.method = method;
    prepared.timeout = client.options().uploadTimeout;
    // A large message is framed on a worker: writing tens of megabytes of fresh memory holds up
    // the GUI thread for a tenth of a second or more.
    QByteArray body;
    if (raw.size() <= frameOnWorkerAbove) {
        body = GmailUpload::buildBody(boundary, metadataJson, raw);
    } else {
        // The captures are implicitly shared copies: the worker gets its own references, not a
        // second copy of the message.
        QFuture<QByteArray> framing = QtConcurrent::run([boundary, metadataJson, raw]() -> QByteArray {
            try {
                return GmailUpload::buildBody(boundary, metadataJson, raw);
            } catch (...) {
                return {};
            }
        });
        body = co_await framing;
        // A framed body holds at least its delimiters, so an empty one can only come from the
        // catch branch above.
        if (body.isEmpty())
            throw std::bad_alloc();
    }
    // The send core resends these very bytes after a 401 or a back-off.
    const GmailClient::Answer answer = co_await client.perform(std::move(prepared), std::move(body));
    co_return answer.body;
}

QCoro::Task<QString> saveDraftWith(GmailClient client, std::optional<QString> id, APIDraftMeta meta, QByteArray raw)
{
    // With an id the existing draft is replaced by PUT on its own path; without one a POST to the
    // collection creates it.
    const QString path = id ? QStringLiteral("drafts/") + GmailClient::pathSegment(*id) : QStringLiteral("drafts");
    const QByteArray answer = co_await client.upload(path, id ? "PUT" : "POST", std::move(meta), std::move(raw));
    co_return APIIdAnswer::fromJson(Json::parse(answer)).id;
}

} // namespace

QCoro::Task<QByteArray> GmailClient::upload(QString path, QByteArray method, APIDraftMeta meta, QByteArray raw) const
{
    return uploadWith(*this, std::move(path), std::move(method), Json::compact(meta.toJson()), std::move(raw));
}

QCoro::Task<QByteArray> GmailClient::upload(QString path, QByteArray method, APIMessageMeta meta, QByteArray raw) const
{
    return uploadWith(*this, std::move(path), std::move(method), Json::compact(meta.toJson()), std::move(raw));
}

QCoro::Task<QString> GmailClient::saveDraft(std::optional<QString> id, APIDraftMeta meta, QByteArray raw) const
{
    return saveDraftWith(*this, std::move(id), std::move(meta), std::move(raw));
}

QCoro::Task<QByteArray> GmailClient::sendDraft(APIDraftMeta meta, QByteArray raw) const
{
    return upload(QStringLiteral("drafts/send"), "POST", std::move(meta), std::move(raw));
}

QCoro::Task<QByteArray> GmailClient::sendMessage(APIMessageMeta meta, QByteArray raw) const
{
    return upload(QStringLiteral("messages/send"), "POST", std::move(meta), std::move(raw));
}
