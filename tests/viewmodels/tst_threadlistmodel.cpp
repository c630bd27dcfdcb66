// The conversation list's rows over a store fed by the fake Gmail host: sections, keyed diffs for
// pages, archives and relabels, one diff per event-loop turn, a reset only for a new mailbox.
#include "../store/StoreGmailRig.h"
#include "kit/TaskHelpers.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadListModel.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTest>

#include <algorithm>

namespace {

// Every structural signal of a model, as short text, in order.
struct Recorder
{
    QStringList events;
    // The connections have no context object and last as long as the model, so the model must not
    // change once the recorder is gone. Create one after the setup, or the setup's own changes are
    // recorded too.
    explicit Recorder(QAbstractItemModel &m)
    {
        // Both numbers are inclusive rows: "insert 1-1" is one row and "remove 3-4" is two.
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int a, int b) {
            events << QString("insert %1-%2").arg(a).arg(b);
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int a, int b) {
            events << QString("remove %1-%2").arg(a).arg(b);
        });
        // Qt gives the target as the row to insert before, counted as the rows stood before the
        // move.
        QObject::connect(&m, &QAbstractItemModel::rowsMoved, [this](const QModelIndex &, int a, int b, const QModelIndex &, int to) {
            events << QString("move %1-%2 to %3").arg(a).arg(b).arg(to);
        });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [this](const QModelIndex &a, const QModelIndex &b) {
            events << QString("change %1-%2").arg(a.row()).arg(b.row());
        });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { events << "reset"; });
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, [this] { events << "layout"; });
    }
};

// Writes the list as text, a heading as its title in brackets and a conversation as its thread id.
// The title is tested first because a heading has no thread to read an id from.
QStringList ids(const ThreadListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QString title = model.index(i).data(Roles::SectionTitle).toString();
        out << (title.isEmpty() ? model.thread(i)->threadID : "[" + title + "]");
    }
    return out;
}

// The date decides the day heading a conversation falls under. The subject doubles as the text, so
// a failing row is easy to recognise.
FakeMailbox::Message mail(const QString &subject, qint64 internalDate, QStringList labels = {"INBOX"})
{
    FakeMailbox::Message m;
    m.labelIds = std::move(labels);
    m.internalDate = internalDate;
    m.headers = {{"Subject", subject}, {"From", "Bob <bob@acme.com>"}, {"To", "ada@example.com"}};
    m.text = subject;
    return m;
}

} // namespace

// Each test starts from the same four conversations in a loaded inbox, makes one change in the
// host or the store, calls flush() to apply the waiting diff, and compares the rows and the
// recorded signals. Row numbers count headings as well as conversations.
class TestThreadListModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsAndDateSections();
    void pageArrival_insertsAndKeepsSelection();
    void archive_removesTheRowAndItsEmptySection();
    void archive_keepsRowLookupsAndCounts();
    void relabel_changesOneRow();
    void newerMessage_movesTheConversationUp();
    void burstInOneTurn_oneDiff();
    void unreadOnly_keepsTheOpenConversation();
    void namedRowThatMayShow_takesTheDiff();
    void mailboxSwitch_resets();
    void pageChange_insertsWhereTheRowsGo_data();
    void pageChange_insertsWhereTheRowsGo();
    void longList_showsItsFirstRowsAtOnceAndFillsIn();

private:
    void load();
    ThreadSummary summary(const QString &threadID) const;

    std::unique_ptr<StoreGmailRig> rig;
    // Points into the rig, which owns the store, so it is valid only until the rig is reset.
    MailStore *store = nullptr;
    std::unique_ptr<ThreadListModel> model;
    // Watches the model through each test and fails it when a signal and the rows disagree, which
    // comparing the final rows would miss.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QString today1, today2, wednesday, april;
    qint64 now = 0;
};

void TestThreadListModel::init()
{
    rig = std::make_unique<StoreGmailRig>();
    now = rig->f.clock.now().unixMilliseconds(); // Saturday 9 May 2026, 08:13 in Berlin
    const qint64 hour = 3600 * 1000;
    rig->mailbox().setNow(rig->f.clock.now().toDateTime()); // for the sync window's newer_than:
    // One and two hours back from 08:13 is still Saturday. 72 hours back is Wednesday 6 May and 20
    // days back is 19 April, which gives the three headings.
    today1 = rig->mailbox().addThread({mail("Lunch", now - 1 * hour)});
    today2 = rig->mailbox().addThread({mail("Invoice", now - 2 * hour)});
    wednesday = rig->mailbox().addThread({mail("Slides", now - 72 * hour)});
    april = rig->mailbox().addThread({mail("Old news", now - 20 * 24 * hour)});
    // The mailbox is filled first, so that the store's first load already finds the four
    // conversations.
    store = &rig->start();
    model = std::make_unique<ThreadListModel>(*store);
    tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    load();
}

// Taken down from the outside in: the tester watches the model, the model reads the store, and the
// store belongs to the rig.
void TestThreadListModel::cleanup()
{
    tester.reset();
    model.reset();
    rig.reset();
}

// Fetches the inbox and waits for the answer. A failed check in here leaves only this helper, so
// the calling test goes on and fails at its own comparison.
void TestThreadListModel::load()
{
    const ListKey inbox{StoreGmailRig::email, "INBOX"};
    QVERIFY(settled(store->loadList(inbox)).ok());
    // The model would take the change at the next turn of the event loop; flush() does it now, so
    // the caller can compare at once.
    model->flush();
}

// Returns a copy, since the change made with it may remove the row. A conversation that is not
// shown gives an empty summary, not an error.
ThreadSummary TestThreadListModel::summary(const QString &threadID) const
{
    for (int i = 0; i < model->rowCount(); ++i) {
        if (const ThreadSummary *t = model->thread(i); t && t->threadID == threadID)
            return *t;
    }
    return {};
}

void TestThreadListModel::rowsAndDateSections()
{
    // Seven rows: headings at 0, 3 and 5, conversations at 1, 2, 4 and 6. The tests below count
    // from this layout.
    QCOMPARE(ids(*model), QStringList({"[Today]", today1, today2, "[Wednesday]", wednesday, "[April 19]", april}));
    const QModelIndex row = model->index(1);
    QCOMPARE(row.data(Roles::ObjectName).toString(), "thread-row");
    QCOMPARE(row.data(Roles::Id).toString(), StoreGmailRig::email + "/" + today1);
    QCOMPARE(row.data(Roles::Thread).value<ThreadSummary>().subject, "Lunch");
    // Some locale data puts a narrow no-break space before AM and some a plain one, so both are
    // brought to the plain form. One hour before 08:13 in Berlin is 7:13, which depends on the
    // zone and locale set in main().
    QCOMPARE(row.data(Roles::DateText).toString().replace(QChar(0x202F), ' '), "7:13 AM");
    QCOMPARE(row.data(Roles::SnoozeText).toString(), "");
    QVERIFY(row.data(Roles::AccountColor).value<QColor>().isValid());
    QCOMPARE(model->rowOf(row.data(Roles::Id).toString()), 1);
    QVERIFY(model->isSection(0));
    // A heading carries no object name, so code that looks for conversation rows by that name
    // passes over it.
    QVERIFY(!model->index(0).data(Roles::ObjectName).isValid());
    QCOMPARE(model->pagingKeys(), QList<ListKey>({ListKey{StoreGmailRig::email, "INBOX"}}));
}

void TestThreadListModel::pageArrival_insertsAndKeepsSelection()
{
    QItemSelectionModel selection(model.get());
    // Row 2 is the second conversation of today, below the place where the new one will go in.
    selection.setCurrentIndex(model->index(2), QItemSelectionModel::ClearAndSelect);
    Recorder recorder(*model);
    // Half an hour old, so newer than the newest shown and due right under the heading at row 1.
    const QString fresh = rig->mailbox().addThread({mail("Breaking", now - 30 * 60 * 1000)});
    load();
    QCOMPARE(ids(*model), QStringList({"[Today]", fresh, today1, today2, "[Wednesday]", wednesday, "[April 19]", april}));
    QCOMPARE(recorder.events, QStringList({"insert 1-1"}));
    // The selection moved from 2 to 3 with its conversation. A persistent index follows an insert,
    // but a reset would have lost it.
    QCOMPARE(selection.currentIndex().row(), 3);
    QCOMPARE(model->thread(selection.currentIndex().row())->threadID, today2);
}

void TestThreadListModel::archive_removesTheRowAndItsEmptySection()
{
    Recorder recorder(*model);
    auto task = store->modifyLabels(summary(wednesday), {}, {"INBOX"});
    QVERIFY(settled(std::move(task)).ok());
    model->flush();
    QCOMPARE(ids(*model), QStringList({"[Today]", today1, today2, "[April 19]", april}));
    // The heading at 3 loses its last conversation, so both go in one removal and no empty heading
    // is ever shown between two signals.
    QCOMPARE(recorder.events, QStringList({"remove 3-4"}));
}

// Rows removed in place shift the rows below them: lookups by id and the row count follow.
void TestThreadListModel::archive_keepsRowLookupsAndCounts()
{
    // The two cases differ: the first leaves its heading in place because another conversation of
    // today remains, and the second takes its heading along. Each shifts the rows below it by a
    // different amount.
    for (const QString &gone : {today1, wednesday}) {
        QVERIFY(settled(store->modifyLabels(summary(gone), {}, {"INBOX"})).ok());
        model->flush();
        QCOMPARE(model->rowOf(StoreGmailRig::email + "/" + gone), -1);
    }
    QCOMPARE(ids(*model), QStringList({"[Today]", today2, "[April 19]", april}));
    // Headings have ids too, so the lookup is checked for each row and not just for conversations.
    for (int i = 0; i < model->rowCount(); ++i)
        QCOMPARE(model->rowOf(model->index(i).data(Roles::Id).toString()), i);
    // Two conversations in four rows: this count leaves the headings out.
    QCOMPARE(model->threadCount(), 2);
    // From row 1 the next row is the heading at 2, which the step passes over to reach row 3.
    QCOMPARE(model->stepThread(model->rowOf(StoreGmailRig::email + "/" + today2), 1), 3);
}

// A label that affects neither the date nor the filter keeps the row in place, so one data change
// is enough and no row is inserted or removed.
void TestThreadListModel::relabel_changesOneRow()
{
    Recorder recorder(*model);
    auto task = store->modifyLabels(summary(today2), {"UNREAD"}, {});
    QVERIFY(settled(std::move(task)).ok());
    model->flush();
    QCOMPARE(recorder.events, QStringList({"change 2-2"}));
    QVERIFY(model->thread(2)->labelIDs.contains("UNREAD"));
    // The unread state has to reach screen readers as text too.
    QCOMPARE(model->index(2).data(Qt::AccessibleDescriptionRole).toString(), "Unread");
}

void TestThreadListModel::newerMessage_movesTheConversationUp()
{
    QItemSelectionModel selection(model.get());
    // Row 6 is the April conversation, the one about to move.
    selection.setCurrentIndex(model->index(6), QItemSelectionModel::ClearAndSelect);
    Recorder recorder(*model);
    QVERIFY(!rig->mailbox().addMessage(april, mail("Re: Old news", now - 10 * 60 * 1000)).isEmpty());
    load();
    QCOMPARE(ids(*model), QStringList({"[Today]", april, today1, today2, "[Wednesday]", wednesday}));
    // The emptied heading at 5 goes first, which brings the conversation from 6 to 5. It then
    // moves to 1, and its content is updated there.
    QCOMPARE(recorder.events, QStringList({"remove 5-5", "move 5-5 to 1", "change 1-1"}));
    QCOMPARE(model->thread(1)->messageCount, 2);
    QCOMPARE(selection.currentIndex().row(), 1); // the selection travels with the row
}

void TestThreadListModel::burstInOneTurn_oneDiff()
{
    Recorder recorder(*model);
    // Both local edits change the cached lists before the first request goes out.
    auto star = store->modifyLabels(summary(today1), {"STARRED"}, {});
    auto unread = store->modifyLabels(summary(today1), {"UNREAD"}, {});
    // The edits are already in the store, but the model just notes that it is out of date.
    // Updating on each edit would give two signals here.
    QCOMPARE(recorder.events, QStringList()); // nothing until the event loop turns
    // One turn takes both edits together, so the row is reported once with both labels.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.events, QStringList({"change 1-1"}));
    QVERIFY(model->thread(1)->labelIDs.contains("STARRED"));
    QVERIFY(model->thread(1)->labelIDs.contains("UNREAD"));
    // Both edits are also awaited, so that their requests are answered before the rig is taken
    // down.
    QVERIFY(settled(std::move(star)).ok());
    QVERIFY(settled(std::move(unread)).ok());
}

// The filter makes an exception for the selected conversation; otherwise reading a message would
// make it vanish while it is open.
void TestThreadListModel::unreadOnly_keepsTheOpenConversation()
{
    auto task = store->modifyLabels(summary(wednesday), {"UNREAD"}, {});
    QVERIFY(settled(std::move(task)).ok());
    // Selected before the filter goes on. It is read, so this is the one reason it stays in the
    // list.
    store->setSelectedThread(StoreGmailRig::email + "/" + today2);
    model->setUnreadOnly(true);
    model->flush();
    // The two other read conversations are gone, and the April heading with them. The heading for
    // today stays for the selected one.
    QCOMPARE(ids(*model), QStringList({"[Today]", today2, "[Wednesday]", wednesday}));
    // Selecting another conversation lets the read one go.
    store->setSelectedThread(StoreGmailRig::email + "/" + wednesday);
    model->flush();
    QCOMPARE(ids(*model), QStringList({"[Wednesday]", wednesday}));
}

void TestThreadListModel::namedRowThatMayShow_takesTheDiff()
{
    model->setUnreadOnly(true);
    model->flush();
    // Nothing is unread, and headings without conversations are not shown either, so the list is
    // quite empty.
    QCOMPARE(model->rowCount(), 0);
    Recorder recorder(*model);
    // The store names the row; the model does not show it, so it cannot update it in place.
    const std::optional<ThreadSummary> row = store->thread(StoreGmailRig::email + "/" + today2);
    QVERIFY(row);
    // The label makes the row pass the filter. The summary comes from the store because summary()
    // searches the model, which does not show the row.
    QVERIFY(settled(store->modifyLabels(*row, {"UNREAD"}, {})).ok());
    model->flush();
    QCOMPARE(ids(*model), QStringList({"[Today]", today2}));
    // The heading and its first conversation arrive as one range.
    QCOMPARE(recorder.events, QStringList({"insert 0-1"}));
}

void TestThreadListModel::mailboxSwitch_resets()
{
    Recorder recorder(*model);
    model->setMailbox(Mailbox::label(StoreGmailRig::email, "SENT"));
    // Another mailbox shares no rows worth matching, so the model resets, and does so inside the
    // call, without waiting for a flush.
    QCOMPARE(recorder.events, QStringList({"reset"}));
    QCOMPARE(model->rowCount(), 0);
    model->setMailbox(Mailbox::unified());
    // The lists are still in the store, so the seven rows are back at once, without a new load.
    QCOMPARE(model->rowCount(), 7);
}

// A page that changed by itself (a refresh, paging) is followed without building the list again
// where only inserts or in-place changes are needed; either way the rows are what a list built
// afresh shows.
void TestThreadListModel::pageChange_insertsWhereTheRowsGo_data()
{
    QTest::addColumn<bool>("merged"); // a second account's inbox joins All Inboxes
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("events"); // empty: any keyed diff will do
    // Half an hour ago is newer than the newest row, which is one hour old, so it goes in at 1,
    // under the heading that is there.
    QTest::newRow("refresh into today") << false << "top:0.5" << QStringList{"insert 1-1"};
    // A single mailbox keeps the page's own order and does not sort by date: five days old but
    // first in the page means a new heading and row above today's.
    QTest::newRow("refresh with an older day on top") << false << "top:120" << QStringList{"insert 0-1"};
    // April's conversation is 480 hours old. One hour more is still 19 April, so the row joins
    // that section as row 7.
    QTest::newRow("paging into the last section") << false << "end:481" << QStringList{"insert 7-7"};
    // 900 hours back is a day not shown yet, so the heading comes in together with the row, as 7
    // and 8.
    QTest::newRow("paging into a new section") << false << "end:900" << QStringList{"insert 7-8"};
    // The second conversation of the page stands at row 2, as the heading takes row 0.
    QTest::newRow("row changed in place") << false << "edit" << QStringList{"change 2-2"};
    QTest::newRow("row left: keyed diff") << false << "drop" << QStringList();
    // A conversation from today at the very end would need today's heading a second time, below
    // April.
    QTest::newRow("heading shown twice: keyed diff") << false << "end:0.2" << QStringList();
    QTest::newRow("merged, newest on top") << true << "top:0.1" << QStringList{"insert 1-1"};
    // With two accounts the rows are ordered by date: 30 hours ago is Friday, so the row goes
    // between today and Wednesday although it is first in its own page.
    QTest::newRow("merged, a new day between") << true << "top:30" << QStringList{"insert 4-5"};
    QTest::newRow("merged, older than the cut") << true << "end:2000" << QStringList();
}

void TestThreadListModel::pageChange_insertsWhereTheRowsGo()
{
    QFETCH(bool, merged);
    QFETCH(QString, change);
    QFETCH(QStringList, events);
    MailStoreTesting door(*store);
    const Date now = rig->f.clock.now();
    // Builds a conversation by its age in hours: 1.5 means 5400 seconds before now. The test's own
    // now is a Date and hides the member of that name, which is in milliseconds.
    const auto row = [&](const QString &account, const QString &id, double hoursAgo) {
        ThreadSummary t;
        t.account = account;
        t.threadID = id;
        t.subject = id;
        t.snippet = QStringLiteral("hello");
        t.date = now.addingSeconds(-hoursAgo * 3600);
        t.labelIDs = {QStringLiteral("INBOX")};
        t.messageCount = 1;
        return t;
    };
    ListKey key{StoreGmailRig::email, "INBOX"};
    if (merged) {
        const QString other = QStringLiteral("bob@example.org");
        // The account joins before its page does, since the merged list is made from the accounts'
        // inboxes.
        door.mutateAccounts([&](QList<MailAccount> &list) {
            MailAccount account;
            account.email = other;
            account.colorIndex = 1;
            list.append(account);
        });
        key = ListKey{other, "INBOX"};
        // The ages fall between the first account's rows: 1.5 hours between 1 and 2, 96 hours on
        // Tuesday, and 490 hours on 18 April, the day after which 480 hours lies. The token marks
        // the page as having more to load.
        door.storeFetchedPage(key, {row(other, "b1", 1.5), row(other, "b2", 96), row(other, "b3", 490)},
                              QStringLiteral("more"), false);
        model->flush();
        QCOMPARE(ids(*model), QStringList({"[Today]", today1, "b1", today2, "[Wednesday]", wednesday, "[Tuesday]", "b2", "[April 19]", april, "[April 18]", "b3"}));
    }
    // Created after the second account is merged in, so only the change under test is recorded.
    Recorder recorder(*model);
    // The part before the colon names the change and the part after it the age. "edit" and "drop"
    // have no age and do not use the number.
    const QString kind = change.section(':', 0, 0);
    const double hoursAgo = change.section(':', 1).toDouble();
    // As Gmail's answers reach the store: a refresh replaces the page, paging adds after it.
    const Page held = store->pages().value(key);
    // A copy to edit, so the store does not change until the page is handed back in one piece.
    QList<ThreadSummary> threads = held.threads;
    if (kind == "top")
        threads.prepend(row(key.account, "new", hoursAgo));
    else if (kind == "edit")
        threads[1].subject = QStringLiteral("Invoice, second try");
    else if (kind == "drop")
        threads.removeAt(2);
    // The last argument separates the two: true adds the given rows after the held ones, false
    // puts the given page in their place. Paging therefore passes just the new row.
    if (kind == "end")
        door.storeFetchedPage(key, {row(key.account, "new", hoursAgo)}, held.nextPageToken, true);
    else
        door.storeFetchedPage(key, threads, held.nextPageToken, false);
    model->flush();
    // A model built now from the same store is the yardstick, so the in-place update is held to
    // the full build and not to a hand-written list.
    ThreadListModel fresh(*store);
    QCOMPARE(ids(*model), ids(fresh));
    for (int i = 0; i < model->rowCount(); ++i) {
        QCOMPARE(model->rowOf(model->index(i).data(Roles::Id).toString()), i);
        if (const ThreadSummary *t = model->thread(i))
            QCOMPARE(*t, *fresh.thread(i));
    }
    QCOMPARE(model->threadCount(), fresh.threadCount());
    // The signals are pinned where a row of the table gives them; elsewhere equal content is
    // enough.
    if (!events.isEmpty())
        QCOMPARE(recorder.events, events);
}

// A long list shows its newest rows at once and the rest a part per turn; a change made while it
// fills in shows once it is whole.
void TestThreadListModel::longList_showsItsFirstRowsAtOnceAndFillsIn()
{
    MailStoreTesting door(*store);
    const ListKey key{StoreGmailRig::email, "INBOX"};
    const Date now = rig->f.clock.now();
    // 9000 conversations, ten minutes apart from three hours ago, are added behind the four from
    // init(). They go straight into the store's page, as fetching them would take far too long.
    door.mutatePages([&](QHash<ListKey, Page> &pages) {
        QList<ThreadSummary> &threads = pages[key].threads;
        for (int i = 0; i < 9000; ++i) {
            ThreadSummary t;
            t.account = StoreGmailRig::email;
            t.threadID = QStringLiteral("long%1").arg(i);
            t.subject = t.threadID;
            t.date = now.addingSeconds(-3 * 3600 - i * 600.0);
            t.labelIDs = {QStringLiteral("INBOX")};
            threads.append(t);
        }
    });
    // Flushed to the end at once, this model gives the finished list that the other one has to
    // reach step by step.
    ThreadListModel whole(*store);
    whole.flush();
    const QStringList all = ids(whole);

    // Not flushed, so it holds just the part that its constructor put in.
    ThreadListModel filling(*store);
    QAbstractItemModelTester tester(&filling, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A view lays out every row again on each insert: the rows come in a few inserts, each (but
    // the last) at least as long as the list it adds to.
    QList<std::pair<int, int>> inserts; // rows held before, rows added
    connect(&filling, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
        inserts.append({ first, last - first + 1 });
    });
    // The first part must fill a view, yet still be a part: more than 100 rows, but fewer than the
    // finished list.
    QVERIFY(filling.rowCount() > 100);
    QVERIFY(filling.filling());
    QVERIFY(filling.rowCount() < whole.rowCount());
    // What is there early must be the real top of the list, in order, so that nothing moves when
    // the rest comes in below.
    QCOMPARE(ids(filling), all.mid(0, filling.rowCount()));
    // A row far down changes before the list is whole.
    door.mutatePages([&](QHash<ListKey, Page> &pages) { pages[key].threads[8500].subject = QStringLiteral("Changed"); });
    // QTRY_COMPARE runs the event loop while it waits, and that is what lets the further parts
    // arrive.
    QTRY_COMPARE(filling.rowCount(), whole.rowCount());
    // Index 8500 in the page is "long8496", because the four conversations from init() come first.
    QTRY_VERIFY(filling.thread(filling.rowOf(StoreGmailRig::email + "/long8496")) != nullptr);
    QTRY_COMPARE(filling.thread(filling.rowOf(StoreGmailRig::email + "/long8496"))->subject, "Changed");
    QCOMPARE(ids(filling), all);
    QVERIFY(!filling.filling());
    // Checking one row in 97 keeps the test quick and still reaches into each part of the list.
    for (int i = 0; i < filling.rowCount(); i += 97)
        QCOMPARE(filling.rowOf(filling.index(i).data(Roles::Id).toString()), i);
    QCOMPARE(filling.threadCount(), whole.threadCount());
    QVERIFY(!inserts.isEmpty());
    // The last insert takes what is left and may be short, so the loop stops before it. Since each
    // of the others at least doubles the list, their number stays small: from 200 rows, 9000 are
    // reached in at most six.
    for (qsizetype i = 0; i + 1 < inserts.size(); ++i)
        QVERIFY2(inserts[i].second >= inserts[i].first, qPrintable(QString("insert %1 of %2 rows after %3").arg(i).arg(inserts[i].second).arg(inserts[i].first)));

    // The rows read the store's own rows, not copies of them, also after a rebuild.
    const QList<ThreadSummary> &page = store->pages().constFind(key)->threads;
    for (int i = 0; i < filling.rowCount(); i += 89) {
        if (const ThreadSummary *t = filling.thread(i)) {
            const auto held = std::find_if(page.cbegin(), page.cend(), [&](const ThreadSummary &p) { return p.threadID == t->threadID; });
            QVERIFY(held != page.cend());
            // The addresses are compared, not the contents: the model hands out a pointer into the
            // store's page. Such a pointer must not be kept across a change of that page.
            QCOMPARE(t, &*held);
        }
    }
}

// Written out instead of using a QTest main macro, because the zone and the locale have to be set
// before the application and the first date exist. The day headings and the "7:13 AM" text depend
// on both.
int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Berlin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A GUI application, not a core one, as the model also hands out colours.
    QGuiApplication app(argc, argv);
    TestThreadListModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threadlistmodel.moc"
