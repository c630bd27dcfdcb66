/*
 * Runs a real QNetworkAccessManager, and in one test a bare QTcpSocket, against FakeHttpServer
 * over loopback, so both the client's view and the server's own counters are checked. A test
 * scripts or installs its answers first, then sends, waits with the event loop running, and last
 * compares the reply with the request log and the in-flight counts. Answers come from the queued
 * script, then from the handle() override, then from the default handler. The network manager is
 * shared by the test functions, while the server is local to each of them, so its counters start
 * fresh.
 */
#include "support/FakeHttpServer.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using Answer = FakeHttpServer::Answer;

namespace {

// Waits for the reply and keeps it alive for inspection; the test owns it.
bool finish(QNetworkReply *reply, int timeoutMs = 5000)
{
    // A reply that is already done will not emit finished again; without this check the spy would
    // sit out the whole timeout and report failure. The holding test depends on it, because
    // waiting for one reply lets the others finish too.
    if (reply->isFinished())
        return true;
    QSignalSpy spy(reply, &QNetworkReply::finished);
    return spy.wait(timeoutMs);
}

int statusOf(QNetworkReply *reply)
{
    // Without a status line the attribute is an invalid QVariant, which converts to 0; the failure
    // rows that expect status 0 rely on that.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

class RoutingServer : public FakeHttpServer
{
protected:
    // Reached when the script holds no answer for the request. Passing other paths to the base
    // class keeps the default handler in play; otherwise "/other" could not get its 418.
    Answer handle(const Request &request) override
    {
        if (request.path == "/route")
            return Answer::text(200, "routed");
        return FakeHttpServer::handle(request);
    }
};

} // namespace

class TestFakeHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void scriptedStatuses_consumedInOrderOnOneConnection();
    void routing_scriptFirstThenSubclassThenDefault();
    void delayedAnswer_staysInFlightUntilWritten();
    void failureKinds_asTheClientSeesThem_data();
    void failureKinds_asTheClientSeesThem();
    void noAnswer_clientAbortEndsTheRequest();
    void trickle_keepsAnInactivityTimerFromFiring();
    void requestLog_keepsRawTargetHeadersAndBody();
    void chunkedAndPipelinedRequests_areParsedOnOneConnection();
    void holding_showsConcurrentRequests();

private:
    QNetworkAccessManager nam;
};

void TestFakeHttpServer::scriptedStatuses_consumedInOrderOnOneConnection()
{
    FakeHttpServer server;
    server.enqueue("GET", "/status", { Answer::json(503, QJsonObject { { "n", 1 } }), Answer::empty(503),
                                       Answer::text(200, "ok") });

    QList<int> statuses;
    QByteArray lastBody;
    // Each request finishes before the next is sent, so one keep-alive connection can serve them.
    // Sent together, they would make the client open several, and the connection count of 1 below
    // would fail.
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/status"))));
        QVERIFY(finish(reply.get()));
        statuses << statusOf(reply.get());
        if (i == 2)
            lastBody = reply->readAll();
    }
    // The fourth finds the queue empty and falls through to the 404 default.
    QCOMPARE(statuses, (QList<int> { 503, 503, 200, 404 }));
    QCOMPARE(lastBody, QByteArray("ok"));
    QCOMPARE(server.scriptedLeft("GET", "/status"), 0);
    QCOMPARE(server.connectionsAccepted(), 1); // keep-alive across error statuses too
    QCOMPARE(server.requests("GET", "/status").size(), 4);
}

void TestFakeHttpServer::routing_scriptFirstThenSubclassThenDefault()
{
    RoutingServer server;
    // A status no other layer uses, so an answer that fell through can be told from the scripted
    // 201 and the routed 200.
    server.setDefaultHandler([](const FakeHttpServer::Request &) { return Answer::text(418, "default"); });
    server.enqueue("GET", "/route", Answer::text(201, "scripted"));

    QList<QPair<int, QByteArray>> seen;
    // The first "/route" takes the queued 201, the second finds the queue empty and reaches the
    // subclass for 200, and "/other" ends at the default handler with 418.
    for (const char *path : { "/route", "/route", "/other" }) {
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url(path))));
        QVERIFY(finish(reply.get()));
        seen.append({ statusOf(reply.get()), reply->readAll() });
    }
    QCOMPARE(seen, (QList<QPair<int, QByteArray>> { { 201, "scripted" }, { 200, "routed" }, { 418, "default" } }));

    // A method the script was not queued for is not answered from it.
    server.enqueue("POST", "/route", Answer::text(202, "post only"));
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/route"))));
    QVERIFY(finish(reply.get()));
    QCOMPARE(statusOf(reply.get()), 200);
}

void TestFakeHttpServer::delayedAnswer_staysInFlightUntilWritten()
{
    FakeHttpServer server;
    server.enqueue("GET", "/slow", Answer::text(200, "late").delayed(300));
    // Attached before the event loop runs, so the signal cannot pass unseen.
    QSignalSpy received(&server, &FakeHttpServer::requestReceived);

    // Started before the request goes out, so the measured time also includes connecting and can
    // only exceed the delay itself; the lower bound further down stays valid.
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/slow"))));
    QVERIFY(received.wait(5000));
    // The request counts as in flight from its arrival until its answer is written, which the 300
    // ms delay stretches enough to observe.
    QCOMPARE(server.inFlight(), 1);
    QVERIFY(!reply->isFinished());

    QVERIFY(finish(reply.get()));
    QVERIFY(clock.elapsed() >= 250); // coarse timers may fire a little early
    QCOMPARE(reply->readAll(), QByteArray("late"));
    QCOMPARE(server.inFlight(), 0);
    // The maximum is a high-water mark: it stays at 1 after the current count has dropped to 0.
    QCOMPARE(server.maxInFlight(), 1);
}

void TestFakeHttpServer::failureKinds_asTheClientSeesThem_data()
{
    // The values streamed into a row must follow this column order, and the names must match the
    // QFETCH names in the test.
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("attempts"); // QNAM silently resends a request that got no response
    QTest::addColumn<int>("least"); // fewer requests seen than queued answers, when QNAM may not resend
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("dropped") << Answer::drop() << 2 << 2 << QNetworkReply::RemoteHostClosedError << 0 << QByteArray();
    // The close that ends the body can reach QNAM before it has read the whole answer; it then
    // sends the request once more and takes the second answer.
    QTest::newRow("raw response, then close")
        << Answer::raw("HTTP/1.1 207 Odd\r\nContent-Type: text/plain\r\n\r\nuntil close") << 2 << 1
        << QNetworkReply::NoError << 207 << QByteArray("until close");
    // Ten bytes are announced and five sent. The client has already passed on status 200 and
    // "short" when the close turns into an error, and since a response had begun it does not
    // resend.
    QTest::newRow("raw truncated body")
        << Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort") << 1 << 1
        << QNetworkReply::RemoteHostClosedError << 200 << QByteArray("short");
    // No status line can be parsed, so the status stays 0 and the request is seen four times
    // before the error surfaces.
    QTest::newRow("raw garbage") << Answer::raw("not http at all\r\n\r\n") << 4 << 4
                                 << QNetworkReply::RemoteHostClosedError << 0 << QByteArray();
}

void TestFakeHttpServer::failureKinds_asTheClientSeesThem()
{
    QFETCH(Answer, answer);
    QFETCH(int, attempts);
    QFETCH(int, least);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    FakeHttpServer server;
    // Queues the same answer once per expected attempt. With fewer copies a resend would fall
    // through to the 404 default and hide the failure under test.
    server.enqueue("GET", "/x", answer, attempts);
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/x"))));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), error);
    QCOMPARE(statusOf(reply.get()), status);
    QCOMPARE(reply->readAll(), body);
    // Equal bounds pin the exact number of requests; the "raw response, then close" row accepts
    // one or two.
    QVERIFY2(server.requests().size() >= least && server.requests().size() <= attempts,
             qPrintable(QString::number(server.requests().size())));
    QTRY_COMPARE_WITH_TIMEOUT(server.inFlight(), 0, 2000);
}

void TestFakeHttpServer::noAnswer_clientAbortEndsTheRequest()
{
    FakeHttpServer server;
    server.enqueue("GET", "/hang", Answer::noAnswer());
    QSignalSpy received(&server, &FakeHttpServer::requestReceived);

    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/hang"))));
    QVERIFY(received.wait(5000));
    // Gives an unwanted answer time to show up before the reply is checked as still open.
    QTest::qWait(200);
    QVERIFY(!reply->isFinished());
    QCOMPARE(server.inFlight(), 1);

    // abort() finishes the reply before it returns, so the state is checked directly. The server
    // learns of the disconnect through the event loop, hence the polling for its count.
    reply->abort();
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QTRY_COMPARE_WITH_TIMEOUT(server.inFlight(), 0, 2000);
    QCOMPARE(server.maxInFlight(), 1);
}

void TestFakeHttpServer::trickle_keepsAnInactivityTimerFromFiring()
{
    FakeHttpServer server;
    const QByteArray payload(5000, 'z');
    // 600 ms in all, but never more than 100 ms of silence.
    server.enqueue("GET", "/trickle", Answer::bytes(200, payload, "application/octet-stream").trickled(7, 100));

    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/trickle"))));
    QTimer inactivity;
    inactivity.setSingleShot(true);
    // Longer than one 100 ms gap but shorter than the 600 ms transfer, so the timer fires if the
    // server holds the pieces back and sends them together at the end.
    inactivity.setInterval(300);
    bool fired = false;
    int progressSteps = 0;
    // Aborting ends the wait in finish() at once instead of after its five seconds. The reply is
    // the context object, so the connection goes away with it.
    connect(&inactivity, &QTimer::timeout, reply.get(), [&] {
        fired = true;
        reply->abort();
    });
    connect(reply.get(), &QNetworkReply::downloadProgress, &inactivity, [&] {
        ++progressSteps;
        // Starting a running timer restarts its full 300 ms, so progress keeps pushing the
        // deadline back.
        inactivity.start();
    });
    // Started by hand as well, to cover the wait for the first bytes, before there has been
    // progress to start it.
    inactivity.start();

    QVERIFY(finish(reply.get()));
    QVERIFY(!fired);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), payload);
    // Fewer steps than the seven pieces are accepted, because pieces may arrive merged on the
    // client side.
    QVERIFY2(progressSteps >= 4, qPrintable(QString::number(progressSteps)));
}

void TestFakeHttpServer::requestLog_keepsRawTargetHeadersAndBody()
{
    FakeHttpServer server;
    server.setDefaultHandler([](const FakeHttpServer::Request &r) { return Answer::json(200, r.json()); });
    QSignalSpy received(&server, &FakeHttpServer::requestReceived);

    const QByteArray target = "/gmail/v1/a%2Fb%20c/send?q=from%3Ax+y&q=two&flag&uploadType=multipart";
    // fromEncoded() takes the target as already escaped, so "%2F" and "%20" go out as written and
    // can be compared byte for byte in the log.
    QNetworkRequest rq(QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(server.port()) + target));
    rq.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    rq.setRawHeader("Authorization", "Bearer tok");
    std::unique_ptr<QNetworkReply> reply(nam.post(rq, QByteArray(R"({"raw":"abc"})")));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray(R"({"raw":"abc"})"));

    QCOMPARE(received.size(), 1);
    const auto fromSignal = received.first().first().value<FakeHttpServer::Request>();
    const QList<FakeHttpServer::Request> log = server.requests();
    QCOMPARE(log.size(), 1);
    const FakeHttpServer::Request &r = log.first();
    QCOMPARE(fromSignal.target, r.target);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, target);
    // The path is decoded while the target stays raw: "a%2Fb%20c" becomes "a/b c". Log lookups by
    // path use this decoded form.
    QCOMPARE(r.path, QString("/gmail/v1/a/b c/send"));
    // Repeated keys keep their order, and in the query "+" decodes to a space: "from%3Ax+y" gives
    // "from:x y".
    QCOMPARE(r.queryItems("q"), (QStringList { "from:x y", "two" }));
    QVERIFY(r.hasQueryItem("flag"));
    QCOMPARE(r.queryItem("uploadType"), QString("multipart"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.header("CONTENT-TYPE"), QByteArray("application/json"));
    QCOMPARE(r.header("content-length"), QByteArray("13"));
    QVERIFY(!r.hasHeader("X-Missing"));
    QCOMPARE(r.body, QByteArray(R"({"raw":"abc"})"));
    QCOMPARE(r.json().toObject().value("raw").toString(), QString("abc"));
    QCOMPARE(server.requests("POST", "/gmail/v1/a/b c/send").size(), 1);
    QCOMPARE(server.requests("GET", "/gmail/v1/a/b c/send").size(), 0);

    server.clearLog();
    QVERIFY(server.requests().isEmpty());
}

void TestFakeHttpServer::chunkedAndPipelinedRequests_areParsedOnOneConnection()
{
    FakeHttpServer server;
    server.setDefaultHandler([](const FakeHttpServer::Request &r) { return Answer::bytes(200, r.body, "text/plain"); });

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
    QVERIFY(socket.waitForConnected(5000));
    // The first request arrives split mid-chunk; the second is pipelined behind it.
    socket.write("POST /one HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhel");
    // Pushes out three of the chunk's five bytes, and the wait lets the server parse them before
    // the rest comes. The parser thus has to resume inside a chunk, then skip the chunk extension
    // and the trailer; 5 + 6 bytes make the 11 of "hello world".
    socket.flush();
    QTest::qWait(50);
    socket.write("lo\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n"
                 "PUT /two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");

    QByteArray received;
    // The condition may be evaluated many times. Each evaluation appends just what has newly
    // arrived, so no bytes are lost or counted twice.
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll()).count("HTTP/1.1 200") == 2 && received.endsWith("abc"),
                             5000);
    QVERIFY(received.contains("Content-Length: 11\r\n\r\nhello world"));

    const auto log = server.requests();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].body, QByteArray("hello world"));
    QCOMPARE(log[1].method, QByteArray("PUT"));
    QCOMPARE(log[1].body, QByteArray("abc"));
    QCOMPARE(log[0].connection, log[1].connection);
    QCOMPARE(server.connectionsAccepted(), 1);
}

void TestFakeHttpServer::holding_showsConcurrentRequests()
{
    FakeHttpServer server;
    server.setDefaultHandler([](const FakeHttpServer::Request &) { return Answer::text(200, "ok"); });
    // Set before sending; otherwise early answers could go out before the later requests arrive,
    // and the count might not reach 4.
    server.setHolding(true);

    std::vector<std::unique_ptr<QNetworkReply>> replies;
    // Four stays below the six HTTP/1.1 connections QNetworkAccessManager opens per host. Beyond
    // that, requests would queue in the client and not reach the server while it holds its
    // answers.
    for (int i = 0; i < 4; ++i)
        replies.emplace_back(nam.get(QNetworkRequest(server.url("/p?i=" + QString::number(i)))));
    QTRY_COMPARE_WITH_TIMEOUT(server.inFlight(), 4, 5000);
    QTest::qWait(100);
    for (const auto &r : replies)
        QVERIFY(!r->isFinished());

    server.releaseHeld();
    for (const auto &r : replies) {
        QVERIFY(finish(r.get()));
        QCOMPARE(r->readAll(), QByteArray("ok"));
    }
    QCOMPARE(server.inFlight(), 0);
    QCOMPARE(server.maxInFlight(), 4);
}

QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "tst_fakehttpserver.moc"
