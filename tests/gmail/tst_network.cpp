// Requests that change something reach the server at most once per call, over HTTP/1.1 and
// HTTP/2; reads may still be sent again by Qt.
#include "gmail/AuthService.h"
#include "gmail/Cancellation.h"
#include "gmail/HttpExchange.h"
#include "gmail/NetworkAccessManager.h"
#include "gmail/TransportError.h"
#include "kit/GmailRig.h"
#include "kit/TaskHelpers.h"
#include "support/FakeGmailServer.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using Answer = FakeHttpServer::Answer;
using namespace std::chrono_literals;

namespace {

// Not a coroutine itself: it moves its arguments into send() and hands back that task. Tests using
// it share one network manager, and with it any connections kept open.
QCoro::Task<HttpExchange::Answer> exchange(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body)
{
    return HttpExchange::send(AuthService::sharedNetwork(), std::move(request), std::move(method), std::move(body), 10s,
                              nullptr);
}

// Awaits one exchange as the store's callers do: its frame is freed as soon as it resumes.
QCoro::Task<int> statusOrCancelled(NetworkAccessManager *network, QUrl url)
{
    // The address is taken by value and the request is a local, so both live in the coroutine
    // frame across the wait. Cancellation becomes -1, which no HTTP status can be; other
    // exceptions pass on to whoever awaits the task.
    const QNetworkRequest request(url);
    try {
        const HttpExchange::Answer answer
            = co_await HttpExchange::send(network, request, QByteArrayLiteral("GET"), std::nullopt, 10s, nullptr);
        co_return answer.status;
    } catch (const CancellationError &) {
        co_return -1;
    }
}

// Destroys a manager once its reply has finished, before the next queued call in the GUI thread
// that is not the manager's own is delivered: a short spin that ends between the two.
class DestroyAfterFinish : public QObject
{
public:
    explicit DestroyAfterFinish(NetworkAccessManager *network)
        : m_network(network)
    {
        // Only a flag is set here, because the manager is still emitting the signal. The deletion
        // waits for eventFilter().
        connect(network, &QNetworkAccessManager::finished, this, [this] { m_finished = true; });
        qApp->installEventFilter(this);
    }
    // After eventFilter() has deleted the manager the QPointer is null, and deleting null does
    // nothing. Otherwise the manager is freed here.
    ~DestroyAfterFinish() override { delete m_network; }
    NetworkAccessManager *network() const { return m_network; }
    bool managerGone() const { return !m_network; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Queued signal and slot calls arrive as MetaCall events. Those for the manager or its
        // children are let through, since deleting it then would destroy the receiver of the very
        // event being delivered.
        if (m_finished && m_network && event->type() == QEvent::MetaCall && !isPartOfNetwork(watched)) {
            // The filter goes first, so events sent while the manager is torn down no longer pass
            // through here.
            qApp->removeEventFilter(this);
            delete m_network.data();
        }
        // The event is never swallowed: the call that triggered the deletion still reaches its
        // receiver.
        return false;
    }

private:
    bool isPartOfNetwork(QObject *o) const
    {
        // Starts with the object itself and climbs its parents, so the manager counts as part of
        // itself.
        for (; o; o = o->parent()) {
            if (o == m_network)
                return true;
        }
        return false;
    }

    QPointer<NetworkAccessManager> m_network;
    bool m_finished = false;
};

// Runs the event loop as the application does until `done` holds or `ms` pass. QTest's waits also
// send deferred deletions after each turn, which would drop calls still queued for a deleted object.
template<class F>
bool spinUntil(F done, int ms)
{
    // The condition is tested every 5 ms inside the running loop, and once more after it ends, so
    // a result that arrives right at the limit still counts. A condition that stays false makes
    // this a plain spin of ms milliseconds.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The Debian interpreter first: python3-h2 is a Debian package.
QString pythonWithH2()
{
    QStringList candidates{QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))};
    // findExecutable() gives an empty string when it finds nothing, and that candidate is skipped.
    for (const QString &python : candidates) {
        if (python.isEmpty())
            continue;
        // execute() blocks until the interpreter exits. A failed import gives a non-zero code and
        // a missing program a negative one, so both move on to the next candidate.
        if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import h2")}) == 0)
            return python;
    }
    return {};
}

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    void lostAnswer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body"); // empty: none given
        QTest::addColumn<int>("arrivals");

        // GET is the only row where a second arrival is expected: Qt may repeat it after a lost
        // connection. Methods that change something must arrive once.
        QTest::newRow("GET is resent") << QByteArray("GET") << QByteArray() << 2;
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("{\"a\":1}") << 1;
        QTest::newRow("POST without a body") << QByteArray("POST") << QByteArray() << 1;
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("put") << 1;
        QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("patch") << 1;
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray() << 1;
    }
    // The request is read whole, then the connection closes with no answer.
    void lostAnswer()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(int, arrivals);

        FakeHttpServer server;
        server.enqueue(method, QStringLiteral("/x"), Answer::drop(), 3);
        // An empty column means that no body is passed at all, not a body of zero length;
        // bodiesArriveWhole() covers the latter.
        const auto r = settled(exchange(QNetworkRequest(server.url(QStringLiteral("/x"))), method,
                                        body.isEmpty() ? std::nullopt : std::optional<QByteArray>(body)));
        const auto error = r.errorAs<TransportError>();
        QVERIFY2(error, qPrintable(r.errorText()));
        QCOMPARE(error->kind(), TransportError::Kind::NetworkConnectionLost);
        const auto seen = server.requests(method, QStringLiteral("/x"));
        // The count comes before first(), which needs a non-empty list.
        QCOMPARE(seen.size(), arrivals);
        QCOMPARE(seen.first().body, body);
    }

    void bodiesArriveWhole_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("POST") << QByteArray("POST") << QByteArray("form=1&b=%20");
        // 3 * 1024 * 1024 is 3,145,728 bytes, which must appear both as Content-Length and as the
        // size received.
        QTest::newRow("PUT, 3 MB") << QByteArray("PUT") << QByteArray(3 * 1024 * 1024, 'm');
        QTest::newRow("DELETE, empty") << QByteArray("DELETE") << QByteArray();
    }
    void bodiesArriveWhole()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);

        FakeHttpServer server;
        server.enqueue(method, QStringLiteral("/x"), Answer::json(200, QJsonObject{}));
        QNetworkRequest request(server.url(QStringLiteral("/x")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        // The body is always given here, even when empty, so the DELETE row must announce a
        // Content-Length of 0.
        const auto r = settled(exchange(request, method, body), 10000);
        QVERIFY2(r.ok(), qPrintable(r.errorText()));
        QCOMPARE(r.value->status, 200);
        const auto seen = server.requests(method, QStringLiteral("/x"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().header("Content-Length"), QByteArray::number(body.size()));
        QVERIFY(seen.first().body == body);
    }

    // Qt would send the body once more to follow a 307; it comes back as it is instead.
    void redirectKeepingTheBody_comesBack()
    {
        FakeHttpServer server;
        server.enqueue("POST", QStringLiteral("/x"),
                       Answer::empty(307).withHeader("Location", server.url(QStringLiteral("/y")).toEncoded()));
        // The target has an answer ready, so following the redirect would show up as status 200
        // and a second request.
        server.enqueue("POST", QStringLiteral("/y"), Answer::json(200, QJsonObject{}));
        QNetworkRequest request(server.url(QStringLiteral("/x")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const auto r = settled(exchange(request, "POST", QByteArray("{\"a\":1}")));
        QVERIFY2(r.ok(), qPrintable(r.errorText()));
        // The 307 counts as an ordinary answer rather than an error, and it is left to the caller
        // to act on it.
        QCOMPARE(r.value->status, 307);
        // Counts requests to any path, so one to /y would be noticed too.
        QCOMPARE(server.requests().size(), 1);
    }

    void operationsLoseTheirAnswer_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");

        QTest::newRow("modify") << "modify" << FakeGmailServer::restPath(QStringLiteral("threads/t1/modify"));
        QTest::newRow("trash, no body") << "trash" << FakeGmailServer::restPath(QStringLiteral("threads/t1/trash"));
        QTest::newRow("send, an upload") << "send" << QStringLiteral("/upload/gmail/v1/users/me/messages/send");
        QTest::newRow("token refresh") << "refresh" << FakeTokenServer::path;
    }
    void operationsLoseTheirAnswer()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);

        GmailRig rig;
        // The casts give both branches one base type, which the conditional operator needs. A
        // token refresh goes to the token server, the other operations to the mail server.
        FakeHttpServer &server = operation == u"refresh" ? static_cast<FakeHttpServer &>(*rig.token)
                                                         : static_cast<FakeHttpServer &>(*rig.gmail);
        server.enqueue("POST", path, Answer::drop(), 3);
        const GmailClient client = rig.client();
        // The operations return different result types; the exception pointer is what they share,
        // so the check below can be common.
        std::exception_ptr error;
        if (operation == u"modify")
            error = settled(client.modifyThread(QStringLiteral("t1"), {QStringLiteral("STARRED")}, {})).error;
        else if (operation == u"trash")
            error = settled(client.trashThread(QStringLiteral("t1"))).error;
        else if (operation == u"send")
            error = settled(client.sendMessage(APIMessageMeta{}, QByteArray("Subject: x\r\n\r\nbody\r\n"))).error;
        else
            error = settled(rig.auth->tokens(GmailRig::email, true)).error;
        QVERIFY(error);
        // Rethrowing is how the type is found: a TransportError passes silently, anything else
        // fails the row.
        try {
            std::rethrow_exception(error);
        } catch (const TransportError &) {
        } catch (...) {
            QFAIL("not a transport error");
        }
        // Counted at the server, so a repeat by Qt or by the client above it would show equally.
        QCOMPARE(server.requests("POST", path).size(), 1);
    }

    // A reply whose manager goes away ends the wait as a cancellation instead of never.
    void managerDestroyed_endsAsCancellation()
    {
        FakeHttpServer server;
        server.enqueue("GET", QStringLiteral("/x"), Answer::noAnswer());
        auto *network = new NetworkAccessManager;
        auto task = settle(HttpExchange::send(network, QNetworkRequest(server.url(QStringLiteral("/x"))), "GET", std::nullopt,
                                              10s, nullptr));
        // Waits until the request has arrived, so the deletion hits an exchange that is really
        // waiting for its answer.
        QVERIFY(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
        delete network;
        // Without a resumption on deletion the task would never be ready and this wait would run
        // out after 5 seconds.
        QVERIFY(QTest::qWaitFor([&] { return task.isReady(); }, 5000));
        const auto s = QCoro::waitFor(task);
        QVERIFY2(s.errorAs<CancellationError>(), qPrintable(s.errorText()));
    }

    // The reply finishes, then its manager goes before the waiter has resumed: the wait ends once.
    void finishedThenManagerDestroyed_resumesOnce()
    {
        FakeHttpServer server;
        server.enqueue("GET", QStringLiteral("/x"), Answer::text(200, QStringLiteral("ok")));
        DestroyAfterFinish network(new NetworkAccessManager);
        auto task = statusOrCancelled(network.network(), server.url(QStringLiteral("/x")));
        // spinUntil() rather than qWaitFor(), because the test depends on queued calls outliving
        // the deleted manager.
        QVERIFY(spinUntil([&] { return task.isReady(); }, 5000));
        QVERIFY(network.managerGone());
        // The result is -1 although the server answered 200, because the manager went before the
        // waiter resumed. A 200 here would mean that the order under test had not come about.
        QCOMPARE(QCoro::waitFor(task), -1);
        // Whatever was still queued for the finished exchange is delivered now.
        spinUntil([] { return false; }, 50);
    }

    void http2_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answered");

        // The expected answer from /echo is the SHA-256 of the body in hex, while /drop never
        // answers.
        QTest::newRow("answered") << "/echo" << QByteArray("{\"id\":\"m1\"}") << true;
        QTest::newRow("answered, 1 MB") << "/echo" << QByteArray(1024 * 1024, 'x') << true;
        QTest::newRow("lost") << "/drop" << QByteArray("{\"id\":\"m1\"}") << false;
        QTest::newRow("lost, empty body") << "/drop" << QByteArray() << false;
    }
    // Google speaks HTTP/2: a small h2c peer stands in for it. Qt 6.4 sends nothing again over
    // HTTP/2 and notices no closed connection either, so a lost answer ends at the time-out.
    void http2()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);

        const QString python = pythonWithH2();
        if (python.isEmpty())
            QFAIL("no python3 with the h2 module (Debian's python3-h2; scripts/deps.sh installs it)");
        QProcess peer;
        peer.start(python, {qEnvironmentVariable("ZORVEL_SOURCE_DIR") + QStringLiteral("/tests/gmail/h2c_peer.py")});
        QVERIFY(peer.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return peer.canReadLine(); }, 10000));
        // The peer prints its port as its first line. toInt() gives 0 for anything that is not a
        // number, which the next check rejects.
        const int port = peer.readLine().trimmed().toInt();
        QVERIFY(port > 0);

        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        // Speaks HTTP/2 from the first byte, without an upgrade request. A plain http address has
        // no TLS handshake in which to agree on the protocol.
        request.setAttribute(QNetworkRequest::Http2DirectAttribute, true);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The exchange gives up after 1.5 seconds, which is how the lost rows end. The 10 seconds
        // outside it only bound the test's own wait.
        const auto r = settled(HttpExchange::send(AuthService::sharedNetwork(), request, QByteArrayLiteral("POST"), body, 1500ms,
                                                  nullptr),
                               10000);
        if (answered) {
            QVERIFY2(r.ok(), qPrintable(r.errorText()));
            QCOMPARE(r.value->status, 200);
            // Equal hashes show that the whole body arrived in order, without sending a megabyte
            // back.
            QCOMPARE(r.value->body, QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        } else {
            QVERIFY2(r.errorAs<TransportError>(), qPrintable(r.errorText()));
        }
        // A resend would have opened a second stream by now.
        QTest::qWait(300);
        // The remaining output is one JSON object per line. Each request event carries the body
        // length, which must match even for the empty body.
        QStringList events;
        while (peer.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(peer.readLine()).object();
            events.append(line.value("event").toString());
            if (line.value("event").toString() == u"request")
                QCOMPARE(line.value("body").toInt(), body.size());
        }
        // The events have been read by now; closing the peer's input tells it to exit.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(5000));
        // One stream yields exactly these two events in this order, so a request sent again would
        // lengthen the list.
        QCOMPARE(events, (QStringList{QStringLiteral("headers"), QStringLiteral("request")}));
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
