// The start gate: which screen shows for which store state, and the code screen's controls,
// driven as a user would against the fake own-account service.
#include "app/AppGate.h"
#include "gmail/Keychain.h"
#include "kit/TaskHelpers.h"
#include "platform/GoogleSignIn.h"
#include "store/AppearanceSink.h"
#include "store/MasterStore.h"
#include "support/FakeOAuthServer.h"
#include "support/MailStoreTesting.h"
#include "ui/Palette.h"
#include "ui/ViewRig.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QProgressBar>

namespace {

// Drives the start gate with mouse and key events and checks which page, message and controls it
// shows. A GateRig puts an AppGate over a real mail store and a real own-account store whose
// requests go to the rig's relay; a test prepares the stores, calls load(), then works the current
// page by object name. Google is played by clients that hang or grant too little, or by the
// browser client talking to a fake OAuth server. Answers arrive through the event loop, so their
// effects are awaited, while checks directly after a click prove that the gate reacts before the
// click returns.
struct RecordingAppearance : AppearanceSink
{
    // In call order; a test clears the list to see just what its next step applies.
    QList<AppearanceMode> modes;
    void setAppearance(AppearanceMode mode) override { modes.append(mode); }
};

// A Google sign-in that never comes back: the own-account store stays busy.
struct HangingSignIn : GoogleSignInClient
{
    // Counted before the first suspension, so it can be read as soon as the click that starts the
    // sign-in has returned.
    int started = 0;
    int signOuts = 0;
    bool hasPresentingWindow() const override { return true; }
    void signOut() override { ++signOuts; }
    QCoro::Task<GoogleSignInResult> signIn(QStringList) override
    {
        ++started;
        // Far longer than a test runs, so the awaiting store stays busy until something cancels
        // it; the empty result below is never looked at.
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return GoogleSignInResult {};
    }
};

// A Google sign-in that comes back without the Gmail permissions: the mail store reports it.
struct NarrowSignIn : GoogleSignInClient
{
    bool hasPresentingWindow() const override { return true; }
    void signOut() override {}
    QCoro::Task<GoogleSignInResult> signIn(QStringList) override
    {
        GoogleSignInResult r;
        // The address reappears in the message the mail store builds for the missing permissions,
        // which messages_ownAccountFirstThenMailStore compares word for word.
        r.profile = GoogleSignInResult::Profile { QStringLiteral("ann.example@gmail.com"), QStringLiteral("Ann"), {} };
        r.idToken = QStringLiteral("id-token");
        // The identity scopes alone: the sign-in itself succeeds, and it is the absent modify and
        // send scopes that the store has to notice.
        r.grantedScopes = QStringList { QStringLiteral("openid"), QStringLiteral("email") };
        co_return r;
    }
};

// The gate over a real mail store (one account unless cleared) and own-account store.
struct GateRig : ViewRig
{
    std::unique_ptr<MasterStore> master;
    std::unique_ptr<AppGate> gate;
    RecordingAppearance appearance;
    // Stands where the mail would be. The constructor gives it the object name that page() reports
    // once the gate lets the user through.
    QWidget *content = new QLabel(QStringLiteral("content"));

    // Leaves the gate shown but the own-account store unread, so a test can still see the loading
    // page; load() has to follow before another page appears. Accounts and stored session are put
    // in place first, since they decide which page that will be.
    explicit GateRig(bool signedIn, bool withAccount = true)
    {
        if (!withAccount)
            MailStoreTesting(*store).setAccounts({});
        // Written to the keychain rather than to the store: load() finds it there, as on a start
        // after an earlier sign-in.
        if (signedIn)
            keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        content->setObjectName(QStringLiteral("content"));
        // Set before the gate is shown, or the mode applied by that first show would go
        // unrecorded.
        store->setAppearanceSink(&appearance);
        master = std::make_unique<MasterStore>(
            MasterStore::Services { dir.path(), keychain, relay.baseUrl(), &network, {} });
        master->setMailStore(store.get());
        gate = std::make_unique<AppGate>(*store, *master, content);
        gate->resize(900, 700);
        gate->show();
    }
    // The gate refers to both stores and so goes first, then the own-account store, which points
    // at the mail store held by the base class. Left to member order, the recording sink, declared
    // after the gate, would be gone before it.
    ~GateRig()
    {
        gate.reset();
        master.reset();
    }

    // A failed check in a helper marks the test as failed but returns from the helper alone; the
    // calling test runs on.
    void load() { QVERIFY(settled(master->load()).ok()); }
    QString page() const { return gate->currentPage()->objectName(); }
    // Looks in the current page alone and gives the first match, or null. Widgets have to be
    // looked up again after a page change, because a pointer found earlier belongs to the page
    // before.
    template <class W> W *find(const QString &name) const
    {
        for (W *w : gate->currentPage()->findChildren<W *>(name))
            return w;
        return nullptr;
    }
    QLabel *message() const { return find<QLabel>(QStringLiteral("gate-message")); }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    // A click on a hidden or disabled button would do nothing and let a later "nothing happened"
    // check pass, so the button's state is checked first and its name is printed on failure.
    void click(const QString &name) const
    {
        QAbstractButton *b = button(name);
        QVERIFY2(b && b->isVisible() && b->isEnabled(), qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// The platform's browser sign-in against the fake Google, installed in the rig's store.
struct BrowserSignIn
{
    FakeOAuthServer google;
    std::unique_ptr<GoogleSignIn> client;
    // Filled even when the opener reports failure, so a test can compare the address shown on the
    // gate with the one the browser was asked for.
    QList<QUrl> opened;

    // Points the authorize and token endpoints at the local server and leaves the others at their
    // defaults. An empty clientId makes a build that has none; browserOpens false plays a machine
    // without a browser. The rig must outlive nothing here but the registration: the store gets a
    // plain pointer, which tests set back to null before this object goes.
    BrowserSignIn(GateRig &rig, const QString &clientId, bool browserOpens)
    {
        Endpoints e = Endpoints::defaults();
        e.authorizeUrl = google.authorizeUrl();
        e.tokenUrl = google.tokenUrl();
        e.clientId = clientId;
        // OAuth scopes are one string separated by spaces. With both Gmail scopes in it the store
        // has no reason to refuse, unlike the grant in NarrowSignIn.
        google.grantedScope = QStringLiteral("openid email ") + GoogleSignInClient::gmailModifyScope + u' '
            + GoogleSignInClient::gmailSendScope;
        client = std::make_unique<GoogleSignIn>(e);
        client->setPresentingWindowCheck([] { return true; });
        // The lambda keeps this object's address, so the object must stay where it is for as long
        // as the client can call it.
        client->setBrowserOpener([this, browserOpens](QUrl url) {
            opened.append(url);
            return browserOpens;
        });
        rig.store->setSignInClient(client.get());
        // The same client as the store's: the sign-in runs through the store, while the address to
        // open by hand is read from this client.
        rig.gate->setGoogleSignIn(client.get());
    }
};

} // namespace

class TestGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of precedence: not loaded beats everything, then a pending code, then
    // a session, then known accounts, and Welcome is what remains. "pending with session" has
    // every flag set and still gives Code, so a pending code outranks a session.
    void choose_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<GateModel::Screen>("screen");
        using S = GateModel::Screen;
        QTest::newRow("not loaded yet") << false << false << true << true << S::Loading;
        QTest::newRow("pending with session") << true << true << true << true << S::Code;
        QTest::newRow("pending, signed out") << true << true << false << false << S::Code;
        QTest::newRow("session, no account") << true << false << true << false << S::Content;
        QTest::newRow("session and accounts") << true << false << true << true << S::Content;
        QTest::newRow("signed out, accounts") << true << false << false << true << S::PickAccount;
        QTest::newRow("signed out, nothing") << true << false << false << false << S::Welcome;
    }
    void choose()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, pending);
        QFETCH(bool, session);
        QFETCH(bool, accounts);
        QFETCH(GateModel::Screen, screen);
        QCOMPARE(GateModel::choose(loaded, pending, session, accounts), screen);
    }

    void screens_followTheStores_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QString>("page");
        // No mail account here on purpose: the session alone opens the gate.
        QTest::newRow("stored session") << true << false << QStringLiteral("content");
        QTest::newRow("accounts, signed out") << false << true << QStringLiteral("gate-pick-account");
        QTest::newRow("first start") << false << false << QStringLiteral("gate-welcome");
    }
    void screens_followTheStores()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, withAccount);
        QFETCH(QString, page);
        GateRig rig(signedIn, withAccount);
        QCOMPARE(rig.page(), QStringLiteral("gate-loading")); // nothing until the stored sign-in is read
        rig.load();
        QCOMPARE(rig.page(), page);
        // Only the screen on show is made: a signed-in start makes none of the sign-in screens.
        for (const char *screen : {"gate-welcome", "gate-pick-account", "gate-code"})
            QCOMPARE(rig.gate->findChild<QWidget *>(QLatin1String(screen)) != nullptr, page == QLatin1String(screen));
        if (page == QLatin1String("gate-pick-account")) {
            // One button for each account in the store, labelled with the bare address.
            const auto buttons = rig.gate->currentPage()->findChildren<QAbstractButton *>(QStringLiteral("gate-account"));
            QCOMPARE(buttons.size(), 1);
            QCOMPARE(buttons.first()->text(), ViewRig::ann);
        }
        if (page != QLatin1String("content"))
            QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), page + QStringLiteral("-light")).isEmpty());
    }

    // Picking an account asks for a code; the code screen's button needs six characters; a wrong
    // code shows its message until the code is edited; the right one shows the content.
    void codeScreen_fromPickToContent()
    {
        GateRig rig(false);
        rig.load();
        // The tokens run out 1e7 seconds, about 115 days, after the rig's clock, so they count as
        // current when the account is picked.
        rig.store->auth().store(AuthService::Tokens { QStringLiteral("token"), QStringLiteral("id-token"),
                                    rig.clock.now().addingSeconds(1e7) },
            ViewRig::ann);
        QTest::mouseClick(rig.find<QAbstractButton>(QStringLiteral("gate-account")), Qt::LeftButton);
        QTRY_COMPARE(rig.page(), QStringLiteral("gate-code"));
        QCOMPARE(rig.find<QLabel>(QStringLiteral("otp-prompt"))->text(),
            QStringLiteral("We emailed a 6-digit code to ann@example.com."));

        QLineEdit *code = rig.find<QLineEdit>(QStringLiteral("otp-code"));
        // The code is typed at once, without a click into the field.
        QCOMPARE(rig.gate->focusWidget(), code);
        QAbstractButton *verify = rig.find<QAbstractButton>(QStringLiteral("otp-verify"));
        // The length counts after trimming: "  65432 " has eight characters but five digits and
        // stays off, "  654321 " has six and turns the button on. The seven-digit row also needs a
        // field that does not cut input at six, or the button would be on.
        const QList<QPair<QString, bool>> typed { { QStringLiteral("12345"), false },
            { QStringLiteral("123456"), true }, { QStringLiteral("1234567"), false },
            { QStringLiteral("  65432 "), false }, { QStringLiteral("  654321 "), true } };
        for (const auto &[text, enabled] : typed) {
            code->clear();
            QTest::keyClicks(code, text);
            QVERIFY2(verify->isEnabled() == enabled, qPrintable(text));
        }
        code->clear();
        // The relay refuses this code and accepts 123456 further down.
        QTest::keyClicks(code, QStringLiteral("111111"));
        QTest::mouseClick(verify, Qt::LeftButton);
        QTRY_VERIFY(rig.message()->isVisible());
        QCOMPARE(rig.message()->text(), QStringLiteral("Wrong code. Check the email and try again."));
        QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), QStringLiteral("gate-code-wrong-light")).isEmpty());
        // Any edit takes the message away, even one that leaves the code incomplete at five
        // digits.
        QTest::keyClick(code, Qt::Key_Backspace);
        QVERIFY(!rig.message()->isVisible());

        code->clear();
        QTest::keyClicks(code, QStringLiteral("123456"));
        // Return in the field submits like the button, so both ways are covered by one pass.
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_COMPARE(rig.page(), QStringLiteral("content"));
        QCOMPARE(rig.master->session(), std::optional<QString>(QStringLiteral("provisional-1")));
    }

    // Busy: buttons off, progress and Cancel on; Cancel ends the browser sign-in and frees the screen.
    void busy_cancelEndsTheGoogleSignIn()
    {
        GateRig rig(false, false);
        rig.load();
        HangingSignIn hanging;
        rig.store->setSignInClient(&hanging);
        QAbstractButton *agree = rig.button(QStringLiteral("gate-google"));
        QVERIFY(agree->isEnabled());
        QVERIFY(!rig.find<QProgressBar>(QStringLiteral("gate-progress"))->isVisible());
        QVERIFY(!rig.button(QStringLiteral("gate-cancel"))->isVisible());
        QTest::mouseClick(agree, Qt::LeftButton);
        // Read without waiting: the store must be busy before the click returns, or a fast second
        // click could start another sign-in.
        QVERIFY(rig.master->busy());
        QVERIFY(!agree->isEnabled());
        QVERIFY(rig.find<QProgressBar>(QStringLiteral("gate-progress"))->isVisible());
        // Starting may sign out as well, so the count is taken after the start and Cancel has to
        // add exactly one.
        const int signOuts = hanging.signOuts;
        rig.click(QStringLiteral("gate-cancel"));
        QVERIFY(!rig.master->busy());
        QCOMPARE(hanging.signOuts, signOuts + 1);
        QVERIFY(agree->isEnabled());
        QVERIFY(!rig.find<QProgressBar>(QStringLiteral("gate-progress"))->isVisible());
        QVERIFY(!rig.button(QStringLiteral("gate-cancel"))->isVisible());
        QVERIFY(!rig.message()->isVisible());
        // The client is declared after the rig and destroyed before it, so the store must let go
        // of its pointer and the gate must be taken down while the client still exists.
        rig.store->setSignInClient(nullptr);
        rig.gate.reset();
    }

    // A login answer that comes after Cancel is dropped: no code screen appears behind the user's back.
    void cancel_dropsALateCodeRequest()
    {
        GateRig rig(false);
        rig.load();
        // The 300 ms delay keeps the login open while Cancel is clicked. Queued before the click,
        // since the click sends the request.
        rig.relay.enqueue("POST", MasterStore::loginPath,
            FakeHttpServer::Answer::json(200, QJsonObject { { QStringLiteral("session"), QStringLiteral("late") } }).delayed(300));
        rig.click(QStringLiteral("gate-account"));
        QVERIFY(rig.master->busy());
        rig.click(QStringLiteral("gate-cancel"));
        QVERIFY(!rig.master->busy());
        // Shows that the request did go out; without it the test would pass with no late answer to
        // drop.
        QTRY_COMPARE(rig.relay.requests("POST", MasterStore::loginPath).size(), 1);
        // That nothing happens cannot be awaited, so a fixed wait has to outlast the answer: 500
        // ms against its 300.
        QTest::qWait(500);
        QCOMPARE(rig.page(), QStringLiteral("gate-pick-account"));
        QVERIFY(!rig.master->pending());
        QVERIFY(rig.button(QStringLiteral("gate-account"))->isEnabled());
    }

    // A code the service accepts after Cancel leaves no session here and none open at the service.
    void cancel_duringVerify_logsOutTheLateSession()
    {
        GateRig rig(false);
        rig.load();
        rig.click(QStringLiteral("gate-account"));
        QTRY_COMPARE(rig.page(), QStringLiteral("gate-code"));
        // Accepts the code but only after Cancel. The answer carries no session, so the one in
        // play is still that of the login answer.
        rig.relay.enqueue("POST", MasterStore::verifyPath,
            FakeHttpServer::Answer::json(200, QJsonObject { { QStringLiteral("master"), QStringLiteral("me@zorvel.app") } })
                .delayed(300));
        QLineEdit *code = rig.find<QLineEdit>(QStringLiteral("otp-code"));
        QTest::keyClicks(code, QStringLiteral("123456"));
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(rig.master->busy());
        rig.click(QStringLiteral("gate-cancel"));
        QVERIFY(!rig.master->busy());
        QCOMPARE(rig.page(), QStringLiteral("gate-code")); // Back or another code from here
        // Waiting for the logout also proves that the late acceptance has been handled, which
        // gives the checks for no session below their meaning.
        QTRY_COMPARE(rig.relay.requests("POST", MasterStore::logoutPath).size(), 1);
        QCOMPARE(rig.relay.requests("POST", MasterStore::logoutPath).first().header("Authorization"),
            QByteArray("Bearer provisional-1"));
        QVERIFY(!rig.master->session());
        QCOMPARE(rig.page(), QStringLiteral("gate-code"));
    }

    // An account whose Google sign-in this device lost is signed in again from the picker itself.
    void pickedAccountWithoutToken_offersGoogleSignInHere()
    {
        GateRig rig(false);
        rig.load();
        // Removes the tokens but not the account, so the picker still offers it and the failure
        // comes on picking.
        rig.store->auth().forget(ViewRig::ann);
        HangingSignIn hanging;
        rig.store->setSignInClient(&hanging);
        QVERIFY(!rig.button(QStringLiteral("gate-sign-in-again"))->isVisible());
        rig.click(QStringLiteral("gate-account"));
        QTRY_VERIFY(!rig.master->busy());
        QCOMPARE(rig.message()->text(), MasterStore::accountSignedOutText(ViewRig::ann));
        // The accounts sheet cannot be reached from behind the gate, so the text must not send the
        // user there.
        QVERIFY(!rig.message()->text().contains(QStringLiteral("Accounts")));
        QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), QStringLiteral("gate-sign-in-again-light")).isEmpty());
        rig.click(QStringLiteral("gate-sign-in-again"));
        // Exactly one start, and already made when the click returns.
        QCOMPARE(hanging.started, 1);
        QVERIFY(rig.master->busy());
        QVERIFY(!rig.message()->isVisible());
        QVERIFY(!rig.button(QStringLiteral("gate-sign-in-again"))->isVisible());
        // Ends the hanging sign-in before its client is taken away.
        rig.click(QStringLiteral("gate-cancel"));
        rig.store->setSignInClient(nullptr);
        rig.gate.reset();
    }

    // No browser: the address shows at once to open by hand, and opening it completes the sign-in.
    void noBrowser_showsTheAddressToOpenByHand()
    {
        GateRig rig(false, false);
        rig.load();
        BrowserSignIn google(rig, QStringLiteral("123-test.apps.googleusercontent.com"), false);
        QVERIFY(!rig.find<QWidget>(QStringLiteral("gate-address-box"))->isVisible());
        rig.click(QStringLiteral("gate-google"));
        QTRY_VERIFY(rig.find<QWidget>(QStringLiteral("gate-address-box"))->isVisible());
        // The browser is tried once even though it fails; the address box is the answer to that
        // failure, not a replacement for trying.
        QCOMPARE(google.opened.size(), 1);
        QLineEdit *address = rig.find<QLineEdit>(QStringLiteral("gate-address"));
        // Compared as URLs, so a difference in how the text is written out does not matter.
        QCOMPARE(QUrl(address->text()), google.opened.first());
        QVERIFY(rig.button(QStringLiteral("gate-cancel"))->isVisible());
        QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), QStringLiteral("gate-no-browser-light")).isEmpty());
        rig.click(QStringLiteral("gate-copy-address"));
        QCOMPARE(QGuiApplication::clipboard()->text(), address->text());

        // The user opens it in a browser of their own.
        QNetworkAccessManager browser;
        // The authorize page answers with a redirect that carries the result back to the waiting
        // client, so the sign-in ends only if redirects are followed.
        browser.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = browser.get(QNetworkRequest(QUrl(address->text())));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        reply->deleteLater();
        // The token exchange and the own-account login still come after the browser's reply, hence
        // the long limit.
        QTRY_COMPARE_WITH_TIMEOUT(rig.page(), QStringLiteral("gate-code"), 10000);
        QVERIFY(!rig.find<QWidget>(QStringLiteral("gate-address-box"))->isVisible());
        QCOMPARE(rig.master->pending()->email, QStringLiteral("ann.example@gmail.com"));
        rig.store->setSignInClient(nullptr);
    }

    void noBrowser_cancelClearsTheAddress()
    {
        GateRig rig(false, false);
        rig.load();
        BrowserSignIn google(rig, QStringLiteral("123-test.apps.googleusercontent.com"), false);
        rig.click(QStringLiteral("gate-google"));
        QTRY_VERIFY(rig.find<QWidget>(QStringLiteral("gate-address-box"))->isVisible());
        rig.click(QStringLiteral("gate-cancel"));
        // Awaited, because the client may finish its cancelled sign-in after the click has
        // returned.
        QTRY_VERIFY(google.client->signInAddress().isEmpty());
        QVERIFY(!rig.find<QWidget>(QStringLiteral("gate-address-box"))->isVisible());
        QVERIFY(!rig.master->busy());
        QVERIFY(!rig.message()->isVisible()); // a cancellation is no failure
        rig.store->setSignInClient(nullptr);
    }

    // A build without a client id says so at once; nothing goes to Google.
    void noClientId_saysSoAtOnce()
    {
        GateRig rig(false, false);
        rig.load();
        // The opener would succeed here, so a missing browser cannot be what brings the message
        // up.
        BrowserSignIn google(rig, QString(), true);
        rig.click(QStringLiteral("gate-google"));
        QTRY_VERIFY(!rig.master->busy());
        QVERIFY(rig.message()->isVisible());
        QCOMPARE(rig.message()->text(), GoogleSignIn::noClientIdText());
        // Neither the opener nor the fake server was reached: the check for the id comes before
        // both.
        QVERIFY(google.opened.isEmpty());
        QVERIFY(google.google.requests().isEmpty());
        rig.store->setSignInClient(nullptr);
    }

    // One label serves two sources: the own-account store's message wins while it is set, and the
    // mail store's shows through again once it is cleared. The mail store's text is kept
    // throughout, so clearing the other one needs no new failure to bring it back.
    void messages_ownAccountFirstThenMailStore()
    {
        GateRig rig(false, false);
        rig.load();
        NarrowSignIn narrow;
        rig.store->setSignInClient(&narrow);
        QVERIFY(!rig.message()->isVisible());
        rig.click(QStringLiteral("gate-google"));
        QTRY_VERIFY(!rig.master->busy());
        const QString google = QStringLiteral("Please allow Zorvel Mail to read, organise and send Gmail for ann.example@gmail.com.");
        QCOMPARE(rig.store->errorMessage(), std::optional<QString>(google));
        QVERIFY(rig.message()->isVisible());
        QCOMPARE(rig.message()->text(), google);
        rig.master->setMessage(QStringLiteral("Sign-in failed, try again."));
        QCOMPARE(rig.message()->text(), QStringLiteral("Sign-in failed, try again."));
        rig.master->setMessage(std::nullopt);
        QCOMPARE(rig.message()->text(), google);
        // A new sign-in starts without the last one's failure.
        HangingSignIn hanging;
        // A sign-in that does not end keeps the outcome out of it: the label can be empty only
        // because starting cleared the old failure.
        rig.store->setSignInClient(&hanging);
        rig.click(QStringLiteral("gate-google"));
        QVERIFY(rig.master->busy());
        QVERIFY(!rig.message()->isVisible());
        rig.click(QStringLiteral("gate-cancel"));
        rig.store->setSignInClient(nullptr);
    }

    // What the mail store reports by itself behind the gate (here the push registration of an
    // account whose token the keyring lost) points at the accounts sheet the gate keeps closed: the
    // picker shows nothing until the account is picked, then its own way back.
    void storeErrorBehindTheGate_showsOnlyOnceTheAccountIsPicked()
    {
        GateRig rig(false);
        rig.load();
        rig.store->auth().forget(ViewRig::ann);
        HangingSignIn hanging;
        rig.store->setSignInClient(&hanging);
        // The arrival itself settles well; the lost token is reported through the store's error
        // message instead.
        QVERIFY(settled(rig.store->deviceTokenArrived(QStringLiteral("https://push.example.net/up/1"))).ok());
        // The error has to exist before the label is checked, or "not visible" would hold simply
        // because nothing had been reported yet.
        QTRY_VERIFY(rig.store->errorMessage().has_value());
        QCOMPARE(rig.page(), QStringLiteral("gate-pick-account"));
        QVERIFY(!rig.message()->isVisible());
        QVERIFY(!rig.button(QStringLiteral("gate-sign-in-again"))->isVisible());

        rig.click(QStringLiteral("gate-account"));
        QTRY_VERIFY(!rig.master->busy());
        QVERIFY(rig.message()->isVisible());
        QCOMPARE(rig.message()->text(), MasterStore::accountSignedOutText(ViewRig::ann));
        QVERIFY(!rig.message()->text().contains(QStringLiteral("Accounts")));
        QVERIFY(rig.button(QStringLiteral("gate-sign-in-again"))->isVisible());
        rig.store->setSignInClient(nullptr);
        rig.gate.reset();
    }

    void darkTheme_appliedWhenShown()
    {
        GateRig rig(false, false);
        // The rig's constructor has already shown the gate once, which applied the default theme.
        QVERIFY(!rig.appearance.modes.isEmpty());
        QCOMPARE(rig.appearance.modes.last(), AppearanceMode::System);
        // The theme is applied on showing, so the gate is hidden, the setting changed and the
        // record cleared; the next show must then apply Dark exactly once.
        rig.gate->hide();
        rig.store->updateSettings([](AppSettings &s) { s.theme = AppSettings::Theme::dark; });
        rig.appearance.modes.clear();
        rig.gate->show();
        QCOMPARE(rig.appearance.modes, QList<AppearanceMode> { AppearanceMode::Dark });
        rig.load();
        // The recording sink changes nothing on screen, so the dark palette is set by hand before
        // the picture is taken.
        qApp->setPalette(testPalette(true));
        QCoreApplication::processEvents();
        const QImage dark = rig.gate->grab().toImage();
        // A point near the corner, clear of the controls, where the page's own background shows.
        QCOMPARE(dark.pixelColor(5, 5), Palette::canvas.darkColor());
        QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), QStringLiteral("gate-welcome-dark")).isEmpty());
        // The palette belongs to the application and would carry over into the tests that run
        // after this one.
        qApp->setPalette(testPalette(false));
    }
};

ZORVEL_VIEW_TEST_MAIN(TestGate)
#include "tst_gate.moc"
