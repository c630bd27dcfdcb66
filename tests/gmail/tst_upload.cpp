/*
 * Checks how drafts and messages are uploaded as two-part multipart requests: where each call
 * goes, the exact bytes of the body, resends, failures, time-outs and how long a huge message
 * holds the main thread. Most tests use the rig's fake server, which records each request and
 * splits uploads into metadata and raw message. The huge message goes to SinkServer instead,
 * through a client built in that test, so that receiving it does not disturb the measurement.
 */
#include "gmail/APIError.h"
#include "gmail/Cancellation.h"
#include "kit/GmailRig.h"
#include "gmail/GmailUpload.h"
#include "kit/StretchWatch.h"
#include "kit/TaskHelpers.h"
#include "gmail/TransportError.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>

using Answer = FakeHttpServer::Answer;
using namespace std::chrono_literals;

namespace {

// Bytes a re-encoding client would change: bare LF, CR LF, 8-bit, a line that looks like a delimiter.
const QByteArray raw = QByteArray("From: a@example.com\r\nSubject: x\r\n\r\n--zorvelup_ fake\nline\xc3\xa9\r\n.\r\n", 54);

// Takes uploads on a thread of its own, so receiving them costs the GUI thread nothing: reads each
// request's head, notes its Content-Length, reads on until the body is in and answers {"id":"big"}.
class SinkServer
{
public:
    // Blocks until run() has published the port and the loop, so url() cannot see port 0 and the
    // destructor cannot find a null loop.
    SinkServer()
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
        m_ready.acquire();
    }
    ~SinkServer()
    {
        // The quit is posted rather than called: run() signals readiness just before exec(), and a
        // direct quit() in that gap would be lost, while a posted one waits for the loop. Joining
        // the thread then keeps the members alive until run() is done with them.
        QMetaObject::invokeMethod(m_loop.load(), &QEventLoop::quit, Qt::QueuedConnection);
        m_thread->wait();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port.load())); }
    // The body length promised by the request head, not the bytes received so far; 0 until a
    // complete head has arrived.
    qint64 announced() const { return m_announced.load(); }

private:
    void run()
    {
        // Server, sockets and loop are created inside this thread so that they belong to it and
        // their signals are handled here.
        QTcpServer server;
        // No port is given, so the system picks a free one.
        server.listen(QHostAddress::LocalHost);
        QEventLoop loop;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The head until it is complete, then only a count of the body's bytes.
            auto head = std::make_shared<QByteArray>();
            // -1 means the head is not complete yet. Both values are shared pointers because they
            // must outlive this handler and last as long as the socket's connection.
            auto left = std::make_shared<qint64>(-1);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, left] {
                QByteArray bytes = socket->readAll();
                if (*left < 0) {
                    head->append(bytes);
                    // The head may arrive in pieces, even split inside the blank line, so the
                    // search runs over everything gathered so far.
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    static const QRegularExpression lengthLine(QStringLiteral("(?i)\r\ncontent-length:\\s*(\\d+)"));
                    const auto match = lengthLine.match(QString::fromLatin1(head->left(end)));
                    // Body bytes that came with the head are already counted. With the blank line
                    // at 96 and 150 bytes read, 150 - 96 - 4 = 50 belong to the body, so a length
                    // of 1000 leaves 950. Without a length header the answer goes out at once.
                    const qint64 length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    *left = length - (head->size() - end - 4);
                    m_announced = length;
                } else {
                    *left -= bytes.size();
                }
                if (*left > 0)
                    return;
                // The length of 12 is that of {"id":"big"} and must change with it.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                              "Connection: close\r\n\r\n{\"id\":\"big\"}");
                // Closes only after the pending answer has been written.
                socket->disconnectFromHost();
            });
        });
        // Both stores must come before the release, which lets the constructor return and the
        // other thread read them.
        m_port = server.serverPort();
        m_loop = &loop;
        m_ready.release();
        loop.exec();
    }

    std::unique_ptr<QThread> m_thread;
    QSemaphore m_ready;
    // Points to a local of run(), so it is valid only while the thread runs. This and the values
    // below are atomic because one thread writes them and another reads them.
    std::atomic<QEventLoop *> m_loop = nullptr;
    std::atomic<int> m_port = 0;
    std::atomic<qint64> m_announced = 0;
};

} // namespace

class UploadTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GmailRig> rig;

private slots:
    void init() { rig = std::make_unique<GmailRig>(); }

    void cleanup()
    {
        QVERIFY2(rig->problems().isEmpty(), qPrintable(rig->problems().join('\n')));
        rig.reset();
    }

    void callers_data()
    {
        // The op names the method to call, with an optional id after a space: "saveDraft r/7"
        // saves over draft r/7.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("metadata");
        QTest::addColumn<QString>("result"); // draft id, or the answer's "id"

        QTest::newRow("new draft") << "saveDraft" << QByteArray("POST") << "drafts" << QByteArray(R"({"message":{"threadId":"t1"}})") << "r1";
        // The slash is escaped in the path but stays as it is in the JSON metadata.
        QTest::newRow("replace draft") << "saveDraft r/7" << QByteArray("PUT") << "drafts/r%2F7"
                                       << QByteArray(R"({"id":"r/7","message":{"threadId":"t1"}})") << "r/7";
        QTest::newRow("send draft") << "sendDraft" << QByteArray("POST") << "drafts/send" << QByteArray(R"({"id":"r3"})") << "sent1";
        QTest::newRow("send message in a thread") << "sendMessage t9" << QByteArray("POST") << "messages/send" << QByteArray(R"({"threadId":"t9"})") << "sent1";
        QTest::newRow("send new message: {}") << "sendMessage" << QByteArray("POST") << "messages/send" << QByteArray("{}") << "sent1";
    }

    void callers()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, metadata);
        QFETCH(QString, result);
        const GmailClient c = rig->client();
        QString got;
        if (op.startsWith(u"saveDraft")) {
            // section() takes all that follows the first space. Without a space the id is absent,
            // which selects POST for a new draft instead of PUT.
            const std::optional<QString> id = op.contains(u' ') ? std::optional(op.section(u' ', 1)) : std::nullopt;
            const auto s = settled(c.saveDraft(id, APIDraftMeta {id, APIMessageMeta {QStringLiteral("t1")}}, raw));
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            got = *s.value;
        } else {
            const auto s = op == u"sendDraft" ? settled(c.sendDraft(APIDraftMeta {QStringLiteral("r3"), std::nullopt}, raw))
                                              : settled(c.sendMessage(APIMessageMeta {op.contains(u' ') ? std::optional(op.section(u' ', 1)) : std::nullopt}, raw));
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            // The send calls return the answer's bytes unparsed, so the id is read here; saveDraft
            // returns the id itself.
            got = QJsonDocument::fromJson(*s.value)[u"id"].toString();
        }
        QCOMPARE(got, result);

        const auto sent = rig->gmail->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, method);
        // Compared in raw form, so that an unescaped slash in the draft id would be noticed.
        QCOMPARE(QString::fromLatin1(sent.first().target), FakeGmailHost::uploadPath(path) + "?uploadType=multipart");
        const auto &upload = rig->gmail->uploads.first();
        QCOMPARE(upload.metadata, metadata);
        QCOMPARE(upload.raw, raw);
    }

    // The exact body, and the header's boundary equal to the body's, unquoted.
    void bodyForm()
    {
        QVERIFY(settled(rig->client().sendMessage(APIMessageMeta {}, raw)).ok());
        const auto sent = rig->gmail->requests().first();
        const QByteArray contentType = sent.header("Content-Type");
        // The boundary is a fixed prefix and an upper-case UUID without braces, in groups of 8, 4,
        // 4, 4 and 12 digits.
        static const QRegularExpression form(QStringLiteral("^multipart/related; boundary=(zorvelup_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})$"));
        const auto m = form.match(QString::fromLatin1(contentType));
        QVERIFY2(m.hasMatch(), contentType.constData());
        const QByteArray b = m.captured(1).toLatin1();
        // The message already ends in CR LF, and the further CR LF before the closing delimiter
        // belongs to the delimiter. Leaving it out would make the receiver take the message's own
        // line end as part of the frame.
        QCOMPARE(sent.body, "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{}\r\n--" + b
                                + "\r\nContent-Type: message/rfc822\r\n\r\n" + raw + "\r\n--" + b + "--\r\n");
        QVERIFY(!sent.hasHeader("Content-Transfer-Encoding"));
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(sent.body.size()));

        QVERIFY(settled(rig->client().sendMessage(APIMessageMeta {}, raw)).ok());
        QVERIFY(rig->gmail->requests().last().header("Content-Type") != contentType); // a new boundary per upload
    }

    // Every resend of the send core carries the same bytes.
    void resends_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QList<int>>("sleepsMs");
        // The first token costs one refresh and the 401 forces a second. This resend does not
        // sleep, whereas a 429 backs off and keeps its token.
        QTest::newRow("401: one resend with a fresh token") << QList<int> {401} << 2 << QList<int> {};
        // The waits double from one second. They can be compared exactly because the rig sets the
        // jitter to 0, and they take no real time on the fake clock.
        QTest::newRow("429 three times, then the answer") << QList<int> {429, 429, 429} << 1 << QList<int> {1000, 2000, 4000};
    }

    void resends()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, refreshes);
        QFETCH(QList<int>, sleepsMs);
        // Once these errors are used up, the fake server handles the upload itself and answers
        // with r1.
        for (int status : statuses)
            rig->gmail->enqueue("POST", FakeGmailHost::uploadPath("drafts"), FakeGmailServer::error(status, "Rate Limit Exceeded"));
        const auto s = settled(rig->client().saveDraft(std::nullopt, APIDraftMeta {}, raw));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(*s.value, QStringLiteral("r1"));
        const auto sent = rig->gmail->requests("POST", FakeGmailHost::uploadPath("drafts"));
        QCOMPARE(sent.size(), statuses.size() + 1);
        for (const auto &r : sent) {
            // Equal content types mean the boundary was kept as well; a body framed anew for a
            // resend would fail both checks.
            QCOMPARE(r.body, sent.first().body);
            QCOMPARE(r.header("Content-Type"), sent.first().header("Content-Type"));
        }
        QCOMPARE(rig->token->refreshCount, refreshes);
        QList<int> slept;
        for (auto d : rig->clock.sleeps)
            slept.append(int(d.count()));
        QCOMPARE(slept, sleepsMs);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("answer"); // "" when the server fails the upload with 400
        QTest::addColumn<QString>("outcome");
        QTest::newRow("draft id read, other keys ignored") << QByteArray(R"({"id":"r9","message":{}})") << "r9";
        // The id inside "message" is the message's own and must not be taken for the draft's.
        QTest::newRow("answer without id") << QByteArray(R"({"message":{"id":"m"}})") << "DecodingError";
        QTest::newRow("answer not JSON") << QByteArray("<html>") << "DecodingError";
        QTest::newRow("Gmail refuses") << QByteArray() << "Gmail 400: Invalid To header";
    }

    void failures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        rig->gmail->enqueue("PUT", FakeGmailHost::uploadPath("drafts/r9"),
                            answer.isEmpty() ? FakeGmailServer::error(400, "Invalid To header") : Answer::bytes(200, answer, "application/json"));
        const auto s = settled(rig->client().saveDraft(QStringLiteral("r9"), APIDraftMeta {}, raw));
        // The outcome column holds the returned id, the text shown to the user or the word
        // DecodingError, depending on which branch the result takes.
        if (s.ok())
            QCOMPARE(*s.value, outcome);
        else if (auto e = s.errorAs<APIError>())
            QCOMPARE(e->userText(), outcome);
        else
            QVERIFY2(outcome == u"DecodingError" && s.errorAs<DecodingError>(), qPrintable(s.errorText()));
    }

    // A message of tens of megabytes (a reply quoting a huge one) is framed and handed to the
    // network without a long stretch on the GUI thread (framing and copying it took half a second).
    // Both happen before the first byte goes out, so the send is stopped once the head is in.
    void largeMessage_handedOnWithoutHoldingTheThread()
    {
        SinkServer sink;
        // The rig's AuthService was built with the fake server's address, so a second one is made
        // for the sink. It borrows the rig's clock, keychain and network.
        Endpoints e = Endpoints::defaults();
        e.gmailHost = sink.url();
        e.tokenUrl = rig->token->tokenUrl();
        e.clientId = QStringLiteral("client");
        AuthService auth(e, rig->clock, rig->keychain, rig->network.get());
        // The client's options keep a pointer to this, so it is declared first and outlives the
        // client.
        Cancellation cancellation;
        GmailClient c(GmailRig::email, &auth);
        c.options().cancellation = &cancellation;
        QVERIFY(settled(auth.tokens(GmailRig::email, false)).ok()); // the token's exchange is not measured
        const QByteArray message = raw + QByteArray(64 * 1024 * 1024, 'x');

        StretchWatch watch;
        watch.start();
        // settle() starts the send without waiting for it, and the QTRY checks below run the event
        // loop while it proceeds.
        auto sending = settle(c.sendMessage(APIMessageMeta {}, message));
        QTRY_VERIFY_WITH_TIMEOUT(sink.announced() > 0, 20000);
        // The head is sent after framing and copying, so the work of interest is over and the 64
        // MiB need not be transferred.
        cancellation.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(sending.isReady(), 5000);
        watch.stop();
        QVERIFY(QCoro::waitFor(sending).errorAs<CancellationError>());
        QVERIFY(sink.announced() > message.size()); // the message inside its two-part frame
        qInfo("longest stretch of the GUI thread: %.0f ms of CPU time (%lld ms on the clock)", watch.longestCpuMs(),
              watch.longestWallMs());
        // CPU time is judged because a busy machine can stretch the wall-clock time without the
        // code doing more work.
        QVERIFY2(watch.longestCpuMs() < StretchWatch::limitMs, qPrintable(QString::number(watch.longestCpuMs())));
    }

    // Uploads wait for their own, longer inactivity time-out.
    void uploadTimeout()
    {
        GmailClient c = rig->client();
        c.options().timeout = 100ms;
        c.options().uploadTimeout = 5s;
        // The 400 ms delay is past the ordinary 100 ms limit but well inside 5 s, so success shows
        // that the upload limit was the one applied.
        rig->gmail->enqueue("POST", FakeGmailHost::uploadPath("messages/send"), Answer::json(200, QJsonObject {{"id", "s"}}).delayed(400));
        QVERIFY(settled(c.sendMessage(APIMessageMeta {}, raw)).ok());

        c.options().uploadTimeout = 100ms;
        rig->gmail->enqueue("POST", FakeGmailHost::uploadPath("messages/send"), Answer::noAnswer());
        const auto s = settled(c.sendMessage(APIMessageMeta {}, raw));
        QCOMPARE(s.errorAs<TransportError>()->kind(), TransportError::Kind::TimedOut);
        // One request from each half. A send that timed out may still have been accepted by the
        // server, and repeating it could deliver the mail twice.
        QCOMPARE(rig->gmail->requests().size(), 2); // never resent after a network failure
    }
};

QTEST_GUILESS_MAIN(UploadTest)
#include "tst_upload.moc"
