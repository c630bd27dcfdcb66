// The own-account deletion section: shown only while signed in, confirmed before it acts, a red
// line after a failed attempt, gone after a successful one.
#include "gmail/Keychain.h"
#include "kit/DialogText.h"
#include "kit/TaskHelpers.h"
#include "settings/DeleteAccountSection.h"
#include "store/MasterStore.h"
#include "ui/ViewRig.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Drives the account deletion section with real mouse clicks against a fake relay server, and
// checks both what the user sees and which requests arrive. SectionRig adds a MasterStore and the
// section to the shared view rig; the three tests each build their own, signed in or signed out. A
// saved session has to be in the keychain before the store loads. On teardown the section goes
// before the store it was built on, and both go before the base rig's relay, network and mail
// store.
struct SectionRig : ViewRig
{
    std::unique_ptr<MasterStore> master;
    std::unique_ptr<DeleteAccountSection> section;

    explicit SectionRig(bool signedIn)
    {
        if (signedIn)
            keychain->set(Keychain::masterService(), MasterStore::sessionAccount, QStringLiteral("sess"));
        master = std::make_unique<MasterStore>(
            MasterStore::Services { dir.path(), keychain, relay.baseUrl(), &network, {} });
        // Connects the mail store, so that a successful deletion also removes ann's account there,
        // as the second test checks.
        master->setMailStore(store.get());
        (void)settled(master->load());
        section = std::make_unique<DeleteAccountSection>(*master, window());
    }
    ~SectionRig()
    {
        section.reset();
        master.reset();
    }

    QPushButton *button() const { return section->findChild<QPushButton *>(QStringLiteral("delete-account")); }
    QLabel *failure() const { return section->findChild<QLabel *>(QStringLiteral("delete-account-failure")); }

    void pressAndConfirm()
    {
        // Counted on entry because the failure test calls this twice: the second time one POST is
        // already recorded, and it must not count against this press.
        const auto before = relay.requests("POST", MasterStore::deletePath).size();
        QTest::mouseClick(button(), Qt::LeftButton);
        QMessageBox *box = section->confirmation();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(shownText(box).startsWith(QStringLiteral("Delete your Zorvel Mail account?\nThis signs you out")));
        QVERIFY(box->informativeText().startsWith(QStringLiteral("This signs you out on every device")));
        QCOMPARE(relay.requests("POST", MasterStore::deletePath).size(), before); // nothing before confirming
        auto *confirm = box->findChild<QPushButton *>(QStringLiteral("delete-account-confirmed"));
        QCOMPARE(confirm->text(), QStringLiteral("Delete Account"));
        QTest::mouseClick(confirm, Qt::LeftButton);
    }
};

} // namespace

class TestDeleteAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signedOut_showsNothing()
    {
        SectionRig rig(false);
        QVERIFY(!rig.section->isVisible());
    }

    void failedDeletion_showsRedLineUntilASuccess()
    {
        SectionRig rig(true);
        QVERIFY(rig.section->isVisible());
        QVERIFY(!rig.failure()->isVisible());
        // The queued 500 answers one request, so the second attempt gets the fake's ordinary
        // answer.
        rig.relay.enqueue("POST", MasterStore::deletePath, FakeRelayServer::failure(500, QStringLiteral("down")));
        rig.pressAndConfirm();
        QTRY_VERIFY(rig.failure()->isVisible());
        QCOMPARE(rig.failure()->text(), QStringLiteral("Couldn't delete your account. Try again."));
        // A failed attempt must leave the local account and the session as they were, or the user
        // couldn't try again.
        QVERIFY(rig.store->hasAccount(ViewRig::ann));
        QVERIFY(rig.master->session());
        rig.section->adjustSize();
        QImage grab = rig.section->grab().toImage();
        QVERIFY(!saveScreenshot(grab, QStringLiteral("delete-account-failed-light")).isEmpty());

        rig.pressAndConfirm(); // the fake service now answers 200
        QTRY_VERIFY(!rig.master->session());
        QVERIFY(!rig.store->hasAccount(ViewRig::ann));
        QVERIFY(!rig.section->isVisible());
        QVERIFY(!rig.section->failed());
    }

    void cancel_deletesNothing()
    {
        SectionRig rig(true);
        QTest::mouseClick(rig.button(), Qt::LeftButton);
        QMessageBox *box = rig.section->confirmation();
        QVERIFY(box);
        box->button(QMessageBox::Cancel)->click();
        // Waits for the box to be gone before looking at the requests, so the whole cancel path
        // has run by then.
        QTRY_VERIFY(!rig.section->confirmation());
        QVERIFY(rig.relay.requests("POST", MasterStore::deletePath).isEmpty());
        QVERIFY(rig.master->session());
    }
};

ZORVEL_VIEW_TEST_MAIN(TestDeleteAccount)
#include "tst_deleteaccount.moc"
