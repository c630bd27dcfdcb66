// The main window and its commands, and the settings window, over real stores.
#include "app/AppGate.h"
#include "app/AppMainWindow.h"
#include "settings/SettingsWindow.h"
#include "gmail/Keychain.h"
#include "kit/TaskHelpers.h"
#include "store/MasterStore.h"
#include "ui/MainWindow.h"
#include "ui/ViewRig.h"
#include "viewmodels/RootViewModel.h"
#include "window/RootView.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>

namespace {

struct WindowRig : ViewRig
{
    std::unique_ptr<MasterStore> master;
    QPointer<AppMainWindow> main;

    WindowRig()
    {
        keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        master = std::make_unique<MasterStore>(
            MasterStore::Services { dir.path(), keychain, relay.baseUrl(), &network, {} });
        master->setMailStore(store.get());
        (void)settled(master->load());
        main = new AppMainWindow(*store, *master, new RootView(*store));
        main->show();
        main->activateWindow();
    }
    ~WindowRig()
    {
        delete main;
        master.reset();
    }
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
        QVERIFY(rig.store->lastRefresh().contains(ViewRig::ann)); // the first refresh, once the content shows
        rig.store->setErrorMessage(QStringLiteral("Your Zorvel Mail sign-in could not be saved."));
        const QImage grab = rig.main->grab().toImage();
        QVERIFY(!saveScreenshot(grab, QStringLiteral("main-window-placeholder-light")).isEmpty());
        rig.main->close(); // closing releases it, and the tracker empties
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
        QCOMPARE(compose.size(), 2);
        QVERIFY(!rig.store->composeRequested());
        auto *root = rig.main->findChild<RootView *>();
        QVERIFY(root && root->composeDialog());
        root->composeDialog()->reject();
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

    void settingsWindow_showsTheDeletionSection()
    {
        WindowRig rig;
        SettingsWindow settings(*rig.store, *rig.master);
        settings.show();
        auto *button = settings.findChild<QPushButton *>(QStringLiteral("delete-account"));
        QVERIFY(button && button->isVisible());
        QVERIFY(!saveScreenshot(settings.grab().toImage(), QStringLiteral("settings-window-light")).isEmpty());
    }
};

ZORVEL_VIEW_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
