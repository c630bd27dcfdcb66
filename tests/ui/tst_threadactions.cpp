// The thread menu, the move-to sheet and the snooze sheet driven as a user would, against a real
// store whose requests are recorded at the fake Gmail host and the fake relay.
#include "ViewRig.h"

#include "kit/TaskHelpers.h"
#include "ui/MoveToSheet.h"
#include "ui/SnoozeSheet.h"
#include "ui/ThreadMenu.h"
#include "viewmodels/ThreadMenuModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The times in these tests are built in this one zone. QDateTime equality compares instants, so a
// value expected here matches the relay's parsed time whatever offset the request was written
// with.
const QTimeZone berlin("Europe/Berlin");

// Turns a Berlin wall-clock time into the Date the rig's clock takes. Berlin is one hour ahead of
// UTC in early March, so berlinTime(2026, 3, 3, 10, 0) is the instant 09:00 UTC.
Date berlinTime(int y, int m, int d, int h, int min)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), berlin));
}

// Six labels of which the menu and the sheet may offer just three: Work, Work/Projects and R&D.
// The system label, the snooze label and the hidden "Old" are there to be filtered out. The order
// matters, since the sheet tests take row 1 to be Work/Projects.
QList<MailLabel> someLabels()
{
    // Ids clear of the ones the fake mailbox hands out for labels added later.
    return {label("INBOX", "INBOX", "system"),       label("Label_11", "Work"),
            label("Label_12", "Work/Projects"),       label("Label_13", "R&D"),
            label("Label_99", "Zorvelmail Snoozed"),  label("Label_14", "Old", "user", true)};
}

// QMenu reads a single "&" as a mnemonic marker, so a literal one is stored doubled. Folding it
// back lets "R&&D" compare as "R&D". An action without text, such as a separator, would add an
// empty string and so fail the exact list comparisons.
QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        out << QString(a->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    return out;
}

// The search is recursive, which is how it finds both the top-level actions and the "move-to-…"
// actions that live in the submenu. It returns nullptr when no action below the menu carries the
// name.
QAction *entry(const QMenu &menu, const QString &objectName)
{
    for (QAction *a : menu.findChildren<QAction *>()) {
        if (a->objectName() == objectName)
            return a;
    }
    return nullptr;
}

// Reads the "until" of the latest snooze request the relay recorded. Without any request it
// returns an invalid QDateTime, which equals none of the valid times the tests expect.
QDateTime untilOf(const FakeRelayServer &relay)
{
    const QList<QJsonObject> bodies = relay.bodies(QStringLiteral("/v1/snooze"));
    if (bodies.isEmpty())
        return {};
    return QDateTime::fromString(bodies.last().value(QStringLiteral("until")).toString(), Qt::ISODateWithMs);
}

} // namespace

// Qt Test pairs the slots by name: it runs x_data() first and then calls x() once for each row.
// Each test and each row builds its own ViewRig, so the requests counted in one do not carry over
// into another.
class TestThreadActions : public QObject
{
    Q_OBJECT
private slots:
    void threadMenu_entriesPerState_data();
    void threadMenu_entriesPerState();
    void threadMenu_moveToLabelsAndSymbols();
    void threadMenu_choicesReachTheStore_data();
    void threadMenu_choicesReachTheStore();

    void moveToSheet_movesAndClosesAtOnce();
    void moveToSheet_followsLabelsAndCancels();

    void snoozeSheet_presetsFollowTheDay_data();
    void snoozeSheet_presetsFollowTheDay();
    void snoozeSheet_presetSnoozesAtOnce();
    void snoozeSheet_pickedTime();
    void snoozeSheet_cancelCallsNothing();
    void sheets_returnPressesOnlyWhatIsFocused();
    void snoozeSheet_noSecondsInTheCLocale();
};

// The expected titles are compared in order and in full. Archive needs INBOX, a single message is
// not offered Snooze but keeps Unsnooze once it is snoozed, and Move to needs at least one label
// to offer.
void TestThreadActions::threadMenu_entriesPerState_data()
{
    QTest::addColumn<QStringList>("labelIDs");
    QTest::addColumn<bool>("singleMessage");
    QTest::addColumn<bool>("snoozed");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unread starred inbox") << QStringList{"UNREAD", "STARRED", "INBOX"} << false << false << true
                                          << QStringList{"Mark as Read", "Remove Star", "Archive", "Snooze", "Move to", "Trash"};
    QTest::newRow("read elsewhere") << QStringList{"Label_11"} << false << false << true
                                    << QStringList{"Mark as Unread", "Star", "Snooze", "Move to", "Trash"};
    QTest::newRow("single message") << QStringList{"INBOX"} << true << false << true
                                    << QStringList{"Mark as Unread", "Star", "Archive", "Move to", "Trash"};
    QTest::newRow("single message, snoozed") << QStringList{"Label_11"} << true << true << true
                                             << QStringList{"Mark as Unread", "Star", "Unsnooze", "Move to", "Trash"};
    QTest::newRow("snoozed conversation") << QStringList{} << false << true << true
                                          << QStringList{"Mark as Unread", "Star", "Unsnooze", "Move to", "Trash"};
    QTest::newRow("no movable labels") << QStringList{"INBOX"} << false << false << false
                                       << QStringList{"Mark as Unread", "Star", "Archive", "Snooze", "Trash"};
}

void TestThreadActions::threadMenu_entriesPerState()
{
    QFETCH(QStringList, labelIDs);
    QFETCH(bool, singleMessage);
    QFETCH(bool, snoozed);
    QFETCH(bool, movable);
    QFETCH(QStringList, expected);
    // The unmovable case still has two labels, INBOX and the snooze label. Move to must therefore
    // vanish because neither qualifies as a target, not because the account has no labels.
    ViewRig rig(movable ? someLabels() : QList<MailLabel>{label("INBOX", "INBOX", "system"), label("Label_99", "Zorvelmail Snoozed")});
    ThreadSummary t = rig.thread(labelIDs);
    if (singleMessage)
        t.messageID = QStringLiteral("m1");
    if (snoozed) {
        // The snooze goes through the store and is waited for before the menu is filled. The
        // menu's entries depend on what snoozedUntil() reports at that moment.
        QVERIFY(settled(rig.store->snoozeThread(t, rig.clock.now().addingSeconds(3600))).ok());
        QVERIFY(rig.store->snoozedUntil(t));
    }
    QMenu menu;
    ThreadMenu::fill(&menu, *rig.store, t);
    QCOMPARE(titles(menu), expected);
    QVERIFY(entry(menu, "action.trash")->property("destructive").toBool());

    // A snooze whose time has passed counts as none.
    if (snoozed) {
        // The snooze was set to end 3600 seconds after the clock's time, so 3601 puts it one
        // second in the past without real waiting. A conversation then gets Snooze back, while a
        // single message shows neither entry.
        rig.clock.advance(3601);
        QMenu later;
        ThreadMenu::fill(&later, *rig.store, t);
        QCOMPARE(titles(later).contains("Unsnooze"), false);
        QCOMPARE(titles(later).contains("Snooze"), !singleMessage);
    }
}

void TestThreadActions::threadMenu_moveToLabelsAndSymbols()
{
    ViewRig rig(someLabels());
    for (const QStringList &labels : {QStringList{"UNREAD", "STARRED"}, QStringList{}}) {
        // The entries are addressed by position: 0 is the read/unread toggle and 1 the star
        // toggle. The first label list makes them Mark as Read and Remove Star, the second Mark as
        // Unread and Star, and the symbols must be the same for both.
        const QList<ThreadMenuEntry> entries = threadMenuEntries(*rig.store, rig.thread(labels));
        QCOMPARE(entries[0].icon, "envelope.badge"); // both states keep their symbols
        QCOMPARE(entries[1].icon, "star");
    }
    QMenu menu;
    ThreadMenu::fill(&menu, *rig.store, rig.thread({"INBOX"}));
    QMenu *sub = entry(menu, "action.moveTo")->menu();
    QVERIFY(sub);
    // User labels only, as stored (nested path, "&" kept), not the snooze label, not hidden ones.
    QCOMPARE(titles(*sub), QStringList({"Work", "Work/Projects", "R&D"}));
}

// "added" and "removed" are the exact label lists the modify request must carry, so a side that
// stays unchanged is expected to be empty.
void TestThreadActions::threadMenu_choicesReachTheStore_data()
{
    QTest::addColumn<QStringList>("labelIDs");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("mark read") << QStringList{"UNREAD", "INBOX"} << "action.markRead" << QStringList{} << QStringList{"UNREAD"};
    QTest::newRow("mark unread") << QStringList{"INBOX"} << "action.markUnread" << QStringList{"UNREAD"} << QStringList{};
    QTest::newRow("star") << QStringList{"INBOX"} << "action.star" << QStringList{"STARRED"} << QStringList{};
    QTest::newRow("remove star") << QStringList{"STARRED"} << "action.removeStar" << QStringList{} << QStringList{"STARRED"};
    QTest::newRow("archive") << QStringList{"INBOX"} << "action.archive" << QStringList{} << QStringList{"INBOX"};
    QTest::newRow("move from inbox") << QStringList{"INBOX"} << "move-to-Label_12" << QStringList{"Label_12"} << QStringList{"INBOX"};
    // A move takes away INBOX alone. A thread found under Label_11 gains Label_12 and keeps
    // Label_11, so nothing is expected in "removed".
    QTest::newRow("move from a label") << QStringList{"Label_11"} << "move-to-Label_12" << QStringList{"Label_12"} << QStringList{};
}

void TestThreadActions::threadMenu_choicesReachTheStore()
{
    QFETCH(QStringList, labelIDs);
    QFETCH(QString, entry);
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);
    ViewRig rig(someLabels());
    const ThreadSummary t = rig.thread(labelIDs);
    {
        // The menu lives in its own block so that it is destroyed right after the trigger, before
        // the request is awaited. The fetched variable "entry" hides the helper of the same name,
        // hence the leading :: on the call.
        QMenu menu;
        ThreadMenu::fill(&menu, *rig.store, t);
        ::entry(menu, entry)->trigger();
    } // the menu is gone; the operation runs on
    QTRY_COMPARE_WITH_TIMEOUT(rig.modifies(t.threadID).size(), 1, 5000);
    const QJsonObject body = rig.modifies(t.threadID).first();
    QCOMPARE(body.value("addLabelIds").toVariant().toStringList(), added);
    QCOMPARE(body.value("removeLabelIds").toVariant().toStringList(), removed);
}

void TestThreadActions::moveToSheet_movesAndClosesAtOnce()
{
    ViewRig rig(someLabels());
    const ThreadSummary t = rig.thread({"INBOX"});
    auto *sheet = new MoveToSheet(*rig.store, t, rig.window());
    // The sheet is created on the heap because this attribute makes it delete itself after
    // closing, which would be fatal for a stack object. The QPointer turns null at that moment and
    // serves as proof of the deletion.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MoveToSheet> guard(sheet);
    // The tester stays attached to the model until the end of the scope and fails the test when
    // the model breaks the rules for rows, indexes or change signals.
    QAbstractItemModelTester tester(sheet->list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(opened(*sheet));
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QVERIFY(sheet->width() >= 420 && sheet->height() >= 420);
    QCOMPARE(sheet->windowTitle(), "Move to");
    QListView *list = sheet->findChild<QListView *>("move-to-list");
    QCOMPARE(list->model()->rowCount(), 3);
    const QModelIndex projects = list->model()->index(1, 0);
    QCOMPARE(projects.data().toString(), "Work/Projects");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(projects).center());
    // Closed before Gmail has even seen the request.
    QVERIFY(!sheet->isVisible());
    // The deletion is deferred to the event loop, so visibility and result can still be read here.
    // Both checks must stay ahead of the first QTRY wait, which runs that loop and may destroy the
    // sheet.
    QCOMPARE(sheet->result(), int(QDialog::Accepted));
    QCOMPARE(rig.modifies(t.threadID).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.modifies(t.threadID).size(), 1, 5000);
    QCOMPARE(rig.modifies(t.threadID).first().value("addLabelIds").toVariant().toStringList(), QStringList{"Label_12"});
    QTRY_VERIFY(!guard);
}

void TestThreadActions::moveToSheet_followsLabelsAndCancels()
{
    ViewRig rig(someLabels());
    const ThreadSummary t = rig.thread({"INBOX"});
    // The sheet is declared after the rig so that it is destroyed before it. A parent that went
    // first would try to delete this stack object as its child.
    MoveToSheet sheet(*rig.store, t, rig.window());
    QAbstractItemModelTester tester(sheet.list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(opened(sheet));

    // The account's labels as Gmail now has them: the list follows while the sheet is open.
    QJsonArray &gmailLabels = rig.gmail.mailbox().labels;
    // Removal shifts the later labels down by one, so the index steps back as well. After removing
    // at 1, i becomes 0 and the loop's increment returns to 1, where the next label now sits.
    for (qsizetype i = 0; i < gmailLabels.size(); ++i) {
        if (gmailLabels[i].toObject().value("name").toString() == "Work")
            gmailLabels.removeAt(i--);
    }
    rig.gmail.mailbox().addLabel(QStringLiteral("Receipts"));
    QVERIFY(settled(rig.store->refreshLabels(ViewRig::ann)).ok());
    QStringList names;
    // The lambda reads the rows afresh on each poll, and "names" keeps the last reading for the
    // comparison below. That list is sorted first, so the test fixes which labels are shown but
    // not their order.
    QTRY_VERIFY((names = [&] {
        QStringList out;
        for (int i = 0; i < sheet.list()->model()->rowCount(); ++i)
            out << sheet.list()->model()->index(i, 0).data().toString();
        return out;
    }()).contains("Receipts"));
    names.sort();
    QCOMPARE(names, QStringList({"R&D", "Receipts", "Work/Projects"}));

    QTest::mouseClick(sheet.findChild<QPushButton *>("cancel"), Qt::LeftButton);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    // Absence cannot be awaited, so the event loop runs for a short while to let a request started
    // by mistake reach the fake host before the count is taken.
    QTest::qWait(50);
    QCOMPARE(rig.modifies(t.threadID).size(), 0);

    // An account without movable labels: an empty list, nothing else.
    ViewRig bare;
    MoveToSheet empty(*bare.store, bare.thread({"INBOX"}), rig.window());
    QCOMPARE(empty.list()->model()->rowCount(), 0);
}

void TestThreadActions::snoozeSheet_presetsFollowTheDay_data()
{
    QTest::addColumn<Date>("now");
    QTest::addColumn<QStringList>("presets");
    // 2026-03-03 is a Tuesday.
    QTest::newRow("Tuesday morning") << berlinTime(2026, 3, 3, 10, 0)
                                     << QStringList{"Later today", "Tomorrow", "This weekend", "Next week"};
    // Same day as the row above but at 17:00, where Later today must no longer be offered. The
    // other three presets keep their places.
    QTest::newRow("an hour before evening") << berlinTime(2026, 3, 3, 17, 0)
                                            << QStringList{"Tomorrow", "This weekend", "Next week"};
    QTest::newRow("Saturday") << berlinTime(2026, 3, 7, 9, 0) << QStringList{"Later today", "Tomorrow", "Next week"};
}

void TestThreadActions::snoozeSheet_presetsFollowTheDay()
{
    QFETCH(Date, now);
    QFETCH(QStringList, presets);
    ViewRig rig;
    // The clock is set before the sheet is built, because the presets are read straight after
    // construction without the sheet ever being shown.
    rig.clock.setNow(now);
    SnoozeSheet sheet(*rig.store, rig.thread({"INBOX"}));
    QCOMPARE(sheet.windowTitle(), QString::fromUtf8("Snooze until…"));
    QStringList shown;
    // A preset button carries its texts in child labels, so the title is read from there and not
    // from the button. findChildren() follows child order, which makes the comparison cover the
    // order of the presets too.
    for (QPushButton *b : sheet.findChild<QWidget *>("snooze-presets")->findChildren<QPushButton *>())
        shown << b->findChild<QLabel *>("title")->text();
    QCOMPARE(shown, presets);
}

void TestThreadActions::snoozeSheet_presetSnoozesAtOnce()
{
    ViewRig rig;
    rig.clock.setNow(berlinTime(2026, 3, 3, 10, 0));
    const ThreadSummary t = rig.thread({"INBOX"});
    SnoozeSheet sheet(*rig.store, t, rig.window());
    QVERIFY(opened(sheet));
    QPushButton *tomorrow = sheet.findChild<QPushButton *>("snooze-tomorrow");
    QVERIFY(tomorrow);
    // Newer locale data puts a narrow no-break space (U+202F) before AM and PM. Replacing it with
    // a plain space makes the expected text hold with either kind of data.
    QCOMPARE(tomorrow->findChild<QLabel *>("value")->text().replace(QChar(0x202F), u' '), "Wed 8:00 AM");
    QPushButton *weekend = sheet.findChild<QPushButton *>("snooze-this-weekend");
    QCOMPARE(weekend->findChild<QLabel *>("value")->text().replace(QChar(0x202F), u' '), "Sat 8:00 AM");

    // The presets follow the snooze settings while the sheet is open.
    rig.store->updateSettings([](AppSettings &s) { s.snoozeMorning = 9 * 60 + 30; });
    // The button is looked up again instead of reusing the old pointer, so the test also holds if
    // the sheet rebuilds its buttons on a settings change. The new morning is 9 * 60 + 30 = 570
    // minutes after midnight, shown as 9:30.
    tomorrow = sheet.findChild<QPushButton *>("snooze-tomorrow");
    QCOMPARE(tomorrow->findChild<QLabel *>("value")->text().replace(QChar(0x202F), u' '), "Wed 9:30 AM");

    QTest::mouseClick(tomorrow, Qt::LeftButton);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(rig.relay.bodies("/v1/snooze").size(), 0); // closed before the relay was asked
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay.bodies("/v1/snooze").size(), 1, 5000);
    QCOMPARE(rig.relay.bodies("/v1/snooze").first().value("thread_id").toString(), t.threadID);
    QCOMPARE(untilOf(rig.relay), QDateTime(QDate(2026, 3, 4), QTime(9, 30), berlin));
    QTRY_VERIFY(rig.store->snoozedUntil(t));
}

void TestThreadActions::snoozeSheet_pickedTime()
{
    ViewRig rig;
    rig.clock.setNow(berlinTime(2026, 3, 3, 10, 15));
    const ThreadSummary t = rig.thread({"INBOX"});
    SnoozeSheet sheet(*rig.store, t, rig.window());
    QVERIFY(opened(sheet));
    // The picker does not exist until the pick button is clicked, and that click also hides the
    // button.
    QVERIFY(!sheet.findChild<QDateTimeEdit *>("snooze-picker"));

    QTest::mouseClick(sheet.findChild<QPushButton *>("snooze-pick"), Qt::LeftButton);
    auto *picker = sheet.findChild<QDateTimeEdit *>("snooze-picker");
    QVERIFY(picker && picker->isVisible());
    QVERIFY(!sheet.findChild<QPushButton *>("snooze-pick")->isVisible());
    const QDateTime now = QDateTime(QDate(2026, 3, 3), QTime(10, 15), berlin);
    // The picker starts two days ahead at the same time of day, here March 5 at 10:15, and its
    // minimum is one minute from now, 10:16 today.
    QCOMPARE(picker->dateTime(), now.addDays(2));
    QCOMPARE(picker->minimumDateTime(), now.addSecs(60));
    picker->setDateTime(now.addSecs(-3600)); // earlier than a minute from now: held at the minimum
    QCOMPARE(picker->dateTime(), now.addSecs(60));

    auto *snooze = sheet.findChild<QPushButton *>("snooze-custom");
    picker->setDateTime(QDateTime(QDate(2026, 3, 12), QTime(7, 45), berlin));
    // The button repeats the picked time, so its text has to follow each change of the picker.
    QCOMPARE(snooze->text().replace(QChar(0x202F), u' '), "Snooze until Mar 12, 2026, 7:45 AM");
    QTest::mouseClick(snooze, Qt::LeftButton);
    QVERIFY(!sheet.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay.bodies("/v1/snooze").size(), 1, 5000);
    QCOMPARE(untilOf(rig.relay), QDateTime(QDate(2026, 3, 12), QTime(7, 45), berlin));
}

void TestThreadActions::snoozeSheet_cancelCallsNothing()
{
    ViewRig rig;
    SnoozeSheet sheet(*rig.store, rig.thread({"INBOX"}), rig.window());
    QVERIFY(opened(sheet));
    QTest::mouseClick(sheet.findChild<QPushButton *>("cancel"), Qt::LeftButton);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QTest::qWait(50);
    // This counts every request to the relay, not just those to the snooze path, so a cancelled
    // sheet may not contact it at all.
    QCOMPARE(rig.relay.requests().size(), 0);
}

// Return in the picker's field snoozes nothing (the first preset would be Qt's default button);
// Return on a label in the move-to sheet moves once and does not press Cancel after it.
void TestThreadActions::sheets_returnPressesOnlyWhatIsFocused()
{
    ViewRig rig(someLabels());
    const ThreadSummary t = rig.thread({"INBOX"});
    {
        SnoozeSheet sheet(*rig.store, t, rig.window());
        QVERIFY(opened(sheet));
        QTest::mouseClick(sheet.findChild<QPushButton *>("snooze-pick"), Qt::LeftButton);
        auto *picker = sheet.findChild<QDateTimeEdit *>("snooze-picker");
        picker->setFocus();
        QTRY_VERIFY(picker->hasFocus());
        QTest::keyClick(picker, Qt::Key_Return);
        // The keypad's Enter is a different key code from Return, and QDialog lets both press the
        // default button, so both are tried.
        QTest::keyClick(picker, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(sheet.isVisible());
        for (QPushButton *b : sheet.findChildren<QPushButton *>())
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
        QTest::qWait(50);
        QCOMPARE(rig.relay.bodies("/v1/snooze").size(), 0);
        // On a focused button Return presses it.
        auto *snooze = sheet.findChild<QPushButton *>("snooze-custom");
        snooze->setFocus();
        // Focus arrives through the event loop once the window is active, so it is awaited before
        // the key is sent.
        QTRY_VERIFY(snooze->hasFocus());
        QTest::keyClick(snooze, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    MoveToSheet sheet(*rig.store, t, rig.window());
    // The spies are connected before the sheet opens so that no signal is missed. If one Return
    // both chose the label and pressed Cancel, it would show up as a second finished or as a
    // rejected.
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    QSignalSpy finished(&sheet, &QDialog::finished);
    QVERIFY(opened(sheet));
    QListView *list = sheet.findChild<QListView *>("move-to-list");
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(rejected.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.modifies(t.threadID).size(), 1, 5000);
}

void TestThreadActions::snoozeSheet_noSecondsInTheCLocale()
{
    // LANG unset: the C locale, whose short time pattern carries seconds.
    const QLocale before;
    // The default locale is shared by the whole process and is taken up by widgets created
    // afterwards, so it is switched before the rig and the sheet are built.
    QLocale::setDefault(QLocale::c());
    ViewRig rig;
    rig.clock.setNow(berlinTime(2026, 3, 3, 10, 15));
    SnoozeSheet sheet(*rig.store, rig.thread({"INBOX"}), rig.window());
    QVERIFY(opened(sheet));
    const QString tomorrow = sheet.findChild<QPushButton *>("snooze-tomorrow")->findChild<QLabel *>("value")->text();
    QTest::mouseClick(sheet.findChild<QPushButton *>("snooze-pick"), Qt::LeftButton);
    auto *picker = sheet.findChild<QDateTimeEdit *>("snooze-picker");
    const QString picked = picker->text();
    const QString button = sheet.findChild<QPushButton *>("snooze-custom")->text();
    // The texts are already held in strings, so the locale goes back before they are compared. A
    // failing comparison returns from the function and would otherwise leave the C locale to later
    // tests.
    QLocale::setDefault(before);
    QCOMPARE(tomorrow, "Wed 08:00");
    // Only the end of the text is checked, which leaves the date format open. A pattern with
    // seconds would end in "10:15:00" and fail.
    QVERIFY2(picked.endsWith(" 10:15"), qPrintable(picked));
    QVERIFY2(button.endsWith(", 10:15"), qPrintable(button));
}

ZORVEL_VIEW_TEST_MAIN(TestThreadActions)

#include "tst_threadactions.moc"
