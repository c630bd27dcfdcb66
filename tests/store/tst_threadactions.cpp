// Single label changes, moves and trash against the fake Gmail host: what changes in the cached
// lists at once, what Gmail receives, and how a failure rolls the lists back.
#include "SyncRig.h"
#include "support/MailStoreTesting.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString INBOX = QStringLiteral("INBOX");
const QString UNREAD = QStringLiteral("UNREAD");
const QString STARRED = QStringLiteral("STARRED");
const ListKey inbox{ann, INBOX};
const ListKey starred{ann, STARRED};
const ListKey trashKey{ann, QStringLiteral("TRASH")};

bool holds(const MailStore &store, const ListKey &key, const QString &id)
{
    // A page that isn't cached reads as empty, so asking about an unknown list gives false.
    for (const ThreadSummary &t : store.pages().value(key).threads) {
        if (t.id() == id)
            return true;
    }
    return false;
}

// List requests of one label since the log was cleared.
int listLoads(const SyncRig &rig, const QString &label)
{
    int n = 0;
    for (const auto &r : rig.gmail.requests("GET", FakeGmailServer::restPath(QStringLiteral("threads")))) {
        if (r.queryItem(QStringLiteral("labelIds")) == label)
            ++n;
    }
    return n;
}

int labelLoads(const SyncRig &rig)
{
    // Counts from the last clearLog, so a test has to clear the log after its own setup loads.
    return rig.restRequests("GET", QStringLiteral("labels"));
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

QStringList strings(const QJsonValue &v)
{
    // A key missing from the request gives an empty list, so leaving out an empty label list and
    // sending it as [] pass alike.
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

// Fills the INBOX page and an empty STARRED page; returns the one INBOX row.
ThreadSummary loadOne(SyncRig &rig, const QStringList &labels = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")})
{
    // The order matters: the thread must be on the server before either load. Loading STARRED
    // gives that page a refresh time, which later checks compare to see whether it was marked
    // stale. When the labels include STARRED, this page gets the row too. Clearing the log last
    // hides these setup requests from the counts.
    rig.addThread(QStringLiteral("Hello"), 1, labels);
    rig.run(rig.store->loadList(inbox));
    rig.run(rig.store->loadList(starred));
    rig.gmail.clearLog();
    return rig.store->pages().value(inbox).threads.value(0);
}

} // namespace

class ThreadActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void labelChange_data();
    void labelChange();
    void archive_selection_data();
    void archive_selection();
    void failedChange_rollsBack_data();
    void failedChange_rollsBack();
    void failedChange_belowFirstPage_rollsBack_data();
    void failedChange_belowFirstPage_rollsBack();
    void moveThread_data();
    void moveThread();
    void fetchWhileRequestRuns_showsEditedRow();
    void trash_data();
    void trash();
};

void ThreadActionsTest::labelChange_data()
{
    // The columns fall into two halves. staysInInbox and starredStale describe the cached pages
    // before Gmail answers, labelFetches what is requested by the time the task has finished.
    QTest::addColumn<bool>("messageRow");
    QTest::addColumn<QStringList>("add");
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<bool>("staysInInbox");
    QTest::addColumn<bool>("starredStale");
    QTest::addColumn<int>("labelFetches");

    QTest::newRow("archive") << false << QStringList() << QStringList{INBOX} << false << false << 1;
    QTest::newRow("mark read") << false << QStringList() << QStringList{UNREAD} << true << false << 1;
    QTest::newRow("mark unread") << false << QStringList{UNREAD} << QStringList() << true << false << 1;
    // Starring makes the STARRED page stale but needs no label refresh; the changes to INBOX and
    // UNREAD in the other cases each cost one.
    QTest::newRow("star") << false << QStringList{STARRED} << QStringList() << true << true << 0;
    QTest::newRow("message row, mark read") << true << QStringList() << QStringList{UNREAD} << true << false << 1;
}

void ThreadActionsTest::labelChange()
{
    QFETCH(bool, messageRow);
    QFETCH(QStringList, add);
    QFETCH(QStringList, remove);
    QFETCH(bool, staysInInbox);
    QFETCH(bool, starredStale);
    QFETCH(int, labelFetches);

    SyncRig rig;
    // Has to happen before the load: only rows listed with conversation view off carry a message
    // ID, and that ID decides which address the change is posted to.
    if (messageRow)
        MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.conversationView = false; });
    const ThreadSummary row = loadOne(rig);
    QCOMPARE(row.messageID.has_value(), messageRow);
    // Kept to show that the local edit changes the labels alone and leaves the history ID as the
    // server gave it.
    const QString historyID = row.historyID;
    // Further copies: one in a search of the same account, one of the same Gmail thread in
    // another account's list, which must stay as it is.
    const ListKey search{ann, QStringLiteral("?hello")};
    // Same thread ID but a different account, so a match on the thread ID alone would wrongly edit
    // this row.
    ThreadSummary foreign = row;
    foreign.account = QStringLiteral("bob@example.com");
    const ListKey foreignInbox{foreign.account, INBOX};
    QHash<ListKey, Page> pages = rig.store->pages();
    pages.insert(search, Page{{row}, std::nullopt, std::nullopt, false});
    pages.insert(foreignInbox, Page{{foreign}, std::nullopt, std::nullopt, false});
    MailStoreTesting(*rig.store).setPages(pages);

    // The cached lists change inside this call, before the task is run. Holding on to the task
    // lets the test look at the state in between.
    auto task = rig.store->modifyLabels(row, add, remove);
    // Local half, before Gmail answers.
    QCOMPARE(holds(*rig.store, inbox, row.id()), staysInInbox);
    // Works out (labels minus remove) plus add. From INBOX and UNREAD, "mark read" leaves INBOX,
    // and "star" gives INBOX, STARRED and UNREAD. "Mark unread" adds a label that is already
    // there, and the set keeps it from appearing twice.
    const QStringList expected = sorted(QStringList(QSet<QString>(row.labelIDs.cbegin(), row.labelIDs.cend())
                                                        .subtract(QSet<QString>(remove.cbegin(), remove.cend()))
                                                        .unite(QSet<QString>(add.cbegin(), add.cend()))
                                                        .values()));
    // The search page must show the edited row in every case. After archiving, that is the row
    // without INBOX, still present because the search isn't tied to that label.
    QList<ListKey> holding{search};
    if (staysInInbox)
        holding.append(inbox);
    for (const ListKey &key : holding) {
        const ThreadSummary shown = rig.store->pages().value(key).threads.value(0);
        QCOMPARE(shown.id(), row.id());
        QCOMPARE(sorted(shown.labelIDs), expected);
        QCOMPARE(shown.historyID, historyID);
    }
    QCOMPARE(rig.store->pages().value(foreignInbox).threads.value(0).labelIDs, row.labelIDs);
    QVERIFY(!holds(*rig.store, starred, row.id())); // starring never inserts the row
    // A stale page has its refresh time pushed far back: 1e9 seconds is about 31 years, so a page
    // really loaded in this test can't fall below the limit. An unset time would compare as
    // smaller too.
    QCOMPARE(rig.store->pages().value(starred).refreshed < rig.clock.now().addingSeconds(-1e9), starredStale);
    // Counts the requests still running for this row. It falls to 0 once Gmail has answered.
    QCOMPARE(MailStoreTesting(*rig.store).edits().value(row.id()).pending, 1);

    rig.run(std::move(task));
    // A message row changes only its own message, a conversation row the whole thread.
    const QString path = messageRow ? QStringLiteral("messages/") + *row.messageID + QStringLiteral("/modify")
                                    : QStringLiteral("threads/") + row.threadID + QStringLiteral("/modify");
    const auto sent = rig.gmail.requests("POST", FakeGmailServer::restPath(path));
    QCOMPARE(sent.size(), 1);
    // Gmail gets the lists just as they were passed in, even when a label to add is already on the
    // row.
    QCOMPARE(strings(sent.first().json()[QStringLiteral("addLabelIds")]), add);
    QCOMPARE(strings(sent.first().json()[QStringLiteral("removeLabelIds")]), remove);
    QCOMPARE(MailStoreTesting(*rig.store).edits().value(row.id()).pending, 0);
    // Success doesn't delete the edit but stamps it as settled, so a fetch that began earlier can
    // still be corrected by it.
    QVERIFY(MailStoreTesting(*rig.store).edits().value(row.id()).settledTick.has_value());
    QCOMPARE(labelLoads(rig), labelFetches);
    // The local change already put the inbox right, so a success costs no list reload.
    QCOMPARE(listLoads(rig, INBOX), 0);
    QCOMPARE(rig.store->errorMessage(), std::nullopt);
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join(u'\n')));
}

void ThreadActionsTest::archive_selection_data()
{
    QTest::addColumn<bool>("alsoStarred");
    // Decides whether another cached page still shows the row after it has left INBOX, and with it
    // whether the selection survives.
    QTest::newRow("only in the inbox: cleared") << false;
    QTest::newRow("still in STARRED: kept") << true;
}

void ThreadActionsTest::archive_selection()
{
    QFETCH(bool, alsoStarred);
    SyncRig rig;
    const ThreadSummary row = loadOne(rig, alsoStarred ? QStringList{INBOX, STARRED} : QStringList{INBOX});
    // Checks the setup: the "kept" case proves something only if STARRED really holds the row.
    QCOMPARE(holds(*rig.store, starred, row.id()), alsoStarred);
    rig.store->setSelectedThread(row.id());

    auto task = rig.store->modifyLabels(row, {}, {INBOX});
    // The selection is settled in the local half; the same check after the run shows that Gmail's
    // answer neither clears nor restores it.
    QCOMPARE(rig.store->selectedThread().has_value(), alsoStarred);
    rig.run(std::move(task));
    QCOMPARE(rig.store->selectedThread().has_value(), alsoStarred);
}

void ThreadActionsTest::failedChange_rollsBack_data()
{
    QTest::addColumn<QStringList>("add");
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<int>("labelFetches");

    // Label data is refreshed after a failure by the same rule as after a success: once for INBOX,
    // not at all for STARRED.
    QTest::newRow("archive: labels refreshed") << QStringList() << QStringList{INBOX} << 1;
    QTest::newRow("unstar: no label refresh") << QStringList() << QStringList{STARRED} << 0;
}

void ThreadActionsTest::failedChange_rollsBack()
{
    QFETCH(QStringList, add);
    QFETCH(QStringList, remove);
    QFETCH(int, labelFetches);

    SyncRig rig;
    // With both labels the row sits in both pages, so each case takes it out of a list that really
    // had it.
    const ThreadSummary row = loadOne(rig, {INBOX, STARRED});
    // A copy in a page that is not reloaded shows the optimistic labels but is refetched next time.
    const ListKey search{ann, QStringLiteral("?hello")};
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p[search].threads = {row}; });
    // The queued error replaces the fake's normal handling, so the mailbox keeps its labels and
    // the reload that follows reads the unchanged state.
    rig.gmail.enqueue("POST", FakeGmailServer::restPath(QStringLiteral("threads/") + row.threadID + QStringLiteral("/modify")),
                      FakeHttpServer::Answer::json(500, QJsonObject{{"error", QJsonObject{{"code", 500}, {"message", "Backend Error"}}}}));

    rig.run(rig.store->modifyLabels(row, add, remove));
    QVERIFY(rig.store->errorMessage().has_value());
    // The edit must be gone altogether. A settled one could still hide the label from the reload
    // that is meant to bring it back.
    QVERIFY(!MailStoreTesting(*rig.store).edits().contains(row.id()));
    // Exactly one list is reloaded, and it is INBOX even when the refused change was about
    // STARRED.
    QCOMPARE(listLoads(rig, INBOX), 1);
    QCOMPARE(listLoads(rig, STARRED), 0);
    QCOMPARE(labelLoads(rig), labelFetches);
    // The reload, no longer overlaid, brings back the server's inbox.
    QVERIFY(holds(*rig.store, inbox, row.id()));
    // Both cases remove exactly one label, so the first entry stands for the whole change.
    QVERIFY(rig.store->pages().value(inbox).threads.first().labelIDs.contains(remove.first()));
    // The copy elsewhere was marked for refetch, so it too shows the server's labels again.
    QVERIFY(rig.store->pages().value(search).threads.first().labelIDs.contains(remove.first()));
    QVERIFY(rig.box().threadLabelIds(row.threadID).contains(remove.first()));
}

void ThreadActionsTest::failedChange_belowFirstPage_rollsBack_data()
{
    QTest::addColumn<bool>("conversationView");
    QTest::addColumn<bool>("bulk");
    QTest::newRow("conversations") << true << false;
    QTest::newRow("messages") << false << false;
    QTest::newRow("messages, bulk") << false << true;
}

// The reload refetches only the newest 40 rows; the 45th must not keep the refused change.
void ThreadActionsTest::failedChange_belowFirstPage_rollsBack()
{
    QFETCH(bool, conversationView);
    QFETCH(bool, bulk);

    SyncRig rig;
    MailStoreTesting(*rig.store).mutateSettings([&](AppSettings &s) { s.conversationView = conversationView; });
    // Gives 45 conversations, more than one page: the first load brings 40 and the second, asked
    // for more, the remaining 5.
    for (int i = 0; i < 45; ++i)
        rig.addThread(QStringLiteral("Mail %1").arg(i), i + 1, {INBOX, UNREAD});
    rig.run(rig.store->loadList(inbox));
    rig.run(rig.store->loadList(inbox, true));
    QCOMPARE(rig.store->pages().value(inbox).threads.size(), 45);
    // The last row is the 45th, which a reload of the first 40 never reaches, so its labels have
    // to be put right in another way.
    const ThreadSummary row = rig.store->pages().value(inbox).threads.last();
    QCOMPARE(row.messageID.has_value(), !conversationView);
    QVERIFY(row.labelIDs.contains(UNREAD));
    const QString path = conversationView ? QStringLiteral("threads/") + row.threadID + QStringLiteral("/modify")
                                          : QStringLiteral("messages/") + *row.messageID + QStringLiteral("/modify");
    rig.gmail.enqueue("POST", FakeGmailServer::restPath(path),
                      FakeHttpServer::Answer::json(500, QJsonObject{{"error", QJsonObject{{"code", 500}, {"message", "Backend Error"}}}}));
    rig.gmail.clearLog();

    // Both routes must end at the address with the queued error. Bulk actions name rows by ID and
    // work out the label change themselves, while modifyLabels is told it.
    if (bulk)
        rig.run(rig.store->applyBulkAction({row.id()}, MailStore::BulkAction::MarkRead));
    else
        rig.run(rig.store->modifyLabels(row, {}, {UNREAD}));
    QVERIFY(rig.store->errorMessage().has_value());
    // Conversations are listed through "threads" and messages through "messages". Only one of the
    // two is in use in each case, so the sum of 1 means a single reload.
    QCOMPARE(listLoads(rig, INBOX) + rig.restRequests("GET", QStringLiteral("messages")), 1);
    const QList<ThreadSummary> rows = rig.store->pages().value(inbox).threads;
    // Reloading the first page must not cut off the older rows below it: all 45 are still there
    // and in place.
    QCOMPARE(rows.size(), 45);
    QCOMPARE(rows.last().id(), row.id());
    QVERIFY(rows.last().labelIDs.contains(UNREAD));

    // Once refetched, the row is reused again.
    rig.gmail.clearLog();
    rig.run(rig.store->loadList(inbox));
    QVERIFY(rig.store->pages().value(inbox).threads.last().labelIDs.contains(UNREAD));
    // The question mark closes the ID, so a longer one that merely begins with it doesn't match:
    // "threads/t4?" is not found in "threads/t45?". The path must be absent from every batch,
    // which shows that the row came from the cache.
    const QByteArray rowPath = (conversationView ? "threads/" + row.threadID : "messages/" + *row.messageID).toUtf8() + '?';
    for (const auto &r : rig.gmail.requests("POST", FakeGmailHost::batchPath))
        QVERIFY(!r.body.contains(rowPath));
}

void ThreadActionsTest::moveThread_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("removeSent");
    // Moving takes a conversation out of INBOX only. From any other list it just gains the target
    // label, so nothing is sent for removal.
    QTest::newRow("from the inbox") << QStringList{INBOX} << QStringList{INBOX};
    QTest::newRow("from elsewhere keeps its labels") << QStringList{STARRED} << QStringList();
}

void ThreadActionsTest::moveThread()
{
    QFETCH(QStringList, labels);
    QFETCH(QStringList, removeSent);

    SyncRig rig;
    // The label's ID is given by the fake mailbox, so it has to be created first; the target page
    // is keyed by that ID and not by the name.
    const QString projects = rig.box().addLabel(QStringLiteral("Projects"));
    const QString id = rig.addThread(QStringLiteral("Plans"), 1, labels);
    const ListKey key{ann, labels.first()};
    const ListKey target{ann, projects};
    rig.run(rig.store->loadList(key));
    // Loads the still empty target so that its page has a refresh time, which the last check reads
    // without testing that it is set.
    rig.run(rig.store->loadList(target));
    const ThreadSummary row = rig.store->pages().value(key).threads.first();

    rig.run(rig.store->moveThread(row, projects));
    const auto sent = rig.gmail.requests("POST", FakeGmailServer::restPath(QStringLiteral("threads/") + id + QStringLiteral("/modify")));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(strings(sent.first().json()[QStringLiteral("addLabelIds")]), QStringList{projects});
    QCOMPARE(strings(sent.first().json()[QStringLiteral("removeLabelIds")]), removeSent);
    // The expected labels are the old ones without INBOX plus the target: just Projects from the
    // inbox, STARRED and Projects from elsewhere.
    QStringList kept = labels;
    kept.removeAll(INBOX);
    QCOMPARE(sorted(rig.box().threadLabelIds(id)), sorted(kept << projects));
    // The row leaves the list it was moved from only when that list's label was removed.
    QCOMPARE(holds(*rig.store, key, row.id()), removeSent.isEmpty());
    QVERIFY(*rig.store->pages().value(target).refreshed < rig.clock.now().addingSeconds(-1e9));
}

void ThreadActionsTest::fetchWhileRequestRuns_showsEditedRow()
{
    SyncRig rig;
    const ThreadSummary row = loadOne(rig);
    // Added after the first load, so the server now lists two conversations. Exactly one remaining
    // row then means that the new one came in and the archived one was held back.
    rig.addThread(QStringLiteral("Other"), 2);
    // Gmail answers late and, as far as the list goes, has not archived the conversation yet.
    rig.gmail.enqueue("POST", FakeGmailServer::restPath(QStringLiteral("threads/") + row.threadID + QStringLiteral("/modify")),
                      FakeHttpServer::Answer::json(200, QJsonObject{}).delayed(1000));

    // Not run yet: the list load below has to overlap with this request.
    auto archive = rig.store->modifyLabels(row, {}, {INBOX});
    rig.run(rig.store->loadList(inbox));
    QCOMPARE(rig.store->pages().value(inbox).threads.size(), 1);
    QVERIFY(!holds(*rig.store, inbox, row.id()));
    // Proves that the change was still unanswered when the list came in, so it was the pending
    // edit that hid the row.
    QVERIFY(rig.gmail.inFlight() > 0);
    rig.run(std::move(archive));

    // A fetch that begins after the edit settled shows the server's state again.
    rig.clock.advance(1);
    rig.run(rig.store->loadList(inbox));
    QVERIFY(holds(*rig.store, inbox, row.id()));
}

void ThreadActionsTest::trash_data()
{
    QTest::addColumn<bool>("messageRow");
    // An uncached row is one that no loaded list contains. Trashing it must still reach Gmail, but
    // on failure there is no list to restore.
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("fails");

    QTest::newRow("conversation") << false << true << false;
    QTest::newRow("single message") << true << true << false;
    QTest::newRow("fails: lists that held it reload") << false << true << true;
    QTest::newRow("uncached: still sent") << false << false << false;
    QTest::newRow("uncached, fails: nothing reloads") << false << false << true;
}

void ThreadActionsTest::trash()
{
    QFETCH(bool, messageRow);
    QFETCH(bool, cached);
    QFETCH(bool, fails);

    SyncRig rig;
    if (messageRow)
        MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.conversationView = false; });
    const ThreadSummary row = loadOne(rig, {INBOX, STARRED});
    // Gives the TRASH page a refresh time, which the check for staleness below reads directly.
    rig.run(rig.store->loadList(trashKey));
    // Drops every page except TRASH, so the row is in no list while the staleness check still has
    // its page.
    if (!cached)
        MailStoreTesting(*rig.store).setPages(QHash<ListKey, Page>{{trashKey, rig.store->pages().value(trashKey)}});
    // Comes after all three list loads, so that the counts below hold only what trashing itself
    // requests.
    rig.gmail.clearLog();
    rig.store->setSelectedThread(row.id());
    const QString path = messageRow ? QStringLiteral("messages/") + *row.messageID + QStringLiteral("/trash")
                                    : QStringLiteral("threads/") + row.threadID + QStringLiteral("/trash");
    if (fails)
        rig.gmail.enqueue("POST", FakeGmailServer::restPath(path), FakeHttpServer::Answer::json(404, QJsonObject{}));

    // As with label changes, the local half is done when the call returns: the row is out of both
    // lists, the selection is gone and TRASH is due for a refetch.
    auto task = rig.store->trashThread(row);
    QVERIFY(!holds(*rig.store, inbox, row.id()));
    QVERIFY(!holds(*rig.store, starred, row.id()));
    QCOMPARE(rig.store->selectedThread(), std::nullopt);
    QVERIFY(*rig.store->pages().value(trashKey).refreshed < rig.clock.now().addingSeconds(-1e9));
    // Trashing has a flag of its own in the edit instead of a set of removed labels, since the row
    // has to leave INBOX and STARRED alike.
    QVERIFY(MailStoreTesting(*rig.store).edits().value(row.id()).trashed);
    rig.run(std::move(task));

    QCOMPARE(rig.gmail.requests("POST", FakeGmailServer::restPath(path)).size(), 1);
    // One label refresh follows in every case, whether Gmail accepted the request or not.
    QCOMPARE(labelLoads(rig), 1);
    QCOMPARE(rig.store->errorMessage().has_value(), fails);
    // Lists reload only if the request failed and they had held the row. A cached failure gives
    // one load each for INBOX and STARRED, and the other four cases give none. TRASH is merely
    // marked stale and waits for its next load.
    const int reloads = fails && cached ? 1 : 0;
    QCOMPARE(listLoads(rig, INBOX), reloads);
    QCOMPARE(listLoads(rig, STARRED), reloads);
    QCOMPARE(listLoads(rig, QStringLiteral("TRASH")), 0);
    QCOMPARE(holds(*rig.store, inbox, row.id()), fails && cached);
    QCOMPARE(holds(*rig.store, starred, row.id()), fails && cached);
    // Success keeps the edit so that older fetches stay corrected; failure deletes it, because
    // otherwise the reloaded lists would still leave the row out.
    QCOMPARE(MailStoreTesting(*rig.store).edits().contains(row.id()), !fails);
    QCOMPARE(rig.box().threadLabelIds(row.threadID).contains(QStringLiteral("TRASH")), !fails);
}

QTEST_GUILESS_MAIN(ThreadActionsTest)
#include "tst_threadactions.moc"
