/*
 * Plays the HTTP side of the Gmail API for tests. handle() sends a request down one of three ways
 * by its path: batch, upload, or plain REST, which the base server answers first. A batch is taken
 * apart, its inner requests go through the same REST route, and the answers are packed into one
 * multipart reply that the `batch` settings can distort. Readable calls are recorded in batchCalls
 * and uploads. Departures from the expected form are collected by problem(), often while the
 * request is still answered, so a good answer alone does not show that a request was well formed.
 */
#include "FakeGmailHost.h"

#include <QDebug>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QString restPrefix = QStringLiteral("/gmail/v1/users/me/");
const QString uploadPrefix = QStringLiteral("/upload/gmail/v1/users/me/");

// Matches the start of the header exactly, including case and the single space, and returns the
// rest untouched. "multipart/mixed; boundary=abc" gives abc, while quotes or a further parameter
// would stay in the result and fail the boundary form check later.
std::optional<QByteArray> boundaryParameter(const QByteArray &contentType, const QByteArray &expectedType)
{
    const QByteArray prefix = expectedType + "; boundary=";
    if (!contentType.startsWith(prefix))
        return std::nullopt;
    return contentType.mid(prefix.size());
}

// Supplies the text for the status lines inside a batch reply. A status not listed, such as 503,
// gets the placeholder word "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

FakeGmailHost::FakeGmailHost(QObject *parent) : FakeGmailServer(parent)
{
    // May yield nothing, in which case handleBatch() skips its check of inner requests against the
    // API description.
    m_discovery = GmailDiscovery::load();
}

// One number per recorded batch, in order of arrival: batches of 100 and 20 parts give {100, 20}.
// Batches answered with a scripted failure count too, malformed parts do not.
QList<int> FakeGmailHost::itemsPerCall() const
{
    QList<int> out;
    for (const BatchCall &c : batchCalls)
        out.append(int(c.parts.size()));
    return out;
}

// Logs and remembers the text but leaves the answer alone; the caller decides whether to refuse
// the request as well.
void FakeGmailHost::problem(const QString &text)
{
    qWarning().noquote() << "FakeGmailHost:" << text;
    m_problems.append(text);
}

// An empty acceptedTokens means that whatever non-empty bearer token is sent will do. A missing
// header or another scheme leaves the token empty and is refused.
bool FakeGmailHost::authorized(const Request &request) const
{
    const QByteArray auth = request.header("Authorization");
    const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
    return !token.isEmpty() && (acceptedTokens.isEmpty() || acceptedTokens.contains(token));
}

FakeHttpServer::Answer FakeGmailHost::handle(const Request &request)
{
    if (request.path == batchPath)
        return handleBatch(request);
    if (request.path.startsWith(uploadPrefix))
        return handleUpload(request);
    return answerRest(request);
}

// Also used for the inner requests of a batch, so a label lookup gives the same result alone and
// in a batch.
FakeHttpServer::Answer FakeGmailHost::answerRest(const Request &request)
{
    const Answer answer = FakeGmailServer::handle(request);
    if (answer.status != 404)
        return answer;
    // A single label from the label table, for a base that serves only the list.
    const QStringList parts = request.path.mid(restPrefix.size()).split(u'/');
    // "labels/Label_1" has two parts and may be looked up here. "labels" alone has one and keeps
    // the base server's 404.
    if (request.path.startsWith(restPrefix) && request.method == "GET" && parts.size() == 2 && parts[0] == u"labels") {
        for (const QJsonValue &label : std::as_const(labels)) {
            if (label[u"id"].toString() == parts[1])
                return Answer::json(200, label);
        }
    }
    return answer;
}

// Works in stages: refuse what cannot be read, split the body, record the call, apply scripted
// failures, answer the parts, build the reply. Wrong method, token or Content-Type return before
// the recording, so those requests do not show up in batchCalls.
FakeHttpServer::Answer FakeGmailHost::handleBatch(const Request &outer)
{
    if (outer.method != "POST") {
        problem(QStringLiteral("batch request with method %1").arg(QString::fromLatin1(outer.method)));
        return error(405, QStringLiteral("Method not allowed"));
    }
    if (!authorized(outer))
        return error(401, QStringLiteral("Request had invalid authentication credentials."), QStringLiteral("authError"));

    BatchCall call;
    const auto boundary = boundaryParameter(outer.header("Content-Type"), "multipart/mixed");
    if (!boundary) {
        problem(QStringLiteral("batch Content-Type is \"%1\"").arg(QString::fromLatin1(outer.header("Content-Type"))));
        return error(400, QStringLiteral("Bad batch request"));
    }
    call.boundary = QString::fromLatin1(*boundary);
    static const QRegularExpression boundaryForm(QStringLiteral("^zorvelbatch_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    if (!boundaryForm.match(call.boundary).hasMatch())
        problem(QStringLiteral("batch boundary \"%1\" is not zorvelbatch_ + an upper-case UUID").arg(call.boundary));

    // Cuts the body at each delimiter. Two parts give four pieces: an empty one before the first
    // delimiter, the two parts, and the "--" with line end that closes the body. Hence the minimum
    // of three pieces below, for one part.
    const QByteArray delimiter = "--" + *boundary;
    QList<QByteArray> pieces;
    for (qsizetype from = 0;;) {
        const qsizetype at = outer.body.indexOf(delimiter, from);
        pieces.append(outer.body.mid(from, at < 0 ? -1 : at - from));
        if (at < 0)
            break;
        from = at + delimiter.size();
    }
    if (pieces.size() < 3 || !pieces.first().isEmpty() || pieces.last() != "--\r\n")
        problem(QStringLiteral("batch body is not delimited as multipart/mixed"));

    // Leaves out the first and last piece. Part numbers start at 0, so piece i is part i - 1.
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const QByteArray &piece = pieces.at(i);
        // Demands these headers in this order with CRLF line ends, and a request line of just
        // method and target, without an HTTP version.
        static const QRegularExpression partForm(
            QStringLiteral("^\\r\\nContent-Type: application/http\\r\\nContent-ID: <([^>]+)>\\r\\n\\r\\n(\\S+) (\\S+)\\r\\n\\r\\n$"));
        const auto m = partForm.match(QString::fromUtf8(piece));
        if (!m.hasMatch()) {
            // Percent-encoding makes line ends visible in the message: a CRLF shows as %0D%0A.
            problem(QStringLiteral("malformed batch part %1: %2").arg(i - 1).arg(QString::fromUtf8(piece.toPercentEncoding(" <>:/?=&-_.,()"))));
            continue;
        }
        InnerRequest inner;
        inner.contentId = m.captured(1).toLatin1();
        inner.method = m.captured(2).toLatin1();
        inner.target = m.captured(3).toLatin1();
        // The query is cut off before the last slash is sought, so a slash inside a parameter
        // cannot be mistaken for the start of the ID. ".../threads/abc?format=full" gives abc.
        const qsizetype q = inner.target.indexOf('?');
        const QByteArray rawPath = q < 0 ? inner.target : inner.target.left(q);
        inner.id = QUrl::fromPercentEncoding(rawPath.mid(rawPath.lastIndexOf('/') + 1));
        // Expected IDs are i0, i1 and so on by position. A malformed part skipped above still uses
        // up its number.
        if (inner.contentId != "i" + QByteArray::number(i - 1))
            problem(QStringLiteral("batch part %1 has Content-ID <%2>").arg(i - 1).arg(QString::fromLatin1(inner.contentId)));
        if (inner.method != "GET")
            problem(QStringLiteral("batch part %1 is a %2").arg(i - 1).arg(QString::fromLatin1(inner.method)));
        call.parts.append(inner);
    }
    // Recorded before the scripted failures, so a test can count the failed attempts along with
    // the repeats.
    batchCalls.append(call);

    // Counts down per batch: with 2, the next two batches fail and the third is answered. A batch
    // failed here does not use up a nonMultipart turn.
    if (batch.failWhole > 0) {
        --batch.failWhole;
        return error(batch.wholeStatus, QStringLiteral("Backend Error"), QStringLiteral("backendError"));
    }
    // A successful status with a plain JSON body, for testing a client that expects multipart.
    if (batch.nonMultipart > 0) {
        --batch.nonMultipart;
        return Answer::json(200, QJsonObject {{"kind", "not a batch"}});
    }

    // Answer every inner request as if it had come on its own.
    struct Piece
    {
        QByteArray contentId;
        int status;
        QByteArray body;
    };
    QList<Piece> answers;
    for (qsizetype k = 0; k < call.parts.size(); ++k) {
        const InnerRequest &inner = call.parts.at(k);
        // A dropped ID gets no part in the reply at all, unlike notFoundIds, which get a part with
        // status 404.
        if (batch.dropIds.contains(inner.id))
            continue;
        Request r;
        r.method = inner.method;
        r.target = inner.target;
        const qsizetype q = inner.target.indexOf('?');
        r.path = QUrl::fromPercentEncoding(q < 0 ? inner.target : inner.target.left(q));
        if (q >= 0) {
            for (const QByteArray &item : inner.target.mid(q + 1).split('&')) {
                const qsizetype eq = item.indexOf('=');
                QByteArray name = eq < 0 ? item : item.left(eq), value = eq < 0 ? QByteArray() : item.mid(eq + 1);
                // Plus signs become spaces before percent-decoding. The other order would also
                // turn an encoded plus into a space: "a+b%2Bc" must give "a b+c".
                name.replace('+', ' ');
                value.replace('+', ' ');
                r.query.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
            }
        }
        // Inner parts have no Authorization header of their own, so they take over the token of
        // the outer request.
        r.headers.append({"Authorization", outer.header("Authorization")});
        // The check gets the path still percent-encoded, as sent, while r.path is decoded. A
        // mismatch is noted and the request is answered all the same.
        if (m_discovery) {
            QStringList names;
            for (const auto &item : r.query)
                names.append(item.first);
            const QString why = m_discovery->check(r.method, QString::fromLatin1(q < 0 ? inner.target : inner.target.left(q)), names);
            if (!why.isEmpty())
                problem(QStringLiteral("inner request %1: %2").arg(QString::fromLatin1(inner.target), why));
        }
        Piece p {inner.contentId, 0, {}};
        // An ID in both lists is answered as not found, since this test comes first.
        if (batch.notFoundIds.contains(inner.id)) {
            p.status = 404;
            p.body = error(404, QStringLiteral("Requested entity was not found.")).body;
        } else if (batch.emptyBodyIds.contains(inner.id)) {
            p.status = 200;
        } else {
            // Calls answerRest() and not handle(), so a part cannot start another batch or an
            // upload. Just status and body are carried over into the reply.
            const Answer a = answerRest(r);
            p.status = a.status;
            p.body = a.body;
        }
        answers.append(p);
    }
    // Reversed before the strays are added, so those stay at the end in either case.
    if (batch.reverse)
        std::reverse(answers.begin(), answers.end());
    // Adds answers nobody asked for: 7 yields a part named response-i7. A position already in use
    // yields a second answer for the same request.
    for (int extra : std::as_const(batch.extraPositions))
        answers.append({"i" + QByteArray::number(extra), 200, QJsonDocument(QJsonObject {{"id", "stray"}, {"threadId", "stray"}, {"name", "stray"}}).toJson(QJsonDocument::Compact)});

    const QByteArray answerBoundary = "batch_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    for (const Piece &p : std::as_const(answers)) {
        body += "--" + answerBoundary + "\r\nContent-Type: application/http\r\n";
        // Request i0 is answered as response-i0. Without this header the order of the parts is all
        // that links answers to requests.
        if (!batch.omitContentIds)
            body += "Content-ID: <response-" + p.contentId + ">\r\n";
        body += "\r\nHTTP/1.1 " + QByteArray::number(p.status) + ' ' + reason(p.status) + "\r\n";
        body += "Content-Type: application/json; charset=UTF-8\r\nVary: Origin\r\n\r\n";
        body += p.body + "\r\n";
    }
    body += "--" + answerBoundary + "--\r\n";
    // The quoted form also puts a charset after the boundary, so a client that reads to the end of
    // the header gets the wrong delimiter.
    const QByteArray contentType = batch.quotedBoundary ? "multipart/mixed; boundary=\"" + answerBoundary + "\"; charset=UTF-8"
                                                        : "multipart/mixed; boundary=" + answerBoundary;
    // The outer status is 200 even when inner parts failed; their own status is in the parts.
    return Answer::bytes(200, body, contentType);
}

// Takes a two-part upload apart into JSON metadata and raw message, records both, and then answers
// by method and path.
FakeHttpServer::Answer FakeGmailHost::handleUpload(const Request &request)
{
    if (!authorized(request))
        return error(401, QStringLiteral("Request had invalid authentication credentials."), QStringLiteral("authError"));
    UploadCall call;
    call.method = request.method;
    call.path = request.path.mid(uploadPrefix.size());
    // uploadType=multipart must be the sole parameter. Anything else is noted without refusing the
    // upload.
    if (request.query != QList<QPair<QString, QString>> {{QStringLiteral("uploadType"), QStringLiteral("multipart")}})
        problem(QStringLiteral("upload query is \"%1\"").arg(QString::fromLatin1(request.target)));

    const auto boundary = boundaryParameter(request.header("Content-Type"), "multipart/related");
    if (!boundary) {
        problem(QStringLiteral("upload Content-Type is \"%1\"").arg(QString::fromLatin1(request.header("Content-Type"))));
        return error(400, QStringLiteral("Bad upload"));
    }
    call.boundary = QString::fromLatin1(*boundary);
    static const QRegularExpression boundaryForm(QStringLiteral("^zorvelup_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    if (!boundaryForm.match(call.boundary).hasMatch())
        problem(QStringLiteral("upload boundary \"%1\" is not zorvelup_ + an upper-case UUID").arg(call.boundary));

    const QByteArray head = "--" + *boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    const QByteArray middle = "\r\n--" + *boundary + "\r\nContent-Type: message/rfc822\r\n\r\n";
    const QByteArray tail = "\r\n--" + *boundary + "--\r\n";
    const QByteArray &body = request.body;
    const qsizetype mid = body.indexOf(middle);
    // The last condition catches a middle and tail that share bytes. If an empty message is sent
    // with one CRLF where two are due, that CRLF ends the middle and also begins the tail, and the
    // length computed for raw would be -2.
    if (!body.startsWith(head) || mid < 0 || !body.endsWith(tail) || mid + middle.size() > body.size() - tail.size()) {
        problem(QStringLiteral("upload body is not the two-part multipart/related form"));
        return error(400, QStringLiteral("Bad upload"));
    }
    call.metadata = body.mid(head.size(), mid - head.size());
    call.raw = body.mid(mid + middle.size(), body.size() - tail.size() - mid - middle.size());
    // Recorded before the path is checked, so an upload that ends in the 404 below is in the list
    // too.
    uploads.append(call);

    QJsonParseError parseError;
    const QJsonObject meta = QJsonDocument::fromJson(call.metadata, &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        problem(QStringLiteral("upload metadata is not JSON"));
    // Draft paths, including drafts/send, carry the thread ID inside "message"; a direct send has
    // it at the top level. Without one, or with unreadable metadata, the answer uses nt1.
    const QString threadId = call.path.startsWith(u"drafts") ? meta[u"message"][u"threadId"].toString(QStringLiteral("nt1"))
                                                             : meta[u"threadId"].toString(QStringLiteral("nt1"));
    // Numbered by the uploads recorded so far, this one included, so the first is sent1.
    const QJsonObject sent {{"id", QStringLiteral("sent%1").arg(uploads.size())}, {"threadId", threadId}, {"labelIds", QJsonArray {"SENT"}}};
    if (call.method == "POST" && call.path == u"drafts")
        return Answer::json(200, QJsonObject {{"id", QStringLiteral("r%1").arg(++draftsCreated)}, {"message", sent}});
    // Skips the seven characters of "drafts/" and returns the same draft ID, where the POST above
    // makes a new one: r1, r2 and so on.
    if (call.method == "PUT" && call.path.startsWith(u"drafts/"))
        return Answer::json(200, QJsonObject {{"id", QUrl::fromPercentEncoding(call.path.mid(7).toUtf8())}, {"message", sent}});
    if (call.method == "POST" && (call.path == u"drafts/send" || call.path == u"messages/send"))
        return Answer::json(200, sent);
    return error(404, QStringLiteral("Not Found"), QStringLiteral("notFound"));
}
