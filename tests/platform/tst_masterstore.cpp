/*
 * Runs a real MasterStore against a fake relay server, an in-memory keychain and a temporary cache
 * folder, and checks what it loads, sends and leaves on disk. Each slot is paired with a "_data"
 * function whose rows it reads through QFETCH. A test first prepares the saved file and the
 * keychain, then starts the store, queues the relay's answer, makes the call and inspects the
 * requests the fake recorded. The last test goes further and drives a whole MailStore, with
 * sign-in, keychain and relay all wired to the same fakes.
 */
#include "gmail/AuthService.h"
#include "support/FakeClock.h"
#include "support/FakeOAuthServer.h"
#include "support/FakeRelayServer.h"
#include "platform/GoogleSignIn.h"
#include "gmail/Keychain.h"
#include "store/MailStore.h"
#include "store/MasterStore.h"
#include "gmail/MemoryKeychainBackend.h"
#include "kit/TaskHelpers.h"
#include "support/MailStoreTesting.h"

#include <QNetworkAccessManager>
#include "gmail/NetworkAccessManager.h"
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Test columns hold their values by meta type. With optional as a column type, a row can tell "no
// value" from an empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString session = QStringLiteral("sess-123");

// Members are built from top to bottom and destroyed in reverse. The cache needs the path of dir,
// and master comes last so that it goes away before the network manager and the server it was
// given.
struct MasterRig
{
    QTemporaryDir dir;
    FakeRelayServer service;
    NetworkAccessManager network;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    // Opened on the same folder as the store, so a test can plant the saved file before start()
    // and read afterwards what the store left there.
    CacheFolder cache{dir.path()};
    std::unique_ptr<MasterStore> master;

    // Writes the session to the keychain first, because load() is run to its end here. Anything
    // load() should see, such as a planted file or a locked keychain, has to be in place before
    // this call. A failed QVERIFY returns from start() alone: the test is marked as failed, but
    // its caller goes on.
    void start(bool signedIn = true)
    {
        if (signedIn)
            keychain->set(Keychain::masterService(), MasterStore::sessionAccount, session);
        master = std::make_unique<MasterStore>(MasterStore::Services{dir.path(), keychain, service.baseUrl(), &network});
        QVERIFY(settled(master->load()).ok());
    }

    // Gives nullopt only when the file cannot be read. A file without an "email" string gives an
    // optional that holds an empty string, so the two cases compare as different.
    std::optional<QString> savedEmail() const
    {
        const auto bytes = cache.readBytes(MasterStore::savedKey);
        if (!bytes)
            return std::nullopt;
        return QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("email")).toString();
    }
};

} // namespace

class TestMasterStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "item" says whether the keychain gets a session and "locked" whether it is locked, while
    // "file" is written byte for byte. The last two columns are what the store should report after
    // loading.
    void load_readsSessionThenEmail_data()
    {
        QTest::addColumn<bool>("item");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<std::optional<QString>>("session");
        QTest::addColumn<std::optional<QString>>("email");
        const QByteArray file = R"({"email":"me@zorvel.app"})";
        QTest::newRow("session and file") << true << false << file << std::optional<QString>(session)
                                          << std::optional<QString>(QStringLiteral("me@zorvel.app"));
        // A lone brace is broken JSON: the email is lost, but the session still counts.
        QTest::newRow("session, unreadable file") << true << false << QByteArray("{") << std::optional<QString>(session) << std::optional<QString>();
        // The file is good here, yet the email must stay unset, because without a session the
        // saved address means nothing to the store.
        QTest::newRow("file without session") << false << false << file << std::optional<QString>() << std::optional<QString>();
        // A locked keychain looks like being signed out, and load() must still finish without an
        // error, since start() checks for that.
        QTest::newRow("locked keyring") << true << true << file << std::optional<QString>() << std::optional<QString>();
    }
    void load_readsSessionThenEmail()
    {
        QFETCH(bool, item);
        QFETCH(bool, locked);
        QFETCH(QByteArray, file);
        // From here on this local hides the file-level constant of the same name; the rows above
        // used that constant as their expected value.
        QFETCH(std::optional<QString>, session);
        QFETCH(std::optional<QString>, email);
        MasterRig rig;
        QVERIFY(rig.cache.writeBytes(file, MasterStore::savedKey));
        // Has to come before start(), which already runs load().
        rig.keychain->setLocked(locked);
        rig.start(item);
        QCOMPARE(rig.master->session(), session);
        QCOMPARE(rig.master->email(), email);
        QVERIFY(QFile::exists(rig.cache.cacheFileURL(MasterStore::savedKey))); // nothing deleted
    }

    // The signed-out row carries a code on purpose: even with everything to send, no request may
    // go out.
    void linkAccount_requests_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("signed out") << false << std::optional<QString>(QStringLiteral("4/code"));
        QTest::newRow("no code") << true << std::optional<QString>();
        QTest::newRow("with code") << true << std::optional<QString>(QStringLiteral("4/code"));
    }
    void linkAccount_requests()
    {
        QFETCH(bool, signedIn);
        QFETCH(std::optional<QString>, code);
        MasterRig rig;
        QVERIFY(rig.cache.writeBytes(R"({"email":"me@zorvel.app"})", MasterStore::savedKey));
        rig.start(signedIn);
        // The reply names another address than the saved file, so a store that adopted it would be
        // caught by the last check. In the signed-out row this answer is left unused.
        rig.service.enqueue("POST", MasterStore::linkPath, FakeHttpServer::Answer::json(200, QJsonObject{{QStringLiteral("master"), QStringLiteral("other@zorvel.app")}}));

        const auto s = settled(rig.master->linkAccount(QStringLiteral("id-jwt"), code));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        // Being signed out is not an error: the call succeeds with false, and true means that the
        // relay accepted the link.
        QCOMPARE(*s.value, signedIn);
        const auto sent = rig.service.requests("POST", MasterStore::linkPath);
        QCOMPARE(sent.size(), signedIn ? 1 : 0);
        // Nothing was sent in this case, and first() must not be called on an empty list.
        if (!signedIn)
            return;
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer ") + session.toUtf8());
        // The body is compared as a whole, so without a code the key has to be missing altogether;
        // a null or empty "server_auth_code" would fail.
        QJsonObject expected{{QStringLiteral("id_token"), QStringLiteral("id-jwt")}};
        if (code)
            expected.insert(QStringLiteral("server_auth_code"), *code);
        QCOMPARE(sent.first().json().toObject(), expected);
        QCOMPARE(rig.savedEmail(), std::optional<QString>(QStringLiteral("me@zorvel.app"))); // the reply does not replace it
    }

    void linkAccount_failuresThrow_data()
    {
        QTest::addColumn<FakeHttpServer::Answer>("answer");
        QTest::addColumn<int>("status"); // -1: not a relay failure
        QTest::newRow("403") << FakeRelayServer::failure(403, QStringLiteral("taken")) << 403;
        // A success status is not enough: a reply without "master" has to surface as a
        // DecodingError instead of a relay failure.
        QTest::newRow("200 without master") << FakeHttpServer::Answer::json(200, QJsonObject{}) << -1;
    }
    void linkAccount_failuresThrow()
    {
        QFETCH(FakeHttpServer::Answer, answer);
        QFETCH(int, status);
        MasterRig rig;
        rig.start();
        rig.service.enqueue("POST", MasterStore::linkPath, answer);
        const auto s = settled(rig.master->linkAccount(QStringLiteral("id"), std::nullopt));
        QVERIFY(s.error);
        if (status > 0)
            QCOMPARE(s.errorAs<RelayClient::Failure>()->status(), status);
        else
            QVERIFY(s.errorAs<DecodingError>());
    }

    // "done" is the value the call should return: true when nothing is left to undo at the relay,
    // false when the unlink may not have taken effect.
    void unlinkAccount_answers_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<bool>("done");
        // The 500 is queued but must not be reached, as a signed-out store answers true without
        // sending.
        QTest::newRow("signed out") << false << 500 << true;
        QTest::newRow("200") << true << 200 << true;
        QTest::newRow("404") << true << 404 << true;
        QTest::newRow("401") << true << 401 << true;
        // Unlike 401 and 404, this one and 429 give false, so the store cannot treat the whole 4xx
        // range alike.
        QTest::newRow("408: not acted on") << true << 408 << false;
        QTest::newRow("429: not acted on") << true << 429 << false;
        QTest::newRow("500") << true << 500 << false;
        QTest::newRow("503") << true << 503 << false;
        QTest::newRow("no answer") << true << 0 << false;
    }
    void unlinkAccount_answers()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(bool, done);
        MasterRig rig;
        rig.start(signedIn);
        if (status == 0)
            rig.service.enqueue("POST", MasterStore::unlinkPath, FakeHttpServer::Answer::drop(), 2);
        else
            rig.service.enqueue("POST", MasterStore::unlinkPath,
                                status == 200 ? FakeHttpServer::Answer::json(200, QJsonObject{}) : FakeRelayServer::failure(status, QStringLiteral("x")));
        // Must be registered before the call that logs. It also acts as a check, since QTest fails
        // the test if the expected warning never comes.
        if (status == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unlink ann@example.com: ")));

        const auto s = settled(rig.master->unlinkAccount(QStringLiteral("ann@example.com")));
        QCOMPARE(*s.value, done);
        const auto sent = rig.service.requests("POST", MasterStore::unlinkPath);
        QCOMPARE(sent.size(), signedIn ? 1 : 0); // a lost answer is not sent again
        if (signedIn) {
            // The extra parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            QCOMPARE(sent.first().json().toObject(), (QJsonObject{{QStringLiteral("account"), QStringLiteral("ann@example.com")}}));
            QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer ") + session.toUtf8());
        }
    }

    // The whole "Add Gmail Account" road through the real browser sign-in against the fakes.
    void addGmailAccount_throughBrowserSignIn_data()
    {
        QTest::addColumn<int>("outcome"); // FakeOAuthServer::Outcome
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("added");
        QTest::addColumn<std::optional<QString>>("message");
        const QString both = QStringLiteral("openid email ") + GoogleSignInClient::gmailModifyScope + u' ' + GoogleSignInClient::gmailSendScope;
        QTest::newRow("granted") << int(FakeOAuthServer::Outcome::Code) << both << true << std::optional<QString>();
        // Declining is the user's choice, so no account is added and no error message is shown.
        QTest::newRow("declined at Google") << int(FakeOAuthServer::Outcome::Error) << both << false << std::optional<QString>();
        QTest::newRow("browser never returns") << int(FakeOAuthServer::Outcome::Never) << both << false << std::optional<QString>();
        // Google grants the sign-in but only one of the two Gmail scopes, so the account is
        // refused with a message. The message keeps the address as Google spells it, capitals
        // included.
        QTest::newRow("send scope missing") << int(FakeOAuthServer::Outcome::Code) << (QStringLiteral("openid email ") + GoogleSignInClient::gmailModifyScope)
                                            << false
                                            << std::optional<QString>(QStringLiteral("Please allow Zorvel Mail to read, organise and send Gmail for Ann.Example@gmail.com."));
    }
    void addGmailAccount_throughBrowserSignIn()
    {
        QFETCH(int, outcome);
        QFETCH(QString, scope);
        QFETCH(bool, added);
        QFETCH(std::optional<QString>, message);

        MasterRig rig;
        rig.start();
        FakeOAuthServer google;
        google.outcome = FakeOAuthServer::Outcome(outcome);
        google.grantedScope = scope;
        FakeClock clock;
        Endpoints endpoints = Endpoints::defaults();
        endpoints.authorizeUrl = google.authorizeUrl();
        endpoints.tokenUrl = google.tokenUrl();
        // Keeps Gmail requests on the local machine, away from the real service.
        endpoints.gmailHost = QUrl(QStringLiteral("http://127.0.0.1:9"));
        endpoints.serviceUrl = rig.service.baseUrl();
        endpoints.clientId = QStringLiteral("123-test.apps.googleusercontent.com");

        GoogleSignIn signIn(endpoints);
        signIn.setClock(&clock);
        signIn.setPresentingWindowCheck([] { return true; });
        // Short limit on the wait for the redirect, for the row where none comes; it lies well
        // below the 10000 given to settled().
        signIn.setRedirectTimeout(300ms);
        QNetworkAccessManager browser;
        // Stands in for the browser: it fetches the sign-in page, and as Qt follows redirects by
        // default, the fake's redirect leads it back to the waiting sign-in. Each reply deletes
        // itself when finished.
        signIn.setBrowserOpener([&browser](QUrl url) {
            QNetworkReply *reply = browser.get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });

        MailStore::Services services;
        services.cacheRoot = rig.dir.path() + QStringLiteral("/mail");
        services.clock = &clock;
        services.endpoints = endpoints;
        // The same keychain holds the master session, so the Google token is stored beside it
        // under another service name.
        services.keychain = rig.keychain;
        services.network = &rig.network;
        MailStore store(services);
        store.setSignInClient(&signIn);
        // A plain pointer: the rig is declared before the store and so outlives it.
        store.setOwnAccountLink(rig.master.get());
        MailStoreTesting(store).setDeviceToken(QStringLiteral("https://push.example.net/up/1"));
        rig.service.enqueue("POST", MasterStore::linkPath, FakeHttpServer::Answer::json(200, QJsonObject{{QStringLiteral("master"), QStringLiteral("me@zorvel.app")}}));

        const auto s = settled(store.addGmailAccount(), 10000);
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        // Two layers: the call itself succeeds in every row, and the optional inside says whether
        // an account was added.
        QCOMPARE(s.value->has_value(), added);
        QCOMPARE(store.errorMessage(), message);
        const QString email = QStringLiteral("ann.example@gmail.com");
        QCOMPARE(store.hasAccount(email), added);
        // A refused sign-in must leave no refresh token behind, not even when Google had granted
        // part of the scopes.
        QCOMPARE(rig.keychain->value(Keychain::googleService(), email), added ? std::optional<QString>(google.refreshToken) : std::nullopt);
        QCOMPARE(rig.service.requests("POST", MasterStore::linkPath).size(), added ? 1 : 0);
        QCOMPARE(rig.service.requests("POST", RelayClient::registerPath).size(), added ? 1 : 0);
        if (!added)
            return;
        const QString idToken = FakeOAuthServer::unsignedJwt(google.claims);
        // Link and registration have to carry the very ID token that the sign-in returned. This
        // body is compared whole, which also rules out a server code.
        QCOMPARE(rig.service.bodies(MasterStore::linkPath).first(), (QJsonObject{{QStringLiteral("id_token"), idToken}}));
        const QJsonObject reg = rig.service.bodies(RelayClient::registerPath).first();
        QCOMPARE(reg.value(QStringLiteral("id_token")).toString(), idToken);
        QVERIFY(!reg.contains(QStringLiteral("server_auth_code"))); // a Linux sign-in has no server code
        QCOMPARE(store.auth().cached(email)->access, google.accessToken);
    }
};

// The Q_OBJECT class lives in this .cpp, so the moc output has to be included below, after the
// class.
QTEST_MAIN(TestMasterStore)
#include "tst_masterstore.moc"
