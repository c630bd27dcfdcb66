// The main window and its commands, and the settings window, over real stores.
#include "app/AppGate.h"
#include "app/AppMainWindow.h"
#include "app/DeleteKeyFilter.h"
#include "settings/SettingsWindow.h"
#include "gmail/Keychain.h"
#include "kit/TaskHelpers.h"
#include "store/GoogleSignInClient.h"
#include "store/MasterStore.h"
#include "ui/MainWindow.h"
#include "ui/ViewRig.h"
#include "viewmodels/RootViewModel.h"
#include "window/RootView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Checks the main window, its commands and the settings window by sending keys, triggering actions
// and reading the stores afterwards. A WindowRig settles the own-account store before it builds
// the window, so each test starts with the gate either open on the mail or closed on the account
// picker. Commands are followed from shortcut or action to their effect: a signal, a compose
// window, a closed window or the end of the event loop. The rig's clock is moved by hand, so
// banner times are tested without waiting.
struct WindowRig : ViewRig
{
    std::unique_ptr<MasterStore> master;
    // The window deletes itself when closed; the pointer then turns null, and the delete in the
    // destructor does nothing.
    QPointer<AppMainWindow> main;

    // load() is settled before the window is made, so no loading page is seen. Without a session
    // the mail account from the base class remains, and the gate opens on the picker.
    explicit WindowRig(bool signedIn = true)
    {
        if (signedIn)
            keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        master = std::make_unique<MasterStore>(
            MasterStore::Services { dir.path(), keychain, relay.baseUrl(), &network, {} });
        master->setMailStore(store.get());
        (void)settled(master->load());
        main = new AppMainWindow(*store, *master, new RootView(*store));
        main->show();
        main->activateWindow();
    }
    // The window refers to both stores, so it goes before the own-account store and before the
    // mail store in the base class.
    ~WindowRig()
    {
        delete main;
        master.reset();
    }

    RootView *root() const { return main->findChild<RootView *>(); }
    QAction *action(const QString &name) const { return main->findChild<QAction *>(name); }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAtDefaultSizeAndTracksItself()
    {
        WindowRig rig;
        QCOMPARE(rig.main->size(), QSize(1440, 900));
        QVERIFY(QTest::qWaitForWindowActive(rig.main));
        QCOMPARE(rig.main->gate()->currentPage()->objectName(), QStringLiteral("main-content"));
        QCOMPARE(MainWindow::current(), rig.main.data());
        // No test step asks for this refresh; showing the content starts it.
        QVERIFY(rig.store->lastRefresh().contains(ViewRig::ann)); // the first refresh, once the content shows
        rig.store->setErrorMessage(QStringLiteral("Your Zorvel Mail sign-in could not be saved."));
        const QImage grab = rig.main->grab().toImage();
        QVERIFY(!saveScreenshot(grab, QStringLiteral("main-window-placeholder-light")).isEmpty());
        rig.main->close(); // closing releases it, and the tracker empties
        // Deletion on close happens later, from the event loop, so it is awaited.
        QTRY_VERIFY(!rig.main);
        QCOMPARE(MainWindow::current(), nullptr);
    }

    void commands_byShortcut()
    {
        WindowRig rig;
        QVERIFY(QTest::qWaitForWindowActive(rig.main));
        QSignalSpy settings(rig.main.data(), &AppMainWindow::settingsRequested);
        QSignalSpy updates(rig.main.data(), &AppMainWindow::updateCheckRequested);
        QSignalSpy compose(rig.store.get(), &MailStore::composeRequestedChanged);

        // The root window takes the request at once: a compose window opens, the flag drops back.
        QTest::keyClick(rig.main, Qt::Key_N, Qt::ControlModifier);
        // Two changes from one key press: the flag goes up and the root window puts it down again.
        QCOMPARE(compose.size(), 2);
        QVERIFY(!rig.store->composeRequested());
        auto *root = rig.main->findChild<RootView *>();
        QVERIFY(root && root->composeDialog());
        root->composeDialog()->reject();
        // The dialog going away is not enough; the model must drop its compose state too.
        QTRY_VERIFY(!root->model()->compose());

        QTest::keyClick(rig.main, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(settings.size(), 1);

        auto *check = rig.main->findChild<QAction *>(QStringLiteral("check-for-updates"));
        QCOMPARE(check->text(), QStringLiteral("Check for Updates…"));
        QVERIFY(check->shortcut().isEmpty());
        check->trigger();
        QCOMPARE(updates.size(), 1);
        QCOMPARE(rig.main->findChild<QAction *>(QStringLiteral("new-message"))->text(), QStringLiteral("New Message"));
    }

    // Signed out with Gmail accounts: the gate shows the picker, and no command reaches the hidden mail.
    void gate_noCommandActsOnMail()
    {
        WindowRig rig(false);
        QVERIFY(QTest::qWaitForWindowActive(rig.main));
        QCOMPARE(rig.main->gate()->currentPage()->objectName(), QStringLiteral("gate-pick-account"));
        // The baseline for the mailbox shortcuts below, which must leave the selection alone.
        const std::optional<Mailbox> selected = rig.store->selectedMailbox();
        QSignalSpy compose(rig.store.get(), &MailStore::composeRequestedChanged);
        // Wired as the application wires it.
        DeleteKeyFilter deleteKey(*rig.store);
        // Installed on the application, the filter sees keys for every widget, whatever the gate
        // shows. This check is how it learns that the mail is hidden and Delete must not act.
        deleteKey.setMailShown([&rig] { return rig.main->gate()->showsContent(); });
        qApp->installEventFilter(&deleteKey);
        QSignalSpy deletes(rig.store.get(), &MailStore::deleteRequestsChanged);

        QAction *newMessage = rig.action(QStringLiteral("new-message"));
        QVERIFY(!newMessage->isEnabled());
        // trigger() on a disabled action does nothing, so this covers callers that bypass the
        // shortcut.
        newMessage->trigger();
        // Keys go to the focused widget as from a keyboard; with no focus they go to the window.
        QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : rig.main.data();
        QTest::keyClick(focused, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(focused, Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(focused, Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(focused, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(focused, Qt::Key_Delete);
        QTest::keyClick(focused, Qt::Key_Backspace);
        // Lets queued work run first, so an effect that is merely late cannot be missed by the
        // checks for zero.
        QCoreApplication::processEvents();
        QCOMPARE(compose.size(), 0);
        QVERIFY(!rig.root()->composeDialog());
        QCOMPARE(rig.store->selectedMailbox(), selected);
        QCOMPARE(deletes.size(), 0);

        // Signed in, the same commands act again.
        rig.keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        // Loading again reads the session just written to the keychain, and the gate opens without
        // a new window.
        QVERIFY(settled(rig.master->load()).ok());
        QTRY_COMPARE(rig.main->gate()->currentPage()->objectName(), QStringLiteral("main-content"));
        QVERIFY(newMessage->isEnabled());
        newMessage->trigger();
        QVERIFY(rig.root()->composeDialog());
        rig.root()->composeDialog()->reject();
        qApp->removeEventFilter(&deleteKey);
    }

    // An error shown on the gate stays until the user acts: the hidden window's banner timer
    // clears nothing.
    void gate_errorOutlivesTheBannerTime()
    {
        WindowRig rig(false);
        QCOMPARE(rig.main->gate()->currentPage()->objectName(), QStringLiteral("gate-pick-account"));
        // A Google sign-in started on the gate that comes back without the Gmail permissions.
        struct NarrowSignIn : GoogleSignInClient
        {
            bool hasPresentingWindow() const override { return true; }
            void signOut() override {}
            QCoro::Task<GoogleSignInResult> signIn(QStringList) override
            {
                GoogleSignInResult r;
                r.grantedScopes = QStringList { QStringLiteral("openid") };
                co_return r;
            }
        } narrow;
        rig.store->setSignInClient(&narrow);
        auto *google = rig.main->gate()->currentPage()->findChild<QAbstractButton *>(QStringLiteral("gate-google"));
        QTest::mouseClick(google, Qt::LeftButton);
        QTRY_VERIFY(!rig.master->busy());
        const std::optional<QString> error = rig.store->errorMessage();
        QVERIFY(error);
        const QString text = *error;
        // Seven seconds is past the banner's six, so the error would be cleared here if its time
        // ran behind the gate.
        rig.clock.advance(7);
        rig.root()->model()->expireError(); // what the banner's timer runs
        QCOMPARE(rig.store->errorMessage(), std::optional<QString>(text));
        auto *message = rig.main->gate()->currentPage()->findChild<QLabel *>(QStringLiteral("gate-message"));
        QVERIFY(message->isVisible());

        // Once the mail shows, the banner has its own full 6 seconds.
        rig.keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        QVERIFY(settled(rig.master->load()).ok());
        // The banner's time starts when it becomes visible, so it has to be up before the clock is
        // moved.
        QTRY_VERIFY(rig.root()->errorBanner()->isVisible());
        // Five seconds after showing, twelve after the failure, the error is still there; one more
        // second makes six and clears it. The time is thus counted from showing, not from the
        // failure.
        rig.clock.advance(5);
        rig.root()->model()->expireError();
        QVERIFY(rig.store->errorMessage());
        rig.clock.advance(1);
        rig.root()->model()->expireError();
        QCOMPARE(rig.store->errorMessage(), std::nullopt);
        // The client is a local declared after the rig and is destroyed first, so the store must
        // not keep its pointer.
        rig.store->setSignInClient(nullptr);
    }

    void settingsWindow_ctrlWCloses()
    {
        WindowRig rig;
        auto *settings = new SettingsWindow(*rig.store, *rig.master);
        // Makes closing visible to the test: the window is deleted and the guarded pointer turns
        // null. It also means the window has to be made with new.
        settings->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SettingsWindow> alive(settings);
        settings->show();
        settings->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : settings;
        QTest::keyClick(focused, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!alive);
    }

    void settingsWindow_staysOnScreenBesideAMainWindowAtTheEdge()
    {
        WindowRig rig;
        const QRect available = rig.main->screen()->availableGeometry();
        rig.main->resize(500, 400);
        // The corner sits 300 left of and 200 above the screen's far corner while the window is
        // 500 by 400, so about 200 pixels hang over on both sides. A settings window placed beside
        // it without correction would leave the screen.
        rig.main->move(available.right() - 300, available.bottom() - 200); // partly off the screen
        SettingsWindow settings(*rig.store, *rig.master);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        // The frame counts too, so a title bar or border outside the screen fails.
        QVERIFY(available.contains(settings.frameGeometry()));
    }

    void settingsWindow_showsTheDeletionSection()
    {
        WindowRig rig;
        SettingsWindow settings(*rig.store, *rig.master);
        settings.show();
        auto *button = settings.findChild<QPushButton *>(QStringLiteral("delete-account"));
        QVERIFY(button && button->isVisible());
        QVERIFY(!saveScreenshot(settings.grab().toImage(), QStringLiteral("settings-window-light")).isEmpty());
    }

    // Tab from the first control to the last and round again: a screen reader names every stop.
    void settingsWindow_everyTabStopHasAName()
    {
        WindowRig rig;
        SettingsWindow settings(*rig.store, *rig.master);
        settings.show();
        settings.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QStringList stops;
        bool passedDeletion = false;
        QWidget *focused = first;
        // The limit ends the loop if focus never returns to the first control; the comparison
        // after the loop then fails.
        for (int press = 0; press < 200; ++press) {
            // Sent to the widget that has the focus now, so each press continues from the last
            // stop.
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
            QVERIFY(focused);
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(focused);
            QVERIFY(reader);
            const QString name = reader->text(QAccessible::Name);
            // The failure text lists the names met so far, which is how the unnamed control can be
            // found.
            QVERIFY2(!name.trimmed().isEmpty(),
                qPrintable(QStringLiteral("a %1 after %2 has no name")
                        .arg(QString::fromLatin1(focused->metaObject()->className()), stops.join(QStringLiteral(", ")))));
            stops << name;
            passedDeletion |= focused->objectName() == QLatin1String("delete-account");
            // Leaving only after the checks means the first control is tested as well, on the
            // press that comes back to it.
            if (focused == first)
                break;
        }
        QCOMPARE(focused, first); // round once
        QVERIFY(passedDeletion);
    }

    // Ctrl+Q, from the settings window too, and File → Quit end the event loop as SIGTERM does
    // (quitting closes every window first).
    void quit_fromKeyAndMenu()
    {
        QTimer guard; // a loop that never ends fails below instead of hanging
        guard.setSingleShot(true);
        // Seven is simply not zero: a timed-out loop returns it and the comparison with 0 fails.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        {
            WindowRig rig;
            SettingsWindow settings(*rig.store, *rig.master);
            settings.show();
            settings.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&settings));
            // Posted, not sent at once: the key must arrive while exec() runs, because quitting
            // ends a running loop.
            QTimer::singleShot(0, &settings, [&settings] {
                QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : &settings;
                QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
            });
            guard.start(5000);
            QCOMPARE(QCoreApplication::exec(), 0);
            // Hidden by the quit itself, as the window is still in scope here.
            QVERIFY(!settings.isVisible());
        }
        // A new rig, since quitting closed the windows of the first; the inner scope has already
        // destroyed those.
        WindowRig rig;
        QAction *quit = rig.action(QStringLiteral("quit"));
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(quit->menuRole(), QAction::QuitRole);
        QVERIFY(rig.main->findChild<QMenu *>(QStringLiteral("file-menu"))->actions().contains(quit));
        QTimer::singleShot(0, quit, &QAction::trigger);
        // Starting the timer again gives this second loop its own full five seconds.
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

ZORVEL_VIEW_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
