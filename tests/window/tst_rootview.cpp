// The root window over a store on an injected clock: stored column widths and their first drag,
// the error banner's timing, the reset after a long time in the background, the keyboard
// shortcuts, New Message raising or replacing the compose window, the sheets it owns, the
// reading pane's thread menu acting on the open conversation, and rows asking for their logos.
#include "../ui/ViewRig.h"
#include "kit/Screenshot.h"
#include "kit/TaskHelpers.h"
#include "kit/WebTestMain.h"
#include "reading/ReadingPane.h"
#include "support/MailStoreTesting.h"
#include "ui/Palette.h"
#include "ui/ResizeHandle.h"
#include "viewmodels/Avatars.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadListModel.h"
#include "viewmodels/RootViewModel.h"
#include "window/RootView.h"
#include "window/Sidebar.h"
#include "window/SidebarRowDelegate.h"
#include "viewmodels/MailboxListModel.h"
#include "window/ThreadList.h"
#include "window/ThreadListView.h"
#include "window/ThreadRow.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// Only the address is filled in; the other fields keep their defaults. Tests pass a list of these
// to setAccounts, and the order counts: the second account in the list is the one Ctrl+3 opens.
MailAccount account(const QString &email)
{
    MailAccount a;
    a.email = email;
    return a;
}

// The message starts out in INBOX, so a caller that wants it elsewhere replaces labelIds
// afterwards. The date is in milliseconds since the epoch: callers take unixMilliseconds() and
// subtract multiples of 3600 * 1000 for whole hours.
FakeMailbox::Message mail(const QString &from, const QString &subject, qint64 date)
{
    FakeMailbox::Message m;
    m.labelIds = {"INBOX"};
    m.internalDate = date;
    m.headers = {{"From", from}, {"To", "Ann <ann@example.com>"}, {"Subject", subject}};
    m.text = "hi";
    return m;
}

} // namespace

// Every test gets a fresh rig and fresh settings from init() and opens its window itself through
// show(). Whatever the window should find at launch, such as stored widths, accounts or the
// palette, is therefore put in place before show() is called. The logo relay and its cache folder
// are shared by all tests.
class TestRootView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storedWidth_data();
    void storedWidth();
    void firstDragMovesIntoRange();
    void narrowWindow_listGivesWayToReading();
    void errorBanner();
    void readingCard_glassShadow_data();
    void readingCard_glassShadow();
    void backgroundReset_data();
    void backgroundReset();
    void backgroundReset_restoredWhileAnotherWindowIsActive();
    void shortcuts();
    void composeRaiseOrReplace();
    void composeWithoutAccount();
    void sheetsFollowState();
    void threadMenu_onOpenConversation_data();
    void threadMenu_onOpenConversation();
    void rowsAskForTheirLogos();
    void previewChange_laysRowsOutAtOnce();
    void mailboxAfterLabelVisitAndMove_loadsItsAccounts_data();
    void mailboxAfterLabelVisitAndMove_loadsItsAccounts();

private:
    // The relay the shared logo cache asks: it reads the service address once per process.
    std::unique_ptr<FakeRelayServer> logoRelay;
    // The folder is deleted together with the test object. It has to last for the whole run,
    // because XDG_CACHE_HOME keeps pointing at it.
    QTemporaryDir logoCache;
    RootView &show();
    // Declared before the window, so that it is destroyed after it: the window is built on the
    // rig's store.
    std::unique_ptr<ViewRig> rig;
    std::unique_ptr<RootView> root;
};

void TestRootView::initTestCase()
{
    // Made once here and not in init(), since the address is read only once: a relay started anew
    // for each test could listen where nobody asks.
    logoRelay = std::make_unique<FakeRelayServer>();
    qputenv("ZORVEL_SERVICE_URL", logoRelay->baseUrl().toString().toUtf8());
    // Logos this program loads stay in a cache folder of its own, not for other test programs.
    qputenv("XDG_CACHE_HOME", logoCache.path().toUtf8());
}

void TestRootView::init()
{
    // Column widths and the sidebar's visibility are written to QSettings as the tests run.
    // Clearing here as well as in cleanup() also covers a run that ended before its cleanup.
    QSettings().clear();
    rig = std::make_unique<ViewRig>();
    // The reading column's seam: a plain label with the subject.
    RootView::setReadingFactory([](MailStore &, const ThreadSummary &thread, QWidget *parent) {
        auto *label = new QLabel(thread.subject, parent);
        label->setObjectName("reading-subject");
        return label;
    });
}

void TestRootView::cleanup()
{
    // The window goes first, while the store it was built on still exists.
    root.reset();
    rig.reset();
    QSettings().clear();
}

// Opens the window on the current rig and keeps it in root, so the reference stays good until root
// is reset or replaced.
RootView &TestRootView::show()
{
    // The new window is built before the assignment deletes an earlier one. A test that wants one
    // window after another, not two at once, resets root first.
    root = std::make_unique<RootView>(*rig->store);
    root->resize(1200, 700);
    root->show();
    // A plain warning, because QVERIFY returns without a value and this function has to return a
    // reference. The test goes on and its own checks decide.
    if (!QTest::qWaitForWindowExposed(root.get()))
        qWarning("not exposed");
    return *root;
}

// The rule behind the rows: a stored number is taken as it is, even outside the range a drag
// allows, as long as it is finite, not negative and no larger than a widget can be. Anything else
// falls back to 232.
void TestRootView::storedWidth_data()
{
    // A QVariant column lets one table hold numbers, a string and no value at all.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");
    QTest::newRow("absent") << QVariant() << 232.0;
    QTest::newRow("in range") << QVariant(250.0) << 250.0;
    QTest::newRow("out of range is used") << QVariant(500.0) << 500.0;
    // The lowest value accepted; -1 below is already refused.
    QTest::newRow("zero") << QVariant(0.0) << 0.0;
    QTest::newRow("NaN") << QVariant(std::nan("")) << 232.0;
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << 232.0;
    QTest::newRow("negative") << QVariant(-1.0) << 232.0;
    // Qt limits a widget's width to 16777215 px, far below 1e9.
    QTest::newRow("beyond a widget") << QVariant(1e9) << 232.0;
    QTest::newRow("text") << QVariant("wide") << 232.0;
}

void TestRootView::storedWidth()
{
    QFETCH(QVariant, stored);
    QFETCH(double, expected);
    // An invalid QVariant means that nothing is written, so the model meets a missing key and not
    // an empty value.
    if (stored.isValid())
        QSettings().setValue("mac.sidebarWidth", stored);
    RootView &view = show();
    QCOMPARE(view.model()->sidebarWidth(), expected);
    QVERIFY(view.sidebar());
    QCOMPARE(view.sidebar()->width(), int(expected));
}

// Stored widths are brought into range by dragging, not by loading. 500 moved by 1 is still above
// the sidebar's upper end and becomes 320; 100 moved by -5 is below the list's lower end and
// becomes 340.
void TestRootView::firstDragMovesIntoRange()
{
    QSettings().setValue("mac.sidebarWidth", 500.0);
    QSettings().setValue("mac.listWidth", 100.0);
    RootView &view = show();
    QCOMPARE(view.sidebar()->width(), 500);
    view.sidebarHandle()->dragChanged(1);
    QCOMPARE(view.model()->sidebarWidth(), 320.0);
    QCOMPARE(view.sidebar()->width(), 320);
    // The width is already stored while the drag is going on, before dragEnded() is called.
    QCOMPARE(QSettings().value("mac.sidebarWidth").toDouble(), 320.0);
    view.sidebarHandle()->dragEnded();
    // Even a drag away from the range ends at its nearest limit.
    view.listHandle()->dragChanged(-5);
    QCOMPARE(view.model()->listWidth(), 340.0);
    view.listHandle()->dragEnded();
    // A new window reads what the drags stored.
    root.reset();
    RootView &again = show();
    QCOMPARE(again.model()->sidebarWidth(), 320.0);
    QCOMPARE(again.model()->listWidth(), 340.0);
}

// At 1600 px the sidebar's 320 and the list's 600 leave 680 for reading. At 1024 px they would
// leave 104, so the list shrinks to 340, which leaves 1024 - 660 = 364 and so at least the 360
// checked below.
void TestRootView::narrowWindow_listGivesWayToReading()
{
    QSettings().setValue("mac.sidebarWidth", 320.0);
    QSettings().setValue("mac.listWidth", 600.0);
    RootView &view = show();
    // The list's handle straddles the list's trailing edge.
    const auto listEdge = [&view] { return view.listHandle()->geometry().left() + 4; };
    view.resize(1600, 800);
    QTRY_COMPARE(listEdge(), 320 + 600);
    view.resize(view.minimumSize());
    QTRY_COMPARE(view.width(), 1024);
    // The list gives way down to its minimum; the reading column keeps room for a card.
    QCOMPARE(listEdge(), 320 + 340);
    QVERIFY(view.width() - listEdge() >= 360);
    // Narrowing changes the layout only. The model keeps the width the user chose, which is why
    // the list is back at 600 once the window is wide again.
    QCOMPARE(view.model()->listWidth(), 600.0);
    view.resize(1600, 800);
    QTRY_COMPARE(listEdge(), 320 + 600);
}

void TestRootView::readingCard_glassShadow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The glass card stands on the canvas with a soft shadow below it, in both looks.
void TestRootView::readingCard_glassShadow()
{
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application. The guard puts it back even when a failed
    // check returns early, so later tests do not inherit the dark look.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    // Palette and style are both set before the window exists, so it is built in the look under
    // test.
    QApplication::setPalette(testPalette(dark));
    rig->store->updateSettings([](AppSettings &s) { s.appearanceStyle = AppSettings::AppearanceStyle::liquidGlass; });
    RootView &view = show();
    const QImage grab = view.grab().toImage();
    QVERIFY(!saveScreenshot(grab, dark ? "reading-card-glass-dark" : "reading-card-glass-light").isEmpty());
    // geometry() is relative to the parent, yet it is used below as a position in the window's
    // image. The two agree only while the parent starts at the window's origin and the image has
    // one pixel per unit. QRect::bottom() is the card's last pixel row, so bottom() + 1 is the
    // first row beneath it.
    const QRect card = view.findChild<QWidget *>("reading-column")->geometry();
    const int x = card.center().x();
    // Beyond the shadow's reach, 12 px below the card, the canvas.
    const QColor canvas = grab.pixelColor(x, card.bottom() + 11);
    QCOMPARE(canvas, Palette::canvas.resolve(&view));
    // Right below the card: the canvas under #0D1B2A at 8 %.
    const auto under = [&canvas](int channel, int shadow) { return channel + 0.08 * (shadow - channel); };
    const QColor shaded = grab.pixelColor(x, card.bottom() + 1);
    // The tolerance of 1.5 allows for rounding in the painting. On a dark canvas the whole shadow
    // can be smaller than that: 20 becomes 19.44. The last condition therefore asks for some
    // difference, or a missing shadow would pass.
    QVERIFY2(qAbs(shaded.red() - under(canvas.red(), 0x0D)) <= 1.5 && qAbs(shaded.green() - under(canvas.green(), 0x1B)) <= 1.5
            && qAbs(shaded.blue() - under(canvas.blue(), 0x2A)) <= 1.5 && shaded != canvas,
        qPrintable(shaded.name() + " on " + canvas.name()));
    // It fades out: lighter 5 px down than at the edge, and none at the card's sides' far reach.
    QVERIFY(qAbs(grab.pixelColor(x, card.bottom() + 6).lightness() - canvas.lightness())
        < qAbs(shaded.lightness() - canvas.lightness()) || dark);
    QCOMPARE(grab.pixelColor(card.right() + 9, card.center().y()), canvas);
}

// Time moves only when the clock is advanced, and the test calls expireError() itself to have the
// model look at it. "Second" arrives at 2 s and is due at 8 s: at 7.9 s it stays, at exactly 8 s
// it goes. "First", due at 6 s, must not take it along.
void TestRootView::errorBanner()
{
    RootView &view = show();
    QLabel *banner = view.errorBanner();
    rig->store->setErrorMessage(QString("First"));
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->text(), "First");
    // Its red card is there the first time it shows.
    const QImage card = banner->grab().toImage();
    const QColor fill = card.pixelColor(card.width() - 12, card.height() / 2);
    QVERIFY2(fill.red() > 200 && fill.green() < 120 && fill.blue() < 120, qPrintable(fill.name()));
    rig->clock.advance(2);
    rig->store->setErrorMessage(QString("Second")); // a full 6 s from its arrival
    rig->clock.advance(5.9);
    view.model()->expireError();
    QCOMPARE(rig->store->errorMessage(), std::optional<QString>("Second"));
    rig->clock.advance(0.1);
    view.model()->expireError();
    QCOMPARE(rig->store->errorMessage(), std::nullopt);
    QVERIFY(!banner->isVisible());

    // The same text again keeps the first wait.
    rig->store->setErrorMessage(QString("Again"));
    rig->clock.advance(4);
    rig->store->setErrorMessage(QString("Again"));
    // This makes 4 + 2 = 6 s since the first "Again". Had the repeat started a new wait, only 2 s
    // of it would have passed and the text would still be there.
    rig->clock.advance(2);
    view.model()->expireError();
    QCOMPARE(rig->store->errorMessage(), std::nullopt);

    // A click clears it.
    rig->store->setErrorMessage(QString("Click me"));
    QTest::mouseClick(banner, Qt::LeftButton);
    QCOMPARE(rig->store->errorMessage(), std::nullopt);
}

// The limit is inclusive: 600 s resets, 599 s does not. An open compose window prevents the reset
// even when the time is reached.
void TestRootView::backgroundReset_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("composeOpen");
    QTest::addColumn<bool>("reset");
    QTest::newRow("599 s") << 599.0 << false << false;
    QTest::newRow("600 s") << 600.0 << false << true;
    QTest::newRow("600 s with compose open") << 600.0 << true << false;
}

void TestRootView::backgroundReset()
{
    QFETCH(double, seconds);
    QFETCH(bool, composeOpen);
    QFETCH(bool, reset);
    RootView &view = show();
    // A mailbox and a conversation other than the starting state, so that a reset shows in both:
    // back to the unified inbox with nothing selected.
    rig->store->setSelectedMailbox(Mailbox::folder("SENT"));
    rig->store->setSelectedThread(QString("t1"));
    if (composeOpen)
        view.model()->requestCompose(ComposeContext {});
    view.model()->becomeActive(); // never in the background: nothing
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::folder("SENT"));
    // The time away is measured on the injected clock between this call and the next
    // becomeActive().
    view.model()->enterBackground();
    rig->clock.advance(seconds);
    view.model()->becomeActive();
    QCOMPARE(rig->store->selectedMailbox(), reset ? Mailbox::unified() : Mailbox::folder("SENT"));
    QCOMPARE(rig->store->selectedThread().has_value(), !reset);
}

// Minimized and restored while another window of the application keeps it active: the window's
// own return counts, as the application never changes state. Maximizing later is no return.
void TestRootView::backgroundReset_restoredWhileAnotherWindowIsActive()
{
    RootView &view = show();
    rig->store->setSelectedMailbox(Mailbox::folder("SENT"));
    rig->store->setSelectedThread(QString("t1"));
    // A second top-level window that holds the activation. The check of applicationState() below
    // makes sure of it, so that a reset can only come from the root window's own change of state.
    QWidget settings;
    settings.show();
    settings.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);

    view.showMinimized();
    rig->clock.advance(5);
    view.showNormal();
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::folder("SENT"));
    // Longer than the 600 s limit on purpose. If the earlier minimizing still counted, or if every
    // change of window state passed for a return, the mailbox would be reset here.
    rig->clock.advance(700);
    view.showMaximized();
    view.showNormal();
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::folder("SENT"));

    view.showMinimized();
    rig->clock.advance(600);
    view.showNormal();
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::unified());
    QVERIFY(!rig->store->selectedThread());
}

// Ctrl+1 opens the unified inbox and the digits after it the accounts in their order: Ctrl+2 the
// first, Ctrl+3 the second. With two accounts Ctrl+4 has no target and leaves the selection alone.
void TestRootView::shortcuts()
{
    MailStoreTesting(*rig->store).setAccounts({ account(ViewRig::ann), account("b@example.com") });
    RootView &view = show();
    // Qt delivers window shortcuts only in the active window, so the keys have to wait for the
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label("b@example.com", "INBOX"));
    QTest::keyClick(&view, Qt::Key_4, Qt::ControlModifier); // only two accounts
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label("b@example.com", "INBOX"));
    QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label(ViewRig::ann, "INBOX"));
    QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::unified());

    QVERIFY(view.sidebar());
    // While the sidebar is hidden, sidebar() returns null. The choice is stored at once.
    QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!view.sidebar());
    QCOMPARE(QSettings().value("mac.sidebarShown").toBool(), false);
    QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(view.sidebar());
    // The sidebar's own button hides the sidebar that holds it.
    QPointer<Sidebar> sidebar = view.sidebar();
    QTest::mouseClick(sidebar->findChild<QAbstractButton *>("hide-sidebar-button"), Qt::LeftButton);
    QVERIFY(!view.sidebar());
    // The window lets go of the sidebar during the click, but the object holds the button that is
    // still being clicked. Its deletion therefore needs turns of the event loop, which this wait
    // provides.
    QTRY_VERIFY(!sidebar);
    QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);

    // Ctrl+Shift+N: a forced refresh reaches Gmail again after the first one has settled.
    QTRY_VERIFY(rig->store->lastRefresh().contains(ViewRig::ann));
    // The refresh at launch has to be over before requests are counted, or its own traffic would
    // pass for the shortcut's. The short wait that follows lets stragglers arrive.
    QTRY_VERIFY(rig->store->loading().isEmpty());
    QTest::qWait(50);
    const qsizetype before = rig->gmail.requests().size();
    QTest::keyClick(&view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(rig->gmail.requests().size() > before);
}

// Setting composeRequested is a one-time signal: the window takes it, sets it back to false and
// fills the model's compose context. The account comes from the selected mailbox: a label gives
// its own account, the unified inbox gives none.
void TestRootView::composeRaiseOrReplace()
{
    RootView &view = show();
    rig->store->setSelectedMailbox(Mailbox::label(ViewRig::ann, "Label_1"));
    rig->store->setComposeRequested(true);
    QVERIFY(!rig->store->composeRequested());
    QVERIFY(view.model()->compose());
    QCOMPARE(view.model()->compose()->account, std::optional<QString>(ViewRig::ann));
    // A QPointer becomes null when the dialog is deleted, which is how the test later sees that
    // the replaced window is gone.
    QPointer<QDialog> first = view.composeDialog();
    QVERIFY(first && first->isVisible());
    // Every new compose context has an id of its own, so comparing ids tells a replaced window
    // from a kept one.
    const QUuid firstID = view.model()->compose()->id;

    // Unchanged: replaced.
    rig->store->setSelectedMailbox(Mailbox::unified());
    rig->store->setComposeRequested(true);
    QVERIFY(view.model()->compose()->id != firstID);
    QCOMPARE(view.model()->compose()->account, std::nullopt);
    QTRY_VERIFY(!first);
    QPointer<QDialog> second = view.composeDialog();

    // With changes (reported by the window's property): raised, kept.
    second->setProperty("hasChanges", true);
    QSignalSpy raised(view.model(), &RootViewModel::raiseCompose);
    const QUuid secondID = view.model()->compose()->id;
    rig->store->setComposeRequested(true);
    QCOMPARE(raised.size(), 1);
    QCOMPARE(view.model()->compose()->id, secondID);
    QCOMPARE(view.composeDialog(), second.data());

    // Closing the window clears the context.
    second->reject();
    QVERIFY(!view.model()->compose());
}

void TestRootView::composeWithoutAccount()
{
    // Emptied before show(), because the window decides at launch whether to open the accounts
    // sheet.
    MailStoreTesting(*rig->store).setAccounts({});
    RootView &view = show();
    QVERIFY(view.accountsDialog()); // first launch without accounts: the sheet opens by itself
    QVERIFY(view.findChild<QWidget *>("select-mailbox")->isVisible());
    // The request is taken back even though no compose window can open, so it does not stay
    // pending.
    rig->store->setComposeRequested(true);
    QVERIFY(!rig->store->composeRequested());
    QVERIFY(!view.model()->compose());
    QVERIFY(!view.composeDialog());
}

// Sheets and state follow each other both ways: opening or clearing the state shows or removes the
// dialog, and dismissing the dialog clears the state.
void TestRootView::sheetsFollowState()
{
    RootView &view = show();
    QVERIFY(!view.accountsDialog());
    QTest::mouseClick(view.sidebar()->findChild<QWidget *>("account-button"), Qt::LeftButton);
    QVERIFY(view.accountsDialog() && view.accountsDialog()->isVisible());
    view.accountsDialog()->reject();
    QVERIFY(!view.model()->showAccounts());

    ThreadSummary thread = rig->thread({ "INBOX" });
    rig->store->setSnoozing(thread);
    QVERIFY(view.snoozeDialog() && view.snoozeDialog()->isVisible());
    // A QPointer, as the dialog may be deleted once it is rejected.
    QPointer<QDialog> sheet = view.snoozeDialog();
    sheet->reject();
    QCOMPARE(rig->store->snoozing(), std::nullopt);
    rig->store->setSnoozing(thread);
    QVERIFY(view.snoozeDialog());
    // The other direction: the store clears the state without the user, and the window drops the
    // sheet within the same call.
    rig->store->setSnoozing(std::nullopt);
    QVERIFY(!view.snoozeDialog());
}

// "click" chooses between real mouse events and a direct QAction::trigger(). "added" holds the
// labels Gmail should be told to add; archiving adds none. Every row removes INBOX.
void TestRootView::threadMenu_onOpenConversation_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("click");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("toolbar archive") << "archive-button" << true << QStringList{};
    QTest::newRow("archive, triggered") << "action.archive" << false << QStringList{};
    QTest::newRow("archive, clicked") << "action.archive" << true << QStringList{};
    QTest::newRow("move to a label, triggered") << "move-to-Label_1" << false << QStringList{"Label_1"};
    QTest::newRow("move to a label, clicked") << "move-to-Label_1" << true << QStringList{"Label_1"};
}

// The choice takes the conversation out of the shown list, so the pane holding the menu goes while
// the menu is still delivering the choice.
void TestRootView::threadMenu_onOpenConversation()
{
    QFETCH(QString, entry);
    QFETCH(bool, click);
    QFETCH(QStringList, added);
    // Replaces the rig from init() with one that knows Label_1, as the menu needs a label to
    // offer. No window exists yet, so nothing refers to the old store.
    rig = std::make_unique<ViewRig>(QList<MailLabel>{label("Label_1", "Work")});
    // The thread menu belongs to the real pane, so the plain label from init() does not do here.
    RootView::setReadingFactory([](MailStore &store, const ThreadSummary &thread, QWidget *parent) {
        return new ReadingPane(store, thread, nullptr, parent);
    });
    const ThreadSummary thread = rig->thread({"INBOX"});
    Page page;
    page.threads = {thread};
    // The page is filed under the same account and label that are selected next. Only then is the
    // conversation in the shown list, and only then does removing it close the pane.
    MailStoreTesting(*rig->store).setPages({{ListKey{ViewRig::ann, "INBOX"}, page}});
    rig->store->setSelectedMailbox(Mailbox::label(ViewRig::ann, "INBOX"));
    RootView &view = show();
    rig->store->setSelectedThread(thread.id());
    QPointer<ReadingPane> pane = qobject_cast<ReadingPane *>(view.readingContent());
    QVERIFY(pane);
    // The message arrives asynchronously. The menu is used once its single card is there.
    QTRY_COMPARE_WITH_TIMEOUT(pane->cards().size(), 1, 5000);

    if (entry == "archive-button") {
        QTest::mouseClick(pane->findChild<QAbstractButton *>(entry), Qt::LeftButton);
        // The selection is cleared before the click returns, while the pane's deletion and the
        // request to Gmail come later and are waited for.
        QCOMPARE(rig->store->selectedThread(), std::nullopt);
        QTRY_VERIFY(!pane);
        QTRY_COMPARE_WITH_TIMEOUT(rig->modifies(thread.threadID).size(), 1, 5000);
        return;
    }
    QTest::mouseClick(pane->findChild<QAbstractButton *>("thread-menu"), Qt::LeftButton);
    QMenu *menu = pane->findChild<QMenu *>("thread-menu-popup");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QAction *action = menu->findChild<QAction *>(entry);
    QVERIFY(action);
    // Both ways are needed, as they end inside different calls: trigger() goes straight to the
    // action, while a click leaves the menu in the middle of its own mouse handling when the pane
    // goes away.
    if (!click) {
        action->trigger();
    } else {
        QMenu *holder = menu;
        // findChild() searches submenus too, but actions() lists only a menu's own entries. An
        // action that was found but is not listed therefore sits in a submenu.
        if (!menu->actions().contains(action)) {
            // A label sits in the "Move to" submenu, which a click on its entry opens.
            holder = menu->findChild<QMenu *>("action.moveTo");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(holder->menuAction()).center());
            QTRY_VERIFY(holder->isVisible());
        }
        QTest::mouseClick(holder, Qt::LeftButton, {}, holder->actionGeometry(action).center());
    }
    QCOMPARE(rig->store->selectedThread(), std::nullopt);
    // The column already shows its empty state at this point, although the old pane may still be
    // waiting for its deletion.
    QVERIFY(view.readingContent() != pane.data());
    QCOMPARE(view.readingContent()->objectName(), "no-conversation");
    QTRY_VERIFY(!pane);
    QTRY_COMPARE_WITH_TIMEOUT(rig->modifies(thread.threadID).size(), 1, 5000);
    // The one request has to carry the whole change: the chosen label, if there is one, added and
    // INBOX removed.
    const QJsonObject body = rig->modifies(thread.threadID).first();
    QCOMPARE(body.value("addLabelIds").toVariant().toStringList(), added);
    QCOMPARE(body.value("removeLabelIds").toVariant().toStringList(), QStringList{"INBOX"});
}

void TestRootView::rowsAskForTheirLogos()
{
    logoRelay->logos.insert("northwind.example", FakeRelayServer::samplePng()); // solid #E07A1E
    // Decoded logos are kept for the whole process. One left from an earlier test would be drawn
    // without asking the relay, and the counts below would be wrong. The call at the end does the
    // same for later tests.
    Avatars::clearDecodedLogos();
    const qint64 now = rig->clock.now().unixMilliseconds();
    FakeMailbox &box = rig->gmail.mailbox();
    box.setNow(rig->clock.now().toDateTime());
    // The four messages are one to four hours old by the injected clock and fall under one
    // heading, which gives the 1 + 4 = 5 rows expected below. Two senders share a domain, so two
    // rows compete for one logo.
    box.addThread({mail("Northwind Travel <trips@northwind.example>", "Booking", now - 3600 * 1000)});
    box.addThread({mail("Lin Park <lin@northwind.example>", "Review", now - 2 * 3600 * 1000)});
    box.addThread({mail("Ada <ada@analytical.example>", "Notes", now - 3 * 3600 * 1000)});
    box.addThread({mail("Grace <grace@gmail.com>", "Lunch", now - 4 * 3600 * 1000)});
    QVERIFY(settled(rig->store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
    rig->store->setSelectedMailbox(Mailbox::unified());

    RootView &view = show();
    ThreadList *list = view.threadList();
    QVERIFY(list);
    list->model()->flush();
    QTRY_COMPARE(list->model()->rowCount(), 5); // a section heading and four rows
    QVERIFY(!rig->store->selectedThread()); // no card in the reading column asks

    // Each domain once, however many rows show it; a personal-mail address never.
    QTRY_COMPARE(logoRelay->avatarRequests("northwind.example"), 1);
    QTRY_COMPARE(logoRelay->avatarRequests("analytical.example"), 1);
    // That a second request does not come can only be seen after giving it time to arrive.
    QTest::qWait(100);
    QCOMPARE(logoRelay->avatarRequests("northwind.example"), 1);
    QCOMPARE(logoRelay->avatarRequests("gmail.com"), 0);

    // The logo is drawn in the row once it arrives; the domain without one keeps its initial.
    ThreadListView *rows = list->view();
    auto *delegate = qobject_cast<ThreadRow *>(rows->itemDelegate());
    QVERIFY(delegate);
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i);
        const ThreadSummary t = index.data(Roles::Thread).value<ThreadSummary>();
        if (t.subject != QLatin1String("Booking") && t.subject != QLatin1String("Notes"))
            continue;
        // The option is filled in by hand as the view does for painting. With the row's
        // visualRect() as its rectangle, layout() gives the avatar's place in viewport
        // coordinates, the same as in the grabbed image.
        QStyleOptionViewItem o;
        o.initFrom(rows->viewport());
        o.rect = rows->visualRect(index);
        // The sample logo has one solid colour, so the centre pixel must match it exactly. The
        // check for "Booking" retries, because decoding and repainting follow the answer; "Notes"
        // must not show that colour.
        const QPoint centre = delegate->layout(o, index).avatar.center().toPoint();
        if (t.subject == QLatin1String("Booking"))
            QTRY_COMPARE(rows->viewport()->grab().toImage().pixelColor(centre), QColor(0xE0, 0x7A, 0x1E));
        else
            QVERIFY(rows->viewport()->grab().toImage().pixelColor(centre) != QColor(0xE0, 0x7A, 0x1E));
    }
    Avatars::clearDecodedLogos();
}

// Changing "Message preview" while the list shows: each row starts where the one above ends and
// holds everything it paints, at the height the setting gives, before any row's data changes.
void TestRootView::previewChange_laysRowsOutAtOnce()
{
    const qint64 now = rig->clock.now().unixMilliseconds();
    rig->gmail.mailbox().setNow(rig->clock.now().toDateTime());
    // Odd messages are unread and even ones read, so the equal heights asked for below hold across
    // both kinds of row.
    for (int i = 1; i <= 6; ++i) {
        FakeMailbox::Message m;
        m.labelIds = i % 2 ? QStringList{"INBOX", "UNREAD"} : QStringList{"INBOX"};
        m.internalDate = now - i * 3600 * 1000;
        m.headers = {{"Subject", QString("Mail %1").arg(i)}, {"From", "Bob Stone <bob@acme.com>"}};
        // Repeated four times to fill two lines; with a short snippet the two-line and one-line
        // settings could not be told apart.
        m.text = QString("A snippet long enough to wrap onto a second line of the row. ").repeated(4);
        rig->gmail.mailbox().addThread({m});
    }
    QVERIFY(settled(rig->store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
    rig->store->setSelectedMailbox(Mailbox::unified());
    RootView &view = show();
    ThreadList *list = view.threadList();
    QVERIFY(list);
    QTRY_VERIFY(list->model()->threadCount() == 6);
    ThreadListView *rows = list->view();
    auto *row = qobject_cast<ThreadRow *>(rows->itemDelegate());
    QVERIFY(row);

    // The conversation rows' rectangles and whether each holds what it paints.
    const auto check = [&](const char *setting) -> QList<int> {
        QList<int> heights;
        // -1 means there is no row above yet. QRect::bottom() is the last pixel inside: a row of
        // 64 px at 0 ends at 63, and the next has to start at 64.
        int bottom = -1;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i);
            const QRect rect = rows->visualRect(index);
            if (bottom >= 0 && rect.top() != bottom + 1) {
                qWarning("%s: row %d starts at %d, the row above ends at %d", setting, i, rect.top(), bottom);
                return {};
            }
            bottom = rect.bottom();
            // Headings take part in the check for gaps but have no conversation to measure.
            if (!list->model()->thread(i))
                continue;
            QStyleOptionViewItem option;
            option.rect = rect;
            // The rectangle comes from the view and the layout from the delegate, so a view still
            // holding old heights shows up as a mismatch. In a row from 0 to 63 the lowest text
            // may end between 47 and 64: further down it spills over, further up there is more
            // than 16 px of slack.
            const ThreadRow::Layout l = row->layout(option, index);
            // Without snippet lines, as with the subject-only setting, the subject is the lowest
            // text.
            const QRectF last = l.snippetLines.isEmpty() ? l.subject : l.snippetLines.last();
            if (last.bottom() > rect.bottom() + 1 || rect.bottom() - last.bottom() > 16) {
                qWarning("%s: row %d paints down to %g in %d..%d", setting, i, last.bottom(), rect.top(), rect.bottom());
                return {};
            }
            heights.append(rect.height());
        }
        return heights;
    };
    QMap<int, int> heightOf;
    // The order makes rows shrink once and then grow twice, and it returns to two lines, so that
    // setting is also checked after a real change.
    for (const auto preview : {AppSettings::Preview::twoLines, AppSettings::Preview::subjectOnly,
                               AppSettings::Preview::oneLine, AppSettings::Preview::twoLines}) {
        rig->store->updateSettings([&](AppSettings &s) { s.preview = preview; });
        const char *name = preview == AppSettings::Preview::twoLines     ? "two lines"
                           : preview == AppSettings::Preview::oneLine    ? "one line"
                                                                        : "subject only";
        QCoreApplication::processEvents(); // one turn of the event loop: no row's data changes
        const QList<int> heights = check(name);
        QCOMPARE(heights.size(), 6);
        // The size check above guarantees that first() has an element.
        QVERIFY2(std::all_of(heights.begin(), heights.end(), [&](int h) { return h == heights.first(); }), name);
        heightOf[int(preview)] = heights.first();
    }
    QVERIFY(heightOf[int(AppSettings::Preview::subjectOnly)] < heightOf[int(AppSettings::Preview::oneLine)]);
    QVERIFY(heightOf[int(AppSettings::Preview::oneLine)] < heightOf[int(AppSettings::Preview::twoLines)]);
}

void TestRootView::mailboxAfterLabelVisitAndMove_loadsItsAccounts_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("labelID");
    QTest::addColumn<bool>("bothAccounts");
    QTest::addColumn<int>("rows"); // each account holds two conversations, one of them filed here
    // A row's id is its kind and name; a label's id also holds the account and a line break. Each
    // account files one conversation under the label, so a folder shows 2. All Mail also includes
    // the two inbox conversations, which makes 4. The first account's own Sent shows 1.
    for (const char *folder : {"STARRED", "SENT", "DRAFT", "ALL", "SPAM", "TRASH"})
        QTest::newRow(folder) << QString("folder:") + folder << QString(folder) << true << (folder == QLatin1String("ALL") ? 4 : 2);
    // The expanded account lists its own Sent as well: that one is the first account's alone.
    QTest::newRow("first account's own Sent") << "label:" + ViewRig::ann + "\nSENT" << "SENT" << false << 1;
}

// Two accounts; the first one's label is visited, a conversation is moved there from the row menu
// and the label visited again. A folder opened next asks Gmail for every account's list; the first
// account's own Sent for its list alone, and its header says whose list it is.
void TestRootView::mailboxAfterLabelVisitAndMove_loadsItsAccounts()
{
    QFETCH(QString, row);
    QFETCH(QString, labelID);
    QFETCH(bool, bothAccounts);
    QFETCH(int, rows);
    const QString bob = "bob@example.com";
    // Built anew, because the first account needs its own Sent and a label to move to. The second
    // mailbox is registered under a token of its own, and that token is how requests are assigned
    // to accounts later.
    rig = std::make_unique<ViewRig>(QList<MailLabel>{label("SENT", "SENT", "system"), label("Label_7", "Travel")});
    auto bobBox = std::make_shared<FakeMailbox>();
    bobBox->addSystemLabels();
    rig->gmail.addAccount("token-bob", bobBox);
    const qint64 now = rig->clock.now().unixMilliseconds();
    for (FakeMailbox *box : {&rig->gmail.mailbox(), bobBox.get()}) {
        box->setNow(rig->clock.now().toDateTime());
        box->addThread({mail("Lin <lin@example.org>", "Itinerary", now - 3600 * 1000)});
        FakeMailbox::Message filed = mail("Lin <lin@example.org>", "Filed", now - 7200 * 1000);
        // Replaces INBOX, so "Filed" stays out of the unified inbox, which shows just the two
        // "Itinerary" conversations.
        filed.labelIds = {labelID};
        box->addThread({filed});
    }
    MailStoreTesting(*rig->store).setAccounts({account(ViewRig::ann), account(bob)});
    // The token is valid for 1e7 s, about 115 days, from the injected clock's present, so it does
    // not run out during the test.
    rig->store->auth().store(AuthService::Tokens{"token-bob", "id-token-bob", rig->clock.now().addingSeconds(1e7)}, bob);
    rig->store->setSelectedMailbox(Mailbox::unified());
    // The thread lists Gmail was asked for by the account holding the token (All Mail names no label).
    const auto listed = [&](const QString &token, const QString &id) {
        int n = 0;
        for (const auto &r : rig->gmail.requests("GET", FakeGmailServer::restPath("threads"))) {
            const bool match = id == "ALL" ? !r.hasQueryItem("labelIds") : r.queryItems("labelIds").contains(id);
            if (match && r.header("Authorization") == "Bearer " + token.toUtf8())
                ++n;
        }
        return n;
    };

    RootView &view = show();
    ThreadList *list = view.threadList();
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->threadCount(), 2, 5000);
    QWidget *sidebar = view.sidebar()->view()->viewport();
    // An unknown id gives a null rectangle, which isValid() reports as false. The place is looked
    // up each time, since rows move when an account is expanded.
    const auto rectOf = [&view](const QString &id) {
        MailboxListModel *model = view.sidebar()->model();
        const int at = model->rowOf(id);
        return at < 0 ? QRect() : view.sidebar()->view()->visualRect(model->index(at));
    };
    const auto click = [&](const QString &id) {
        QTRY_VERIFY(rectOf(id).isValid());
        QTest::mouseClick(sidebar, Qt::LeftButton, {}, rectOf(id).center());
    };
    const QString travel = "label:" + ViewRig::ann + "\nLabel_7";

    // Expanding the account comes first: its labels have no rows to click until then.
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, SidebarRowDelegate::chevronRect(rectOf("account:" + ViewRig::ann)).center());
    click(travel);
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label(ViewRig::ann, "Label_7"));
    // First the request, then the end of loading. In the other order the second wait could succeed
    // before loading had even begun.
    QTRY_VERIFY_WITH_TIMEOUT(listed("token", "Label_7") > 0, 5000);
    QTRY_VERIFY(rig->store->loading().isEmpty());
    click("unified");
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->threadCount(), 2, 5000);

    // The row menu of the first account's conversation: Move to > Travel.
    int at = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        // Headings return null here. The first account has a single conversation in this list, so
        // the search finds just that one.
        const ThreadSummary *t = list->model()->thread(i);
        if (t && t->account == ViewRig::ann)
            at = i;
    }
    QVERIFY(at >= 0);
    // The id is copied now, because after the move the row number no longer leads to this
    // conversation.
    const QString moved = list->model()->thread(at)->threadID;
    QWidget *viewport = list->view()->viewport();
    const QPoint point = list->view()->visualRect(list->model()->index(at)).center();
    // The event carries the point twice: in the viewport's coordinates for the row and in screen
    // coordinates for the menu.
    QContextMenuEvent press(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &press);
    QMenu *menu = list->findChild<QMenu *>("thread-context-menu");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QMenu *moveTo = menu->findChild<QMenu *>("action.moveTo");
    QVERIFY(moveTo);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(moveTo->menuAction()).center());
    QTRY_VERIFY(moveTo->isVisible());
    QAction *target = moveTo->findChild<QAction *>("move-to-Label_7");
    QVERIFY(target);
    QTest::mouseClick(moveTo, Qt::LeftButton, {}, moveTo->actionGeometry(target).center());
    // The label is visited again only after Gmail has received the move.
    QTRY_COMPARE_WITH_TIMEOUT(rig->modifies(moved).size(), 1, 5000);

    const int travelLists = listed("token", "Label_7");
    click(travel);
    QTRY_VERIFY_WITH_TIMEOUT(listed("token", "Label_7") > travelLists, 5000);
    QTRY_VERIFY(rig->store->loading().isEmpty());

    // Taken when nothing is loading any more, so that an increase comes from the next click alone.
    const int annLists = listed("token", labelID);
    const int bobLists = listed("token-bob", labelID);
    click(row);
    QTRY_VERIFY_WITH_TIMEOUT(listed("token", labelID) > annLists, 5000);
    if (bothAccounts)
        QTRY_VERIFY_WITH_TIMEOUT(listed("token-bob", labelID) > bobLists, 5000);
    QTRY_VERIFY(rig->store->loading().isEmpty());
    // Checked after loading has ended, since a request that should not be made could otherwise
    // still be on its way.
    if (!bothAccounts)
        QCOMPARE(listed("token-bob", labelID), bobLists);
    QTRY_COMPARE(list->model()->threadCount(), rows);
    // The two lists named Sent are told apart by their headers.
    QLabel *title = list->findChild<QLabel *>("list-title");
    QLabel *whose = list->findChild<QLabel *>("list-account");
    QCOMPARE(title->text(), rig->store->mailboxTitle(bothAccounts ? Mailbox::folder(labelID) : Mailbox::label(ViewRig::ann, labelID)));
    // For a folder of all accounts the account label may be missing or hidden; both are accepted.
    if (bothAccounts) {
        QVERIFY(!whose || !whose->isVisible());
        return;
    }
    QVERIFY(whose && whose->isVisible());
    QCOMPARE(whose->text(), ViewRig::ann);
    QCOMPARE(title->accessibleName(), "Sent, " + ViewRig::ann);
    QVERIFY(!saveScreenshot(list->grab().toImage(), "thread-list-account-sent-light").isEmpty());
    // The palette change reaches the widgets through events, so one turn of the loop runs before
    // the picture is taken. The light palette is set again afterwards because it applies to the
    // whole application.
    qApp->setPalette(testPalette(true));
    QCoreApplication::processEvents();
    QVERIFY(!saveScreenshot(list->grab().toImage(), "thread-list-account-sent-dark").isEmpty());
    qApp->setPalette(testPalette(false));
}

int main(int argc, char **argv)
{
    // Time zone and locale are fixed before the application starts, so that dates and their texts
    // do not depend on the machine running the tests.
    qputenv("TZ", "Europe/Berlin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The real reading pane shows message bodies in web views.
    return runWebTest<TestRootView, QApplication>(argc, argv);
}
#include "tst_rootview.moc"
