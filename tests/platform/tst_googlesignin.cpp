/*
 * Drives the Google sign-in client from start to end against a fake OAuth server. The client hands
 * an authorization URL to the browser opener, the server redirects that browser to the client's
 * loopback address with a code, and the client exchanges the code for tokens. Tests shape the
 * server's answers first, then run the sign-in and compare what the server received with what the
 * client returned. Failed runs are told apart by exception type, cancellation or error. Photo
 * addresses and the window check are tested without a server.
 */
#include "support/FakeClock.h"
#include "support/FakeOAuthServer.h"
#include "platform/GoogleSignIn.h"
#include "kit/TaskHelpers.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

const QString modify = GoogleSignInClient::gmailModifyScope;
const QString send = GoogleSignInClient::gmailSendScope;

} // namespace

class TestGoogleSignIn : public QObject
{
    Q_OBJECT

    // One sign-in against the fake, with a browser that follows the authorization URL.
    struct Run
    {
        FakeOAuthServer server;
        FakeClock clock;
        QNetworkAccessManager browser;
        QList<QUrl> opened;
        QByteArray callbackPage; // what the browser showed after the redirect to the client
        // Declared last and so destroyed first, because the client keeps a pointer to clock and an
        // opener that captures this Run.
        std::unique_ptr<GoogleSignIn> client;

        explicit Run(const QString &secret = {})
        {
            // Fields not set here keep their defaults. The authorize and token addresses must both
            // point at the fake, or requests would go to the default addresses.
            Endpoints e = Endpoints::defaults();
            e.authorizeUrl = server.authorizeUrl();
            e.tokenUrl = server.tokenUrl();
            e.clientId = QStringLiteral("123-test.apps.googleusercontent.com");
            e.clientSecret = secret;
            client = std::make_unique<GoogleSignIn>(e);
            client->setClock(&clock);
            // Lets the browser follow the server's redirect to the client by itself. This policy
            // refuses only a step from https down to http.
            browser.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
            client->setBrowserOpener([this](QUrl url) {
                opened.append(url);
                // get() returns at once, so the opener does not block the client, which must be
                // free to receive the redirect.
                QNetworkReply *reply = browser.get(QNetworkRequest(url));
                QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                    // After redirects, url() is the final address. The fake may be on the same
                    // host, so the path is compared too: a reply that ended on the authorize path
                    // is the server's page and not the client's.
                    if (reply->url().host() == QLatin1String("127.0.0.1") && reply->url().path() != server.authorizeUrl().path())
                        callbackPage = reply->readAll();
                    reply->deleteLater();
                });
            });
        }

        // Blocks until the sign-in ends or the time limit is reached. A failure is kept in the
        // Settled object instead of being thrown, so tests rethrow its error to look at the type.
        Settled<GoogleSignInResult> signIn(QStringList scopes = {modify, send})
        {
            return settled(client->signIn(std::move(scopes)), 10000);
        }
    };

private Q_SLOTS:
    void signIn_exchangesCodeWithPkce_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("encodedInRedirect");
        QTest::addColumn<QString>("secret");
        // Qt 6.4 encodes a received "%2F" once more unless the client undoes it.
        QTest::newRow("google code, %2F in redirect") << QStringLiteral("4/0AfJohXk-tE5t/x_Y") << true << QString();
        // The same code without the encoding: undoing the extra encoding must leave a literal
        // slash as it is, and both rows expect the same text in the token request.
        QTest::newRow("google code, literal / in redirect") << QStringLiteral("4/0AfJohXk-tE5t/x_Y") << false << QString();
        QTest::newRow("plain code, configured secret") << QStringLiteral("abc123") << true << QStringLiteral("s3cret");
    }
    void signIn_exchangesCodeWithPkce()
    {
        QFETCH(QString, code);
        QFETCH(bool, encodedInRedirect);
        QFETCH(QString, secret);
        Run run(secret);
        run.server.code = code;
        run.server.percentEncodeCode = encodedInRedirect;
        // The server grants the email scope in its long form, while the client asks for plain
        // "email". So the checks below look for the two Gmail scopes and do not expect an equal
        // list.
        run.server.grantedScope = QStringLiteral("openid https://www.googleapis.com/auth/userinfo.email ") + modify + u' ' + send;

        const auto s = run.signIn();
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        QVERIFY(s.value);
        QCOMPARE(run.opened.size(), 1);

        QCOMPARE(run.server.authorizations.size(), 1);
        const auto &a = run.server.authorizations.first();
        QCOMPARE(a.responseType, QStringLiteral("code"));
        QCOMPARE(a.clientId, QStringLiteral("123-test.apps.googleusercontent.com"));
        QCOMPARE(a.scope, QStringLiteral("openid email profile ") + modify + u' ' + send);
        QCOMPARE(a.challengeMethod, QStringLiteral("S256"));
        // S256 sends a SHA-256 digest as unpadded base64url: 32 bytes are 256 bits, and at 6 bits
        // a character that takes 43 characters.
        QCOMPARE(a.codeChallenge.size(), 43);
        // Google issues a refresh token only for offline access, and asking for consent again
        // makes it do so for an account that has already agreed.
        QCOMPARE(a.accessType, QStringLiteral("offline"));
        QCOMPARE(a.prompt, QStringLiteral("consent"));
        // The state's value is up to the client, so only a minimum length is checked. The wrong
        // state row further down covers the comparison.
        QVERIFY(a.state.size() >= 8);
        const QUrl redirect(a.redirectUri);
        QCOMPARE(redirect.scheme(), QStringLiteral("http"));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));

        QCOMPARE(run.server.tokenRequests.size(), 1);
        const auto &t = run.server.tokenRequests.first();
        QCOMPARE(t.grantType, QStringLiteral("authorization_code"));
        QCOMPARE(t.code, code);
        // OAuth requires the token request to repeat the redirect URI of the authorization
        // request, so the two are compared with each other and not with a fixed address.
        QCOMPARE(t.redirectUri, a.redirectUri);
        QVERIFY(t.verifierMatched);
        // An empty secret must be left out of the request, not sent as an empty field, so presence
        // and value are checked separately.
        QCOMPARE(t.hasClientSecret, !secret.isEmpty());
        QCOMPARE(t.clientSecret, secret);

        const GoogleSignInResult &r = *s.value;
        QVERIFY(r.profile);
        QCOMPARE(r.profile->email, QStringLiteral("Ann.Example@gmail.com"));
        QCOMPARE(r.profile->name, QStringLiteral("Ann Example"));
        QCOMPARE(r.profile->photoUrl, QUrl(QStringLiteral("https://lh3.googleusercontent.com/a/ACg8ocK=s96-c")));
        QCOMPARE(r.idToken, FakeOAuthServer::unsignedJwt(run.server.claims));
        QCOMPARE(r.accessToken, run.server.accessToken);
        // An exact comparison is possible because the client takes the time from run.clock and not
        // from the system.
        QCOMPARE(r.accessTokenExpiry, run.clock.now().addingSeconds(3599));
        QCOMPARE(r.refreshToken, run.server.refreshToken);
        QVERIFY(r.grantedScopes);
        QVERIFY(r.grantedScopes->contains(modify));
        QVERIFY(r.grantedScopes->contains(send));
        QVERIFY(!r.serverAuthCode);
        QVERIFY(run.client->isSignedIn());
        run.client->signOut();
        QVERIFY(!run.client->isSignedIn());
    }

    // The result carries what Google granted; judging it is the caller's business.
    void signIn_reportsGrantedScopesAsGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("scope");
        QTest::addColumn<std::optional<QStringList>>("expected");
        // The scope string is split at spaces and keeps its order. When the server sends no scope
        // field the list is absent, not empty, so a caller can tell "not stated" from "nothing
        // granted".
        QTest::newRow("send missing") << std::optional<QString>(QStringLiteral("openid email ") + modify)
                                      << std::optional<QStringList>(QStringList{QStringLiteral("openid"), QStringLiteral("email"), modify});
        QTest::newRow("no scope field") << std::optional<QString>() << std::optional<QStringList>();
    }
    void signIn_reportsGrantedScopesAsGiven()
    {
        QFETCH(std::optional<QString>, scope);
        QFETCH(std::optional<QStringList>, expected);
        Run run;
        run.server.grantedScope = scope;
        // With no lifetime in the token answer, the expiry has to stay unset and not be filled
        // with a guess.
        run.server.expiresIn.reset();
        const auto s = run.signIn();
        QVERIFY(s.value);
        QCOMPARE(s.value->grantedScopes, expected);
        QVERIFY(!s.value->accessTokenExpiry);
    }

    void signIn_profileComesFromIdToken_data()
    {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<bool>("withIdToken");
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QUrl>>("photo");
        const QString email = QStringLiteral("bob@example.org");
        // Without a name claim the email address serves as the name.
        QTest::newRow("no name, no picture") << QJsonObject{{QStringLiteral("email"), email}} << true << true << email
                                            << std::optional<QUrl>();
        // A picture address without options gets the suffix for size 96, the same result as
        // photoUrlForSize() gives for a bare id.
        QTest::newRow("bare picture id") << QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("name"), QStringLiteral("Bob")},
                                                        {QStringLiteral("picture"), QStringLiteral("https://lh3.googleusercontent.com/a/XYZ")}}
                                         << true << true << QStringLiteral("Bob")
                                         << std::optional<QUrl>(QUrl(QStringLiteral("https://lh3.googleusercontent.com/a/XYZ=s96-c")));
        // The email is the one claim a profile cannot do without. The sign-in still succeeds and
        // returns the ID token, only without a profile.
        QTest::newRow("no email claim") << QJsonObject{{QStringLiteral("name"), QStringLiteral("Bob")}} << true << false << QString()
                                        << std::optional<QUrl>();
        QTest::newRow("no ID token") << QJsonObject{} << false << false << QString() << std::optional<QUrl>();
    }
    void signIn_profileComesFromIdToken()
    {
        QFETCH(QJsonObject, claims);
        QFETCH(bool, withIdToken);
        QFETCH(bool, hasProfile);
        QFETCH(QString, name);
        QFETCH(std::optional<QUrl>, photo);
        Run run;
        run.server.claims = claims;
        run.server.includeIdToken = withIdToken;
        const auto s = run.signIn();
        QVERIFY(s.value);
        QCOMPARE(s.value->idToken.has_value(), withIdToken);
        QCOMPARE(s.value->profile.has_value(), hasProfile);
        if (hasProfile) {
            QCOMPARE(s.value->profile->name, name);
            QCOMPARE(s.value->profile->photoUrl, photo);
        }
    }

    void signIn_endsAsCancellation_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("action"); // 0 none, 1 cancel(), 2 signOut()
        QTest::addColumn<int>("reason");
        // Leaves server.error at the fake's default. The next test uses the same outcome with
        // "server_error" and expects an error, so the code sent by the server decides which of the
        // two it is.
        QTest::newRow("access_denied") << int(FakeOAuthServer::Outcome::Error) << 0
                                       << int(GoogleSignInCancelled::Reason::AccessDenied);
        QTest::newRow("no redirect in time") << int(FakeOAuthServer::Outcome::Never) << 0
                                             << int(GoogleSignInCancelled::Reason::TimedOut);
        QTest::newRow("user cancel") << int(FakeOAuthServer::Outcome::Never) << 1 << int(GoogleSignInCancelled::Reason::UserCancelled);
        QTest::newRow("sign-out meanwhile") << int(FakeOAuthServer::Outcome::Never) << 2
                                            << int(GoogleSignInCancelled::Reason::UserCancelled);
    }
    void signIn_endsAsCancellation()
    {
        QFETCH(int, outcome);
        QFETCH(int, action);
        QFETCH(int, reason);
        Run run;
        run.server.outcome = FakeOAuthServer::Outcome(outcome);
        // With an action the limit is an hour, so only cancel() or signOut() can end the wait.
        // Without one, 300 ms keeps the timeout row short, and the access_denied row has to finish
        // within it.
        run.client->setRedirectTimeout(action == 0 ? 300ms : 1h);
        // Uses settle() and not the blocking settled(), because the test has to act while the
        // sign-in is still running.
        auto task = settle(run.client->signIn({modify, send}));
        if (action) {
            // Once the server has seen the authorization request, the action falls in the middle
            // of the sign-in and not before it.
            QTRY_COMPARE(run.server.authorizations.size(), 1);
            action == 1 ? run.client->cancel() : run.client->signOut();
        }
        QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
        const auto s = QCoro::waitFor(task);
        QVERIFY(!s.value);
        try {
            // Rethrowing is how the type of a stored exception is examined; any type other than
            // the expected one lands in the catch-all below.
            std::rethrow_exception(s.error);
        } catch (const GoogleSignInCancelled &e) {
            QCOMPARE(int(e.reason()), reason);
        } catch (...) {
            QFAIL("not a cancellation");
        }
        // A sign-in that was cancelled must never have asked for tokens.
        QVERIFY(run.server.tokenRequests.isEmpty());
        QVERIFY(!run.client->isSignedIn());
    }

    void signIn_otherFailuresAreErrors_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("tokenAnswer"); // "", "refused" or "lost"
        QTest::addColumn<QString>("logPart");
        QTest::newRow("authorization error") << int(FakeOAuthServer::Outcome::Error) << "" << QStringLiteral("server_error");
        QTest::newRow("wrong state") << int(FakeOAuthServer::Outcome::WrongState) << "" << QStringLiteral("state");
        QTest::newRow("token refused") << int(FakeOAuthServer::Outcome::Code) << "refused" << QStringLiteral("400 invalid_grant");
        // Every string contains the empty one, so this row checks only the exception type and that
        // there is a text for the user.
        QTest::newRow("token answer lost") << int(FakeOAuthServer::Outcome::Code) << "lost" << QString();
    }
    void signIn_otherFailuresAreErrors()
    {
        QFETCH(int, outcome);
        QFETCH(QString, tokenAnswer);
        QFETCH(QString, logPart);
        Run run;
        // The enum travels through the table as an int and is cast back here.
        run.server.outcome = FakeOAuthServer::Outcome(outcome);
        run.server.error = QStringLiteral("server_error");
        if (tokenAnswer == u"refused")
            run.server.enqueue("POST", QStringLiteral("/token"),
                               FakeHttpServer::Answer::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}));
        else if (tokenAnswer == u"lost") // enough drops for any resend
            run.server.enqueue("POST", QStringLiteral("/token"), FakeHttpServer::Answer::drop(), 3);
        const auto s = run.signIn();
        QVERIFY(!s.value);
        try {
            std::rethrow_exception(s.error);
        } catch (const CancellationError &) {
            QFAIL("a failure must not read as a cancellation");
        } catch (const GoogleSignInError &e) {
            QVERIFY2(e.logText().contains(logPart), qPrintable(e.logText()));
            QVERIFY(!e.userText().isEmpty());
        }
        QVERIFY(!run.client->isSignedIn());
        // An authorization code is good for one use, so repeating the exchange after a lost answer
        // could not succeed. Rows that fail before the exchange are left out of this check.
        if (!tokenAnswer.isEmpty()) // the code exchange reaches the server once
            QCOMPARE(run.server.requests("POST", QStringLiteral("/token")).size(), 1);
    }

    // The page the browser shows after the redirect is one HTML document, not one inside another.
    void signIn_callbackPageIsOneDocument()
    {
        Run run;
        QVERIFY(run.signIn().ok());
        // The sign-in can end before the browser has read its page, so the page is awaited
        // separately.
        QTRY_VERIFY(!run.callbackPage.isEmpty());
        // The searched texts leave off the closing bracket, so tags with attributes are counted
        // too.
        QCOMPARE(run.callbackPage.count("<html"), 1);
        QCOMPARE(run.callbackPage.count("<body"), 1);
        QCOMPARE(run.callbackPage.count("<!DOCTYPE"), 0);
        QVERIFY(run.callbackPage.contains("You can close this window and return to Zorvel Mail."));
    }

    // No browser: the address is handed on at once and the sign-in waits for it to be opened by
    // hand; the address is withdrawn when the sign-in ends.
    void signIn_withoutBrowser_reportsTheAddressAndWaits()
    {
        Run run;
        QList<QUrl> addresses;
        // Connected before signIn() starts, so that the first address cannot be missed.
        connect(run.client.get(), &GoogleSignIn::signInAddressChanged, this, [&](const QUrl &url) { addresses.append(url); });
        run.client->setBrowserOpener([&](QUrl url) {
            run.opened.append(url);
            // Returning false tells the client that no browser was opened. The opener in Run
            // returns nothing.
            return false;
        });
        auto task = run.client->signIn({modify, send});
        QTRY_COMPARE(run.opened.size(), 1);
        QCOMPARE(addresses, QList<QUrl> { run.opened.first() });
        QCOMPARE(run.client->signInAddress(), run.opened.first());
        // Opened by hand.
        QNetworkReply *reply = run.browser.get(QNetworkRequest(addresses.last()));
        auto s = settled(std::move(task), 10000);
        // Deleted only after the sign-in has ended, since deleting a running reply aborts the
        // request that has to follow the redirect.
        reply->deleteLater();
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        // One signal brought the address and the second an empty URL, which is how the withdrawal
        // is announced.
        QCOMPARE(addresses.size(), 2);
        QVERIFY(addresses.last().isEmpty());
        QVERIFY(run.client->signInAddress().isEmpty());
    }

    // A build without a client id fails at once with a text that says so; nothing is sent and
    // no browser opens.
    void signIn_withoutClientId_failsAtOnce()
    {
        // Built by hand because Run sets a usable client id.
        FakeOAuthServer server;
        Endpoints e = Endpoints::defaults();
        e.authorizeUrl = server.authorizeUrl();
        e.tokenUrl = server.tokenUrl();
        // Spaces only: a blank id must count as missing.
        e.clientId = QStringLiteral("  ");
        GoogleSignIn client(e);
        int opened = 0;
        client.setBrowserOpener([&](QUrl) { ++opened; });
        const auto s = settled(client.signIn({modify, send}));
        QVERIFY(s.error);
        try {
            std::rethrow_exception(s.error);
        } catch (const GoogleSignInError &e) {
            QCOMPARE(e.userText(), GoogleSignIn::noClientIdText());
        } catch (...) {
            QFAIL(qPrintable(s.errorText()));
        }
        QCOMPARE(opened, 0);
        QVERIFY(server.requests().isEmpty());
    }

    void photoUrlForSize_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // All that follows the equals sign is treated as options and replaced as a whole, so
        // =s192-c and the longer list in the next row both become =s96-c.
        QTest::newRow("size options replaced") << "https://lh3.googleusercontent.com/a/ACg8=s192-c" << "https://lh3.googleusercontent.com/a/ACg8=s96-c";
        QTest::newRow("other options replaced") << "https://lh3.googleusercontent.com/a-/AOh14=w200-h200-p-rp-mo-br100"
                                                << "https://lh3.googleusercontent.com/a-/AOh14=s96-c";
        QTest::newRow("bare id gets a suffix") << "https://lh3.googleusercontent.com/a/ACg8" << "https://lh3.googleusercontent.com/a/ACg8=s96-c";
        // Here the size is a path segment, s100, and the address ends in a file name, so no suffix
        // is added.
        QTest::newRow("file-style path untouched") << "https://lh3.googleusercontent.com/-x/AAAA/s100/photo.jpg"
                                                   << "https://lh3.googleusercontent.com/-x/AAAA/s100/photo.jpg";
        // The ending looks like a size option, but on another host it may mean something else, so
        // the host decides.
        QTest::newRow("other host untouched") << "https://example.org/me=s10" << "https://example.org/me=s10";
    }
    void photoUrlForSize()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(GoogleSignIn::photoUrlForSize(QUrl(in), 96), QUrl(out));
    }

    void hasPresentingWindow_needsAVisibleWindow()
    {
        GoogleSignIn client(Endpoints::defaults());
        // This first check holds only while no earlier test has left a window visible.
        QVERIFY(!client.hasPresentingWindow());
        // Creating a window is not enough; it counts from show() until hide().
        QWindow window;
        window.show();
        QVERIFY(client.hasPresentingWindow());
        window.hide();
        QVERIFY(!client.hasPresentingWindow());
    }
};

// QWindow needs a QGuiApplication, which the guiless main does not create.
QTEST_MAIN(TestGoogleSignIn)
#include "tst_googlesignin.moc"
