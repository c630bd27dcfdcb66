// ctest-labels: xvfb
// The client's windows on an X server. The start gate's screens, light and dark, grabbed from the
// screen and saved for review: the canvas behind them, the prominent buttons in the accent, the
// column in the middle of the window. The settings window opening over the main window.
#include "app/AppGate.h"
#include "app/AppMainWindow.h"
#include "settings/SettingsWindow.h"
#include "window/RootView.h"
#include "gmail/Keychain.h"
#include "kit/Screenshot.h"
#include "kit/TaskHelpers.h"
#include "platform/Appearance.h"
#include "platform/GoogleSignIn.h"
#include "store/MasterStore.h"
#include "support/FakeOAuthServer.h"
#include "support/MailStoreTesting.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "ui/ViewRig.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

// Puts the client's windows on a screen and checks grabbed pixels against the palette and
// positions against window geometry. A Rig joins a store, a fake OAuth server, a MasterStore and
// an AppGate, and its destructor undoes these links before the store goes. screens() runs once per
// theme and leads one gate through its pages by clicking and by changing accounts and tokens in
// the store, so its steps depend on their order. The settings test uses a plain ViewRig with a
// saved session instead. main() sets platform, time zone and locale before the application object
// exists.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    // Each channel may differ by the tolerance on its own. With 6, a channel of 245 against 250
    // passes and 243 does not.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

    struct Rig : ViewRig
    {
        // The store is given this object's address, so the destructor has to detach it before the
        // member goes.
        Appearance appearance;
        FakeOAuthServer google;
        std::unique_ptr<GoogleSignIn> signIn;
        std::unique_ptr<MasterStore> master;
        std::unique_ptr<AppGate> gate;

        explicit Rig(bool dark)
        {
            // The sink is attached before the theme is set, so the change has somewhere to arrive.
            store->setAppearanceSink(&appearance);
            store->updateSettings([dark](AppSettings &s) { s.theme = dark ? AppSettings::Theme::dark : AppSettings::Theme::light; });
            // Starts from the defaults and replaces the two sign-in addresses and the client id,
            // which points the Google sign-in at the local fake server.
            Endpoints e = Endpoints::defaults();
            e.authorizeUrl = google.authorizeUrl();
            e.tokenUrl = google.tokenUrl();
            e.clientId = QStringLiteral("123-test.apps.googleusercontent.com");
            signIn = std::make_unique<GoogleSignIn>(e);
            signIn->setPresentingWindowCheck([] { return true; });
            signIn->setBrowserOpener([](QUrl) { return false; }); // no browser on this machine
            store->setSignInClient(signIn.get());
            master = std::make_unique<MasterStore>(MasterStore::Services { dir.path(), keychain, relay.baseUrl(), &network, {} });
            master->setMailStore(store.get());
            // Built last, since it takes the store and the master by reference and both must exist
            // first. The label fills the place of the mail view.
            gate = std::make_unique<AppGate>(*store, *master, new QLabel(QStringLiteral("content")));
            gate->setGoogleSignIn(signIn.get());
            gate->resize(960, 760);
            gate->move(40, 40);
            gate->show();
        }
        ~Rig()
        {
            // The store belongs to the base and outlives these members, so its pointers to them
            // are cleared by hand. The gate is destroyed before the master it refers to.
            store->setSignInClient(nullptr);
            gate.reset();
            master.reset();
            store->setAppearanceSink(nullptr);
            // The palette belongs to the whole application, so a dark run would otherwise carry
            // over into the next test.
            qApp->setPalette(Appearance::lightPalette());
        }

        // Looks only in the gate's current page and only at visible widgets, so a widget of the
        // same name on another page is not taken by mistake. Null when there is none, which lets
        // callers poll.
        template<class W> W *find(const QString &name) const
        {
            for (W *w : gate->currentPage()->findChildren<W *>(name))
                if (w->isVisible())
                    return w;
            return nullptr;
        }

        // From the screen, as the X server shows it.
        QImage grab(const QString &name) const
        {
            // Gives the latest paint time to reach the X server, as the picture is taken from the
            // screen and not from the widget.
            QTest::qWait(150);
            const QRect g = gate->geometry();
            // Window id 0 stands for the whole screen, which is then cut to the gate's area.
            // geometry() leaves out a window frame, so pixel (5, 5) of the image lies in the
            // gate's own content.
            const QImage image = gate->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
            if (saveScreenshot(image, name).isEmpty())
                QTest::qFail("grab not saved", __FILE__, __LINE__);
            return image;
        }
    };

private Q_SLOTS:
    // Over the main window, wherever that stands, not at the screen's edge.
    void settingsWindow_opensOverTheMainWindow()
    {
        ViewRig rig;
        // The session is stored before load() runs, so the master starts out signed in.
        rig.keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        MasterStore master(MasterStore::Services { rig.dir.path(), rig.keychain, rig.relay.baseUrl(), &rig.network, {} });
        master.setMailStore(rig.store.get());
        QVERIFY(settled(master.load()).ok());
        AppMainWindow main(*rig.store, master, new RootView(*rig.store));
        const QRect available = main.screen()->availableGeometry();
        main.resize(1100, 700);
        // Puts the centre of a 1100 by 700 window 970 right of and 550 below the available area's
        // corner, far from where a window opened at the screen's edge would have its own centre.
        main.move(available.topLeft() + QPoint(420, 200));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        SettingsWindow settings(*rig.store, master);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        QTest::qWait(100);
        QVERIFY(available.contains(settings.frameGeometry()));
        // The centres may be at most 4 pixels apart, horizontal and vertical distance added: (2,
        // -2) passes, (3, 2) does not. Frames are used on both sides, so title bars do not skew
        // the result.
        const QPoint off = settings.frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("%1, %2").arg(off.x()).arg(off.y())));
    }

    void screens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screens()
    {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Rig rig(dark);
        QVERIFY(QTest::qWaitForWindowExposed(rig.gate.get()));
        rig.gate->activateWindow();
        // The window must be active for the check that the code field has the focus.
        QVERIFY(QTest::qWaitForWindowActive(rig.gate.get()));
        // Confirms that the theme went from the store's settings to the appearance before colours
        // are compared.
        QCOMPARE(rig.appearance.isDark(), dark);
        const QColor canvas = dark ? Palette::canvas.darkColor() : Palette::canvas.lightColor();
        const QColor accent = dark ? Palette::accent.darkColor() : Palette::accent.lightColor();
        // Compares two opposite corners with the canvas and, if a button is named, a point inside
        // that button with the accent. A failed check returns only from the lambda: the test
        // counts as failed, but screens() goes on to the next page.
        const auto checkPicture = [&](const QImage &image, const QString &button) {
            QVERIFY2(near(image.pixelColor(5, 5), canvas), qPrintable(image.pixelColor(5, 5).name()));
            QVERIFY2(near(image.pixelColor(image.width() - 5, image.height() - 5), canvas), "canvas to the corner");
            if (button.isEmpty())
                return;
            auto *b = rig.find<QAbstractButton>(button);
            QVERIFY2(b, qPrintable(button));
            // Six pixels in from the left edge at half height, so the sample avoids both the
            // corners and the middle, where the label is drawn.
            const QPoint inside = b->mapTo(rig.gate.get(), QPoint(6, b->height() / 2));
            QVERIFY2(near(image.pixelColor(inside), accent), qPrintable(image.pixelColor(inside).name()));
        };

        // Welcome: no account on this device.
        MailStoreTesting(*rig.store).setAccounts({});
        // With the load settled, the page must already be the current one; the next check does not
        // wait for it.
        QVERIFY(settled(rig.master->load()).ok());
        QCOMPARE(rig.gate->currentPage()->objectName(), QStringLiteral("gate-welcome"));
        QImage image = rig.grab(QStringLiteral("gate-welcome-screen-") + theme);
        checkPicture(image, QStringLiteral("gate-google"));
        // The column sits in the middle, not in the top fifth.
        auto *title = rig.find<QLabel>(QStringLiteral("gate-title"));
        const int titleY = title->mapTo(rig.gate.get(), QPoint(0, 0)).y();
        // At a height of 760 the title must start below 152.
        QVERIFY2(titleY > rig.gate->height() / 5, qPrintable(QString::number(titleY)));
        auto *agree = rig.find<QAbstractButton>(QStringLiteral("gate-google"));
        const int centreX = agree->mapTo(rig.gate.get(), agree->rect().center()).x();
        // At a width of 960 the button's centre must lie between 478 and 482.
        QVERIFY(qAbs(centreX - rig.gate->width() / 2) <= 2);

        // No browser: the address to open by hand, with Cancel.
        QTest::mouseClick(agree, Qt::LeftButton);
        // The opener set in the Rig refuses, so the click leads to this field instead of a
        // browser.
        QTRY_VERIFY(rig.find<QLineEdit>(QStringLiteral("gate-address")));
        image = rig.grab(QStringLiteral("gate-no-browser-screen-") + theme);
        // This page is checked without a named button, so only the corners are compared.
        checkPicture(image, QString());
        QTest::mouseClick(rig.find<QAbstractButton>(QStringLiteral("gate-cancel")), Qt::LeftButton);
        // Cancelling has to end the sign-in first, so that the accounts are not changed while it
        // is still under way.
        QTRY_VERIFY(!rig.master->busy());

        // The picker, with an account whose Google sign-in this device lost.
        MailAccount ann;
        ann.email = ViewRig::ann;
        ann.name = QStringLiteral("Ann");
        MailStoreTesting(*rig.store).setAccounts({ ann });
        // Keeps the account in the list but drops its tokens, which is why choosing it offers
        // signing in again.
        rig.store->auth().forget(ViewRig::ann);
        QTRY_COMPARE(rig.gate->currentPage()->objectName(), QStringLiteral("gate-pick-account"));
        QTRY_VERIFY(rig.find<QAbstractButton>(QStringLiteral("gate-account")));
        QTest::mouseClick(rig.find<QAbstractButton>(QStringLiteral("gate-account")), Qt::LeftButton);
        QTRY_VERIFY(rig.find<QAbstractButton>(QStringLiteral("gate-sign-in-again")));
        image = rig.grab(QStringLiteral("gate-pick-account-screen-") + theme);
        checkPicture(image, QStringLiteral("gate-sign-in-again"));

        // The code screen after a wrong code; the field has the focus.
        rig.store->auth().store(AuthService::Tokens { QStringLiteral("token"), QStringLiteral("id-token"),
                                    rig.clock.now().addingSeconds(1e7) },
            ViewRig::ann);
        // The same click as before now leads to the code page, because the account has tokens
        // again. They expire 10,000,000 seconds after the rig's clock, more than 115 days ahead,
        // so they are not yet due.
        QTest::mouseClick(rig.find<QAbstractButton>(QStringLiteral("gate-account")), Qt::LeftButton);
        QTRY_COMPARE(rig.gate->currentPage()->objectName(), QStringLiteral("gate-code"));
        auto *code = rig.find<QLineEdit>(QStringLiteral("otp-code"));
        // The focus is waited for, since the field must get it without a click.
        QTRY_VERIFY(code->hasFocus());
        QTest::keyClicks(code, QStringLiteral("111111"));
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY(rig.find<QLabel>(QStringLiteral("gate-message")));
        image = rig.grab(QStringLiteral("gate-code-screen-") + theme);
        checkPicture(image, QStringLiteral("otp-verify"));
    }
};

// The platform is chosen before QApplication is built, because its constructor loads the platform
// plugin. Without a DISPLAY the setting is left as it was.
int main(int argc, char **argv)
{
    // The X server that xvfb-run gives, so the grabs show what a user sees.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Time zone and locale are pinned, so dates, times and numbers in the pictures do not vary
    // with the machine.
    qputenv("TZ", "Europe/Berlin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop.moc"
