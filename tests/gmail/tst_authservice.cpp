/*
 * Runs AuthService against a local fake token server, an in-memory keychain and a fake clock, and
 * checks what it sends, caches and reports. init() builds these pieces afresh for a test, and
 * cleanup() fails the test if the server noted a problem with a request. A typical test scripts or
 * delays the server's next answer, waits for tokens() or idToken(), then compares the outcome with
 * the number of requests that arrived. That count tells a cached answer or a shared refresh from a
 * new one. The service takes its endpoints and keychain at construction, so tests that change them
 * delete auth and build another.
 */
#include "gmail/AuthError.h"
#include "gmail/AuthService.h"
#include "support/FakeClock.h"
#include "support/FakeTokenServer.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/NetworkAccessManager.h"
#include "kit/TaskHelpers.h"
#include "gmail/TransportError.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

namespace {
const QString ada = QStringLiteral("ada@example.com");
// Holds +, /, = and & on purpose: left unescaped in a form body, & would end the field early and +
// would be read as a space, so the server would not recognise the token.
const QString refreshToken = QStringLiteral("1//ref+resh/tok=en&x");
} // namespace

class AuthServiceTest : public QObject
{
    Q_OBJECT

private:
    FakeTokenServer *server = nullptr;
    FakeClock clock;
    std::shared_ptr<MemoryKeychainBackend> keychain;
    NetworkAccessManager *network = nullptr;
    AuthService *auth = nullptr;

    // Reads server->tokenUrl(), so the server must exist before this is called. With the default
    // argument the secret stays empty, which stands for a client that has none configured.
    Endpoints endpoints(const QString &secret = {}) const
    {
        Endpoints e = Endpoints::defaults();
        e.tokenUrl = server->tokenUrl();
        e.clientId = QStringLiteral("client-123");
        e.clientSecret = secret;
        return e;
    }

private slots:
    void init()
    {
        // The clock is a member that gets overwritten, not reallocated, so the time and state left
        // by the previous test are gone before the new service is built on it.
        clock = FakeClock();
        server = new FakeTokenServer(this);
        server->expectedClientId = QStringLiteral("client-123");
        server->validRefreshTokens = {refreshToken};
        keychain = std::make_shared<MemoryKeychainBackend>();
        // Seeds the one account that can refresh: the same token is stored here and listed as
        // valid on the server, so an unscripted refresh succeeds with access-1, then access-2 and
        // so on.
        keychain->set(Keychain::googleService(), ada, refreshToken);
        network = new NetworkAccessManager(this);
        auth = new AuthService(endpoints(), clock, keychain, network, this);
    }

    void cleanup()
    {
        QVERIFY2(server->problems.isEmpty(), qPrintable(server->problems.join('\n')));
        // The service goes first because it was given the network manager, and the manager goes
        // before the server its connections lead to.
        delete auth;
        delete network;
        delete server;
    }

    void refresh_postsTheFormAndCachesTheAnswer()
    {
        const auto s = settled(auth->tokens(ada));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(s.value->access, QStringLiteral("access-1"));
        QCOMPARE(s.value->id, QStringLiteral("id-1"));
        // An exact comparison, which works because the fake clock stands still between the refresh
        // and this line.
        QCOMPARE(s.value->expiry, clock.now().addingSeconds(3600));
        const auto request = server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The form starts with the client id and carries no secret when none is configured.
        QVERIFY(request.body.startsWith("client_id=client-123&grant_type=refresh_token&refresh_token="));
        QVERIFY(!request.body.contains("client_secret"));

        // Served from memory afterwards.
        QCOMPARE(settled(auth->tokens(ada)).value->access, QStringLiteral("access-1"));
        QCOMPARE(server->refreshCount, 1);
    }

    void refresh_sendsTheClientSecretWhenConfigured()
    {
        delete auth;
        auth = new AuthService(endpoints(QStringLiteral("s3cret+/")), clock, keychain, network, this);
        // The + and / in the secret must survive form encoding. A wrongly escaped value would not
        // match what the server expects.
        server->expectedClientSecret = QStringLiteral("s3cret+/");
        const auto s = settled(auth->tokens(ada));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(server->refreshCount, 1);
    }

    void tenConcurrentCallers_shareOneRefresh()
    {
        // Keeps the first refresh open for 100 ms, so the other nine calls arrive while it is
        // still running and have something to join.
        server->delayMs = 100;
        std::vector<QCoro::Task<Settled<AuthService::Tokens>>> calls;
        // Calls 0, 3, 6 and 9 force a refresh and the other six do not. Forced and plain callers
        // must end up sharing the same request.
        for (int i = 0; i < 10; ++i)
            calls.push_back(settle(auth->tokens(ada, i % 3 == 0)));
        // Spins the event loop until all ten are done, so that they overlap. Waiting for them one
        // by one from the start would not bound the total time to 5 s.
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(calls.begin(), calls.end(), [](auto &t) { return t.isReady(); }); }, 5000));
        for (auto &call : calls) {
            const auto s = QCoro::waitFor(call);
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            QCOMPARE(s.value->access, QStringLiteral("access-1"));
        }
        QCOMPARE(server->requests().size(), 1);
        // The record of the running refresh must be cleared when it ends, or later calls would
        // join something already finished.
        QVERIFY(!auth->isRefreshing(ada));
    }

    void tenConcurrentCallers_allGetTheSameFailure()
    {
        // One failure is scripted. A caller that started its own request would get the server's
        // normal, successful answer instead and fail the error check below.
        server->enqueue("POST", FakeTokenServer::path, FakeTokenServer::oauthError(400, "invalid_grant").delayed(100));
        std::vector<QCoro::Task<Settled<AuthService::Tokens>>> calls;
        for (int i = 0; i < 10; ++i)
            calls.push_back(settle(auth->tokens(ada)));
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(calls.begin(), calls.end(), [](auto &t) { return t.isReady(); }); }, 5000));
        for (auto &call : calls) {
            const auto error = QCoro::waitFor(call).errorAs<AuthError>();
            QVERIFY(error);
            QVERIFY(*error == AuthError::signInAgain(ada));
        }
        QCOMPARE(server->requests().size(), 1);
    }

    // Maps a token endpoint answer to its result. kind is -1 for success, otherwise an
    // AuthError::Kind; errorStatus is the HTTP status the error must carry, which is 0 for
    // SignInAgain even when the answer was 400 or 401.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: success
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<double>("lifetime");

        const int ok = -1;
        QTest::newRow("no expires_in: 3000 s") << 200 << QByteArray(R"({"access_token":"a"})") << ok << 0 << 3000.0;
        QTest::newRow("fractional expires_in") << 200 << QByteArray(R"({"access_token":"a","expires_in":12.5})") << ok << 0 << 12.5;
        // An error field outweighs both the 200 status and the access token beside it.
        QTest::newRow("200 with invalid_grant") << 200 << QByteArray(R"({"access_token":"a","error":"invalid_grant"})")
                                                << int(AuthError::Kind::SignInAgain) << 0 << 0.0;
        QTest::newRow("invalid_client") << 401 << QByteArray(R"({"error":"invalid_client"})") << int(AuthError::Kind::SignInAgain) << 0 << 0.0;
        QTest::newRow("unauthorized_client") << 400 << QByteArray(R"({"error":"unauthorized_client"})") << int(AuthError::Kind::SignInAgain) << 0 << 0.0;
        QTest::newRow("invalid_request") << 400 << QByteArray(R"({"error":"invalid_request"})") << int(AuthError::Kind::RefreshFailed) << 400 << 0.0;
        QTest::newRow("503 html") << 503 << QByteArray("<html>busy</html>") << int(AuthError::Kind::RefreshFailed) << 503 << 0.0;
        // A lifetime of the wrong JSON type rejects the whole answer; it does not fall back to the
        // 3000 s used when the field is missing.
        QTest::newRow("expires_in as a string voids the answer") << 200 << QByteArray(R"({"access_token":"a","expires_in":"60"})")
                                                                 << int(AuthError::Kind::RefreshFailed) << 200 << 0.0;
        QTest::newRow("200 without access_token") << 200 << QByteArray("{}") << int(AuthError::Kind::RefreshFailed) << 200 << 0.0;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, errorStatus);
        QFETCH(double, lifetime);
        server->enqueue("POST", FakeTokenServer::path, FakeHttpServer::Answer::bytes(status, body, "application/json"));
        const auto s = settled(auth->tokens(ada));
        if (kind < 0) {
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            QCOMPARE(s.value->access, QStringLiteral("a"));
            QVERIFY(!s.value->id);
            // For the fractional row this is now plus 12.5 s, so the lifetime must not be rounded
            // to whole seconds.
            QCOMPARE(s.value->expiry, clock.now().addingSeconds(lifetime));
        } else {
            const auto error = s.errorAs<AuthError>();
            QVERIFY2(error, qPrintable(s.errorText()));
            QCOMPARE(int(error->kind()), kind);
            QCOMPARE(error->status(), errorStatus);
            QCOMPARE(error->email(), ada);
        }
    }

    void missingOrLockedKeychain_makesNoRequest_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no item") << false << int(AuthError::Kind::NoToken)
                                 << "ada@example.com is not signed in on this device. Sign in again in Accounts.";
        QTest::newRow("locked") << true << int(AuthError::Kind::KeychainUnavailable)
                                << "The sign-in for ada@example.com is locked until the keyring is unlocked. Retrying soon.";
    }

    // Both rows fail before anything is sent, but with different kinds: a missing item needs a new
    // sign-in, while a locked keyring is a passing state that the text promises to retry.
    void missingOrLockedKeychain_makesNoRequest()
    {
        QFETCH(bool, locked);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The locked case keeps the stored token and only blocks access to it. The other case
        // swaps in an empty backend, and the service has to be rebuilt because it was constructed
        // with the old one; the commas keep those steps in the single else branch.
        if (locked)
            keychain->setLocked(true);
        else
            keychain = std::make_shared<MemoryKeychainBackend>(), delete auth,
            auth = new AuthService(endpoints(), clock, keychain, network, this);
        const auto error = settled(auth->tokens(ada)).errorAs<AuthError>();
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->userText(), text);
        QCOMPARE(server->requests().size(), 0);
    }

    void freshness_boundaryIs90Seconds_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<int>("requests");
        // The margin is strict: an entry is served from memory with more than 90 s left, and
        // exactly 90 s already counts as due for a refresh.
        QTest::newRow("91 s ahead: cached") << 91.0 << 0;
        QTest::newRow("90 s ahead: refresh") << 90.0 << 1;
        QTest::newRow("expired: refresh") << -5.0 << 1;
    }

    void freshness_boundaryIs90Seconds()
    {
        QFETCH(double, ahead);
        QFETCH(int, requests);
        auth->store({QStringLiteral("stored"), std::nullopt, clock.now().addingSeconds(ahead)}, ada);
        const auto s = settled(auth->tokens(ada));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QCOMPARE(server->requests().size(), requests);
        QCOMPARE(s.value->access, requests ? QStringLiteral("access-1") : QStringLiteral("stored"));
    }

    void force_refreshesAFreshEntry_andJoinsARunningRefresh()
    {
        // With 3600 s left this entry would be served to a plain call, so the request seen below
        // can come only from the force flag.
        auth->store({QStringLiteral("stored"), std::nullopt, clock.now().addingSeconds(3600)}, ada);
        server->delayMs = 100;
        auto first = settle(auth->tokens(ada, true));
        // Also forced, yet it must not queue a second refresh: one that is already running is as
        // new as the caller can ask for.
        auto second = settle(auth->tokens(ada, true));
        QVERIFY(QTest::qWaitFor([&] { return first.isReady() && second.isReady(); }, 5000));
        QCOMPARE(QCoro::waitFor(first).value->access, QStringLiteral("access-1"));
        QCOMPARE(QCoro::waitFor(second).value->access, QStringLiteral("access-1"));
        QCOMPARE(server->requests().size(), 1);
    }

    void failedRefresh_keepsTheStaleEntry_andTheNextCallTriesAgain()
    {
        // 10 s left is inside the 90 s margin, so tokens() tries to refresh although the entry has
        // not expired.
        const AuthService::Tokens stale {QStringLiteral("stale"), std::nullopt, clock.now().addingSeconds(10)};
        auth->store(stale, ada);
        server->enqueue("POST", FakeTokenServer::path, FakeHttpServer::Answer::text(500, "oops"));
        QVERIFY(settled(auth->tokens(ada)).errorAs<AuthError>());
        // A failed refresh leaves the old entry in place, and the failure itself is not cached:
        // the next call sends request number two and succeeds.
        QCOMPARE(auth->cached(ada), stale);
        QCOMPARE(settled(auth->tokens(ada)).value->access, QStringLiteral("access-1"));
        QCOMPARE(server->requests().size(), 2);
    }

    void networkFailure_reachesTheCallerUnchanged()
    {
        // Headers, then the connection closes mid-body (a drop before any byte Qt resends itself).
        server->enqueue("POST", FakeTokenServer::path,
                        FakeHttpServer::Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"access"));
        // A broken connection must arrive as TransportError and not be wrapped in an AuthError, so
        // that callers can tell a network fault from a refused sign-in.
        const auto s = settled(auth->tokens(ada));
        QVERIFY2(s.errorAs<TransportError>(), qPrintable(s.errorText()));
    }

    void storeOrForgetDuringARefresh_winsOverIt_data()
    {
        QTest::addColumn<bool>("forget");
        QTest::newRow("store") << false;
        QTest::newRow("forget") << true;
    }

    void storeOrForgetDuringARefresh_winsOverIt()
    {
        server->delayMs = 150;
        auto running = settle(auth->tokens(ada));
        // Waits until the request has reached the server. Storing or forgetting earlier would
        // happen before the refresh was under way and would not test the race.
        QTRY_COMPARE(server->requests().size(), 1);
        const AuthService::Tokens signedIn {QStringLiteral("from-sign-in"), QStringLiteral("id"), clock.now().addingSeconds(3600)};
        QFETCH(bool, forget);
        if (forget)
            auth->forget(ada);
        else
            auth->store(signedIn, ada);
        QVERIFY(QTest::qWaitFor([&] { return running.isReady(); }, 5000));
        // The waiting caller still gets the refreshed token, but that late answer must not
        // overwrite a newer sign-in or bring back a forgotten account.
        QCOMPARE(QCoro::waitFor(running).value->access, QStringLiteral("access-1"));
        if (forget)
            QVERIFY(!auth->cached(ada));
        else
            QCOMPARE(auth->cached(ada), signedIn);
    }

    void idToken_forcesOneRefresh_thenGivesUp()
    {
        // The entry is fresh but has no id token, so idToken() has to force a refresh even though
        // tokens() would be content with the cache.
        auth->store({QStringLiteral("stored"), std::nullopt, clock.now().addingSeconds(3600)}, ada);
        server->issueIdToken = false;
        const auto error = settled(auth->idToken(ada)).errorAs<AuthError>();
        QVERIFY(error);
        QVERIFY(*error == AuthError::noToken(ada));
        // The refreshed answer lacks an id token too. One attempt is the limit, or an account that
        // gets none would keep asking the server.
        QCOMPARE(server->refreshCount, 1);

        server->issueIdToken = true;
        // The entry cached by the first refresh still has no id token, so another refresh is
        // forced. It is the server's second, hence id-2.
        QCOMPARE(*settled(auth->idToken(ada)).value, QStringLiteral("id-2"));
    }

    void emptyClientId_stillSendsTheField()
    {
        delete auth;
        Endpoints e = endpoints();
        e.clientId.clear();
        server->expectedClientId.clear();
        auth = new AuthService(e, clock, keychain, network, this);
        QVERIFY(settled(auth->tokens(ada)).ok());
        // The field is sent with an empty value, not left out, and keeps its place at the start of
        // the form.
        QVERIFY(server->requests().constFirst().body.startsWith("client_id=&"));
    }
};

QTEST_GUILESS_MAIN(AuthServiceTest)
#include "tst_authservice.moc"
