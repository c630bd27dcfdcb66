// The start gate: which screen shows for which store state, and the code screen's controls,
// driven as a user would against the fake own-account service.
#include "app/AppGate.h"
#include "gmail/Keychain.h"
#include "kit/TaskHelpers.h"
#include "store/AppearanceSink.h"
#include "store/MasterStore.h"
#include "support/MailStoreTesting.h"
#include "ui/ViewRig.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

struct RecordingAppearance : AppearanceSink
{
    QList<AppearanceMode> modes;
    void setAppearance(AppearanceMode mode) override { modes.append(mode); }
};

// A Google sign-in that never comes back: the own-account store stays busy.
struct HangingSignIn : GoogleSignInClient
{
    bool hasPresentingWindow() const override { return true; }
    void signOut() override { }
    QCoro::Task<GoogleSignInResult> signIn(QStringList) override
    {
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return GoogleSignInResult {};
    }
};

// The gate over a real mail store (one account unless cleared) and own-account store.
struct GateRig : ViewRig
{
    std::unique_ptr<MasterStore> master;
    std::unique_ptr<AppGate> gate;
    RecordingAppearance appearance;
    QWidget *content = new QLabel(QStringLiteral("content"));

    explicit GateRig(bool signedIn, bool withAccount = true)
    {
        if (!withAccount)
            MailStoreTesting(*store).setAccounts({});
        if (signedIn)
            keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        content->setObjectName(QStringLiteral("content"));
        store->setAppearanceSink(&appearance);
        master = std::make_unique<MasterStore>(
            MasterStore::Services { dir.path(), keychain, relay.baseUrl(), &network, {} });
        master->setMailStore(store.get());
        gate = std::make_unique<AppGate>(*store, *master, content);
        gate->resize(900, 700);
        gate->show();
    }
    ~GateRig()
    {
        gate.reset();
        master.reset();
    }

    void load() { QVERIFY(settled(master->load()).ok()); }
    QString page() const { return gate->currentPage()->objectName(); }
    template <class W> W *find(const QString &name) const
    {
        for (W *w : gate->currentPage()->findChildren<W *>(name))
            return w;
        return nullptr;
    }
    QLabel *message() const { return find<QLabel>(QStringLiteral("gate-message")); }
};

} // namespace

class TestGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        if (page == QLatin1String("gate-pick-account")) {
            const auto buttons = rig.gate->currentPage()->findChildren<QPushButton *>(QStringLiteral("gate-account"));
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
        rig.store->auth().store(AuthService::Tokens { QStringLiteral("token"), QStringLiteral("id-token"),
                                    rig.clock.now().addingSeconds(1e7) },
            ViewRig::ann);
        QTest::mouseClick(rig.find<QPushButton>(QStringLiteral("gate-account")), Qt::LeftButton);
        QTRY_COMPARE(rig.page(), QStringLiteral("gate-code"));
        QCOMPARE(rig.find<QLabel>(QStringLiteral("otp-prompt"))->text(),
            QStringLiteral("We emailed a 6-digit code to ann@example.com."));

        QLineEdit *code = rig.find<QLineEdit>(QStringLiteral("otp-code"));
        QPushButton *verify = rig.find<QPushButton>(QStringLiteral("otp-verify"));
        const QList<QPair<QString, bool>> typed { { QStringLiteral("12345"), false },
            { QStringLiteral("123456"), true }, { QStringLiteral("1234567"), false },
            { QStringLiteral("  65432 "), false }, { QStringLiteral("  654321 "), true } };
        for (const auto &[text, enabled] : typed) {
            code->clear();
            QTest::keyClicks(code, text);
            QVERIFY2(verify->isEnabled() == enabled, qPrintable(text));
        }
        code->clear();
        QTest::keyClicks(code, QStringLiteral("111111"));
        QTest::mouseClick(verify, Qt::LeftButton);
        QTRY_VERIFY(rig.message()->isVisible());
        QCOMPARE(rig.message()->text(), QStringLiteral("Wrong code. Check the email and try again."));
        QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), QStringLiteral("gate-code-wrong-light")).isEmpty());
        QTest::keyClick(code, Qt::Key_Backspace);
        QVERIFY(!rig.message()->isVisible());

        code->clear();
        QTest::keyClicks(code, QStringLiteral("123456"));
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_COMPARE(rig.page(), QStringLiteral("content"));
        QCOMPARE(rig.master->session(), std::optional<QString>(QStringLiteral("provisional-1")));
    }

    void busy_disablesButtonsAndShowsProgress()
    {
        GateRig rig(false, false);
        rig.load();
        HangingSignIn hanging;
        rig.store->setSignInClient(&hanging);
        QPushButton *agree = rig.find<QPushButton>(QStringLiteral("gate-google"));
        QVERIFY(agree->isEnabled());
        QVERIFY(!rig.find<QProgressBar>(QStringLiteral("gate-progress"))->isVisible());
        QTest::mouseClick(agree, Qt::LeftButton);
        QVERIFY(rig.master->busy());
        QVERIFY(!agree->isEnabled());
        QVERIFY(rig.find<QProgressBar>(QStringLiteral("gate-progress"))->isVisible());
        rig.store->setSignInClient(nullptr);
        rig.gate.reset();
    }

    void messages_ownAccountFirstThenMailStore()
    {
        GateRig rig(false, false);
        rig.load();
        QVERIFY(!rig.message()->isVisible());
        rig.store->setErrorMessage(QStringLiteral("Google said no."));
        QVERIFY(rig.message()->isVisible());
        QCOMPARE(rig.message()->text(), QStringLiteral("Google said no."));
        rig.master->setMessage(QStringLiteral("Sign-in failed, try again."));
        QCOMPARE(rig.message()->text(), QStringLiteral("Sign-in failed, try again."));
        rig.master->setMessage(std::nullopt);
        QCOMPARE(rig.message()->text(), QStringLiteral("Google said no."));
    }

    void darkTheme_appliedWhenShown()
    {
        GateRig rig(false, false);
        QVERIFY(!rig.appearance.modes.isEmpty());
        QCOMPARE(rig.appearance.modes.last(), AppearanceMode::System);
        rig.gate->hide();
        rig.store->updateSettings([](AppSettings &s) { s.theme = AppSettings::Theme::dark; });
        rig.appearance.modes.clear();
        rig.gate->show();
        QCOMPARE(rig.appearance.modes, QList<AppearanceMode> { AppearanceMode::Dark });
        rig.load();
        qApp->setPalette(testPalette(true));
        QCoreApplication::processEvents();
        const QImage dark = rig.gate->grab().toImage();
        QCOMPARE(dark.pixelColor(5, 5), testPalette(true).color(QPalette::Window));
        QVERIFY(!saveScreenshot(rig.gate->grab().toImage(), QStringLiteral("gate-welcome-dark")).isEmpty());
        qApp->setPalette(testPalette(false));
    }
};

ZORVEL_VIEW_TEST_MAIN(TestGate)
#include "tst_gate.moc"
