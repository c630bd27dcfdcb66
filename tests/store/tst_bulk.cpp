// Bulk actions over picked conversations against the fake Gmail host: local changes first, at
// most 4 requests at once, one summary message for failures, reloads only where something failed.
#include "SyncRig.h"
#include "support/MailStoreTesting.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString bob = QStringLiteral("bob@example.com");
const QString INBOX = QStringLiteral("INBOX");
const QString UNREAD = QStringLiteral("UNREAD");
// Belongs to ann. A check on bob's inbox has to build its own key, because the same label under
// another account is a different list.
const ListKey inbox{ann, INBOX};

using BulkAction = MailStore::BulkAction;

// Looks the row up in the cached page, without asking the server. A list that was never loaded
// reads as an empty page, so the answer is then false.
bool holds(const MailStore &store, const ListKey &key, const QString &id)
{
    for (const ThreadSummary &t : store.pages().value(key).threads) {
        if (t.id() == id)
            return true;
    }
    return false;
}

// The path carries the thread id but no account, so threads of two accounts that share an id also
// share this path.
QString restOf(const QString &threadID, const QString &verb)
{
    return FakeGmailServer::restPath(QStringLiteral("threads/") + threadID + QLatin1Char('/') + verb);
}

// List and label requests that one account's bearer token made.
int requestsOf(const SyncRig &rig, const QString &email, const QString &relative)
{
    int n = 0;
    // Both accounts ask for the same path, so the bearer token in the header is what tells their
    // requests apart.
    for (const auto &r : rig.gmail.requests("GET", FakeGmailServer::restPath(relative))) {
        if (r.header("Authorization") == "Bearer token-" + email.toUtf8())
            ++n;
    }
    return n;
}

// `count` unread inbox threads of `email`, loaded into its INBOX page; their rows in page order.
QList<ThreadSummary> loadInbox(SyncRig &rig, int count, const QString &email = ann)
{
    for (int i = 0; i < count; ++i)
        rig.addThread(QStringLiteral("Thread %1").arg(i), i + 1, {INBOX, UNREAD}, email);
    // The threads are added before the list is loaded. The rows returned are the store's own, so
    // their ids are the ones that bulk actions look up.
    rig.run(rig.store->loadList(ListKey{email, INBOX}));
    return rig.store->pages().value(ListKey{email, INBOX}).threads;
}

QSet<QString> idsOf(const QList<ThreadSummary> &rows)
{
    QSet<QString> ids;
    for (const ThreadSummary &t : rows)
        ids.insert(t.id());
    return ids;
}

} // namespace

// Every test builds its own SyncRig, so no mailbox, log or store state passes from one test or
// table row to the next.
class BulkTest : public QObject
{
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void partialFailure_oneSummary_data();
    void partialFailure_oneSummary();
    void neverMoreThanFourInFlight();
    void twoAccounts_onlyFailedAccountReloads();
    void nothingCached_doesNothing();
};

void BulkTest::actions_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("add");
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<bool>("staysInInbox");

    // The first column is cast to BulkAction, so these rows also pin the numeric value of each
    // action. Reordering the enum would make them fail.
    QTest::newRow("0 archive") << 0 << "modify" << QStringList() << QStringList{INBOX} << false;
    // A trash has its own verb. The empty label lists are not compared for it, because the test
    // reads a request body for "modify" alone.
    QTest::newRow("1 trash") << 1 << "trash" << QStringList() << QStringList() << false;
    QTest::newRow("2 mark read") << 2 << "modify" << QStringList() << QStringList{UNREAD} << true;
    QTest::newRow("3 mark unread") << 3 << "modify" << QStringList{UNREAD} << QStringList() << true;
}

void BulkTest::actions()
{
    QFETCH(int, code);
    QFETCH(QString, verb);
    QFETCH(QStringList, add);
    QFETCH(QStringList, remove);
    QFETCH(bool, staysInInbox);

    SyncRig rig;
    const QList<ThreadSummary> rows = loadInbox(rig, 3);
    // The third row is not picked and serves as the control: it must get no request.
    const ThreadSummary left = rows.at(2);
    const QList<ThreadSummary> picked = rows.mid(0, 2);
    // The trash list is marked stale by a trash only.
    const ListKey trash{ann, QStringLiteral("TRASH")};
    // Gives the trash page a refresh time equal to the clock's. The check below can then read that
    // time, and a difference from the clock shows that the list was marked stale.
    MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p[trash].refreshed = rig.clock.now(); });
    // Selects a picked row, so an action that takes it out of the inbox must also clear the
    // selection. Mark read and mark unread must keep it.
    rig.store->setSelectedThread(picked.first().id());
    // Drops the requests of the initial load, so the exact counts at the end cover the bulk action
    // alone.
    rig.gmail.clearLog();

    int pagesSignals = 0;
    QHash<ListKey, QList<QSet<QString>>> named;
    // The connections are kept so that they can be cut right after the call. Signals sent later,
    // while the requests run, would otherwise add to the counts of the local pass.
    const auto pagesWatch = connect(rig.store.get(), &MailStore::pagesChanged, [&] { ++pagesSignals; });
    const auto listWatch = connect(rig.store.get(), &MailStore::listChanged,
                                   [&](const ListKey &key, const QSet<QString> &ids) { named[key].append(ids); });
    // The local changes are made before the call returns. All checks up to rig.run() look at the
    // store while the requests are still outstanding.
    auto task = rig.store->applyBulkAction(idsOf(picked), BulkAction(code));
    disconnect(pagesWatch);
    disconnect(listWatch);
    // All rows in one pass: one change of the pages, the inbox named once with the picked rows.
    QCOMPARE(pagesSignals, 1);
    QCOMPARE(named.value(inbox), QList<QSet<QString>>{idsOf(picked)});
    QCOMPARE(named.contains(trash), code == 1);
    for (const ThreadSummary &row : picked) {
        QCOMPARE(holds(*rig.store, inbox, row.id()), staysInInbox);
        // The label is read just for rows that stay. The rows start unread, so mark unread leaves
        // the label as it was and must still report one change of the pages.
        if (staysInInbox)
            QCOMPARE(rig.store->thread(row.id())->labelIDs.contains(UNREAD), add.contains(UNREAD));
        // One edit is pending per picked row until its request is answered; the count is back at 0
        // after the run.
        QCOMPARE(MailStoreTesting(*rig.store).edits().value(row.id()).pending, 1);
    }
    QCOMPARE(rig.store->selectedThread().has_value(), staysInInbox);
    QCOMPARE(*rig.store->pages().value(trash).refreshed == rig.clock.now(), code != 1);
    rig.run(std::move(task));

    for (const ThreadSummary &row : picked) {
        const auto sent = rig.gmail.requests("POST", restOf(row.threadID, verb));
        QCOMPARE(sent.size(), 1);
        if (verb == u"modify") {
            QCOMPARE(sent.first().json()[QStringLiteral("addLabelIds")].toArray(), QJsonArray::fromStringList(add));
            QCOMPARE(sent.first().json()[QStringLiteral("removeLabelIds")].toArray(), QJsonArray::fromStringList(remove));
        }
        QCOMPARE(MailStoreTesting(*rig.store).edits().value(row.id()).pending, 0);
    }
    QCOMPARE(rig.gmail.requests("POST", restOf(left.threadID, verb)).size(), 0);
    QCOMPARE(rig.store->errorMessage(), std::nullopt);
    // A success needs no reload of the thread list, since the local change already shows the
    // result. The labels are fetched once for the account, not once per row.
    QCOMPARE(requestsOf(rig, ann, QStringLiteral("threads")), 0);
    QCOMPARE(requestsOf(rig, ann, QStringLiteral("labels")), 1);
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join(u'\n')));
}

void BulkTest::partialFailure_oneSummary_data()
{
    QTest::addColumn<bool>("oneIdUncached");
    QTest::addColumn<QString>("message");
    QTest::newRow("all found") << false << "2 of 5 conversations couldn't be updated.";
    // Five ids go in but one matches no row. It counts neither as failed nor in the total, which
    // gives 2 of 4.
    QTest::newRow("one id in no page") << true << "2 of 4 conversations couldn't be updated.";
}

void BulkTest::partialFailure_oneSummary()
{
    QFETCH(bool, oneIdUncached);
    QFETCH(QString, message);

    SyncRig rig;
    const QList<ThreadSummary> rows = loadInbox(rig, 5);
    QSet<QString> ids = idsOf(rows);
    if (oneIdUncached) {
        // Swaps the last row for an unknown id, so the set still has five entries. That row is not
        // among the failing ones, which keeps the failures at two in both cases.
        ids.remove(rows.at(4).id());
        ids.insert(ann + QStringLiteral("/not-cached"));
    }
    const QList<ThreadSummary> failing{rows.at(1), rows.at(3)};
    for (const ThreadSummary &row : failing)
        rig.gmail.enqueue("POST", restOf(row.threadID, QStringLiteral("modify")), FakeHttpServer::Answer::json(500, QJsonObject{}));
    QSignalSpy messages(rig.store.get(), &MailStore::errorMessageChanged);
    rig.gmail.clearLog();

    rig.run(rig.store->applyBulkAction(ids, BulkAction::MarkRead));
    // Two requests fail, yet the message changes once: the summary waits for the whole batch.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(rig.store->errorMessage(), std::optional<QString>(message));
    // The failed rows were marked for refetch, so the reload shows them unread again.
    for (const ThreadSummary &row : rows) {
        const bool failed = failing.contains(row);
        const bool picked = ids.contains(row.id());
        // A picked row that succeeded keeps its edit entry, while a failed one loses it. In the
        // second case the last row was not picked, so it has no entry and stays unread.
        QCOMPARE(MailStoreTesting(*rig.store).edits().contains(row.id()), picked && !failed);
        QCOMPARE(rig.store->thread(row.id())->labelIDs.contains(UNREAD), failed || !picked);
    }
    QCOMPARE(requestsOf(rig, ann, QStringLiteral("threads")), 1);
    QCOMPARE(requestsOf(rig, ann, QStringLiteral("labels")), 1);
}

void BulkTest::neverMoreThanFourInFlight()
{
    SyncRig rig;
    const QList<ThreadSummary> rows = loadInbox(rig, 10);
    // The delay keeps answers open long enough for requests to overlap. With instant answers the
    // peak could stay below the limit and prove nothing.
    for (const ThreadSummary &row : rows)
        rig.gmail.enqueue("POST", restOf(row.threadID, QStringLiteral("modify")),
                          FakeHttpServer::Answer::json(200, QJsonObject{}).delayed(100));
    rig.gmail.clearLog();

    rig.run(rig.store->applyBulkAction(idsOf(rows), BulkAction::MarkRead));
    int modifies = 0;
    for (const auto &r : rig.gmail.requests())
        modifies += r.path.endsWith(QLatin1String("/modify"));
    // All ten are sent in the end, so the limit makes requests wait and does not drop them.
    QCOMPARE(modifies, 10);
    // Four at once, never more (the network layer alone would allow six).
    QCOMPARE(rig.gmail.maxInFlight(), 4);
}

void BulkTest::twoAccounts_onlyFailedAccountReloads()
{
    SyncRig rig({ann, bob});
    const ThreadSummary a = loadInbox(rig, 1, ann).first();
    // Scripts go by path alone, and each mailbox numbers its threads from 1: pick bob's other one.
    ThreadSummary b;
    for (const ThreadSummary &t : loadInbox(rig, 2, bob)) {
        if (t.threadID != a.threadID)
            b = t;
    }
    // Because the script matches by path, a thread id shared with ann could let her request take
    // this failure instead of bob's.
    rig.gmail.enqueue("POST", restOf(b.threadID, QStringLiteral("modify")), FakeHttpServer::Answer::json(500, QJsonObject{}));
    rig.gmail.clearLog();

    // One call takes ids of both accounts, and the summary counts them together: 1 of 2.
    rig.run(rig.store->applyBulkAction({a.id(), b.id()}, BulkAction::Archive));
    QCOMPARE(rig.store->errorMessage(), std::optional<QString>(QStringLiteral("1 of 2 conversations couldn't be updated.")));
    QCOMPARE(requestsOf(rig, ann, QStringLiteral("threads")), 0);
    QCOMPARE(requestsOf(rig, bob, QStringLiteral("threads")), 1);
    QCOMPARE(requestsOf(rig, ann, QStringLiteral("labels")), 1);
    QCOMPARE(requestsOf(rig, bob, QStringLiteral("labels")), 1);
    QVERIFY(!holds(*rig.store, inbox, a.id()));
    // The archive removed the row locally, but the server refused it, so the reload of bob's inbox
    // brings it back. Ann's row stays gone without a reload.
    QVERIFY(holds(*rig.store, ListKey{bob, INBOX}, b.id()));
}

void BulkTest::nothingCached_doesNothing()
{
    SyncRig rig;
    loadInbox(rig, 1);
    rig.gmail.clearLog();
    // The account exists but no page holds this thread, so there is nothing to act on: no request
    // goes out, not even for labels, and no message is set.
    rig.run(rig.store->applyBulkAction({ann + QStringLiteral("/unknown")}, BulkAction::Trash));
    QCOMPARE(rig.requests(), 0);
    QCOMPARE(rig.store->errorMessage(), std::nullopt);
}

QTEST_GUILESS_MAIN(BulkTest)
#include "tst_bulk.moc"
