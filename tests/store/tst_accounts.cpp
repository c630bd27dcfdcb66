/*
 * Drives a MailStore through signing in, adding and removing accounts, and checks what each step
 * leaves in memory, in the keyring, in the cache files and at the relay. A test builds its own
 * AccountRig, whose start() creates the store, prepares the rig's fakes and then runs store
 * coroutines to their end with settled(). The tests about overlapping work use settle() instead,
 * which hands back a running task, and slip a second call in while the first one waits. Tests with
 * several cases take inputs and expected results from the matching _data() function. The cache
 * home set in initTestCase() is the one thing all of them share.
 */
#include "AccountRig.h"
#include "support/MailStoreTesting.h"

#include "gmail/TransportError.h"

#include <QCoroTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

// Test tables store their cells as Qt meta types, so these have to be declared ahead of the
// addColumn() and QFETCH uses below.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(PushChannel::State)

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString bob = QStringLiteral("bob@example.com");
const QString modify = GoogleSignInClient::gmailModifyScope;
const QString send = GoogleSignInClient::gmailSendScope;

// Packs an exception so that a table row can carry it to a fake; a default-constructed
// exception_ptr means no error. The copy is made from the static type E, so pass the concrete
// exception, not a reference to its base, or a handler for the derived type won't match.
template<class E>
std::exception_ptr ptr(const E &e)
{
    return std::make_exception_ptr(e);
}

// Keeps the order of the accounts, so comparing the result checks positions as well as membership.
QStringList emails(const QList<MailAccount> &accounts)
{
    QStringList out;
    for (const MailAccount &a : accounts)
        out.append(a.email);
    return out;
}

// Builds a page of one thread with nothing but its ID set, which is enough to give each list some
// content of its own.
Page pageOf(const QString &thread)
{
    Page p;
    ThreadSummary t;
    t.threadID = thread;
    p.threads = {t};
    return p;
}

// Removes at once, as a keyring does in the order of the calls, but answers late.
struct SlowRemovalKeychain : MemoryKeychainBackend
{
    // Goes up after the entry has been removed and before the delayed answer. A test that sees 1
    // therefore knows that the store is still waiting for a removal that has already taken effect.
    int started = 0;
    QCoro::Task<void> remove(QString service, QString account) override
    {
        co_await MemoryKeychainBackend::remove(service, account);
        ++started;
        // The delay has to be long enough for a test to notice the count and finish a whole
        // addAccount() before the removal resumes. If the base class throws, neither the count nor
        // the delay is reached.
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    }
};

// The routes by which the store comes to delete a refresh token; the switch in
// lockedKeyring_tokenDeletedOnLaterRefresh() maps each to the store call that takes it.
enum class Removal { User, Local, PendingRetry, All };

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Removal)

class TestAccounts : public QObject
{
    Q_OBJECT

    // The attachments folder is process-wide and test programs run in parallel: a private cache
    // home keeps them from emptying or linking each other's.
    QTemporaryDir m_cacheHome;

private Q_SLOTS:
    void initTestCase()
    {
        // Without a valid directory the path would be empty, and an empty XDG_CACHE_HOME counts as
        // unset, so the tests would work in the user's real cache. A failure here stops the test
        // functions from running.
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    }

    // ---- Sign-in ------------------------------------------------------------------------------

    void signIn_outcomes_data()
    {
        QTest::addColumn<bool>("window");
        // No value means that the sign-in result came without a scope list, which is expected to
        // be treated like a missing permission.
        QTest::addColumn<std::optional<QStringList>>("granted");
        QTest::addColumn<bool>("withProfile");
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<std::optional<QString>>("message");
        // Rows with a window expect one sign-out even when the sign-in succeeds; rows that lack a
        // permission expect a second one, so the refused grant isn't left signed in. Without a
        // window nothing is signed out.
        QTest::addColumn<int>("signOuts");

        // The extra openid entry shows that the two Gmail scopes only have to be among those
        // granted; the list needn't match exactly.
        const std::optional<QStringList> both = QStringList{QStringLiteral("openid"), modify, send};
        const std::exception_ptr none;
        QTest::newRow("both scopes") << true << both << true << none << true << std::optional<QString>() << 1;
        // The message shows the address as the profile spells it, not the lower-case form used as
        // a key. The next row has no profile, so the text falls back to "this account".
        QTest::newRow("send missing") << true << std::optional<QStringList>(QStringList{modify}) << true << none << false
                                      << std::optional<QString>(QStringLiteral("Please allow Zorvel Mail to read, organise and send Gmail for Ann.Example@Gmail.com."))
                                      << 2;
        QTest::newRow("no scope list, no profile") << true << std::optional<QStringList>() << false << none << false
                                                   << std::optional<QString>(QStringLiteral("Please allow Zorvel Mail to read, organise and send Gmail for this account."))
                                                   << 2;
        // Both reasons for a cancelled sign-in end quietly: no account is returned and no error
        // message is set.
        QTest::newRow("cancelled") << true << both << true << ptr(GoogleSignInCancelled(GoogleSignInCancelled::Reason::UserCancelled)) << false
                                   << std::optional<QString>() << 1;
        QTest::newRow("timed out") << true << both << true << ptr(GoogleSignInCancelled(GoogleSignInCancelled::Reason::TimedOut)) << false
                                   << std::optional<QString>() << 1;
        // The first argument is the text expected in errorMessage(); the second, "x", must not
        // show up there.
        QTest::newRow("other error") << true << both << true << ptr(GoogleSignInError(QStringLiteral("Google refused the sign-in."), QStringLiteral("x")))
                                     << false << std::optional<QString>(QStringLiteral("Google refused the sign-in.")) << 1;
        QTest::newRow("no window") << false << both << true << none << false << std::optional<QString>() << 0;
    }
    void signIn_outcomes()
    {
        QFETCH(bool, window);
        QFETCH(std::optional<QStringList>, granted);
        QFETCH(bool, withProfile);
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, returned);
        QFETCH(std::optional<QString>, message);
        QFETCH(int, signOuts);

        AccountRig rig;
        rig.start();
        rig.signIn.window = window;
        rig.signIn.result = signInResult(QStringLiteral("Ann.Example@Gmail.com"));
        rig.signIn.result.grantedScopes = granted;
        if (!withProfile)
            rig.signIn.result.profile.reset();
        // The result set above stays in place, so a row with an error also shows that the error
        // wins over a complete result.
        rig.signIn.error = error;

        const auto s = settled(rig.store->signInWithGoogle());
        // The task itself must not throw in any row. Callers learn of a failure from the empty
        // optional and, where there is something to tell the user, from errorMessage().
        QVERIFY(s.ok());
        QCOMPARE(s.value->has_value(), returned);
        QCOMPARE(rig.store->errorMessage(), message);
        QCOMPARE(rig.signIn.signOuts, signOuts);
        // Exactly one request for both scopes, in this order, and none when there is no window to
        // show it in.
        if (window)
            QCOMPARE(rig.signIn.requests, QList<QStringList>{(QStringList{modify, send})});
        else
            QVERIFY(rig.signIn.requests.isEmpty());
    }

    // ---- Adding -------------------------------------------------------------------------------

    void addAccount_storesTokensAccountAndFiles()
    {
        AccountRig rig;
        rig.start({makeAccount(bob, 0)});
        MailStoreTesting(*rig.store).setNeedsSignIn({ann});
        MailStoreTesting(*rig.store).setPendingUnregister({ann, QStringLiteral("old@example.com")});
        GoogleSignInResult r = signInResult(QStringLiteral("Ann@Example.COM"));
        // With no expiry in the result the store has to assume one; the check below expects 3000
        // seconds from the fake clock's present time.
        r.accessTokenExpiry.reset();

        const auto s = settled(rig.store->addAccount(r));
        QCOMPARE(*s.value, std::optional<QString>(ann));
        QCOMPARE(rig.refreshToken(ann), std::optional<QString>(r.refreshToken));
        const auto tokens = rig.store->auth().cached(ann);
        QVERIFY(tokens);
        QCOMPARE(tokens->access, r.accessToken);
        QCOMPARE(tokens->id, r.idToken);
        QCOMPARE(tokens->expiry, rig.clock.now().addingSeconds(3000));

        // A new account goes to the end of the list, and since bob holds colour 0 it gets colour
        // 1.
        QCOMPARE(emails(rig.store->accounts()), (QStringList{bob, ann}));
        const MailAccount added = rig.store->accounts().last();
        QCOMPARE(added.name, QStringLiteral("Ann Example"));
        QCOMPARE(added.photoURL, r.profile->photoUrl);
        QCOMPARE(added.colorIndex, 1);
        QVERIFY(rig.store->needsSignIn().isEmpty());
        QCOMPARE(rig.store->pendingUnregister(), QSet<QString>{QStringLiteral("old@example.com")});
        QCOMPARE(rig.pendingFile(), QStringList{QStringLiteral("old@example.com")});
        // Reads the list back from disk, since an account held only in memory would be gone at the
        // next launch.
        const auto saved = rig.cache.readCacheFile<QList<MailAccount>>(QStringLiteral("accounts"));
        QVERIFY(saved);
        QCOMPARE(*saved, rig.store->accounts());
        QCOMPARE(rig.own.linkedTokens, QStringList{*r.idToken});
    }

    void addAccount_again_keepsPositionAndColour()
    {
        // The address differs from the stored one in case alone, so it must be recognised as the
        // same account instead of being added a second time.
        AccountRig rig;
        MailAccount first = makeAccount(ann, 4);
        first.photoURL = QUrl(QStringLiteral("https://example.com/old"));
        rig.start({first, makeAccount(bob, 1)});
        GoogleSignInResult r = signInResult(QStringLiteral("ANN@example.com"));
        r.profile->name = QStringLiteral("Ann Renamed");

        QCOMPARE(*settled(rig.store->addAccount(r)).value, std::optional<QString>(ann));
        QCOMPARE(emails(rig.store->accounts()), (QStringList{ann, bob}));
        // The name is the one field that may change. Colour 4 stays although lower numbers are
        // free, and the old photo address stays too.
        MailAccount expected = first;
        expected.name = QStringLiteral("Ann Renamed");
        QCOMPARE(rig.store->accounts().first(), expected);
    }

    void addAccount_colourIndex_data()
    {
        // The expected colour is the lowest number not in use: 0, 2 and 3 give 1, an empty list
        // gives 0. With 0 to 5 taken the result is 6 and with 0 to 6 it is 7, so the stored index
        // keeps growing and doesn't wrap round.
        QTest::addColumn<QList<qint64>>("used");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("gap at 1") << QList<qint64>{0, 2, 3} << qint64(1);
        QTest::newRow("none") << QList<qint64>{} << qint64(0);
        QTest::newRow("all six used") << QList<qint64>{0, 1, 2, 3, 4, 5} << qint64(6);
        QTest::newRow("seven used") << QList<qint64>{0, 1, 2, 3, 4, 5, 6} << qint64(7);
    }
    void addAccount_colourIndex()
    {
        QFETCH(QList<qint64>, used);
        QFETCH(qint64, expected);
        QList<MailAccount> accounts;
        for (qint64 c : used)
            accounts.append(makeAccount(QStringLiteral("u%1@example.com").arg(c), c));
        AccountRig rig;
        rig.start(accounts);
        // The new account is appended, so its colour is read from the last entry below.
        QVERIFY(settled(rig.store->addAccount(signInResult(QStringLiteral("new@example.com")))).value->has_value());
        QCOMPARE(rig.store->accounts().last().colorIndex, expected);
    }

    // The own-account link decides whether the server auth code waits for the relay, and a failed
    // link adds nothing.
    void addAccount_link_data()
    {
        // False stands for a store with no own-account link at all, while linkAnswer false is a
        // link that exists but has no session. Both rows expect the account to be added and the
        // server auth code to be kept for later.
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("linkAnswer");
        QTest::addColumn<std::exception_ptr>("linkError");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("codeKept");
        QTest::addColumn<std::optional<QString>>("linkErrorText");

        const std::exception_ptr none;
        const std::optional<QString> noText;
        const std::optional<QString> generic(QStringLiteral("Couldn't add this account. Try again."));
        QTest::newRow("linked") << true << true << none << true << false << noText;
        QTest::newRow("no own-account session") << true << false << none << true << true << noText;
        QTest::newRow("no own-account store") << false << true << none << true << true << noText;
        // The 403 is the one failure whose own text reaches the user. The other errors are
        // expected to show the generic sentence, so details such as "HTTP 500" stay out of the
        // message.
        QTest::newRow("403") << true << true << ptr(RelayClient::Failure(403, QStringLiteral("This Gmail account belongs to another user.")))
                             << false << false << std::optional<QString>(QStringLiteral("This Gmail account belongs to another user."));
        QTest::newRow("500") << true << true << ptr(RelayClient::Failure(500, QStringLiteral("HTTP 500"))) << false << false << generic;
        QTest::newRow("transport") << true << true
                                   << ptr(TransportError(TransportError::Kind::CannotConnectToHost, QNetworkReply::ConnectionRefusedError, QUrl()))
                                   << false << false << generic;
        QTest::newRow("undecodable") << true << true << ptr(DecodingError(QStringLiteral("master"), QStringLiteral("missing"))) << false
                                     << false << generic;
    }
    void addAccount_link()
    {
        QFETCH(bool, installed);
        QFETCH(bool, linkAnswer);
        QFETCH(std::exception_ptr, linkError);
        QFETCH(bool, added);
        QFETCH(bool, codeKept);
        QFETCH(std::optional<QString>, linkErrorText);

        AccountRig rig;
        rig.start();
        if (!installed)
            rig.store->setOwnAccountLink(nullptr);
        rig.own.linkAnswer = linkAnswer;
        rig.own.linkError = linkError;
        GoogleSignInResult r = signInResult(ann);
        r.serverAuthCode = QStringLiteral("4/server-code");

        const auto s = settled(rig.store->addAccount(r));
        QVERIFY(s.ok());
        // A failed link must leave no trace: the account, the refresh token in the keyring and the
        // cached tokens are all present or all absent, as `added` says.
        QCOMPARE(s.value->has_value(), added);
        QCOMPARE(rig.store->hasAccount(ann), added);
        QCOMPARE(rig.refreshToken(ann).has_value(), added);
        QCOMPARE(rig.store->auth().cached(ann).has_value(), added);
        // value() gives an empty string for an address without an entry, so comparing with an
        // empty QString checks that no code was kept.
        QCOMPARE(rig.store->pendingAuthCodes().value(ann), codeKept ? *r.serverAuthCode : QString());
        QCOMPARE(rig.store->linkError(), linkErrorText);
        // When the link fails, the Google session that has just been opened is closed again.
        QCOMPARE(rig.signIn.signOuts, linkErrorText ? 1 : 0);
        // The link is offered the code in each row that has one installed, also where it then
        // answers false or throws.
        if (installed)
            QCOMPARE(rig.own.linkedCodes, QList<std::optional<QString>>{r.serverAuthCode});
    }

    // Without the refresh token the account would be lost at the next launch: nothing is added.
    void addAccount_lockedKeyring_addsNothing()
    {
        AccountRig rig;
        rig.start();
        rig.keychain->setLocked(true);
        GoogleSignInResult r = signInResult(QStringLiteral("Ann@example.com"));
        r.serverAuthCode = QStringLiteral("code");
        // With a link that answers false the auth code would normally be kept as pending, as
        // addAccount_link() shows. That gives the check for an empty pendingAuthCodes() below
        // something to catch.
        rig.own.linkAnswer = false;

        const auto s = settled(rig.store->addAccount(r));
        QVERIFY(s.ok());
        QVERIFY(!s.value->has_value());
        QCOMPARE(rig.store->errorMessage(),
                 std::optional<QString>(QStringLiteral("Couldn't save the sign-in for ann@example.com in the keyring. Unlock or install a keyring and try again.")));
        QVERIFY(rig.store->accounts().isEmpty());
        QVERIFY(!rig.store->auth().cached(ann));
        QVERIFY(rig.store->pendingAuthCodes().isEmpty());
        // The accounts file must not even be created, or the next launch would list an account
        // that has no refresh token.
        QVERIFY(!rig.fileExists(QStringLiteral("accounts")));
    }

    void addAccount_withoutProfileOrIdToken_addsNothing_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::newRow("no profile") << false;
        QTest::newRow("no id token") << true;
    }
    void addAccount_withoutProfileOrIdToken_addsNothing()
    {
        QFETCH(bool, profile);
        AccountRig rig;
        rig.start();
        GoogleSignInResult r = signInResult(ann);
        if (profile)
            r.idToken.reset();
        else
            r.profile.reset();
        QVERIFY(!settled(rig.store->addAccount(r)).value->has_value());
        // The missing piece has to be noticed before the link is asked. The call then ends with an
        // empty result, without a message and without a sign-out.
        QVERIFY(rig.own.linkedTokens.isEmpty());
        QVERIFY(rig.store->accounts().isEmpty());
        QVERIFY(!rig.store->errorMessage());
        QCOMPARE(rig.signIn.signOuts, 0);
    }

    void addGmailAccount_signsInAddsAndRegisters()
    {
        AccountRig rig;
        rig.start();
        // Registering at the relay needs a device token. Setting it beforehand lets
        // addGmailAccount() send the request before it finishes, instead of leaving it until a
        // token arrives.
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example.net/up/1"));
        rig.signIn.result = signInResult(QStringLiteral("Ann@Example.com"));

        const auto s = settled(rig.store->addGmailAccount());
        QCOMPARE(*s.value, std::optional<QString>(ann));
        QVERIFY(rig.store->hasAccount(ann));
        // One registration is expected, carrying the ID token of this very sign-in.
        const QList<QJsonObject> registers = rig.relay.bodies(RelayClient::registerPath);
        QCOMPARE(registers.size(), 1);
        QCOMPARE(registers.first().value(QStringLiteral("id_token")).toString(), *rig.signIn.result.idToken);
    }

    // ---- Removing -----------------------------------------------------------------------------

    void removeAccount_outcomes_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("deviceToken");
        QTest::addColumn<PushChannel::State>("channel");
        QTest::addColumn<bool>("unlinkAnswer");
        // 200 leaves the fake relay at its default answer, -1 makes it drop the connection, and
        // other values are sent as an error status.
        QTest::addColumn<int>("relayStatus");
        QTest::addColumn<bool>("grantRevoked");
        QTest::addColumn<int>("unregisterRequests");
        // Whether the address must stay in the list of unregistrations to retry. It goes with the
        // tokens: while it is pending they are kept, because a later unregistration needs an ID
        // token.
        QTest::addColumn<bool>("pending");

        using S = PushChannel::State;
        QTest::newRow("relay confirms") << false << true << S::Registered << true << 200 << false << 1 << false;
        QTest::newRow("relay 500") << false << true << S::Registered << true << 500 << false << 1 << true;
        QTest::newRow("relay unreachable") << false << true << S::Registered << true << -1 << false << 1 << true;
        // Without a device token there is nothing to send yet, but while the channel is
        // registering or has failed a token may still come, so the removal stays pending. With no
        // push service at all, two rows down, there is nothing to wait for.
        QTest::newRow("no token yet") << false << false << S::Registering << true << 200 << false << 0 << true;
        QTest::newRow("push failed, no token") << false << false << S::Failed << true << 200 << false << 0 << true;
        QTest::newRow("no push service") << false << false << S::NoPushService << true << 200 << false << 0 << false;
        // A failed unlink from the own account comes first: the relay isn't asked and the removal
        // stays pending, in the next row even without a push service.
        QTest::newRow("own account 5xx") << false << true << S::Registered << false << 200 << false << 0 << true;
        QTest::newRow("own account 5xx, no push service") << false << false << S::NoPushService << false << 200 << false << 0 << true;
        // With the grant gone no ID token can be had, so a retry could not succeed either; the
        // removal is dropped instead of kept pending.
        QTest::newRow("grant revoked") << false << true << S::Registered << true << 200 << true << 0 << false;
        // A local removal skips the own account, so unlinkAnswer false has no effect. It tries the
        // relay once and lets the matter rest whatever the answer.
        QTest::newRow("local, relay 500") << true << true << S::Registered << false << 500 << false << 1 << false;
    }
    void removeAccount_outcomes()
    {
        QFETCH(bool, local);
        QFETCH(bool, deviceToken);
        QFETCH(PushChannel::State, channel);
        QFETCH(bool, unlinkAnswer);
        QFETCH(int, relayStatus);
        QFETCH(bool, grantRevoked);
        QFETCH(int, unregisterRequests);
        QFETCH(bool, pending);

        AccountRig rig;
        rig.start({makeAccount(ann, 0), makeAccount(bob, 1)});
        if (!grantRevoked)
            rig.signedIn(ann); // else no refresh token and no cached tokens: the ID token fails with noToken
        rig.push.current = channel;
        rig.own.unlinkAnswer = unlinkAnswer;
        if (deviceToken)
            MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("tok"));
        if (relayStatus == -1)
            rig.relay.enqueue("POST", RelayClient::unregisterPath, FakeHttpServer::Answer::drop(), 2);
        else if (relayStatus != 200)
            rig.relay.enqueue("POST", RelayClient::unregisterPath, FakeRelayServer::failure(relayStatus, QStringLiteral("boom")));

        // Both accounts get an entry in each map, so the checks at the end show that ann's went
        // and that bob's were left alone.
        MailStoreTesting(*rig.store).setLabels({{ann, {}}, {bob, {}}});
        MailStoreTesting(*rig.store).setAccountSettings({{ann, AccountSettings{}}, {bob, AccountSettings{}}});
        MailStoreTesting(*rig.store).setSnoozes({{ann, {}}, {bob, {}}});
        // Ann also has a page for a search, not just for a label; pages of both kinds have to go
        // with her.
        MailStoreTesting(*rig.store).setPages({{ListKey{ann, QStringLiteral("INBOX")}, pageOf(QStringLiteral("a1"))},
                             {ListKey{ann, QStringLiteral("?from:x")}, pageOf(QStringLiteral("a2"))},
                             {ListKey{bob, QStringLiteral("INBOX")}, pageOf(QStringLiteral("b1"))}});
        rig.cache.writeCacheFile(AccountSettings{}, ann + QStringLiteral("/settings"));
        rig.cache.writeCacheFile(AccountSettings{}, bob + QStringLiteral("/settings"));
        // ignoreMessage() also fails a test when the message doesn't come, so this condition has
        // to match exactly the rows in which the relay is asked and fails. The local row needs the
        // second half, because its unlinkAnswer is false: with status 500 the first half gives
        // false and the second true.
        if ((deviceToken && unlinkAnswer && relayStatus != 200 && !grantRevoked) || (local && relayStatus != 200))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^unregister ann@example.com: ")));

        QVERIFY(settled(rig.store->removeAccount(ann, local)).ok());

        QCOMPARE(rig.own.unlinked, local ? QStringList{} : QStringList{ann});
        // A dropped connection is not sent again.
        QCOMPARE(rig.relay.requests("POST", RelayClient::unregisterPath).size(), unregisterRequests);
        if (unregisterRequests) {
            // The ID token is the one cached for ann by signedIn(), so the tokens must not be
            // deleted before this request has been built.
            const QJsonObject body = rig.relay.bodies(RelayClient::unregisterPath).first();
            QCOMPARE(body, (QJsonObject{{QStringLiteral("id_token"), QStringLiteral("id-") + ann}, {QStringLiteral("device_token"), QStringLiteral("tok")}}));
        }
        QCOMPARE(rig.store->pendingUnregister().contains(ann), pending);
        QCOMPARE(rig.pendingFile(), pending ? QStringList{ann} : QStringList{});
        QCOMPARE(rig.refreshToken(ann).has_value(), pending);
        QCOMPARE(rig.store->auth().cached(ann).has_value(), pending && !grantRevoked);

        // The account leaves the store whatever the relay said.
        QCOMPARE(emails(rig.store->accounts()), QStringList{bob});
        QVERIFY(!rig.store->labels().contains(ann) && rig.store->labels().contains(bob));
        QVERIFY(!rig.store->accountSettings().contains(ann) && rig.store->accountSettings().contains(bob));
        QVERIFY(!rig.store->snoozes().contains(ann) && rig.store->snoozes().contains(bob));
        QCOMPARE(rig.store->pages().keys(), QList<ListKey>{(ListKey{bob, QStringLiteral("INBOX")})});
        QVERIFY(!rig.fileExists(ann + QStringLiteral("/settings")));
        QVERIFY(rig.fileExists(bob + QStringLiteral("/settings")));
        QCOMPARE(emails(*rig.cache.readCacheFile<QList<MailAccount>>(QStringLiteral("accounts"))), QStringList{bob});
        // Removing an account changes the unread total, so the badge has to be set at least once.
        QVERIFY(!rig.badge.counts.isEmpty());
    }

    void removeAccount_selection_data()
    {
        // Only a selection that belongs to the removed account falls back to the unified mailbox;
        // a label of another account or a folder that spans accounts stays selected.
        QTest::addColumn<Mailbox>("selected");
        QTest::addColumn<Mailbox>("after");
        QTest::newRow("label of removed account") << Mailbox::label(ann, QStringLiteral("INBOX")) << Mailbox::unified();
        QTest::newRow("label of other account") << Mailbox::label(bob, QStringLiteral("INBOX")) << Mailbox::label(bob, QStringLiteral("INBOX"));
        QTest::newRow("folder") << Mailbox::folder(QStringLiteral("SENT")) << Mailbox::folder(QStringLiteral("SENT"));
    }
    void removeAccount_selection()
    {
        QFETCH(Mailbox, selected);
        QFETCH(Mailbox, after);
        AccountRig rig;
        rig.start({makeAccount(ann), makeAccount(bob, 1)});
        rig.push.current = PushChannel::State::NoPushService;
        rig.store->setSelectedMailbox(selected);
        QVERIFY(settled(rig.store->removeAccount(ann, false)).ok());
        QCOMPARE(rig.store->selectedMailbox(), std::optional<Mailbox>(after));
    }

    // Removed before the device token came: pending, then unregistered once it arrives.
    void pendingRemoval_retriedWhenTokenArrives()
    {
        // The push channel is left as the rig sets it up and no device token is given, so the
        // first removal can't reach the relay yet.
        AccountRig rig;
        rig.start({makeAccount(ann), makeAccount(bob, 1)});
        rig.signedIn(ann);
        rig.signedIn(bob);
        QVERIFY(settled(rig.store->removeAccount(ann, false)).ok());
        QCOMPARE(rig.store->pendingUnregister(), QSet<QString>{ann});
        QVERIFY(rig.refreshToken(ann));
        QVERIFY(rig.relay.requests().isEmpty());

        // The arriving token triggers two things: accounts still in the store are registered, here
        // bob, and pending removals are retried, here ann.
        QVERIFY(settled(rig.store->deviceTokenArrived(QStringLiteral("tok"))).ok());
        QCOMPARE(rig.relay.bodies(RelayClient::registerPath).size(), 1);
        QCOMPARE(rig.relay.bodies(RelayClient::registerPath).first().value(QStringLiteral("id_token")).toString(), QStringLiteral("id-") + bob);
        QCOMPARE(rig.relay.bodies(RelayClient::unregisterPath).size(), 1);
        // Ann appears twice because the retry goes through the unlink again, although the first
        // one succeeded. The own account therefore has to accept a repeated unlink.
        QCOMPARE(rig.own.unlinked, (QStringList{ann, ann}));
        QVERIFY(rig.store->pendingUnregister().isEmpty());
        QCOMPARE(rig.pendingFile(), QStringList{});
        QVERIFY(!rig.refreshToken(ann));
        QVERIFY(!rig.store->auth().cached(ann));
        // Bob's token must outlive the clean-up of ann's.
        QVERIFY(rig.refreshToken(bob));
    }

    void retry_keepsFailuresAndSavesFile()
    {
        AccountRig rig;
        rig.start({makeAccount(bob)});
        MailStoreTesting(*rig.store).setPendingUnregister({ann, bob});
        // A failed unlink keeps ann pending. Bob stays in the list as well: being skipped is not
        // the same as being done.
        rig.own.unlinkAnswer = false;
        QVERIFY(settled(rig.store->retryPendingUnregisters()).ok());
        QCOMPARE(rig.own.unlinked, QStringList{ann}); // bob is an account again: skipped
        QCOMPARE(rig.store->pendingUnregister(), (QSet<QString>{ann, bob}));
        QCOMPARE(rig.pendingFile(), (QStringList{ann, bob})); // written although nothing changed
    }

    // An account signed in again while its old unregistration was under way keeps the new token.
    void retry_accountSignedInAgainMeanwhile_keepsNewToken()
    {
        AccountRig rig;
        rig.start();
        rig.signedIn(ann);
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("tok"));
        MailStoreTesting(*rig.store).setPendingUnregister({ann});
        // The delayed answer holds the retry at the relay long enough for the second sign-in to
        // finish.
        rig.relay.enqueue("POST", RelayClient::unregisterPath, FakeHttpServer::Answer::json(200, QJsonObject{}).delayed(300));

        // settle() starts the task without waiting for its end; settled() here would leave no gap
        // for the new sign-in.
        auto retry = settle(rig.store->retryPendingUnregisters());
        // Signing in before the request is out would test another case: the retry would find ann
        // to be an account already and skip her.
        QTRY_COMPARE(rig.relay.requests("POST", RelayClient::unregisterPath).size(), 1);
        GoogleSignInResult again = signInResult(ann);
        again.refreshToken = QStringLiteral("refresh-new");
        QCOMPARE(*settled(rig.store->addAccount(again)).value, std::optional<QString>(ann));
        QTRY_VERIFY(retry.isReady());

        // Once the answer arrives, the retry has to notice that ann is an account again and leave
        // her tokens alone, even though the unregistration itself succeeded.
        QCOMPARE(rig.refreshToken(ann), std::optional<QString>(QStringLiteral("refresh-new")));
        QVERIFY(rig.store->auth().cached(ann));
        QVERIFY(rig.store->pendingUnregister().isEmpty());
        QCOMPARE(rig.pendingFile(), QStringList{});
    }

    // A removal that waits (for the relay, or for the keyring's answer) while the account is
    // signed in again stops: the new sign-in keeps its account and its token.
    void removal_signedInAgainMeanwhile_keepsNewSignIn_data()
    {
        QTest::addColumn<bool>("local");
        // Chooses where the removal is caught waiting: at the delayed relay answer, or in
        // SlowRemovalKeychain after the old token has gone.
        QTest::addColumn<bool>("slowRelay");
        QTest::newRow("waiting for the relay") << false << true;
        QTest::newRow("waiting for the keyring") << false << false;
        QTest::newRow("local, waiting for the keyring") << true << false;
    }
    void removal_signedInAgainMeanwhile_keepsNewSignIn()
    {
        QFETCH(bool, local);
        QFETCH(bool, slowRelay);

        AccountRig rig;
        auto keychain = std::make_shared<SlowRemovalKeychain>();
        // The slow keyring has to be in place before start(), which builds the store around it,
        // and before signedIn(), which puts ann's token there.
        rig.keychain = keychain;
        rig.start({makeAccount(ann), makeAccount(bob, 1)});
        rig.signedIn(ann);
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("tok"));
        if (slowRelay)
            rig.relay.enqueue("POST", RelayClient::unregisterPath, FakeHttpServer::Answer::json(200, QJsonObject{}).delayed(300));

        auto removal = settle(rig.store->removeAccount(ann, local));
        // Each branch waits for the sign that the removal has reached its pause, so that
        // addAccount() below falls inside it.
        if (slowRelay)
            QTRY_COMPARE(rig.relay.requests("POST", RelayClient::unregisterPath).size(), 1);
        else
            QTRY_COMPARE(keychain->started, 1);
        GoogleSignInResult again = signInResult(ann);
        again.refreshToken = QStringLiteral("refresh-new");
        QCOMPARE(*settled(rig.store->addAccount(again)).value, std::optional<QString>(ann));
        QTRY_VERIFY(removal.isReady());

        // Ann still comes before bob. Had she been taken out first and then added again, she would
        // stand last, so this also shows that she stays listed while the removal waits.
        QCOMPARE(emails(rig.store->accounts()), (QStringList{ann, bob}));
        QCOMPARE(emails(*rig.cache.readCacheFile<QList<MailAccount>>(QStringLiteral("accounts"))), (QStringList{ann, bob}));
        QCOMPARE(rig.refreshToken(ann), std::optional<QString>(QStringLiteral("refresh-new")));
        QVERIFY(rig.store->auth().cached(ann));
        QVERIFY(rig.store->pendingUnregister().isEmpty());
        QCOMPARE(rig.pendingFile(), QStringList{});
        // The new token must not be noted for a later deletion either, or a following refresh
        // would remove it.
        QCOMPARE(rig.tokenDeletesFile(), QStringList{});
    }

    // A locked keyring keeps the refresh token at removal; the e-mail waits in a saved list and
    // the token goes at the first refresh after the keyring opens, also after a restart.
    void lockedKeyring_tokenDeletedOnLaterRefresh_data()
    {
        QTest::addColumn<Removal>("removal");
        QTest::addColumn<bool>("signedInAgain");
        QTest::newRow("user removal") << Removal::User << false;
        QTest::newRow("local removal") << Removal::Local << false;
        QTest::newRow("retried unregistration") << Removal::PendingRetry << false;
        QTest::newRow("all accounts") << Removal::All << false;
        QTest::newRow("signed in again before the retry") << Removal::User << true;
    }
    void lockedKeyring_tokenDeletedOnLaterRefresh()
    {
        QFETCH(Removal, removal);
        QFETCH(bool, signedInAgain);

        AccountRig rig;
        // A retry skips addresses that are accounts again, so for that row ann must not be in the
        // store.
        rig.start(removal == Removal::PendingRetry ? QList<MailAccount>{} : QList<MailAccount>{makeAccount(ann)});
        rig.signedIn(ann);
        rig.push.current = PushChannel::State::NoPushService; // unregistering needs no relay
        if (removal == Removal::PendingRetry)
            MailStoreTesting(*rig.store).setPendingUnregister({ann});
        rig.keychain->setLocked(true);
        // Each call covers one message, which is why it is repeated before the refresh below that
        // fails as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^delete refresh token of ann@example.com: ")));

        switch (removal) {
        case Removal::User:
            QVERIFY(settled(rig.store->removeAccount(ann, false)).ok());
            break;
        case Removal::Local:
            QVERIFY(settled(rig.store->removeAccount(ann, true)).ok());
            break;
        case Removal::PendingRetry:
            QVERIFY(settled(rig.store->retryPendingUnregisters()).ok());
            break;
        case Removal::All:
            QVERIFY(settled(rig.store->removeAllAccounts()).ok());
            break;
        }
        QVERIFY(!rig.store->hasAccount(ann));
        // The unregistration counts as finished even though the token is still there. What remains
        // is just the deletion, which is kept in a file of its own.
        QVERIFY(rig.store->pendingUnregister().isEmpty());
        QCOMPARE(rig.refreshToken(ann), std::optional<QString>(QStringLiteral("refresh-") + ann));
        QCOMPARE(rig.tokenDeletesFile(), QStringList{ann});

        // Still locked: the refresh tries and keeps it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^delete refresh token of ann@example.com: ")));
        QVERIFY(settled(rig.store->refreshAll(false)).ok());
        QVERIFY(rig.refreshToken(ann));
        QCOMPARE(rig.tokenDeletesFile(), QStringList{ann});

        rig.keychain->setLocked(false);
        // The old entry now names an address whose token is new. The later refresh has to empty
        // the list without deleting that token.
        if (signedInAgain) {
            GoogleSignInResult again = signInResult(ann);
            again.refreshToken = QStringLiteral("refresh-new");
            QCOMPARE(*settled(rig.store->addAccount(again)).value, std::optional<QString>(ann));
        }
        rig.start(); // the next launch reads the list back; its first refresh retries
        QVERIFY(settled(rig.store->refreshAll(false)).ok());
        QCOMPARE(rig.refreshToken(ann), signedInAgain ? std::optional<QString>(QStringLiteral("refresh-new")) : std::nullopt);
        QCOMPARE(rig.tokenDeletesFile(), QStringList{});
    }

    void removeAllAccounts_clearsDeviceWithoutRelayForPending()
    {
        AccountRig rig;
        rig.start({makeAccount(ann), makeAccount(bob, 1)});
        rig.signedIn(ann);
        rig.signedIn(bob);
        // This address has tokens and a pending unregistration but is no account, so a clean-up
        // that went through the accounts alone would miss its tokens.
        const QString gone = QStringLiteral("gone@example.com");
        rig.signedIn(gone);
        MailStoreTesting(*rig.store).setPendingUnregister({gone});
        MailStoreTesting(*rig.store).setNeedsSignIn({bob});
        rig.store->setSelectedThread(QStringLiteral("t1"));
        Contact c;
        c.email = QStringLiteral("carol@example.com");
        MailStoreTesting(*rig.store).setContacts({{c.email, c}});
        rig.cache.writeCacheFile(rig.store->contacts(), QStringLiteral("contacts"));
        // Puts something into the attachments folder, so that its absence at the end is due to the
        // removal.
        QVERIFY(QDir().mkpath(attachmentsDirectory() + QStringLiteral("/x")));

        QVERIFY(settled(rig.store->removeAllAccounts()).ok());
        QVERIFY(rig.relay.requests().isEmpty()); // no device token: nothing to tell the relay
        // Unlike removeAccount() with local false, clearing the device leaves the links to the own
        // account as they are.
        QVERIFY(rig.own.unlinked.isEmpty());
        QCOMPARE(rig.signIn.signOuts, 1);
        QVERIFY(rig.store->accounts().isEmpty());
        // Counts the whole keyring, so the tokens of ann, bob and the pending address must all be
        // gone.
        QCOMPARE(rig.keychain->itemCount(), 0);
        QVERIFY(!rig.store->auth().cached(gone));
        QVERIFY(rig.store->pendingUnregister().isEmpty());
        QCOMPARE(rig.pendingFile(), QStringList{});
        QVERIFY(rig.store->needsSignIn().isEmpty());
        QVERIFY(!rig.store->selectedThread());
        QVERIFY(rig.store->contacts().isEmpty());
        QVERIFY(!rig.fileExists(QStringLiteral("contacts")));
        QVERIFY(!QDir(attachmentsDirectory()).exists());
    }
};

// The tests need an event loop for the sockets, timers and coroutines but no window system, so a
// plain core application is enough. The .moc file has to be included after the class because
// Q_OBJECT is used in a source file, not in a header.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
