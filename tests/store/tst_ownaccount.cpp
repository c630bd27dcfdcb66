// The own account's sign-in by e-mailed code, sign-out and deletion against the fake service.
#include "AccountRig.h"

#include "gmail/AuthError.h"
#include "store/MasterStore.h"
#include "support/MailStoreTesting.h"

#include <QTest>

namespace {

// Drives a MasterStore through its whole life against a fake relay, keychain and Google sign-in. A
// login request yields a provisional session that is held as pending; verifying the e-mailed code
// sends that session as bearer and, on success, turns it into the real session, kept in the
// keychain with the address in a saved file. Tests queue a relay answer when they need a
// particular outcome and otherwise rely on the fake's own replies. Stored state must be seeded
// before startBoth(), because loading happens there, and the master may be used only after it.
const QString ann = QStringLiteral("ann@example.com");

// A mail store and the own-account store over one fake service, as the application wires them.
struct OwnRig : AccountRig
{
    // Null until startBoth(). Members of the derived rig are destroyed before those of the base,
    // so this goes away before the mail store and network it was given pointers to.
    std::unique_ptr<MasterStore> master;
    // Counts calls of the device name callback, so a test can prove that starting up does not ask
    // for the name.
    int deviceNameAsks = 0;

    // Seeds the keychain, starts the mail store, then builds the master, joins the two and waits
    // until loading has finished. Without a stored session the keychain is left untouched, which
    // gives a signed-out start.
    void startBoth(const QList<MailAccount> &accounts = {}, std::optional<QString> storedSession = std::nullopt)
    {
        // Has to come before load(), which picks the session up from the keychain.
        if (storedSession)
            keychain->set(Keychain::masterService(), MasterStore::sessionAccount, *storedSession);
        start(accounts);
        // The callback captures this, so the rig must stay where it is for as long as the master
        // can ask for the name.
        MasterStore::Services s { dir.path(), keychain, relay.baseUrl(), &network, [this] {
            ++deviceNameAsks;
            return QStringLiteral("Ann's Laptop");
        } };
        master = std::make_unique<MasterStore>(s);
        // The two stores know each other in both directions, and both links are in place before
        // load() runs.
        master->setMailStore(store.get());
        store->setOwnAccountLink(master.get());
        QVERIFY(settled(master->load()).ok());
    }

    // A pending sign-in from the account already on the device.
    void pendingFromAccount()
    {
        // The account needs a token before the sign-in, which signedIn() provides; without one
        // signInWithAccount() stops before any login request and nothing becomes pending.
        startBoth({ makeAccount(ann) });
        signedIn(ann);
        QVERIFY(settled(master->signInWithAccount(ann)).ok());
        QVERIFY(master->pending());
    }

    // Reads the keychain directly and not through the master, so tests can tell a session held in
    // memory from one that was really stored.
    std::optional<QString> storedSession() const
    {
        return keychain->value(Keychain::masterService(), MasterStore::sessionAccount);
    }
    bool savedFile() const { return fileExists(MasterStore::savedKey); }
};

// The default body carries neither a session nor a master object. It is therefore enough for a
// deletion, but serves as an incomplete reply to a login or a verification.
FakeHttpServer::Answer ok(const QJsonObject &body = { { QStringLiteral("ok"), true } })
{
    return FakeHttpServer::Answer::json(200, body);
}

} // namespace

class TestOwnAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty message stands for success; the test derives from it whether a sign-in must be
    // pending.
    void requestCode_answers_data()
    {
        QTest::addColumn<FakeHttpServer::Answer>("answer");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("200") << ok({ { QStringLiteral("session"), QStringLiteral("prov") } })
                             << std::optional<QString>();
        QTest::newRow("429") << FakeRelayServer::failure(429, QStringLiteral("slow down"))
                             << std::optional<QString>(MasterStore::tooManySignInsText());
        QTest::newRow("403") << FakeRelayServer::failure(403, QStringLiteral("no"))
                             << std::optional<QString>(MasterStore::signInFailedText());
        QTest::newRow("500") << FakeRelayServer::html(500) << std::optional<QString>(MasterStore::signInFailedText());
        // The status alone is not enough: a 200 whose body lacks the session is reported like a
        // dropped connection, not like a refusal.
        QTest::newRow("200 without session") << ok() << std::optional<QString>(MasterStore::cannotReachText());
        QTest::newRow("connection dropped")
            << FakeHttpServer::Answer::drop() << std::optional<QString>(MasterStore::cannotReachText());
    }
    // For example, the 429 row has a message, so !message is false and no pending sign-in may
    // exist. The 200 row has none, so pending must hold "prov" and ann's address.
    void requestCode_answers()
    {
        QFETCH(FakeHttpServer::Answer, answer);
        QFETCH(std::optional<QString>, message);
        OwnRig rig;
        rig.startBoth({ makeAccount(ann) });
        rig.signedIn(ann);
        rig.relay.enqueue("POST", MasterStore::loginPath, answer, 2);
        // Looking the name up may wait on a system service: only a login asks for it.
        QCOMPARE(rig.deviceNameAsks, 0);

        QVERIFY(settled(rig.master->signInWithAccount(ann)).ok());
        QCOMPARE(rig.master->message(), message);
        QVERIFY(!rig.master->busy());
        QCOMPARE(rig.master->pending().has_value(), !message);
        if (!message) {
            QCOMPARE(rig.master->pending()->session, QStringLiteral("prov"));
            QCOMPARE(rig.master->pending()->email, ann);
            QVERIFY(!rig.master->pending()->google);
        }
        // Looks at the first request and not at the number of them, so a repeated attempt after a
        // failure does not matter here.
        const auto sent = rig.relay.requests("POST", MasterStore::loginPath);
        QVERIFY(!sent.isEmpty());
        // There is no session yet at login, so no bearer is sent; the ID token in the body tells
        // who is signing in.
        QVERIFY(sent.first().header("Authorization").isEmpty());
        QCOMPARE(sent.first().json().toObject(),
            (QJsonObject { { QStringLiteral("id_token"), QStringLiteral("id-") + ann },
                { QStringLiteral("platform"), QStringLiteral("linux") },
                { QStringLiteral("device_name"), QStringLiteral("Ann's Laptop") } }));
        // Even a successful login leaves the real session unset, since that takes the verified
        // code.
        QVERIFY(!rig.master->session());
    }

    // With no token there is nothing to log in with, so the relay is not contacted. The master
    // names the account in signInAgain() and in its message instead.
    void signInWithAccount_withoutToken_offersGoogleSignIn()
    {
        OwnRig rig;
        rig.startBoth({ makeAccount(ann) }); // no refresh token for the account
        QVERIFY(settled(rig.master->signInWithAccount(ann)).ok());
        QCOMPARE(rig.master->message(), std::optional<QString>(MasterStore::accountSignedOutText(ann)));
        QCOMPARE(rig.master->signInAgain(), std::optional<QString>(ann));
        QVERIFY(rig.relay.requests("POST", MasterStore::loginPath).isEmpty());
        QVERIFY(!rig.master->busy());
    }

    // The last column separates failures that leave the code usable from those that end the
    // sign-in. A wrong code, a server error or an unusable reply keeps the pending state for
    // another try; 410 and 429 drop it, so a new login is needed.
    void verifyCode_answers_data()
    {
        QTest::addColumn<FakeHttpServer::Answer>("answer");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<bool>("stillPending");
        QTest::newRow("401") << FakeRelayServer::failure(401, QStringLiteral("wrong"))
                             << std::optional<QString>(MasterStore::wrongCodeText()) << true;
        QTest::newRow("410") << FakeRelayServer::failure(410, QStringLiteral("gone"))
                             << std::optional<QString>(MasterStore::codeExpiredText()) << false;
        QTest::newRow("429") << FakeRelayServer::failure(429, QStringLiteral("slow"))
                             << std::optional<QString>(MasterStore::tooManyAttemptsText()) << false;
        QTest::newRow("500") << FakeRelayServer::html(500)
                             << std::optional<QString>(QStringLiteral("Verification failed (HTTP 500).")) << true;
        QTest::newRow("no master in reply") << ok() << std::optional<QString>(MasterStore::cannotReachText()) << true;
        QTest::newRow("connection dropped")
            << FakeHttpServer::Answer::drop() << std::optional<QString>(MasterStore::cannotReachText()) << true;
    }
    // Whatever the failure, no session may appear in memory or in the keychain, and busy must be
    // released.
    void verifyCode_answers()
    {
        QFETCH(FakeHttpServer::Answer, answer);
        QFETCH(std::optional<QString>, message);
        QFETCH(bool, stillPending);
        OwnRig rig;
        rig.pendingFromAccount();
        rig.relay.enqueue("POST", MasterStore::verifyPath, answer, 2);

        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("123456"))).ok());
        QCOMPARE(rig.master->message(), message);
        QCOMPARE(rig.master->pending().has_value(), stillPending);
        QVERIFY(!rig.master->session());
        QVERIFY(!rig.master->busy());
        QVERIFY(!rig.storedSession());
        QCOMPARE(rig.signIn.signOuts, 0); // started from an account on the device: no Google sign-out
    }

    // A wrong code can be corrected and sent again with the same provisional session.
    void verifyCode_trimsBlanksAndSucceedsAfterWrongCode()
    {
        OwnRig rig;
        rig.pendingFromAccount();
        // No answer is queued, so the fake relay judges the code itself and refuses this one.
        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("12345x"))).ok());
        QCOMPARE(rig.master->message(), std::optional<QString>(MasterStore::wrongCodeText()));

        QVERIFY(settled(rig.master->verifyCode(QStringLiteral(" \t123456  "))).ok());
        QCOMPARE(rig.master->session(), std::optional<QString>(QStringLiteral("provisional-1")));
        // The address changes from the pending one, ann, to the one of the verified account.
        QCOMPARE(rig.master->email(), std::optional<QString>(QStringLiteral("me@zorvel.app")));
        QVERIFY(!rig.master->pending());
        QVERIFY(!rig.master->message());
        QCOMPARE(rig.storedSession(), std::optional<QString>(QStringLiteral("provisional-1")));
        // Compared byte for byte: the file holds the address and nothing of the session, which
        // belongs in the keychain.
        QCOMPARE(rig.cache.readBytes(MasterStore::savedKey), std::optional<QByteArray>(R"({"email":"me@zorvel.app"})"));
        const auto sent = rig.relay.bodies(MasterStore::verifyPath);
        // The last body is the corrected attempt; the first holds the wrong code.
        QCOMPARE(sent.last().value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
        QCOMPARE(rig.relay.requests("POST", MasterStore::verifyPath).last().header("Authorization"),
            QByteArray("Bearer provisional-1"));
        // From an account already here: nothing added, linked or registered.
        QVERIFY(rig.relay.requests("POST", MasterStore::linkPath).isEmpty());
        QVERIFY(rig.relay.requests("POST", RelayClient::registerPath).isEmpty());
    }

    void trimmedCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t 123456\t ") << QStringLiteral("123456");
        QTest::newRow("inner space kept") << QStringLiteral(" 123 456 ") << QStringLiteral("123 456");
        // Blanks at the ends are spaces and tabs here. QString::trimmed() would also strip the
        // line break, so it cannot stand in for this function.
        QTest::newRow("line break kept") << QStringLiteral("123456\n") << QStringLiteral("123456\n");
        QTest::newRow("blank") << QStringLiteral(" \t ") << QString();
    }
    void trimmedCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(MasterStore::trimmedCode(typed), sent);
    }

    // The interactive Google sign-in, once verified, adds, links, registers and refreshes that
    // account before busy turns false.
    void googleSignIn_verified_addsLinksAndRegistersAccount()
    {
        OwnRig rig;
        rig.startBoth();
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example.net/up/1"));
        // Mixed case on purpose: the pending address is expected in lower case, equal to ann.
        rig.signIn.result = signInResult(QStringLiteral("Ann@Example.com"));

        // The future is kept without waiting, so that busy and the second press can be checked
        // while the first sign-in is still running.
        auto first = rig.master->signInWithGoogle();
        QVERIFY(rig.master->busy());
        QVERIFY(settled(rig.master->signInWithGoogle()).ok()); // a second press returns at once
        QVERIFY(settled(std::move(first)).ok());
        // One request for two presses shows that the second did not open another Google sign-in.
        QCOMPARE(rig.signIn.requests.size(), 1);
        QVERIFY(rig.master->pending());
        QCOMPARE(rig.master->pending()->email, ann);
        QVERIFY(rig.master->pending()->google);

        // Busy is sampled at the moment the registration reaches the relay, because after
        // verifyCode() has settled it is already false.
        QList<bool> busyWhenRegistered;
        QObject::connect(&rig.relay, &FakeHttpServer::requestReceived, [&](const FakeHttpServer::Request &r) {
            if (r.path == RelayClient::registerPath)
                busyWhenRegistered.append(rig.master->busy());
        });
        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("123456")), 10000).ok());
        QVERIFY(!rig.master->busy());
        QVERIFY(!rig.master->pending());
        QVERIFY(rig.store->hasAccount(ann));
        QCOMPARE(rig.relay.bodies(MasterStore::linkPath).size(), 1);
        QCOMPARE(rig.relay.requests("POST", MasterStore::linkPath).first().header("Authorization"),
            QByteArray("Bearer provisional-1"));
        // Compares the whole list, so this demands exactly one registration as well as busy being
        // true during it.
        QCOMPARE(busyWhenRegistered, QList<bool> { true });
        QVERIFY(rig.store->lastRefresh().contains(ann));
    }

    // Covers both ways a pending sign-in ends without success: cancelled by the user, and dropped
    // after an expired code. Google is signed out in the second case because that sign-in began
    // there.
    void cancelPending_signsGoogleOutOnlyForGoogleSignIn()
    {
        OwnRig rig;
        rig.pendingFromAccount();
        rig.master->cancelPending();
        QVERIFY(!rig.master->pending());
        QCOMPARE(rig.signIn.signOuts, 0);

        rig.signIn.result = signInResult(QStringLiteral("bob@example.com"));
        QVERIFY(settled(rig.master->signInWithGoogle()).ok());
        // Taken after the sign-in, so that the check below counts just the sign-out caused by the
        // expired code.
        const int before = rig.signIn.signOuts;
        rig.relay.enqueue("POST", MasterStore::verifyPath, FakeRelayServer::failure(410, QStringLiteral("gone")));
        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("000000"))).ok());
        QVERIFY(!rig.master->pending());
        QCOMPARE(rig.signIn.signOuts, before + 1);
        QCOMPARE(rig.master->message(), std::optional<QString>(MasterStore::codeExpiredText()));
    }

    // Resending repeats the login with the same body. The relay answers with a new provisional
    // session, which must replace the old one in pending and be the one that verification sends.
    void resendCode_replacesProvisionalSession()
    {
        OwnRig rig;
        rig.pendingFromAccount();
        QVERIFY(settled(rig.master->resendCode()).ok());
        QCOMPARE(rig.master->pending()->session, QStringLiteral("provisional-2"));
        const auto logins = rig.relay.bodies(MasterStore::loginPath);
        QCOMPARE(logins.size(), 2);
        QCOMPARE(logins.at(0), logins.at(1));
        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("123456"))).ok());
        QCOMPARE(rig.relay.requests("POST", MasterStore::verifyPath).last().header("Authorization"),
            QByteArray("Bearer provisional-2"));
        QCOMPARE(rig.master->session(), std::optional<QString>(QStringLiteral("provisional-2")));
    }

    // The sign-in works for this run and the user hears once that it was not kept.
    void verifyCode_keyringRefusesSave_keepsSessionAndSaysSoOnce()
    {
        OwnRig rig;
        rig.pendingFromAccount();
        // Locked after the login, so that it is the save during verification that fails.
        rig.keychain->setLocked(true);
        // Must be announced before the call that logs it. Qt Test also fails the test if the
        // warning does not come, so this proves the refusal was logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^own-account session not saved")));
        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("123456"))).ok());
        QCOMPARE(rig.master->session(), std::optional<QString>(QStringLiteral("provisional-1")));
        QCOMPARE(rig.store->errorMessage(), std::optional<QString>(MasterStore::sessionNotSavedText()));

        // Cleared so that a second report would show up in the last check.
        rig.store->setErrorMessage(std::nullopt);
        rig.keychain->setLocked(false);
        QVERIFY(settled(rig.master->signInWithAccount(ann)).ok());
        rig.keychain->setLocked(true);
        // The second refusal is logged again, but the user must not be told again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^own-account session not saved")));
        QVERIFY(settled(rig.master->verifyCode(QStringLiteral("123456"))).ok());
        QVERIFY(!rig.store->errorMessage());
    }

    void clear_forgetsStoredStateKeepsBusyAndMessage()
    {
        OwnRig rig;
        // Written before startBoth(), since load() reads the address from it.
        rig.write(MasterStore::savedKey, R"({"email":"me@zorvel.app"})");
        rig.startBoth({}, QStringLiteral("sess"));
        QVERIFY(rig.master->loaded());
        QCOMPARE(rig.master->email(), std::optional<QString>(QStringLiteral("me@zorvel.app")));
        rig.master->setMessage(QStringLiteral("kept"));
        rig.master->clear();
        // The keychain entry may vanish only after clear() has returned, so this polls, while the
        // state in memory is checked directly.
        QTRY_VERIFY(!rig.storedSession());
        QVERIFY(!rig.master->session());
        QVERIFY(!rig.master->email());
        QVERIFY(!rig.savedFile());
        QCOMPARE(rig.master->message(), std::optional<QString>(QStringLiteral("kept")));
        rig.master->clear(); // nothing stored: no failure
    }

    // The relay is told with the session still in hand, but its answer does not decide: the local
    // session is dropped and Google signed out even when the connection fails.
    void logout_withoutNetworkStillSignsOut()
    {
        OwnRig rig;
        rig.startBoth({ makeAccount(ann) }, QStringLiteral("sess"));
        rig.relay.enqueue("POST", MasterStore::logoutPath, FakeHttpServer::Answer::drop(), 2);
        QVERIFY(settled(rig.master->logout()).ok());
        QCOMPARE(rig.relay.requests("POST", MasterStore::logoutPath).first().header("Authorization"),
            QByteArray("Bearer sess"));
        QVERIFY(!rig.master->session());
        QCOMPARE(rig.signIn.signOuts, 1);
        QVERIFY(rig.store->hasAccount(ann)); // Gmail accounts stay
    }

    // A 401 means the relay does not know the session, so there is nothing left to delete and
    // local data is removed as after a 200. Other failures must leave everything in place.
    void deleteAccount_answers_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<FakeHttpServer::Answer>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("200") << true << ok() << true;
        QTest::newRow("401 counts as deleted")
            << true << FakeRelayServer::failure(401, QStringLiteral("unknown")) << true;
        QTest::newRow("500") << true << FakeRelayServer::failure(500, QStringLiteral("down")) << false;
        QTest::newRow("403") << true << FakeRelayServer::failure(403, QStringLiteral("no")) << false;
        QTest::newRow("no network") << true << FakeHttpServer::Answer::drop() << false;
        QTest::newRow("signed out") << false << ok() << false;
    }
    // The result decides over all local data together: the mail account, its refresh token, the
    // session and the saved address go or stay as one.
    void deleteAccount_answers()
    {
        QFETCH(bool, signedIn);
        QFETCH(FakeHttpServer::Answer, answer);
        QFETCH(bool, deleted);
        OwnRig rig;
        rig.write(MasterStore::savedKey, R"({"email":"me@zorvel.app"})");
        rig.startBoth({ makeAccount(ann) }, signedIn ? std::optional<QString>(QStringLiteral("sess")) : std::nullopt);
        rig.signedIn(ann);
        rig.relay.enqueue("POST", MasterStore::deletePath, answer, 2);

        const auto s = settled(rig.master->deleteAccount());
        QCOMPARE(*s.value, deleted);
        // When signed out the queued answer goes unused, as no request is made and the call
        // reports false.
        QCOMPARE(rig.relay.requests("POST", MasterStore::deletePath).isEmpty(), !signedIn);
        QCOMPARE(rig.store->hasAccount(ann), !deleted);
        QCOMPARE(rig.refreshToken(ann).has_value(), !deleted);
        // For the 500 row this is true && !false, so the session stays. In the signed-out row
        // there was none to keep.
        QCOMPARE(rig.master->session().has_value(), signedIn && !deleted);
        QCOMPARE(rig.savedFile(), !deleted);
        QVERIFY(rig.own.unlinked.isEmpty()
            && rig.relay.requests("POST", MasterStore::unlinkPath).isEmpty()); // removal for deletion unlinks none
    }
};

// Runs under a QCoreApplication, so no display is needed. The include below is required because a
// class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestOwnAccount)
#include "tst_ownaccount.moc"
