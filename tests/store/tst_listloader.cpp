// List loading and page fetch against the fake Gmail host: requests counted at the fake.
#include "SyncRig.h"
#include "support/MailStoreTesting.h"

#include "gmail/ApiTypes.h"
#include "store/ListRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

// QTest keeps column values through Qt's meta-type system. Registering the optional lets a data
// row expect "no value" as something other than an empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString ann = QStringLiteral("ann@example.com");
// Copies ann during static initialisation, so it has to stay below that constant in the same file.
const ListKey inbox{ann, QStringLiteral("INBOX")};

QStringList subjects(const Page &page)
{
    QStringList out;
    for (const ThreadSummary &t : page.threads)
        out.append(t.subject);
    return out;
}

QStringList threadIds(const Page &page)
{
    QStringList out;
    for (const ThreadSummary &t : page.threads)
        out.append(t.threadID);
    return out;
}

// The last list request's query item, or a marker when absent.
QString lastListItem(const SyncRig &rig, const QString &relative, const QString &name)
{
    // The marker also comes back when no such request was made at all. A check for "<absent>"
    // therefore needs another check that the request went out.
    const auto list = rig.gmail.requests("GET", FakeGmailServer::restPath(relative));
    if (list.isEmpty() || !list.last().hasQueryItem(name))
        return QStringLiteral("<absent>");
    return list.last().queryItem(name);
}

// The date is a plain char pointer so that nullptr can leave the field out, and an empty sender
// likewise leaves out the header. Both absences are cases the summary functions have to handle.
QJsonObject message(const QString &id, const QString &from, const char *internalDate, const QString &snippet = {})
{
    // Any id other than m1 gets INBOX twice. The repeat is wanted: summaryFromThread() checks that
    // a row lists each label id once.
    QJsonObject m{{"id", id}, {"threadId", "t"}, {"labelIds", QJsonArray{"INBOX", id == u"m1" ? "UNREAD" : "INBOX"}}};
    if (!snippet.isEmpty())
        m.insert("snippet", snippet);
    if (internalDate)
        m.insert("internalDate", internalDate);
    // The header names are written "subject" and "FROM", so a lookup that minds upper and lower
    // case would miss them.
    QJsonArray headers{QJsonObject{{"name", "subject"}, {"value", "Subject " + id}}};
    if (!from.isEmpty())
        headers.append(QJsonObject{{"name", "FROM"}, {"value", from}});
    m.insert("payload", QJsonObject{{"headers", headers}});
    return m;
}

} // namespace

// QtTest runs the private slots in the order they are declared and feeds a slot from the one with
// the same name plus _data. A test that needs a store builds its own SyncRig, so pages, depths and
// request counts do not carry over from one test to the next.
class ListLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void listQuery_data();
    void listQuery();
    void pageSize_data();
    void pageSize();

    void coldInbox_listAndOneBatch();
    void unchangedRefresh_listOnly_changedThreadAlone();
    void reusesRowsOfOtherLists_butNotRowsWithoutSender();
    void reloadsDuringLoad_runOnceMore_pagingDropped();
    void moreWithoutToken_returnsAtOnce();
    void paging_appendsKeepsOldRows_andSizesNextReload();
    void older_ignoresToken_pagingContinuesOlder_notCached();
    void failedList_keepsPage_queuedReloadStillRuns();
    void failedMetadata_keepsCachedRow_dropsNewRow();
    void metadataAllFailed_keepsPageAndFile_data();
    void metadataAllFailed_keepsPageAndFile();
    void accountRemovedOrSettingsChanged_storesNothing();
    void messageMode_labelKeysOnly_refetchesNewest40();
    void messageMode_paging_dedupsByRowIdNotThread();
    void selectedDraft_clearedWhenGone();
    void pendingEdit_overlaysFetch_untilSettledBeforeStart();
    void freshRows_reachOtherLists();

    void summaryFromThread_data();
    void summaryFromThread();
    void summaryFromMessage_noPayload();
};

void ListLoaderTest::listQuery_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("older");
    QTest::addColumn<int>("syncDays");
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<std::optional<QString>>("labelID");
    QTest::addColumn<std::optional<QString>>("query");
    using O = std::optional<QString>;
    const QStringList social{QStringLiteral("CATEGORY_SOCIAL")};
    // The date window and the hidden category are joined into one query, while the label travels
    // separately as its id.
    QTest::newRow("inbox, tabs, social hidden") << "INBOX" << false << 30 << true << social << O("INBOX") << O("newer_than:30d -category:social");
    // Zero days means no date term. With no category hidden either, the query is absent rather
    // than an empty string.
    QTest::newRow("no window, nothing hidden") << "INBOX" << false << 0 << true << QStringList() << O("INBOX") << O();
    // The older range turns newer_than into older_than with the same number of days. With tabs
    // off, the hidden category adds no term.
    QTest::newRow("older range") << "INBOX" << true << 7 << false << social << O("INBOX") << O("older_than:7d");
    QTest::newRow("categories only for INBOX") << "SENT" << false << 30 << true << social << O("SENT") << O("newer_than:30d");
    // This row and the next differ in whether the store knows the label: the test registers
    // Label_9 under its snooze name and leaves Label_404 out. The snooze label loses the date
    // term, the unknown one keeps it.
    QTest::newRow("snooze label: no date") << "Label_9" << false << 30 << false << QStringList() << O("Label_9") << O();
    QTest::newRow("unknown label: date") << "Label_404" << false << 30 << false << QStringList() << O("Label_404") << O("newer_than:30d");
    // A leading question mark makes the key a search. The rest becomes the query word for word,
    // without a label id, and neither the 30 days nor the hidden category is added.
    QTest::newRow("search as typed") << "?from:bob in:sent" << false << 30 << true << social << O() << O("from:bob in:sent");
}

void ListLoaderTest::listQuery()
{
    QFETCH(QString, label);
    QFETCH(bool, older);
    QFETCH(int, syncDays);
    QFETCH(bool, tabs);
    QFETCH(QStringList, hidden);
    SyncRig rig;
    MailStoreTesting(*rig.store).mutateSettings([&](AppSettings &s) { s.inboxTabs = tabs; });
    AccountSettings settings;
    settings.syncDays = syncDays;
    settings.hiddenInboxCategories = hidden;
    MailStoreTesting(*rig.store).setAccountSettings({{ann, settings}});
    // The store needs this label in its list to recognise Label_9 as the snooze label, so it is
    // set before the query is built.
    MailLabel snooze;
    snooze.id = QStringLiteral("Label_9");
    snooze.name = QStringLiteral("Zorvelmail Snoozed");
    snooze.type = QStringLiteral("user");
    MailStoreTesting(*rig.store).setLabels({{ann, {snooze}}});

    // Nothing is sent here: the test reads the label id and query that the store would use for a
    // request.
    const MailStore::ListQuery q = rig.store->listQuery(ann, label, older);
    QTEST(q.labelID, "labelID");
    QTEST(q.query, "query");
}

void ListLoaderTest::pageSize_data()
{
    QTest::addColumn<bool>("paging");
    QTest::addColumn<int>("depth"); // -1: none
    QTest::addColumn<int>("size");
    // Fetching a further page asks for 40 rows however deep the list already is, here 300.
    QTest::newRow("paging") << true << 300 << 40;
    QTest::newRow("reload, no depth") << false << -1 << 40;
    // A reload asks for as many rows as were paged in, kept between 40 and 500: a depth of 12
    // gives 40, 73 stays 73 and 600 gives 500.
    QTest::newRow("reload, shallow") << false << 12 << 40;
    QTest::newRow("reload, paged to 73") << false << 73 << 73;
    QTest::newRow("reload, capped") << false << 600 << 500;
}

void ListLoaderTest::pageSize()
{
    QFETCH(bool, paging);
    QFETCH(int, depth);
    SyncRig rig;
    // A depth of -1 leaves the map without an entry, which is the state of a list that was never
    // loaded.
    if (depth >= 0)
        MailStoreTesting(*rig.store).depth().insert(inbox, depth);
    QTEST(rig.store->pageSize(inbox, paging), "size");
}

void ListLoaderTest::coldInbox_listAndOneBatch()
{
    SyncRig rig;
    // The second argument is the age in hours, so these 45 conversations run from 1 to 45 hours
    // old and are listed newest first.
    for (int i = 0; i < 45; ++i)
        rig.addThread(QStringLiteral("Thread %1").arg(i), i + 1);
    // 24 * 40 hours is 40 days, outside the 30-day window. The SENT conversation below is recent
    // enough but lacks the INBOX label. Neither may turn up in the page.
    rig.addThread(QStringLiteral("Too old"), 24 * 40);
    rig.addThread(QStringLiteral("Elsewhere"), 1, {QStringLiteral("SENT")});

    rig.run(rig.store->loadList(inbox));

    // One list request and one batch that carries the metadata of all 40 rows.
    QCOMPARE(rig.requests(), 2);
    QCOMPARE(rig.gmail.itemsPerCall(), QList<int>{40});
    QCOMPARE(lastListItem(rig, "threads", "q"), QStringLiteral("newer_than:30d"));
    QCOMPARE(lastListItem(rig, "threads", "labelIds"), QStringLiteral("INBOX"));
    QCOMPARE(lastListItem(rig, "threads", "maxResults"), QStringLiteral("40"));
    const Page page = rig.store->pages().value(inbox);
    QCOMPARE(page.threads.size(), 40);
    QCOMPARE(page.threads.first().subject, QStringLiteral("Thread 0"));
    QCOMPARE(page.threads.last().subject, QStringLiteral("Thread 39"));
    // 45 conversations match and 40 fit on the page, so a token for the other five has to remain.
    QVERIFY(page.nextPageToken);
    QCOMPARE(page.refreshed, std::optional<Date>(rig.clock.now()));
    QVERIFY(!page.older);
    const ThreadSummary &row = page.threads.first();
    QCOMPARE(row.sender, std::optional<QString>(QStringLiteral("s0@example.org")));
    QCOMPARE(row.participants, QStringLiteral("Sender 0"));
    // The stored history id is what a later load compares with the listed one to decide whether
    // the row can be reused.
    QCOMPARE(row.historyID, QString::number(rig.box().threadHistoryId(row.threadID)));
    QVERIFY(rig.store->loading().isEmpty());

    // The INBOX page reaches its cache file, rows and token included.
    const auto cached = rig.cache.readCacheFile<Page>(QStringLiteral("ann@example.com/list-INBOX"));
    QVERIFY(cached);
    QCOMPARE(threadIds(*cached), threadIds(page));
    QCOMPARE(cached->nextPageToken, page.nextPageToken);
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

void ListLoaderTest::unchangedRefresh_listOnly_changedThreadAlone()
{
    // The request counts in this test add up over the loads: 2 after the first, 3 after an
    // unchanged refresh, 5 after the refresh with one changed conversation.
    SyncRig rig;
    QStringList ids;
    for (int i = 0; i < 5; ++i)
        ids.append(rig.addThread(QStringLiteral("Thread %1").arg(i), i + 1));
    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.requests(), 2);

    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.requests(), 3); // the list alone
    QCOMPARE(rig.batchRequests(), 1);

    // The added label gives the conversation a new history id, so its cached row no longer matches
    // the list and has to be fetched again.
    QVERIFY(rig.box().modifyThread(ids.at(2), {QStringLiteral("STARRED")}, {}));
    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.requests(), 5); // the list and one metadata GET of the changed thread alone
    // A single row is fetched with a plain GET instead of a batch, so the batch count stays at the
    // one from the first load.
    QCOMPARE(rig.batchRequests(), 1);
    QCOMPARE(rig.gmail.requests().last().path, FakeGmailServer::restPath(QStringLiteral("threads/") + ids.at(2)));
    // A label change does not alter the date, so the conversation is still the third row.
    QVERIFY(rig.store->pages().value(inbox).threads.at(2).labelIDs.contains(QStringLiteral("STARRED")));
}

void ListLoaderTest::reusesRowsOfOtherLists_butNotRowsWithoutSender()
{
    SyncRig rig;
    // It carries both labels, so loading STARRED first leaves a row in the store that INBOX can
    // take over without a fetch.
    const QString starred = rig.addThread(QStringLiteral("Starred"), 1, {QStringLiteral("INBOX"), QStringLiteral("STARRED")});
    const QString plain = rig.addThread(QStringLiteral("Plain"), 2);
    const QString bare = rig.addThread(QStringLiteral("Bare"), 3);
    rig.run(rig.store->loadList(ListKey{ann, QStringLiteral("STARRED")}));

    // A cached copy of `bare` with the current history id but no sender cannot stand in.
    ThreadSummary noSender;
    // The history id is current on purpose. If the load went by that id alone it would accept this
    // row and show a conversation without a sender.
    noSender.account = ann;
    noSender.threadID = bare;
    noSender.historyID = QString::number(rig.box().threadHistoryId(bare));
    Page search;
    search.threads = {noSender};
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p.insert(ListKey{ann, QStringLiteral("?bare")}, search); });

    rig.run(rig.store->loadList(inbox));
    QStringList fetched;
    for (const auto &part : rig.gmail.batchCalls.last().parts)
        fetched.append(part.id);
    // Which rows were fetched matters here, not their order within the batch, so both lists are
    // sorted before they are compared.
    fetched.sort();
    QStringList expected{plain, bare};
    expected.sort();
    QCOMPARE(fetched, expected);
    // The page follows the order of Gmail's list, no matter that the first row was reused and the
    // other two were fetched.
    QCOMPARE(threadIds(rig.store->pages().value(inbox)), (QStringList{starred, plain, bare}));
}

void ListLoaderTest::reloadsDuringLoad_runOnceMore_pagingDropped()
{
    SyncRig rig;
    rig.addThread(QStringLiteral("One"), 1);
    // The fake keeps its answers back, so the first load stays in flight while the calls below
    // arrive.
    rig.gmail.setHolding(true);
    auto first = rig.store->loadList(inbox);
    // Waits until the list request has reached the fake. Only then is the load certain to be under
    // way.
    QTRY_COMPARE(rig.restRequests("GET", "threads"), 1);
    QVERIFY(rig.store->loading().contains(inbox));

    // These four calls finish although the fake still holds its answer, so a call that meets a
    // running load does not wait for it.
    rig.run(rig.store->loadList(inbox));
    rig.run(rig.store->loadList(inbox));
    rig.run(rig.store->loadList(inbox, true, false));
    rig.run(rig.store->loadList(inbox, false, true));
    // The queue is a set of list keys, so several reloads of the same list shrink to one entry.
    QCOMPARE(rig.store->reloadQueued(), QSet<ListKey>{inbox});

    // Holding ends before the release, because the queued reload sends requests of its own that
    // have to be answered too.
    rig.gmail.setHolding(false);
    rig.gmail.releaseHeld();
    rig.run(std::move(first));
    // The first load and one rerun for all the calls made in between. Metadata requests go to
    // other paths and are not counted here.
    QCOMPARE(rig.restRequests("GET", "threads"), 2);
    QVERIFY(rig.store->loading().isEmpty());
    QVERIFY(rig.store->reloadQueued().isEmpty());
    QCOMPARE(lastListItem(rig, "threads", "q"), QStringLiteral("newer_than:30d")); // a plain reload, not older
}

void ListLoaderTest::moreWithoutToken_returnsAtOnce()
{
    SyncRig rig;
    SignalCounter fired(rig.store.get());
    rig.run(rig.store->loadList(inbox, true, false)); // no page
    Page complete;
    // The page counts as loaded but has no next token, which is how a list that has been read to
    // its end looks.
    complete.refreshed = Date(1);
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p.insert(inbox, complete); });
    // Storing the page through the test access may fire signals itself, so the counter starts
    // again before the calls under test.
    fired.reset();
    rig.run(rig.store->loadList(inbox, true, false)); // page without a token
    // The account of this key is unknown to the store, so the load ends before any request.
    rig.run(rig.store->loadList(ListKey{QStringLiteral("gone@example.com"), QStringLiteral("INBOX")}));
    QCOMPARE(rig.requests(), 0);
    // A call with nothing to do must stay silent as well: no loading state that flickers on and
    // off in the views.
    QCOMPARE(fired.fired(), QStringList());
}

void ListLoaderTest::paging_appendsKeepsOldRows_andSizesNextReload()
{
    SyncRig rig;
    QStringList ids;
    for (int i = 0; i < 45; ++i)
        ids.append(rig.addThread(QStringLiteral("Thread %1").arg(i), i + 1));
    rig.run(rig.store->loadList(inbox));
    // A row of the second page that the cached page already holds keeps its place and content.
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) {
        // A copy of the first row under the id of thread 42, which Gmail lists on the second page.
        // It still has the history id of thread 0. The cached page now holds 41 rows.
        ThreadSummary early = p[inbox].threads.first();
        early.threadID = ids.at(42);
        early.subject = QStringLiteral("held");
        p[inbox].threads.insert(1, early);
    });

    rig.run(rig.store->loadList(inbox, true, false));
    QCOMPARE(lastListItem(rig, "threads", "maxResults"), QStringLiteral("40"));
    QVERIFY(lastListItem(rig, "threads", "pageToken") != QStringLiteral("<absent>"));
    const Page page = rig.store->pages().value(inbox);
    // 41 rows held plus the five of the second page, less thread 42 which is already there, makes
    // 45.
    QCOMPARE(page.threads.size(), 45);
    // It keeps its place; its content follows the fresh metadata of the second page.
    QCOMPARE(page.threads.at(1).threadID, ids.at(42));
    QCOMPARE(page.threads.at(1).subject, QStringLiteral("Thread 42"));
    // The rows behind the 41 held ones are the new arrivals in list order, with 42 missing because
    // it kept its place at index 1.
    QCOMPARE(threadIds(page).mid(41), (QStringList{ids.at(40), ids.at(41), ids.at(43), ids.at(44)}));
    QVERIFY(!page.nextPageToken);
    // Paging records how many rows the list now has. The reload below asks for that many, so it
    // does not shrink the list back to 40.
    QCOMPARE(MailStoreTesting(*rig.store).depth().value(inbox), 45);

    rig.run(rig.store->loadList(inbox));
    QCOMPARE(lastListItem(rig, "threads", "maxResults"), QStringLiteral("45"));
    QCOMPARE(rig.store->pages().value(inbox).threads.size(), 45); // a plain reload replaces the page
}

void ListLoaderTest::older_ignoresToken_pagingContinuesOlder_notCached()
{
    SyncRig rig;
    for (int i = 0; i < 3; ++i)
        rig.addThread(QStringLiteral("New %1").arg(i), i + 1);
    // The first of these is 31 days old and each one after it an hour older, so all 45 lie beyond
    // the 30-day window and the first load lists just the three new ones.
    for (int i = 0; i < 45; ++i)
        rig.addThread(QStringLiteral("Old %1").arg(i), 24 * 31 + i);
    rig.run(rig.store->loadList(inbox));
    const QByteArray fileBefore = *rig.cache.readBytes(QStringLiteral("ann@example.com/list-INBOX"));
    // The planted token belongs to the recent range. Sending it with the older_than query would
    // continue the wrong list, so the switch to older mail has to leave it out.
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p[inbox].nextPageToken = QStringLiteral("stale-token"); });

    rig.run(rig.store->loadList(inbox, false, true));
    QCOMPARE(lastListItem(rig, "threads", "q"), QStringLiteral("older_than:30d"));
    QCOMPARE(lastListItem(rig, "threads", "pageToken"), QStringLiteral("<absent>"));
    Page page = rig.store->pages().value(inbox);
    QVERIFY(page.older);
    QCOMPARE(page.threads.size(), 43); // appended behind the 3 rows held
    QVERIFY(page.nextPageToken);
    // Rows of the older range do not count towards the depth, which sizes a reload of the recent
    // range.
    QVERIFY(!MailStoreTesting(*rig.store).depth().contains(inbox));
    // The cache file is compared byte for byte: it keeps the recent page and takes none of the
    // older rows.
    QCOMPARE(*rig.cache.readBytes(QStringLiteral("ann@example.com/list-INBOX")), fileBefore);

    // The call does not ask for older mail. The page's own older flag makes paging go on with the
    // older_than query.
    rig.run(rig.store->loadList(inbox, true, false));
    QCOMPARE(lastListItem(rig, "threads", "q"), QStringLiteral("older_than:30d"));
    QCOMPARE(lastListItem(rig, "threads", "pageToken"), *page.nextPageToken);
    page = rig.store->pages().value(inbox);
    // 43 rows held and the last 5 of the 45 old conversations.
    QCOMPARE(page.threads.size(), 48);
    QVERIFY(page.older);
}

void ListLoaderTest::failedList_keepsPage_queuedReloadStillRuns()
{
    SyncRig rig;
    rig.addThread(QStringLiteral("One"), 1);
    ThreadSummary row;
    row.account = ann;
    row.threadID = QStringLiteral("cached");
    Page cached;
    // This row exists in the store alone and not at the fake, so its presence after the load shows
    // that the page was kept.
    cached.threads = {row};
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p.insert(inbox, cached); });
    const auto failure = FakeGmailServer::error(400, QStringLiteral("Invalid query"));

    // The scripted error answers one request. Once it is used up, the fake lists its mailbox
    // again.
    rig.gmail.enqueue("GET", FakeGmailServer::restPath("threads"), failure);
    rig.run(rig.store->loadList(inbox));
    QCOMPARE(threadIds(rig.store->pages().value(inbox)), QStringList{QStringLiteral("cached")});
    QVERIFY(rig.store->errorMessage().has_value());
    QVERIFY(rig.store->loading().isEmpty());

    FakeGmailServer::Answer slow = failure;
    // The delay of 100 ms keeps the failing load running long enough for the second call to be
    // queued behind it.
    rig.gmail.enqueue("GET", FakeGmailServer::restPath("threads"), slow.delayed(100));
    auto first = rig.store->loadList(inbox);
    rig.run(rig.store->loadList(inbox)); // queued behind the failing fetch
    rig.run(std::move(first));
    // The failed load, the delayed failure and the queued reload. The last one meets no script and
    // replaces the cached row with the real conversation.
    QCOMPARE(rig.restRequests("GET", "threads"), 3);
    QCOMPARE(subjects(rig.store->pages().value(inbox)), QStringList{QStringLiteral("One")});
}

void ListLoaderTest::failedMetadata_keepsCachedRow_dropsNewRow()
{
    SyncRig rig;
    const QString known = rig.addThread(QStringLiteral("Known"), 1);
    rig.run(rig.store->loadList(inbox));
    // Ages of 0.5 and 0.2 hours put both above the known conversation, so Gmail lists fetched,
    // fresh, known.
    const QString fresh = rig.addThread(QStringLiteral("Fresh"), 0.5);
    // At least one row has to come back. With none, the whole load would count as failed, which
    // metadataAllFailed_keepsPageAndFile() covers.
    const QString fetched = rig.addThread(QStringLiteral("Fetched"), 0.2); // one that does come back
    QVERIFY(rig.box().modifyThread(known, {QStringLiteral("STARRED")}, {}));
    // Both ids are refused inside the batch and, by the scripts below, as single requests too, so
    // neither way of fetching can bring them back.
    rig.gmail.batch.notFoundIds = {known, fresh};
    for (const QString &id : {known, fresh})
        rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("threads/") + id), FakeGmailServer::error(404, "gone"));

    rig.run(rig.store->loadList(inbox));
    const Page page = rig.store->pages().value(inbox);
    // The refused conversation with a cached row stays in its listed place, and the one without is
    // left out since there is nothing to show for it.
    QCOMPARE(threadIds(page), (QStringList{fetched, known}));
    // The missing star shows that this is the old cached row and not fresh metadata.
    QVERIFY(!page.threads.last().labelIDs.contains(QStringLiteral("STARRED")));
    QVERIFY(!rig.store->errorMessage());

    // A conversation answered without messages gives no fresh row either: the cached one stays.
    rig.gmail.batch.notFoundIds.clear();
    // Scripts left over from the first half would otherwise answer before the one set below.
    rig.gmail.clearScripts();
    rig.gmail.clearLog();
    // Taking this conversation out of the list leaves one row to fetch, so the load uses a single
    // GET and meets the script below.
    QVERIFY(rig.box().modifyThread(fresh, {}, {QStringLiteral("INBOX")}));
    rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("threads/") + known),
                      FakeHttpServer::Answer::json(200, QJsonObject{{"id", known}, {"historyId", "1"}}));
    rig.run(rig.store->loadList(inbox));
    // No script left proves that the answer without messages was really used. Without this check,
    // a load that skipped the fetch would pass too.
    QCOMPARE(rig.gmail.scriptedLeft("GET", FakeGmailServer::restPath(QStringLiteral("threads/") + known)), 0);
    QCOMPARE(rig.store->pages().value(inbox).threads, page.threads);
}

void ListLoaderTest::metadataAllFailed_keepsPageAndFile_data()
{
    // The data rows cover both list modes, since each fetches its metadata in its own way: whole
    // conversations or single messages.
    QTest::addColumn<bool>("conversations");
    QTest::addColumn<bool>("unreachable"); // else Gmail refuses every item
    QTest::newRow("conversations, batch unreachable") << true << true;
    QTest::newRow("conversations, every item refused") << true << false;
    QTest::newRow("messages, batch unreachable") << false << true;
}

// A page fetch whose metadata brings back none of the listed rows fails like a failed list
// request instead of storing an empty page.
void ListLoaderTest::metadataAllFailed_keepsPageAndFile()
{
    QFETCH(bool, conversations);
    QFETCH(bool, unreachable);
    SyncRig rig;
    MailStoreTesting(*rig.store).mutateSettings([&](AppSettings &s) { s.conversationView = conversations; });
    const QStringList old{rig.addThread(QStringLiteral("Old 1"), 2), rig.addThread(QStringLiteral("Old 2"), 3)};
    rig.run(rig.store->loadList(inbox));
    const Page before = rig.store->pages().value(inbox);
    QCOMPARE(before.threads.size(), 2);
    const QString file = QStringLiteral("ann@example.com/list-INBOX");
    const std::optional<QByteArray> fileBefore = rig.cache.readBytes(file);
    // The file is written in conversation mode alone. In message mode both readings are empty, and
    // the comparison at the end then says that still no file exists.
    QCOMPARE(fileBefore.has_value(), conversations);

    // What Gmail lists now holds none of the cached rows.
    for (const QString &id : old)
        QVERIFY(rig.box().modifyThread(id, {}, {QStringLiteral("INBOX")}));
    QStringList fresh;
    for (int i = 0; i < 3; ++i)
        fresh.append(rig.addThread(QStringLiteral("New %1").arg(i), 1 - i * 0.1));
    // Clears the requests of the first load, so the batch count at the end covers the failing load
    // alone.
    rig.gmail.clearLog();
    if (unreachable) {
        // Two drops are needed because a lost batch is sent a second time. With one, the repeat
        // would succeed and the load with it.
        rig.gmail.enqueue("POST", FakeGmailHost::batchPath, FakeHttpServer::Answer::drop(), 2);
    } else {
        // Refusing the ids in the batch is not enough: the single requests that may follow get a
        // 404 as well, so no row comes back either way.
        rig.gmail.batch.notFoundIds = QSet<QString>(fresh.cbegin(), fresh.cend());
        for (const QString &id : fresh)
            rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("threads/") + id), FakeGmailServer::error(404, "gone"));
    }
    // Expects the critical message the failed load logs. QTest also fails the test if the message
    // never comes.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ann@example.com: ")));
    rig.run(rig.store->loadList(inbox));

    const Page after = rig.store->pages().value(inbox);
    QCOMPARE(after.threads, before.threads);
    // The time is moved back rather than cleared, so the page still counts as loaded once but no
    // longer as recent.
    QVERIFY(after.refreshed && *after.refreshed < *before.refreshed); // stale: the next look reloads
    QCOMPARE(rig.cache.readBytes(file), fileBefore);
    QCOMPARE(rig.store->errorMessage().has_value(), !unreachable); // a lost connection is quiet
    // An unreachable batch is tried twice, while one that was answered with refusals is not sent
    // again.
    QCOMPARE(rig.batchRequests(), unreachable ? 2 : 1);
}

void ListLoaderTest::accountRemovedOrSettingsChanged_storesNothing()
{
    for (const bool removeAccount : {true, false}) {
        SyncRig rig;
        rig.addThread(QStringLiteral("One"), 1);
        rig.gmail.setHolding(true);
        auto load = rig.store->loadList(inbox);
        // The change below has to fall between request and answer. Earlier, the load would not
        // have started with the old account and settings.
        QTRY_COMPARE(rig.restRequests("GET", "threads"), 1);
        if (removeAccount)
            MailStoreTesting(*rig.store).setAccounts({});
        else
            MailStoreTesting(*rig.store).setListGeneration(rig.store->listGeneration() + 1);
        rig.gmail.setHolding(false);
        rig.gmail.releaseHeld();
        rig.run(std::move(load));
        // The answer arrives in both rounds but must not create a page, since the account or the
        // list generation it was asked for no longer holds.
        QVERIFY2(!rig.store->pages().contains(inbox), removeAccount ? "account removed" : "generation moved");
        // An answer thrown away for new settings still teaches its senders; a removed account's does not.
        QCOMPARE(rig.store->contacts().contains(QStringLiteral("s0@example.org")), !removeAccount);
        // The file is checked apart from the page in memory: a late write would bring the list
        // back at the next start.
        QVERIFY(!rig.cache.readBytes(QStringLiteral("ann@example.com/list-INBOX")));
        QVERIFY(rig.store->loading().isEmpty());
    }
}

void ListLoaderTest::messageMode_labelKeysOnly_refetchesNewest40()
{
    SyncRig rig;
    // With conversations switched off, a label list holds one row per message and is asked for
    // under messages instead of threads.
    MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.conversationView = false; });
    for (int i = 0; i < 100; ++i)
        rig.addThread(QStringLiteral("Message %1").arg(i), i + 1);
    // A depth of 100 makes the first load ask for 100 rows at once, so no paging is needed to fill
    // the list.
    MailStoreTesting(*rig.store).depth().insert(inbox, 100);

    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.restRequests("GET", "messages"), 1);
    QCOMPARE(rig.restRequests("GET", "threads"), 0);
    // A batch carries at most 50 items here, so 100 rows need two.
    QCOMPARE(rig.gmail.itemsPerCall(), (QList<int>{50, 50}));
    Page page = rig.store->pages().value(inbox);
    QCOMPARE(page.threads.size(), 100);
    QVERIFY(page.threads.first().messageID);
    // The row id is built from the message id in this mode, because two rows may belong to the
    // same conversation.
    QCOMPARE(page.threads.first().id(), ann + QStringLiteral("/m/") + *page.threads.first().messageID);
    QVERIFY(!rig.cache.readBytes(QStringLiteral("ann@example.com/list-INBOX"))); // never written in message mode

    rig.run(rig.store->loadList(inbox));
    // Message rows have no history id to tell whether they changed. A reload therefore fetches the
    // newest 40 again and takes the other 60 from the page it holds.
    QCOMPARE(rig.gmail.itemsPerCall(), (QList<int>{50, 50, 40}));
    QCOMPARE(rig.store->pages().value(inbox).threads.size(), 100);

    // A search is listed as conversations whatever the setting.
    rig.run(rig.store->loadList(ListKey{ann, QStringLiteral("?subject:Message")}));
    QCOMPARE(rig.restRequests("GET", "threads"), 1);
}

void ListLoaderTest::messageMode_paging_dedupsByRowIdNotThread()
{
    SyncRig rig;
    MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.conversationView = false; });
    QStringList threads;
    // One message per conversation, 1 to 44 hours old. With the late message added below, the list
    // has 45 rows: 40 on the first page and 5 on the second.
    for (int i = 0; i < 44; ++i)
        threads.append(rig.addThread(QStringLiteral("Message %1").arg(i), i + 1));
    // A later message of the newest conversation that only the second page lists.
    FakeMailbox::Message late;
    late.labelIds = {QStringLiteral("INBOX")};
    // 100 hours back makes it older than the other 44, so it is listed last. Gmail's internalDate
    // counts milliseconds, hence the factor 1000.
    late.internalDate = qint64((rig.clock.now().unixSeconds() - 100 * 3600) * 1000);
    late.headers = {{QStringLiteral("From"), QStringLiteral("Late <late@example.org>")}, {QStringLiteral("Subject"), QStringLiteral("Late")}};
    const QString lateId = rig.box().addMessage(threads.first(), late);
    QVERIFY(!lateId.isEmpty());

    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.store->pages().value(inbox).threads.size(), 40);
    // A message of the second page already held keeps its place and content.
    const QString heldId = rig.box().thread(threads.at(41))->messageIds.first();
    // Plants the message of conversation 41, due on the second page, at index 1. The cached page
    // then has 41 rows.
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) {
        ThreadSummary held = p[inbox].threads.first();
        held.threadID = threads.at(41);
        held.messageID = heldId;
        held.subject = QStringLiteral("held");
        p[inbox].threads.insert(1, held);
    });

    rig.run(rig.store->loadList(inbox, true, false));
    const Page page = rig.store->pages().value(inbox);
    QStringList rowIds;
    for (const ThreadSummary &t : page.threads)
        rowIds.append(t.id());
    // A set drops repeated ids, so equal sizes mean that no row appears twice.
    QCOMPARE(QSet<QString>(rowIds.cbegin(), rowIds.cend()).size(), rowIds.size());
    // 41 rows held and four new ones, since the fifth of the second page is the planted message.
    QCOMPARE(page.threads.size(), 45);
    QCOMPARE(page.threads.at(1).id(), ann + QStringLiteral("/m/") + heldId);
    // Unlike in paging_appendsKeepsOldRows_andSizesNextReload(), the held row also keeps its
    // content.
    QCOMPARE(page.threads.at(1).subject, QStringLiteral("held"));
    // Same conversation as the first row, yet another message: appended.
    QCOMPARE(page.threads.last().messageID, std::optional<QString>(lateId));
    // Comparing conversations instead of row ids would have dropped this message as a duplicate of
    // the first row.
    QCOMPARE(page.threads.last().threadID, page.threads.first().threadID);
    QVERIFY(!page.nextPageToken);
    QCOMPARE(MailStoreTesting(*rig.store).depth().value(inbox), 45);
}

void ListLoaderTest::selectedDraft_clearedWhenGone()
{
    // The two rounds differ in where the selected row was cached: in the drafts list or in a
    // search page.
    for (const bool selectionWasInDrafts : {true, false}) {
        SyncRig rig;
        const ListKey drafts{ann, QStringLiteral("DRAFT")};
        ThreadSummary draft;
        draft.account = ann;
        draft.threadID = QStringLiteral("gone");
        Page page;
        page.threads = {draft};
        MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p.insert(selectionWasInDrafts ? drafts : ListKey{ann, "?x"}, page); });
        rig.store->setSelectedThread(draft.id());

        // The fake has no drafts, so this load replaces the list with an empty page.
        rig.run(rig.store->loadList(drafts));
        QVERIFY(rig.store->pages().value(drafts).threads.isEmpty());
        // The selection goes only when its row was in the drafts list before and is missing now. A
        // row known from another list says nothing about a draft that was sent or deleted.
        if (selectionWasInDrafts)
            QCOMPARE(rig.store->selectedThread(), std::nullopt);
        else
            QCOMPARE(rig.store->selectedThread(), std::optional<QString>(draft.id()));
    }
}

void ListLoaderTest::pendingEdit_overlaysFetch_untilSettledBeforeStart()
{
    SyncRig rig;
    const QString id = rig.addThread(QStringLiteral("Archived here"), 1);
    rig.addThread(QStringLiteral("Stays"), 2);
    rig.run(rig.store->loadList(inbox));
    // A copy taken before the edit, because the row is gone from the page by the time the edit is
    // ended.
    const ThreadSummary row = rig.store->pages().value(inbox).threads.first();

    // Gmail still lists the conversation in INBOX while the archive request runs.
    MailStoreTesting(*rig.store).beginEdit(row, {}, {QStringLiteral("INBOX")}, false);
    rig.run(rig.store->loadList(inbox));
    // The edit takes INBOX off the fetched row, so the row does not belong in this list although
    // Gmail still returned it.
    QCOMPARE(subjects(rig.store->pages().value(inbox)), QStringList{QStringLiteral("Stays")});

    MailStoreTesting(*rig.store).endEdit(row, true);
    rig.run(rig.store->loadList(inbox)); // began at the instant it settled: still overlaid
    // A load that starts at the same instant may still get an answer from before the edit, so
    // equal times count as not yet settled.
    QCOMPARE(rig.store->pages().value(inbox).threads.size(), 1);

    // A wall clock set back an hour must not keep a settled edit over later fetches.
    rig.clock.setWallOnly(rig.clock.now().addingSeconds(-3600));
    // Moves past the moment of settling. By the wall clock the next load would seem to start
    // almost an hour before it, and the edit would go on hiding the row.
    rig.clock.advance(1);
    rig.run(rig.store->loadList(inbox));
    // The fake never lost the INBOX label, so without the overlay the conversation is back in
    // first place.
    QCOMPARE(threadIds(rig.store->pages().value(inbox)).first(), id);
}

void ListLoaderTest::freshRows_reachOtherLists()
{
    SyncRig rig;
    const QString id = rig.addThread(QStringLiteral("Both"), 1, {QStringLiteral("INBOX"), QStringLiteral("STARRED")});
    const ListKey starred{ann, QStringLiteral("STARRED")};
    rig.run(rig.store->loadList(starred));
    // The list and the metadata of its one row.
    QCOMPARE(rig.requests(), 2);
    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.requests(), 3); // INBOX reused the STARRED row

    // The new label moves the history id on, so the next INBOX load cannot reuse the row and
    // fetches it again.
    QVERIFY(rig.box().modifyThread(id, {QStringLiteral("IMPORTANT")}, {}));
    rig.run(rig.store->loadList(inbox));
    // STARRED is not loaded again here. Its copy changes because the INBOX load hands fresh rows
    // to the other pages that hold them.
    const ThreadSummary copy = rig.store->pages().value(starred).threads.first();
    QVERIFY(copy.labelIDs.contains(QStringLiteral("IMPORTANT")));
    QCOMPARE(copy, rig.store->pages().value(inbox).threads.first());
}

void ListLoaderTest::summaryFromThread_data()
{
    QTest::addColumn<QJsonArray>("messages");
    QTest::addColumn<QString>("participants");
    QTest::addColumn<std::optional<QString>>("sender");
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<double>("unixSeconds");
    using O = std::optional<QString>;
    // Each sender stands where their latest message is: Ann wrote first and third, so Bob comes
    // before her. Several senders are shortened to first names. Sender, snippet and date come from
    // the last message, with 4500 ms read as 4.5 s. The snippet is decoded once, so a doubly
    // escaped ampersand keeps one level.
    QTest::newRow("A, B, A, C")
        << QJsonArray{message("m1", "Ann Lee <a@x.org>", "1000"), message("m2", "Bob Ray <b@x.org>", "2000"),
                      message("m3", "Ann Lee <a@x.org>", "3000"), message("m4", "Cy Doe <c@x.org>", "4500", "x &amp;amp; y")}
        << "Bob, Ann, Cy" << O("c@x.org") << "x &amp; y" << 4.5;
    // A lone sender keeps the full name, and the quotes around it are removed.
    QTest::newRow("one sender, whole name") << QJsonArray{message("m1", "\"Ann Lee\" <a@x.org>", "1000")} << "Ann Lee"
                                            << O("a@x.org") << "" << 1.0;
    // Without a From header the participants are empty and the sender has no value. A missing date
    // reads as 0 seconds instead of making the row fail.
    QTest::newRow("no sender, no date") << QJsonArray{message("m1", {}, nullptr, "&lt;hi&gt;")} << "" << O() << "<hi>" << 0.0;
}

void ListLoaderTest::summaryFromThread()
{
    QFETCH(QJsonArray, messages);
    const APIThread thread = APIThread::fromJson(QJsonObject{{"id", "t"}, {"historyId", "77"}, {"messages", messages}});
    // The leading colons are needed: inside the class, the test slot of the same name hides the
    // free function.
    const std::optional<ThreadSummary> row = ::summaryFromThread(thread, ann);
    QVERIFY(row);
    QTEST(row->participants, "participants");
    QTEST(row->sender, "sender");
    QTEST(row->snippet.toString(), "snippet");
    QTEST(row->date.unixSeconds(), "unixSeconds");
    // The subject comes from the first message, even where the other fields follow the last one.
    QCOMPARE(row->subject, QStringLiteral("Subject m1"));
    QCOMPARE(row->historyID, QStringLiteral("77"));
    QCOMPARE(row->messageCount, messages.size());
    // A conversation row has no message id, which sets it apart from the rows of message mode.
    QCOMPARE(row->messageID, std::nullopt);
    QSet<QString> labels(row->labelIDs.cbegin(), row->labelIDs.cend());
    // The messages repeat INBOX among them, so the list and a set of the same ids are equal in
    // size only if duplicates were merged.
    QCOMPARE(qsizetype(labels.size()), row->labelIDs.size()); // each id once
    QVERIFY(labels.contains(QStringLiteral("INBOX")));

    // A conversation without messages gives no row at all. The loader relies on this to keep its
    // cached row in failedMetadata_keepsCachedRow_dropsNewRow().
    const APIThread empty = APIThread::fromJson(QJsonObject{{"id", "t"}});
    QVERIFY(!::summaryFromThread(empty, ann));
}

void ListLoaderTest::summaryFromMessage_noPayload()
{
    const APIMessage full = APIMessage::fromJson(message("m7", "Bob Ray <b@x.org>", "2500", "a&nbsp;b"));
    const ThreadSummary row = ::summaryFromMessage(full, ann);
    QCOMPARE(row.participants, QStringLiteral("Bob Ray"));
    QCOMPARE(row.sender, std::optional<QString>(QStringLiteral("b@x.org")));
    QCOMPARE(row.snippet, QStringLiteral("a b"));
    // A row made from a single message leaves the history id empty, so it cannot be matched
    // against a list the way conversation rows are.
    QCOMPARE(row.historyID, QString());
    QCOMPARE(row.messageID, std::optional<QString>(QStringLiteral("m7")));
    QCOMPARE(row.threadID, QStringLiteral("t"));
    // The row id is the account, "/m/" and the message id, the form the paging test compares.
    QCOMPARE(row.id(), ann + QStringLiteral("/m/m7"));

    // An answer without a payload or labels still gives a row. Its fields stay empty and its date
    // is 0, whereas a conversation without messages gives none.
    const APIMessage bare = APIMessage::fromJson(QJsonObject{{"id", "m8"}, {"threadId", "t"}});
    const ThreadSummary none = ::summaryFromMessage(bare, ann);
    QCOMPARE(none.participants, QString());
    QCOMPARE(none.sender, std::nullopt);
    QVERIFY(none.labelIDs.isEmpty());
    QCOMPARE(none.date.unixSeconds(), 0.0);
}

QTEST_GUILESS_MAIN(ListLoaderTest)
#include "tst_listloader.moc"
