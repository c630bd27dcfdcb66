#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A real HTTP/1.1 server on 127.0.0.1 that logs every request and answers from scripted queues,
// then from handle() (subclasses route there), then from the default handler. Plain QtNetwork so
// the stand-in server for the demo run can use it too.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // exactly as sent, percent-encoding untouched
        QString path; // percent-decoded, without the query
        QList<QPair<QString, QString>> query; // decoded, '+' read as space as a real server does
        QList<Header> headers; // in the order sent, names as sent
        QByteArray body; // chunked bodies arrive here de-chunked
        int connection = 0; // index of the connection it came on, from 1

        QByteArray header(const QByteArray &name) const; // first match, case-insensitive
        bool hasHeader(const QByteArray &name) const;
        QString queryItem(const QString &name) const; // first value; empty when absent
        QStringList queryItems(const QString &name) const;
        bool hasQueryItem(const QString &name) const;
        QJsonValue json() const; // the body parsed; undefined when it is not JSON
    };

    struct Answer
    {
        enum class Kind {
            Normal,
            NoAnswer, // keep the connection open, never reply
            Drop, // close the socket without replying
            Raw, // write `body` exactly, then close if `closeAfterRaw`
        };

        Kind kind = Kind::Normal;
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        int delayMs = 0;
        bool closeAfterRaw = true;
        // Body sent in this many chunks spaced by trickleIntervalMs (status line and headers first).
        int trickleChunks = 1;
        int trickleIntervalMs = 0;

        static Answer json(int status, const QJsonValue &value);
        static Answer text(int status, const QString &text, const QByteArray &contentType = "text/plain; charset=utf-8");
        static Answer bytes(int status, const QByteArray &body, const QByteArray &contentType);
        static Answer empty(int status);
        static Answer noAnswer();
        static Answer drop();
        static Answer raw(const QByteArray &bytes, bool closeAfter = true);

        Answer &withHeader(const QByteArray &name, const QByteArray &value);
        Answer &delayed(int ms);
        Answer &trickled(int chunks, int intervalMs);
    };

    using Handler = std::function<Answer(const Request &)>;

    // Listens on an ephemeral port at once; listen() moves it to a chosen one.
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // http://127.0.0.1:<port>, with `pathAndQuery` appended as sent.
    QUrl url(const QString &pathAndQuery = {}) const;

    // Scripted answers for one method and path, consumed in order before any routing.
    void enqueue(const QByteArray &method, const QString &path, const Answer &answer, int times = 1);
    void enqueue(const QByteArray &method, const QString &path, const QList<Answer> &answers);
    int scriptedLeft(const QByteArray &method, const QString &path) const;
    void clearScripts();

    void setDefaultHandler(Handler handler) { m_defaultHandler = std::move(handler); }

    QList<Request> requests() const { return m_log; }
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    void clearLog(); // also resets the in-flight maximum to the current count

    // Requests received whose answer has not been fully written yet.
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }
    int connectionsAccepted() const { return m_connectionCount; }

    // While holding, answers are decided but not written until releaseHeld() (e.g. to measure fan-out).
    void setHolding(bool holding);
    void releaseHeld();

    // Closes every open connection (as a server restart would), keeps listening.
    void dropAllConnections();

signals:
    void requestReceived(const FakeHttpServer::Request &request);

protected:
    // For subclasses that serve over another transport (e.g. a QSslServer for https): takes
    // ownership of `server` and names the scheme url() gives.
    FakeHttpServer(QTcpServer *server, const QString &scheme, QObject *parent);

    // Routing for subclasses; runs when no scripted answer is queued. The default calls the
    // default handler, or answers 404 JSON.
    virtual Answer handle(const Request &request);

private:
    struct Connection;
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        Answer answer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, Request request);
    void startAnswer(QTcpSocket *socket, const Answer &answer);
    void writeAnswer(QTcpSocket *socket, const Answer &answer);
    void sendTrickle(QPointer<QTcpSocket> socket, QByteArray body, qsizetype sent, int chunksLeft, int intervalMs,
                     bool close);
    void finishAnswer(QTcpSocket *socket, bool close);
    void onDisconnected(QTcpSocket *socket);

    QTcpServer *m_server;
    QString m_scheme = QStringLiteral("http");
    QHash<QTcpSocket *, Connection *> m_connections;
    QHash<QString, QList<Answer>> m_scripts;
    QList<Request> m_log;
    QList<Pending> m_held;
    Handler m_defaultHandler;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    int m_connectionCount = 0;
    bool m_holding = false;
};

Q_DECLARE_METATYPE(FakeHttpServer::Request)
Q_DECLARE_METATYPE(FakeHttpServer::Answer)
