/*
 * Drives GmailClient through a real AuthService and network manager against fake Gmail and token
 * servers on the local machine. It covers how URLs are built, which failures are retried and with
 * which token, how time-outs, cancellation and redirects end, and what reaches the log. Tests
 * usually queue answers, send a request, then read the recorded requests, the refresh count and
 * the waits that the fake clock noted. Two further tests check the fake host's own rules for which
 * requests the API declares. init() and cleanup() rebuild and check the servers around each test.
 */
#include "gmail/APIError.h"
#include "model/AppId.h"
#include "gmail/AuthError.h"
#include "gmail/AuthService.h"
#include "gmail/Cancellation.h"
#include "support/FakeClock.h"
#include "support/FakeGmailServer.h"
#include "support/FakeTokenServer.h"
#include "gmail/GmailClient.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/NetworkAccessManager.h"
#include "kit/TaskHelpers.h"
#include "gmail/TransportError.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using Answer = FakeHttpServer::Answer;
using namespace std::chrono_literals;

namespace {

const QString ada = QStringLiteral("ada@example.com");
const QString refreshToken = QStringLiteral("1//refresh-secret");
// Replaces the random part of the back-off, so waits can be compared exactly: the first one is
// 1000 + 7 ms.
constexpr int jitter = 7;

// "429", "403:<body text>", "401", "200", "204", "500", "503:html", "truncated", "silent"
Answer answerFor(const QString &spec)
{
    // Splits at the first colon: 403:Insufficient Permission gives the code 403 and the error
    // message. Without a colon rest is empty and a default message is used.
    const QString code = spec.section(u':', 0, 0);
    const QString rest = spec.section(u':', 1);
    // Promises 100 bytes and delivers 4, so the client has seen a valid status line when the
    // connection breaks.
    if (code == u"truncated") // headers, then the connection closes mid-body
        return Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"id");
    if (code == u"silent")
        return Answer::noAnswer();
    const int status = code.toInt();
    if (rest == u"html")
        return Answer::bytes(status, "<html><body>Service Unavailable</body></html>", "text/html");
    // Must come before the general 2xx case, which would attach a JSON body to these answers too.
    if (status == 204 || (status == 200 && rest == u"empty"))
        return Answer::empty(status);
    if (status >= 200 && status < 300)
        return Answer::json(status, QJsonObject {{"id", "m1"}, {"labelIds", QJsonArray {"INBOX"}}});
    return FakeGmailServer::error(status, rest.isEmpty() ? QStringLiteral("Google says %1").arg(status) : rest);
}

} // namespace

class GmailClientTest : public QObject
{
    Q_OBJECT

private:
    FakeGmailServer *gmail = nullptr;
    FakeTokenServer *token = nullptr;
    FakeClock clock;
    std::shared_ptr<MemoryKeychainBackend> keychain;
    NetworkAccessManager *network = nullptr;
    AuthService *auth = nullptr;

    // Each call gives a fresh client on the current auth, so it has to be called after auth was
    // built or replaced. Tests that expect silence pass a short timeout to avoid waiting out the
    // 60 s.
    GmailClient client(std::chrono::milliseconds timeout = 60s) const
    {
        GmailClient c(ada, auth);
        c.options().jitterMs = [] { return jitter; };
        c.options().timeout = timeout;
        return c;
    }

    // Lists the Authorization headers in order of arrival, so its length is the number of sendings
    // and a changed value marks a new token. Requests to other paths are left out.
    QStringList bearers(const QString &relative) const
    {
        QStringList out;
        for (const auto &r : gmail->requests())
            if (r.path == FakeGmailServer::restPath(relative))
                out.append(QString::fromUtf8(r.header("Authorization")));
        return out;
    }

    // The back-offs the client asked the clock for, in order. They are recorded by the fake clock,
    // which lets a row expect seven seconds of waiting without taking that long.
    QList<int> sleepsMs() const
    {
        QList<int> out;
        for (auto d : clock.sleeps)
            out.append(int(d.count()));
        return out;
    }

private slots:
    void init()
    {
        clock = FakeClock();
        gmail = new FakeGmailServer(this);
        gmail->fillSample();
        token = new FakeTokenServer(this);
        token->expectedClientId = QStringLiteral("client");
        token->validRefreshTokens = {refreshToken};
        keychain = std::make_shared<MemoryKeychainBackend>();
        keychain->set(Keychain::googleService(), ada, refreshToken);
        network = new NetworkAccessManager(this);
        // Host and token URL come from the running fakes, so both servers have to be created
        // before the endpoints are filled in.
        Endpoints e = Endpoints::defaults();
        e.gmailHost = gmail->host();
        e.tokenUrl = token->tokenUrl();
        e.clientId = QStringLiteral("client");
        auth = new AuthService(e, clock, keychain, network, this);
    }

    void cleanup()
    {
        // The fake host notes requests that it considers improper. Checking here applies that test
        // to all cases, even those that look at the result alone.
        QVERIFY2(gmail->violations().isEmpty(), qPrintable(gmail->violations().join('\n')));
        QVERIFY2(token->problems.isEmpty(), qPrintable(token->problems.join('\n')));
        delete auth;
        delete network;
        delete gmail;
        delete token;
    }

    void makeURL_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<GmailClient::Query>("query");
        QTest::addColumn<QString>("expected"); // after the REST base

        QTest::newRow("no query, no ?") << "threads" << GmailClient::Query {} << "threads";
        // A plus sign left as it is would be read as a space by a server that decodes form-style
        // queries, so a+b would search for something else.
        QTest::newRow("plus travels as %2B") << "messages" << GmailClient::Query {{"q", QStringLiteral("a+b")}} << "messages?q=a%2Bb";
        QTest::newRow("search keeps : and @, space is %20")
            << "threads" << GmailClient::Query {{"q", QStringLiteral("from:ada@example.com is:unread")}}
            << "threads?q=from:ada@example.com%20is:unread";
        // Inside a value &, = and # must be escaped, or they would start a new parameter or end
        // the query. A parameter with no value is written as its bare name, without an equals
        // sign.
        QTest::newRow("order kept, & = # escaped, bare name")
            << "threads" << GmailClient::Query {{"q", QStringLiteral("a&b=c#d")}, {"labelIds", QStringLiteral("INBOX")}, {"flag", std::nullopt}}
            << "threads?q=a%26b%3Dc%23d&labelIds=INBOX&flag";
        QTest::newRow("non-ASCII as UTF-8") << "threads" << GmailClient::Query {{"q", QStringLiteral("café")}} << "threads?q=caf%C3%A9";
        // Slash, ?, # and % are escaped, so the id cannot leave its place in the path. The dots
        // may stay, since ..%2Fx is not a dot segment.
        QTest::newRow("id segment") << QStringLiteral("messages/%1/modify").arg(GmailClient::pathSegment("../x?y#z%"))
                                    << GmailClient::Query {} << "messages/..%2Fx%3Fy%23z%25/modify";
    }

    void makeURL()
    {
        QFETCH(QString, path);
        QFETCH(GmailClient::Query, query);
        QFETCH(QString, expected);
        const QUrl url = client().makeURL(path, query);
        // Compares the encoded form, as other QUrl string forms may decode some escapes and hide a
        // difference.
        QCOMPARE(QString::fromLatin1(url.toEncoded()), gmail->host().toString() + "/gmail/v1/users/me/" + expected);
    }

    void pathSegment_refusesDotSegments_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }

    // Escaping cannot help with these ids: a dot has no reserved meaning to escape, and URL
    // resolution removes segments made of one or two dots. An empty id would address the
    // collection itself, so all three are refused with an exception.
    void pathSegment_refusesDotSegments()
    {
        QFETCH(QString, id);
        QVERIFY_THROWS_EXCEPTION(InvalidIdError, GmailClient::pathSegment(id));
    }

    void hostileId_staysOneSegmentOnTheWire()
    {
        const auto s = settled(client().requestJson("GET", "messages/" + GmailClient::pathSegment("../labels")));
        // Not found as a message id, instead of reaching the labels resource.
        QCOMPARE(s.errorAs<APIError>()->status(), 404);
        // The target as received shows that the slash stayed escaped all the way through Qt's
        // network code.
        QCOMPARE(gmail->requests().constFirst().target, QByteArray("/gmail/v1/users/me/messages/..%2Flabels"));
    }

    // Every row of the send core's failure table: what was sent, with which token, how long
    // the client waited, and what the caller got.
    void failureTable_data()
    {
        // A row scripts the answers in order and lists one token per sending, so tokens and
        // answers have equal length. sleeps holds the waits in ms, and outcome is ok, empty,
        // transport: plus a kind, or the error's user text.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("tokens"); // Authorization of each sending
        QTest::addColumn<QList<int>>("sleeps");
        QTest::addColumn<QString>("outcome");

        const QString b1 = "Bearer access-1", b2 = "Bearer access-2", b3 = "Bearer access-3";
        QTest::newRow("200") << QByteArray("GET") << QStringList {"200"} << QStringList {b1} << QList<int> {} << "ok";
        // The wait doubles per attempt, 1000, 2000, 4000 ms plus the jitter. A fourth 429 ends the
        // call with the server's message.
        QTest::newRow("429 x4: three back-offs, then APIError")
            << QByteArray("GET") << QStringList {"429:Too many", "429:Too many", "429:Too many", "429:Too many"}
            << QStringList {b1, b1, b1, b1} << QList<int> {1000 + jitter, 2000 + jitter, 4000 + jitter} << "Gmail 429: Too many";
        QTest::newRow("429 then 200") << QByteArray("POST") << QStringList {"429", "200"} << QStringList {b1, b1}
                                      << QList<int> {1000 + jitter} << "ok";
        // A 403 counts as a rate limit when its message speaks of one, whatever the case and even
        // inside a longer word. It then shares the back-off of a 429; the permission error in the
        // next row is final.
        QTest::newRow("403 quota (any case, inside a word)")
            << QByteArray("GET") << QStringList {"403:User-rate limit exceeded", "403:QUOTAExceeded", "200"}
            << QStringList {b1, b1, b1} << QList<int> {1000 + jitter, 2000 + jitter} << "ok";
        QTest::newRow("403 other fails at once") << QByteArray("GET") << QStringList {"403:Insufficient Permission"}
                                                 << QStringList {b1} << QList<int> {} << "Gmail 403: Insufficient Permission";
        // A 401 is answered by a forced refresh and a resend without any wait. A second 401 with
        // the new token is passed on to the caller.
        QTest::newRow("401 then 200: forced refresh") << QByteArray("GET") << QStringList {"401", "200"}
                                                      << QStringList {b1, b2} << QList<int> {} << "ok";
        QTest::newRow("401 twice: APIError 401") << QByteArray("GET") << QStringList {"401:Invalid Credentials", "401:Invalid Credentials"}
                                                 << QStringList {b1, b2} << QList<int> {} << "Gmail 401: Invalid Credentials";
        // After a 401 the sendings keep forcing a refresh, so the one that follows the back-off
        // carries a third token and not access-2 again.
        QTest::newRow("401, 429, 200: refresh again after back-off")
            << QByteArray("GET") << QStringList {"401", "429", "200"} << QStringList {b1, b2, b3} << QList<int> {1000 + jitter} << "ok";
        // The 401 does not use up an attempt: the wait after it is 2000 ms, the second step,
        // neither a restart at 1000 nor a jump to 4000.
        QTest::newRow("429, 401, 429, 200: a 401 keeps the attempt")
            << QByteArray("GET") << QStringList {"429", "401", "429", "200"} << QStringList {b1, b1, b2, b3}
            << QList<int> {1000 + jitter, 2000 + jitter} << "ok";
        QTest::newRow("500: no retry") << QByteArray("GET") << QStringList {"500:Backend Error"} << QStringList {b1} << QList<int> {}
                                       << "Gmail 500: Backend Error";
        // A body that is not the expected JSON error yields no message, so the text falls back to
        // the status number.
        QTest::newRow("503 HTML body: HTTP <status>") << QByteArray("GET") << QStringList {"503:html"} << QStringList {b1}
                                                      << QList<int> {} << "Gmail 503: HTTP 503";
        QTest::newRow("404 with Google's message") << QByteArray("GET") << QStringList {"404:Requested entity was not found."}
                                                   << QStringList {b1} << QList<int> {} << "Gmail 404: Requested entity was not found.";
        // This retry waits a flat 1000 ms with no jitter, which tells it from the back-off after a
        // 429.
        QTest::newRow("GET connection lost: one retry after 1 s")
            << QByteArray("GET") << QStringList {"truncated", "200"} << QStringList {b1, b1} << QList<int> {1000} << "ok";
        QTest::newRow("GET connection lost twice: thrown")
            << QByteArray("GET") << QStringList {"truncated", "truncated"} << QStringList {b1, b1} << QList<int> {1000}
            << "transport:NetworkConnectionLost";
        // A lost POST is not repeated, because the server may have carried it out before the
        // connection broke and a second one could act twice.
        QTest::newRow("POST connection lost: thrown at once") << QByteArray("POST") << QStringList {"truncated"} << QStringList {b1}
                                                              << QList<int> {} << "transport:NetworkConnectionLost";
        // The retry for a lost connection is open to the first attempt alone; once a back-off has
        // happened the loss goes to the caller.
        QTest::newRow("GET lost after a back-off: thrown")
            << QByteArray("GET") << QStringList {"429", "truncated"} << QStringList {b1, b1} << QList<int> {1000 + jitter}
            << "transport:NetworkConnectionLost";
        QTest::newRow("GET silent: timed out, retried once")
            << QByteArray("GET") << QStringList {"silent", "200"} << QStringList {b1, b1} << QList<int> {1000} << "ok";
        QTest::newRow("POST silent: timed out at once") << QByteArray("POST") << QStringList {"silent"} << QStringList {b1}
                                                        << QList<int> {} << "transport:TimedOut";
        // Callers can read the result as an object without a special case for answers that have no
        // body.
        QTest::newRow("204 reads as {}") << QByteArray("POST") << QStringList {"204"} << QStringList {b1} << QList<int> {} << "empty";
        QTest::newRow("empty 200 reads as {}") << QByteArray("GET") << QStringList {"200:empty"} << QStringList {b1} << QList<int> {}
                                               << "empty";
    }

    void failureTable()
    {
        QFETCH(QByteArray, method);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, tokens);
        QFETCH(QList<int>, sleeps);
        QFETCH(QString, outcome);

        // messages/m1 (GET) and messages/m1/trash (POST) are both declared by the API.
        const QString relative = method == "GET" ? QStringLiteral("messages/m1") : QStringLiteral("messages/m1/trash");
        for (const QString &a : answers)
            gmail->enqueue(method, FakeGmailServer::restPath(relative), answerFor(a));

        // The 300 ms limit lets the silent rows time out soon, while the outer 10 s leaves room
        // for two sendings and for slow machines.
        const auto s = settled(client(300ms).requestJson(method, relative), 10000);
        QCOMPARE(bearers(relative), tokens);
        QCOMPARE(sleepsMs(), sleeps);
        // Each distinct token stands for one refresh: the tokens 1, 1, 2, 3 mean three refreshes,
        // so no token was fetched without being used.
        QCOMPARE(token->refreshCount, int(QSet<QString>(tokens.begin(), tokens.end()).size()));
        if (outcome == u"ok") {
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            QCOMPARE(s.value->toObject().value("id").toString(), QStringLiteral("m1"));
        } else if (outcome == u"empty") {
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            QCOMPARE(s.value->toObject(), QJsonObject());
        } else if (outcome.startsWith(u"transport:")) {
            const auto e = s.errorAs<TransportError>();
            QVERIFY2(e, qPrintable(s.errorText()));
            QCOMPARE(QVariant::fromValue(int(e->kind())).toInt(),
                     outcome.endsWith(u"TimedOut") ? int(TransportError::Kind::TimedOut) : int(TransportError::Kind::NetworkConnectionLost));
            // Lost connections and time-outs must both count as transient, so that callers can
            // treat them as passing faults.
            QVERIFY(isTransient(s.error));
        } else {
            const auto e = s.errorAs<APIError>();
            QVERIFY2(e, qPrintable(s.errorText()));
            QCOMPARE(e->userText(), outcome);
        }
        // An answer left in the queue would mean that the client stopped earlier than the row
        // says.
        QCOMPARE(gmail->scriptedLeft(method, FakeGmailServer::restPath(relative)), 0);
    }

    void tokenFailure_isThrownUnchanged_andNothingIsSent()
    {
        // With no valid refresh token the token server refuses, and the client has to give up
        // before it contacts Gmail.
        token->validRefreshTokens.clear();
        const auto s = settled(client().requestJson("GET", "labels"));
        QVERIFY(*s.errorAs<AuthError>() == AuthError::signInAgain(ada));
        QCOMPARE(gmail->requests().size(), 0);
    }

    void connectionRefused_isTransient_andAGetIsRetriedOnce()
    {
        // Borrows a port from the system and closes it again, which leaves an address where
        // nothing listens and a connection is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        delete auth;
        Endpoints e = Endpoints::defaults();
        e.gmailHost = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        e.tokenUrl = token->tokenUrl();
        e.clientId = QStringLiteral("client");
        auth = new AuthService(e, clock, keychain, network, this);
        const auto s = settled(client().requestJson("GET", "labels"));
        const auto error = s.errorAs<TransportError>();
        QVERIFY2(error, qPrintable(s.errorText()));
        QCOMPARE(int(error->kind()), int(TransportError::Kind::CannotConnectToHost));
        // One wait of 1000 ms means one retry. The host cannot count the sendings here, because
        // none of them reaches it.
        QCOMPARE(sleepsMs(), QList<int> {1000});
    }

    void cancellation_isNotATimeout()
    {
        gmail->enqueue("GET", FakeGmailServer::restPath("labels"), Answer::noAnswer());
        Cancellation cancellation;
        // The 5 s limit is long enough that the cancellation comes first, so a time-out reported
        // here would be a wrong translation of the abort.
        GmailClient c = client(5s);
        c.options().cancellation = &cancellation;
        // Cancelled once the request is there, however long the token refresh took.
        connect(gmail, &FakeHttpServer::requestReceived, &cancellation, &Cancellation::cancel);
        const auto s = settled(c.requestJson("GET", "labels"));
        QVERIFY2(s.errorAs<CancellationError>(), qPrintable(s.errorText()));
        QVERIFY(!isTransient(s.error));
        QCOMPARE(gmail->requests().size(), 1);
        // A cancelled GET must not be retried, so there is one request, no wait, and an error that
        // is not transient.
        QVERIFY(clock.sleeps.isEmpty());
    }

    void slowAnswerThatKeepsSendingData_isNotTimedOut()
    {
        // 8 chunks 80 ms apart take far longer than the 250 ms inactivity limit.
        Answer slow = Answer::json(200, QJsonObject {{"labels", gmail->labels}, {"pad", QString(400, u'x')}});
        // Seven gaps of 80 ms make 560 ms in total, while no single gap comes near the limit. A
        // limit on the whole transfer would fail here.
        slow.trickled(8, 80);
        gmail->enqueue("GET", FakeGmailServer::restPath("labels"), slow);
        const auto s = settled(client(250ms).requestJson("GET", "labels"));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(s.value->toObject().value("labels").toArray().size(), 2);
        // A single request shows that the answer was accepted the first time and not saved by the
        // retry after a time-out.
        QCOMPARE(gmail->requests().size(), 1);
    }

    void typedRequest_decodesTheMailbox()
    {
        struct Labels
        {
            QJsonArray labels;
            // request<T>() builds its result through this static function, so a type needs no more
            // than a fromJson() to be used with it.
            static Labels fromJson(const QJsonValue &v) { return {v.toObject().value("labels").toArray()}; }
        };
        const auto s = settled(client().request<Labels>("GET", "labels"));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(s.value->labels, gmail->labels);
        const auto body = settled(client().requestJson("POST", "labels", {}, QJsonObject {{"name", "New"}}));
        QCOMPARE(gmail->requests().last().header("Content-Type"), QByteArray("application/json"));
        // The body is compact JSON without added spaces or line breaks. This check and the one
        // above look at what was sent; the outcome of the POST does not matter here.
        QCOMPARE(gmail->requests().last().body, QByteArray(R"({"name":"New"})"));
        Q_UNUSED(body);
    }

    void redirectToAnotherOrigin_isNotFollowed()
    {
        // A second server listens on another port, and a different port is a different origin.
        // Following the redirect could hand the bearer token to a host it was not meant for.
        FakeHttpServer elsewhere;
        gmail->enqueue("GET", FakeGmailServer::restPath("labels"),
                       Answer::empty(302).withHeader("Location", elsewhere.url("/steal").toEncoded()));
        const auto s = settled(client().requestJson("GET", "labels"));
        QVERIFY(!s.ok());
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void fakeHost_refusesRequestsTheApiDoesNotDeclare_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("declared");
        QTest::newRow("threads list with q") << QByteArray("GET") << "/gmail/v1/users/me/threads?q=x&maxResults=5" << true;
        QTest::newRow("global parameter") << QByteArray("GET") << "/gmail/v1/users/me/labels?fields=labels" << true;
        QTest::newRow("upload path") << QByteArray("POST") << "/upload/gmail/v1/users/me/messages/send?uploadType=multipart" << true;
        QTest::newRow("unknown parameter") << QByteArray("GET") << "/gmail/v1/users/me/threads?query=x" << false;
        QTest::newRow("wrong verb") << QByteArray("DELETE") << "/gmail/v1/users/me/labels" << false;
        QTest::newRow("unknown path") << QByteArray("GET") << "/gmail/v1/users/me/mailboxes" << false;
        QTest::newRow("dot-dot id") << QByteArray("GET") << "/gmail/v1/users/me/messages/.." << false;
    }

    // Checks the fake host's rule book directly: if it let undeclared requests through, the
    // clean-up check in the other tests would mean little.
    void fakeHost_refusesRequestsTheApiDoesNotDeclare()
    {
        QString why;
        const auto discovery = GmailDiscovery::load(&why);
        // Without the API description there is nothing to check against, so the test is skipped
        // with the loader's reason and not failed.
        if (!discovery)
            QSKIP(qPrintable(why));
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, declared);
        // The host name is a dummy needed to form a full URL; the check receives the path and the
        // parameter names alone.
        const QUrl url(QStringLiteral("http://h") + path);
        QStringList names;
        for (const auto &item : QUrlQuery(url).queryItems())
            names.append(item.first);
        // The path is passed encoded, so an escaped slash inside an id is not mistaken for a
        // separator. An empty string means that the request is declared.
        const QString problem = discovery->check(method, url.path(QUrl::FullyEncoded), names);
        QVERIFY2(problem.isEmpty() == declared, qPrintable(problem));
    }

    void logOfARefreshAndRequestCycle_holdsNoSecret()
    {
        // Static because a Qt message handler is a plain function pointer: the lambda may not
        // capture, so it can reach nothing but static storage. It is cleared first because it
        // would keep lines from an earlier run.
        static QStringList lines;
        lines.clear();
        QLoggingCategory::setFilterRules(appId() + QStringLiteral(".*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
            lines.append(QString::fromLatin1(ctx.category) + u' ' + msg);
        });
        // The 401 forces a refresh and the 429 a back-off before the request succeeds, so the log
        // covers those paths as well as the plain one.
        gmail->enqueue("GET", FakeGmailServer::restPath("labels"), answerFor("401"));
        gmail->enqueue("GET", FakeGmailServer::restPath("labels"), answerFor("429"));
        const auto s = settled(client().requestJson("GET", "labels"));
        // Restored before the checks, as a failing one returns at once and would leave the
        // capturing handler installed for the rest of the run.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY2(s.ok(), qPrintable(s.errorText()));

        // Guards against an empty pass: with nothing captured, the search for secrets below would
        // succeed without having looked at a line.
        QVERIFY2(lines.size() >= 3, "the cycle logs at debug level");
        for (const QString &line : std::as_const(lines)) {
            for (const QString &secret : {refreshToken, QStringLiteral("access-1"), QStringLiteral("access-2"),
                                          QStringLiteral("id-1"), QStringLiteral("Bearer"), QStringLiteral("refresh_token=")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(GmailClientTest)
#include "tst_gmailclient.moc"
