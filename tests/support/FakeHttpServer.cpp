/*
 * Serves HTTP/1.x on a loopback port with answers that tests script, hold, delay or break. Bytes
 * collect in a buffer per connection; processBuffer() cuts out one complete request, and
 * dispatch() logs it and picks a queued answer or asks handle(). The answer then goes through
 * startAnswer() and writeAnswer() to finishAnswer(), which calls processBuffer() again for
 * pipelined requests. The map of connections is the shared state: later steps look the socket up
 * there again, because it may have closed in between. m_inFlight rises once per request and falls
 * once, in finishAnswer() or onDisconnected().
 */
#include "FakeHttpServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The key holds the decoded path without the query, because dispatch() looks up request.path.
// Scripts for "get" and "GET" share a queue, and a request's query parameters have no say in which
// script answers it.
QString scriptKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + u' ' + path;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Form-style decoding: servers read '+' in a query as a space, so a client that leaves a
// literal '+' unencoded is caught here instead of passing against a lenient fake.
QString decodeQueryPart(QByteArray part)
{
    // The replacement has to come before the percent-decoding, so that an encoded plus survives:
    // "a+b%2Bc" becomes "a b+c".
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

enum class Parse { Incomplete, Done, Bad };

} // namespace

// One per open socket, owned by m_connections and deleted in onDisconnected() or the server's
// destructor. Pointers to it must be fetched again after anything that can close the socket.
struct FakeHttpServer::Connection
{
    int index = 0;
    QByteArray buffer;
    bool busy = false; // a request is dispatched and its answer not finished
    bool closeAfter = false; // the client asked for Connection: close
    // The head is parsed afresh on each read until the body is complete; this flag keeps the
    // interim 100 answer to one per request.
    bool sentContinue = false;
    bool closing = false; // answered with a close; read nothing more
    QByteArray currentMethod;
};

// ---- Request ----

QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool FakeHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first match wins. An absent parameter and one sent without a value both give an empty
// string; hasQueryItem() tells them apart.
QString FakeHttpServer::Request::queryItem(const QString &name) const
{
    for (const auto &q : query) {
        if (q.first == name)
            return q.second;
    }
    return {};
}

QStringList FakeHttpServer::Request::queryItems(const QString &name) const
{
    QStringList values;
    for (const auto &q : query) {
        if (q.first == name)
            values << q.second;
    }
    return values;
}

bool FakeHttpServer::Request::hasQueryItem(const QString &name) const
{
    for (const auto &q : query) {
        if (q.first == name)
            return true;
    }
    return false;
}

QJsonValue FakeHttpServer::Request::json() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

// ---- Answer ----

FakeHttpServer::Answer FakeHttpServer::Answer::json(int status, const QJsonValue &value)
{
    QByteArray body;
    if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else // a bare scalar: wrap and strip the brackets, as QJsonDocument holds only containers
        body = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return bytes(status, body, "application/json; charset=UTF-8");
}

FakeHttpServer::Answer FakeHttpServer::Answer::text(int status, const QString &text, const QByteArray &contentType)
{
    return bytes(status, text.toUtf8(), contentType);
}

FakeHttpServer::Answer FakeHttpServer::Answer::bytes(int status, const QByteArray &body, const QByteArray &contentType)
{
    Answer a;
    a.status = status;
    a.body = body;
    if (!contentType.isEmpty())
        a.headers.append({ "Content-Type", contentType });
    return a;
}

FakeHttpServer::Answer FakeHttpServer::Answer::empty(int status)
{
    Answer a;
    a.status = status;
    return a;
}

// The request stays in flight and its connection stays busy until the socket closes, so later
// requests on that connection wait in the buffer unanswered.
FakeHttpServer::Answer FakeHttpServer::Answer::noAnswer()
{
    Answer a;
    a.kind = Kind::NoAnswer;
    return a;
}

FakeHttpServer::Answer FakeHttpServer::Answer::drop()
{
    Answer a;
    a.kind = Kind::Drop;
    return a;
}

// The bytes go out exactly as given, with no status line or length added. Without closeAfter they
// must frame themselves, or the client cannot tell where the answer ends.
FakeHttpServer::Answer FakeHttpServer::Answer::raw(const QByteArray &bytes, bool closeAfter)
{
    Answer a;
    a.kind = Kind::Raw;
    a.body = bytes;
    a.closeAfterRaw = closeAfter;
    return a;
}

FakeHttpServer::Answer &FakeHttpServer::Answer::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({ name, value });
    return *this;
}

FakeHttpServer::Answer &FakeHttpServer::Answer::delayed(int ms)
{
    delayMs = ms;
    return *this;
}

FakeHttpServer::Answer &FakeHttpServer::Answer::trickled(int chunks, int intervalMs)
{
    trickleChunks = qMax(1, chunks);
    trickleIntervalMs = intervalMs;
    return *this;
}

// ---- server ----

FakeHttpServer::FakeHttpServer(QObject *parent)
    : FakeHttpServer(new QTcpServer, QStringLiteral("http"), parent)
{
}

FakeHttpServer::FakeHttpServer(QTcpServer *server, const QString &scheme, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_scheme(scheme)
{
    m_server->setParent(this);
    // Both signals may fire for the same connection. That does no harm, because onNewConnection()
    // drains the queue and a second call finds it empty.
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    // A QSslServer queues a connection only after its handshake, and says so with this signal.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::onNewConnection);
    // Port 0 lets the system choose a free port, which port() and url() then report.
    listen(0);
}

FakeHttpServer::~FakeHttpServer()
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // abort() emits disconnected at once. Without cutting the signals first, onDisconnected()
        // would remove entries from the map during this loop and the deletes below would hit the
        // same objects again.
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.key();
        delete it.value();
    }
    m_connections.clear();
}

bool FakeHttpServer::listen(quint16 port)
{
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(m_scheme + QStringLiteral("://127.0.0.1:%1").arg(port()) + pathAndQuery);
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, const Answer &answer, int times)
{
    auto &queue = m_scripts[scriptKey(method, path)];
    for (int i = 0; i < times; ++i)
        queue.append(answer);
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, const QList<Answer> &answers)
{
    m_scripts[scriptKey(method, path)].append(answers);
}

int FakeHttpServer::scriptedLeft(const QByteArray &method, const QString &path) const
{
    return m_scripts.value(scriptKey(method, path)).size();
}

void FakeHttpServer::clearScripts()
{
    m_scripts.clear();
}

QList<FakeHttpServer::Request> FakeHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<Request> out;
    for (const auto &r : m_log) {
        if (r.method.compare(method, Qt::CaseInsensitive) == 0 && r.path == path)
            out.append(r);
    }
    return out;
}

void FakeHttpServer::clearLog()
{
    m_log.clear();
    // Requests still open at this moment count towards the new maximum: with three held answers it
    // restarts at 3, not 0.
    m_maxInFlight = m_inFlight;
}

void FakeHttpServer::setHolding(bool holding)
{
    m_holding = holding;
    if (!holding)
        releaseHeld();
}

void FakeHttpServer::releaseHeld()
{
    // The list is emptied before answers start, since finishing one can dispatch a pipelined
    // request that appends to m_held again. Such a request waits for the next release. Sockets
    // that were deleted meanwhile are null in their QPointer and are skipped.
    const QList<Pending> held = std::exchange(m_held, {});
    for (const auto &p : held) {
        if (p.socket)
            startAnswer(p.socket, p.answer);
    }
}

void FakeHttpServer::dropAllConnections()
{
    // Works on a copy of the keys, because abort() leads straight into onDisconnected(), which
    // takes the socket out of the map.
    const auto sockets = m_connections.keys();
    for (QTcpSocket *s : sockets)
        s->abort();
}

FakeHttpServer::Answer FakeHttpServer::handle(const Request &request)
{
    if (m_defaultHandler)
        return m_defaultHandler(request);
    return Answer::json(404,
                        QJsonObject { { "error",
                                        QJsonObject { { "code", 404 },
                                                      { "message", "No route for " + QString::fromLatin1(request.method)
                                                                       + u' ' + request.path },
                                                      { "status", "NOT_FOUND" } } } });
}

void FakeHttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is read until it is
    // empty.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *conn = new Connection;
        conn->index = ++m_connectionCount;
        m_connections.insert(socket, conn);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        // Bytes that came in before readyRead was connected would otherwise sit unread until the
        // client sent more.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    Connection *conn = m_connections.value(socket);
    if (!conn)
        return;
    conn->buffer.append(socket->readAll());
    processBuffer(socket);
}

void FakeHttpServer::onDisconnected(QTcpSocket *socket)
{
    Connection *conn = m_connections.take(socket);
    if (!conn)
        return;
    // finishAnswer() has already lowered the counter for answered requests and cleared busy, so
    // only a request that never finished is subtracted here.
    if (conn->busy && !conn->closing) // held, delayed or never answered: no longer in flight
        --m_inFlight;
    delete conn;
    socket->deleteLater();
}

void FakeHttpServer::processBuffer(QTcpSocket *socket)
{
    Connection *conn = m_connections.value(socket);
    // One request at a time per connection; pipelined ones wait in the buffer.
    while (conn && !conn->busy && !conn->closing) {
        QByteArray &buf = conn->buffer;
        // Until the blank line has arrived nothing is consumed; the next readyRead starts over
        // from the same buffer.
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;

        Request r;
        r.connection = conn->index;
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            // This path skips dispatch(), so it marks the connection busy and raises the counter
            // itself; finishAnswer() will undo both. Such a request is neither logged nor
            // signalled.
            conn->busy = true;
            ++m_inFlight;
            writeAnswer(socket, Answer::text(400, "bad request line").withHeader("Connection", "close"));
            return;
        }
        r.method = requestLine[0];
        r.target = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                r.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }

        qsizetype consumed = headEnd + 4;
        Parse state = Parse::Done;
        if (r.header("Transfer-Encoding").toLower().contains("chunked")) {
            // Stays Incomplete until the zero-size chunk and its closing blank line are found. For
            // "5\r\nhello\r\n0\r\n\r\n" the size is read as hexadecimal 5, the five bytes are
            // appended, and pos moves 10 bytes on to the "0" line. A partial body is thrown away
            // and rebuilt from the buffer on the next read.
            state = Parse::Incomplete;
            qsizetype pos = consumed;
            QByteArray body;
            while (true) {
                const qsizetype lineEnd = buf.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    break;
                QByteArray sizeText = buf.mid(pos, lineEnd - pos);
                // Chunk extensions after a semicolon are dropped, so "5;name=x" still reads as 5.
                if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                    sizeText.truncate(semi);
                bool ok = false;
                const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    state = Parse::Bad;
                    break;
                }
                if (size == 0) {
                    // Trailers end with an empty line.
                    const qsizetype trailerEnd = buf.mid(lineEnd, 2) == "\r\n" && buf.mid(lineEnd + 2, 2) == "\r\n"
                        ? lineEnd + 4
                        : (buf.indexOf("\r\n\r\n", lineEnd) >= 0 ? buf.indexOf("\r\n\r\n", lineEnd) + 4 : -1);
                    if (trailerEnd >= 0) {
                        consumed = trailerEnd;
                        state = Parse::Done;
                    }
                    break;
                }
                if (buf.size() < lineEnd + 2 + size + 2)
                    break;
                body.append(buf.mid(lineEnd + 2, size));
                pos = lineEnd + 2 + size + 2;
            }
            r.body = body;
        } else if (r.hasHeader("Content-Length")) {
            bool ok = false;
            const qsizetype length = r.header("Content-Length").toLongLong(&ok);
            if (!ok || length < 0)
                state = Parse::Bad;
            else if (buf.size() - consumed < length)
                state = Parse::Incomplete;
            else {
                r.body = buf.mid(consumed, length);
                consumed += length;
            }
        }

        if (state == Parse::Bad) {
            conn->busy = true;
            ++m_inFlight;
            writeAnswer(socket, Answer::text(400, "bad body framing").withHeader("Connection", "close"));
            return;
        }
        if (state == Parse::Incomplete) {
            // A client that sent Expect may hold its body back until it gets this interim answer,
            // and the request would then never become complete.
            if (!conn->sentContinue && r.header("Expect").toLower() == "100-continue") {
                conn->sentContinue = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }

        // Only a complete request is cut from the buffer; what remains is the start of the next
        // one.
        buf.remove(0, consumed);
        conn->sentContinue = false;
        conn->closeAfter = r.header("Connection").toLower().contains("close") || requestLine[2] == "HTTP/1.0";

        const qsizetype q = r.target.indexOf('?');
        // The target is split at the question mark before decoding, so an encoded "%3F" stays part
        // of the path. The query is likewise split at "&" and "=" first, so encoded separators
        // stay inside their values.
        r.path = QUrl::fromPercentEncoding(q < 0 ? r.target : r.target.left(q));
        if (q >= 0) {
            for (const QByteArray &item : r.target.mid(q + 1).split('&')) {
                if (item.isEmpty())
                    continue;
                const qsizetype eq = item.indexOf('=');
                if (eq < 0)
                    r.query.append({ decodeQueryPart(item), QString() });
                else
                    r.query.append({ decodeQueryPart(item.left(eq)), decodeQueryPart(item.mid(eq + 1)) });
            }
        }
        // An immediate answer runs finishAnswer() and through it processBuffer() again, so further
        // buffered requests may already be handled, and the connection gone, when this returns.
        dispatch(socket, std::move(r));
        conn = m_connections.value(socket); // a slot on requestReceived may have closed it
    }
}

void FakeHttpServer::dispatch(QTcpSocket *socket, Request request)
{
    Connection *conn = m_connections.value(socket);
    conn->busy = true;
    conn->currentMethod = request.method;
    ++m_inFlight;
    m_maxInFlight = qMax(m_maxInFlight, m_inFlight);
    m_log.append(request);

    Answer answer;
    auto it = m_scripts.find(scriptKey(request.method, request.path));
    // A queue that has run empty falls back to handle(), just like a path that was never scripted.
    if (it != m_scripts.end() && !it->isEmpty())
        answer = it->takeFirst();
    else
        answer = handle(request);

    // A slot may close or delete the socket. The guard notices a deletion, and the map lookup
    // notices a closed socket that still awaits deleteLater(). The answer was chosen before the
    // signal, so whatever a slot enqueues serves a later request.
    QPointer<QTcpSocket> guard(socket);
    emit requestReceived(request);
    if (!guard || !m_connections.contains(socket))
        return;

    // Tested after the signal, so a slot that turns holding on still catches the answer to this
    // request.
    if (m_holding)
        m_held.append({ guard, answer });
    else
        startAnswer(socket, answer);
}

void FakeHttpServer::startAnswer(QTcpSocket *socket, const Answer &answer)
{
    if (answer.kind == Answer::Kind::NoAnswer)
        return;
    // The socket is the timer's context, so deleting it cancels the call; if it is closed but not
    // yet deleted, writeAnswer() finds no connection and returns.
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, [this, socket, answer] { writeAnswer(socket, answer); });
    else
        writeAnswer(socket, answer);
}

void FakeHttpServer::writeAnswer(QTcpSocket *socket, const Answer &answer)
{
    Connection *conn = m_connections.value(socket);
    if (!conn)
        return;
    switch (answer.kind) {
    case Answer::Kind::NoAnswer:
        return;
    case Answer::Kind::Drop:
        finishAnswer(socket, true);
        return;
    case Answer::Kind::Raw:
        socket->write(answer.body);
        finishAnswer(socket, answer.closeAfterRaw);
        return;
    case Answer::Kind::Normal:
        break;
    }

    bool close = conn->closeAfter;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    bool hasLength = false;
    for (const auto &h : answer.headers) {
        // A Content-Length set by the script is sent as it stands, even if it does not match the
        // body, which lets a test announce a wrong length.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
        if (h.first.compare("Connection", Qt::CaseInsensitive) == 0 && h.second.toLower().contains("close"))
            close = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (close && !answer.headers.contains(Header { "Connection", "close" }))
        head += "Connection: close\r\n";
    head += "\r\n";

    // For HEAD the body is left out, but the length header above still states the size of the
    // answer's body.
    const QByteArray body = conn->currentMethod == "HEAD" ? QByteArray() : answer.body;
    if (answer.trickleChunks <= 1 || body.isEmpty()) {
        socket->write(head + body);
        finishAnswer(socket, close);
        return;
    }
    // Rounds up, here and in sendTrickle(), so the pieces cover the body within the requested
    // count: 10 bytes in 4 chunks go out as 3, 3, 2 and 2. A body shorter than the count is sent
    // one byte at a time and ends early.
    const qsizetype first = (body.size() + answer.trickleChunks - 1) / answer.trickleChunks;
    socket->write(head + body.left(first));
    // Pushes this piece towards the network now, so that it does not wait in the socket's buffer
    // and merge with the next one.
    socket->flush();
    if (body.size() <= first) {
        finishAnswer(socket, close);
        return;
    }
    sendTrickle(socket, body, first, answer.trickleChunks - 1, answer.trickleIntervalMs, close);
}

void FakeHttpServer::sendTrickle(QPointer<QTcpSocket> socket, QByteArray body, qsizetype sent, int chunksLeft,
                                 int intervalMs, bool close)
{
    // The body is shared, never cut into copies: a large answer costs one pass over its bytes.
    QTimer::singleShot(intervalMs, socket, [this, socket, body, sent, chunksLeft, intervalMs, close] {
        Connection *conn = m_connections.value(socket);
        if (!conn)
            return;
        const qsizetype rest = body.size() - sent;
        const qsizetype size = (rest + chunksLeft - 1) / qMax(1, chunksLeft);
        socket->write(body.constData() + sent, size);
        socket->flush();
        if (chunksLeft <= 1 || rest <= size)
            finishAnswer(socket, close);
        else
            sendTrickle(socket, body, sent + size, chunksLeft - 1, intervalMs, close);
    });
}

void FakeHttpServer::finishAnswer(QTcpSocket *socket, bool close)
{
    Connection *conn = m_connections.value(socket);
    if (!conn)
        return;
    conn->busy = false;
    --m_inFlight;
    if (close) {
        // Requests pipelined behind a closing answer are discarded, and closing keeps later bytes
        // from being parsed. Both are set before disconnectFromHost(), which sends pending output
        // first but may also emit disconnected directly and so delete conn; it must not be touched
        // afterwards.
        conn->buffer.clear();
        conn->closing = true;
        socket->disconnectFromHost();
        return;
    }
    // No readyRead will come for a request that is already buffered, so it has to be picked up
    // here.
    processBuffer(socket);
}
