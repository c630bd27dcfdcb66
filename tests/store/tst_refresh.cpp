// Refresh policy against the fake Gmail host: throttle, order, push, send, network and notifications.
#include "SyncRig.h"
#include "support/MailStoreTesting.h"

#include "support/FakeRelayServer.h"
#include "store/RelayClient.h"

#include <QTest>

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString bob = QStringLiteral("bob@example.com");

// The conversation list requests in the order sent, each as its label or query
// ("INBOX", "?in:inbox is:unread ..."); contact seeding lists messages and is left out.
QStringList listOrder(const SyncRig &rig)
{
    QStringList out;
    // A request with labelIds is recorded by its label, the others by their query behind a "?".
    // The result has the same form as the list part of a ListKey, so tests can use an entry to
    // look up a page.
    for (const auto &r : rig.gmail.requests("GET", FakeGmailServer::restPath(QStringLiteral("threads"))))
        out.append(r.hasQueryItem(QStringLiteral("labelIds")) ? r.queryItem(QStringLiteral("labelIds"))
                                                              : QLatin1Char('?') + r.queryItem(QStringLiteral("q")));
    return out;
}

// Counts plain INBOX loads. A section query such as "?in:inbox is:unread ..." is a different entry
// and does not count.
int inboxLists(const SyncRig &rig)
{
    return int(listOrder(rig).count(QStringLiteral("INBOX")));
}

} // namespace

// Each test builds its own SyncRig with its own clock and fake Gmail host, so throttle times and
// cached pages start empty. Tests that refresh twice clear the request log in between, to count
// the second run alone.
class RefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void throttle_data();
    void throttle();
    void refreshAccount_inboxThenSectionsThenSelectedLists();
    void refreshAll_everyAccount();
    void refreshAll_retriesUnregistersFirst_data();
    void refreshAll_retriesUnregistersFirst();
    void setOnline_refreshesWithForceOnlyWhenBack();
    void refreshAfterPush_inboxAndLabelsOnly();
    void reloadAll_standardListsThatAreCached();
    void openFromNotification_data();
    void openFromNotification();
    void openFromNotification_accountRemovedMeanwhile();
};

void RefreshTest::throttle_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("force");
    QTest::addColumn<double>("wallShift");
    QTest::addColumn<bool>("runs");
    // The first three rows pin the limit: a refresh 9.999 s after the last one is dropped, one at
    // exactly 10 s runs.
    QTest::newRow("9 s later") << 9.0 << false << 0.0 << false;
    QTest::newRow("9.999 s later") << 9.999 << false << 0.0 << false;
    QTest::newRow("10 s later") << 10.0 << false << 0.0 << true;
    QTest::newRow("forced at once") << 0.0 << true << 0.0 << true;
    // The throttle must follow elapsed time, not the wall clock. Here 11 s pass while the wall
    // clock ends 3589 s before the first refresh, and the refresh still runs. Judged by the wall
    // clock, the account would be stuck for an hour.
    QTest::newRow("wall clock set back an hour") << 11.0 << false << -3600.0 << true;
    // The reverse case: the wall clock shows 3605 s passed, but just 5 s did, so the refresh stays
    // blocked.
    QTest::newRow("wall clock set forward") << 5.0 << false << 3600.0 << false;
}

void RefreshTest::throttle()
{
    QFETCH(double, gap);
    QFETCH(bool, force);
    QFETCH(double, wallShift);
    SyncRig rig;
    rig.addThread(QStringLiteral("One"), 1);
    rig.run(rig.store->refreshAccount(ann, false));
    QCOMPARE(inboxLists(rig), 1);
    // lastRefresh holds the wall time, although the throttle does not rely on it.
    QCOMPARE(rig.store->lastRefresh().value(ann), rig.clock.now());

    rig.clock.advance(gap);
    // Moves the wall clock without adding elapsed time. A shift of 0 leaves it where advance put
    // it.
    rig.clock.setWallOnly(rig.clock.now().addingSeconds(wallShift));
    rig.gmail.clearLog();
    rig.run(rig.store->refreshAccount(ann, force));
    QFETCH(bool, runs);
    if (runs) {
        QCOMPARE(inboxLists(rig), 1);
        QCOMPARE(rig.store->lastRefresh().value(ann), rig.clock.now());
    } else {
        // A throttled refresh sends nothing at all, not even the label request.
        QCOMPARE(rig.requests(), 0);
        // The old time has to stay. The blocked rows all move the clock, so the stored time and
        // the current one differ unless the store wrote a new one.
        QVERIFY(rig.store->lastRefresh().value(ann) != rig.clock.now());
    }
}

void RefreshTest::refreshAccount_inboxThenSectionsThenSelectedLists()
{
    SyncRig rig;
    rig.addThread(QStringLiteral("Unread"), 1, {QStringLiteral("INBOX"), QStringLiteral("UNREAD")});
    rig.addThread(QStringLiteral("Sent"), 2, {QStringLiteral("SENT")});
    // This inbox type adds an unread section, which is loaded with a query of its own.
    MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.inboxType = AppSettings::InboxType::unreadFirst; });
    // SENT is neither the inbox nor a section, so its list can come from the selected mailbox
    // alone.
    rig.store->setSelectedMailbox(Mailbox::folder(QStringLiteral("SENT")));

    rig.run(rig.store->refreshAccount(ann, false));
    const QString section = QStringLiteral("?in:inbox is:unread newer_than:30d");
    // The order is part of the check: the inbox first, then its section, then the selected list.
    QCOMPARE(listOrder(rig), (QStringList{"INBOX", section, "SENT"}));
    QCOMPARE(rig.restRequests("GET", "labels"), 1);
    QCOMPARE(rig.restRequests("GET", "settings/sendAs"), 1);
    // The section's page is stored under its query text with the leading "?", the same form
    // listOrder gives.
    QVERIFY(rig.store->pages().contains(ListKey{ann, section}));
    QCOMPARE(rig.store->pages().value(ListKey{ann, "SENT"}).threads.size(), 1);
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));

    // The selected mailbox's INBOX key is not loaded twice.
    rig.gmail.clearLog();
    rig.store->setSelectedMailbox(Mailbox::unified());
    // Needs force, because the clock has not moved since the first refresh and the throttle would
    // stop this one.
    rig.run(rig.store->refreshAccount(ann, true));
    QCOMPARE(listOrder(rig), (QStringList{"INBOX", section}));
}

void RefreshTest::refreshAll_everyAccount()
{
    SyncRig rig({ann, bob});
    rig.addThread(QStringLiteral("For Ann"), 1, {QStringLiteral("INBOX")}, ann);
    rig.addThread(QStringLiteral("For Bob"), 1, {QStringLiteral("INBOX")}, bob);
    rig.run(rig.store->refreshAll(false));
    // Both accounts have an INBOX list, so pages must be kept apart by account. Mixing them up
    // would show one subject under the wrong account.
    QCOMPARE(rig.store->pages().value(ListKey{ann, "INBOX"}).threads.first().subject, QStringLiteral("For Ann"));
    QCOMPARE(rig.store->pages().value(ListKey{bob, "INBOX"}).threads.first().subject, QStringLiteral("For Bob"));
    QCOMPARE(rig.store->lastRefresh().size(), 2);

    rig.gmail.clearLog();
    rig.run(rig.store->refreshAll(false)); // both throttled
    QCOMPARE(rig.requests(), 0);
}

void RefreshTest::refreshAll_retriesUnregistersFirst_data()
{
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<int>("relayStatus");
    QTest::addColumn<bool>("stillPending");
    QTest::newRow("unregistered, then refreshed") << QStringList{ann} << 200 << false;
    // A relay failure keeps the entry for a later try and must not hold up the mail refresh.
    QTest::newRow("relay down: kept, refresh goes on") << QStringList{ann} << 500 << true;
    // With no accounts there is nothing to refresh, but the retry must still go out.
    QTest::newRow("no accounts: only the retry") << QStringList() << 200 << false;
}

void RefreshTest::refreshAll_retriesUnregistersFirst()
{
    QFETCH(QStringList, accounts);
    QFETCH(int, relayStatus);
    // Declared before the rig so that it is destroyed after it: the store in the rig uses this
    // server's address.
    FakeRelayServer relay;
    SyncRig rig(accounts, relay.baseUrl());
    if (!accounts.isEmpty())
        rig.addThread(QStringLiteral("One"), 1);
    const QString gone = QStringLiteral("gone@example.com");
    // The removed account is in no account list, so its tokens are stored here by hand, dated far
    // ahead of the rig's clock.
    rig.store->auth().store(AuthService::Tokens{QStringLiteral("token-gone"), QStringLiteral("id-gone"), rig.clock.now().addingSeconds(1e7)},
                            gone);
    MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("device"));
    MailStoreTesting(*rig.store).setPendingUnregister({gone});
    FakeHttpServer::Answer answer = relayStatus == 200 ? FakeHttpServer::Answer::json(200, QJsonObject{})
                                                       : FakeRelayServer::failure(relayStatus, QStringLiteral("down"));
    // The delay leaves time to look at the Gmail log while the relay's answer is still
    // outstanding. With an instant answer the order could not be seen.
    relay.enqueue("POST", RelayClient::unregisterPath, answer.delayed(200));

    // Started but not yet waited for, so the checks below can run halfway through the refresh.
    auto refresh = rig.store->refreshAll(false);
    QTRY_COMPARE(relay.requests("POST", RelayClient::unregisterPath).size(), 1);
    QCOMPARE(rig.requests(), 0); // Gmail waits for the retry
    rig.run(std::move(refresh));

    QFETCH(bool, stillPending);
    QCOMPARE(rig.store->pendingUnregister().contains(gone), stillPending);
    // One INBOX load per account: 1 for ann, 0 in the row without accounts.
    QCOMPARE(inboxLists(rig), int(accounts.size()));
    QCOMPARE(rig.store->pages().contains(ListKey{ann, "INBOX"}), !accounts.isEmpty());
}

void RefreshTest::setOnline_refreshesWithForceOnlyWhenBack()
{
    SyncRig rig;
    rig.addThread(QStringLiteral("One"), 1);
    // Starts the throttle window. The clock stands still afterwards, so an unforced refresh would
    // send nothing from here on.
    rig.run(rig.store->refreshAll(false));
    rig.gmail.clearLog();
    SignalCounter fired(rig.store.get());

    // Setting the state it already has must neither signal a change nor start a refresh.
    rig.run(rig.store->setOnline(true)); // already online
    QCOMPARE(fired.count("onlineChanged"), 0);
    rig.run(rig.store->setOnline(false));
    QCOMPARE(fired.count("onlineChanged"), 1);
    QCOMPARE(rig.requests(), 0);
    rig.run(rig.store->setOnline(true)); // within the throttle window, yet forced
    QCOMPARE(fired.count("onlineChanged"), 2);
    // The log was cleared after the first refresh, so this one load comes from going back online.
    QCOMPARE(inboxLists(rig), 1);
}

void RefreshTest::refreshAfterPush_inboxAndLabelsOnly()
{
    SyncRig rig;
    rig.addThread(QStringLiteral("One"), 1);
    // Set so that a section query would show up in the list order if a push refresh loaded
    // sections.
    MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.inboxType = AppSettings::InboxType::starredFirst; });
    // A push for an account the store does not hold is ignored without a request.
    rig.run(rig.store->refreshAfterPush(bob));
    QCOMPARE(rig.requests(), 0);

    rig.run(rig.store->refreshAfterPush(ann));
    QCOMPARE(listOrder(rig), QStringList{"INBOX"});
    QCOMPARE(rig.restRequests("GET", "labels"), 1);
    QCOMPARE(rig.restRequests("GET", "settings/sendAs"), 0);
    // A push refresh leaves no time in lastRefresh, unlike refreshAccount.
    QVERIFY(rig.store->lastRefresh().isEmpty());

    // The pushed conversation is gone before its metadata is fetched, and labels fail: the
    // INBOX is stored all the same, without it.
    const QString pushed = rig.addThread(QStringLiteral("Pushed"), 0.5);
    // The conversation is made missing in the batch answer and in the single request below, so the
    // test holds whichever way the row is fetched.
    rig.gmail.batch.notFoundIds = {pushed};
    rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("threads/") + pushed), FakeGmailServer::error(404, "gone"));
    rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("labels")), FakeGmailServer::error(500, "down"));
    rig.run(rig.store->refreshAfterPush(ann));
    // The log was not cleared, so this is one label request from each push refresh. The second one
    // failed.
    QCOMPARE(rig.restRequests("GET", "labels"), 2);
    const QList<ThreadSummary> rows = rig.store->pages().value(ListKey{ann, "INBOX"}).threads;
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().subject, QStringLiteral("One"));
}

void RefreshTest::reloadAll_standardListsThatAreCached()
{
    SyncRig rig;
    // An empty page is enough for DRAFT to count as cached.
    MailStoreTesting(*rig.store).mutatePages([](QHash<ListKey, Page> &p) { p.insert(ListKey{ann, "DRAFT"}, Page{}); });
    rig.run(rig.store->reloadAll(ann));
    QCOMPARE(rig.store->revision(), 1);
    QStringList lists = listOrder(rig);
    // Sorted because this test checks which lists are loaded, not their order. Other standard
    // lists, such as SENT, must not appear.
    lists.sort();
    QCOMPARE(lists, (QStringList{"DRAFT", "INBOX"}));
}

void RefreshTest::openFromNotification_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("conversations");
    QTest::addColumn<bool>("withMessage");
    QTest::addColumn<QString>("selected"); // "thread", "message" or ""
    QTest::addColumn<int>("rowFetches");
    QTest::addColumn<bool>("gone"); // the notified row answers 404
    // A row found in a cached page is used as it is, so opening it costs no fetch.
    QTest::newRow("cached row: no fetch") << ann << true << true << false << "thread" << 0 << false;
    // In conversation view the message id from the notification is ignored, and the whole
    // conversation is selected.
    QTest::newRow("conversations, message id ignored") << ann << false << true << true << "thread" << 1 << false;
    QTest::newRow("messages: the message row") << ann << false << false << true << "message" << 1 << false;
    // An empty message id counts as none, so the conversation is opened even with conversation
    // view off.
    QTest::newRow("messages, empty id: the conversation") << ann << false << false << false << "thread" << 1 << false;
    QTest::newRow("unknown account: nothing") << bob << false << true << false << "" << 0 << false;
    QTest::newRow("conversation gone: nothing selected") << ann << false << true << false << "" << 1 << true;
    QTest::newRow("message gone: nothing selected") << ann << false << false << true << "" << 1 << true;
}

void RefreshTest::openFromNotification()
{
    QFETCH(QString, account);
    QFETCH(bool, cached);
    QFETCH(bool, conversations);
    QFETCH(bool, withMessage);
    SyncRig rig;
    // The label keeps the conversation out of the inbox, so the INBOX reload cannot bring in its
    // row. It has to come from the fetch or the cached page.
    const QString thread = rig.addThread(QStringLiteral("Notified"), 1, {QStringLiteral("Label_5")});
    const QString message = rig.box().thread(thread)->messageIds.first();
    MailStoreTesting(*rig.store).mutateSettings([&](AppSettings &s) { s.conversationView = conversations; });
    // Starts away from the unified inbox, so the switch to it can be seen.
    rig.store->setSelectedMailbox(Mailbox::folder(QStringLiteral("SENT")));
    if (cached) {
        ThreadSummary row;
        row.account = ann;
        row.threadID = thread;
        Page page;
        page.threads = {row};
        // The row sits in a query list rather than in INBOX, so the lookup has to search beyond
        // the inbox page.
        MailStoreTesting(*rig.store).mutatePages([&](QHash<ListKey, Page> &p) { p.insert(ListKey{ann, "?x"}, page); });
    }

    QFETCH(bool, gone);
    if (gone) {
        // Both ids are missing in both kinds of request, so one setup serves the conversation row
        // and the message row.
        rig.gmail.batch.notFoundIds = {thread, message};
        rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("threads/") + thread), FakeGmailServer::error(404, "gone"));
        rig.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("messages/") + message), FakeGmailServer::error(404, "gone"));
    }

    // The else branch gives an optional that holds an empty string, not an empty optional. That is
    // the "empty id" case; a missing id is used in the test after this one.
    rig.run(rig.store->openFromNotification(account, thread, withMessage ? std::optional<QString>(message) : QString()));
    QFETCH(QString, selected);
    if (account != ann) {
        QCOMPARE(rig.store->selectedThread(), std::nullopt);
        // For an unknown account the user's place is left alone: still SENT, with nothing
        // selected.
        QCOMPARE(rig.store->selectedMailbox(), std::optional<Mailbox>(Mailbox::folder(QStringLiteral("SENT"))));
        QCOMPARE(rig.requests(), 0);
        return;
    }
    QCOMPARE(rig.store->selectedMailbox(), std::optional<Mailbox>(Mailbox::unified()));
    // Adds both kinds of fetch, so a needless second request of either kind breaks the count.
    // Which kind was right is shown by the selected id below.
    QTEST(rig.restRequests("GET", QStringLiteral("threads/") + thread) + rig.restRequests("GET", QStringLiteral("messages/") + message),
          "rowFetches");
    if (selected.isEmpty()) {
        QCOMPARE(rig.store->selectedThread(), std::nullopt);
        QVERIFY(!MailStoreTesting(*rig.store).lastOpened());
        // A conversation deleted in the meantime is an ordinary case and raises no error message.
        QVERIFY(!rig.store->errorMessage());
        QTRY_VERIFY(rig.store->pages().contains(ListKey{ann, "INBOX"})); // the INBOX reload still ran
        return;
    }
    const QString id = selected == u"thread" ? ann + QLatin1Char('/') + thread : ann + QStringLiteral("/m/") + message;
    QCOMPARE(rig.store->selectedThread(), std::optional<QString>(id));
    // A cached row needs no separate copy. A fetched row must be kept in lastOpened, or the
    // selection would have no summary to show.
    if (!cached) {
        QVERIFY(MailStoreTesting(*rig.store).lastOpened());
        QCOMPARE(MailStoreTesting(*rig.store).lastOpened()->id(), id);
        QCOMPARE(MailStoreTesting(*rig.store).lastOpened()->subject, QStringLiteral("Notified"));
        QCOMPARE(rig.store->selectedThreadSummary()->id(), id); // shown although no list holds it
    }
    // The reload may still be running when the task ends, so this waits for the page instead of
    // checking once.
    QTRY_VERIFY(rig.store->pages().contains(ListKey{ann, "INBOX"})); // the background INBOX reload ran
}

void RefreshTest::openFromNotification_accountRemovedMeanwhile()
{
    SyncRig rig;
    const QString thread = rig.addThread(QStringLiteral("Notified"), 1, {QStringLiteral("Label_5")});
    // Holds the answers back, so that the account can be removed while the row request is under
    // way.
    rig.gmail.setHolding(true);
    auto open = rig.store->openFromNotification(ann, thread, std::nullopt);
    // Waits until the request has reached the server. Removing the account earlier would test the
    // unknown account case instead.
    QTRY_COMPARE(rig.restRequests("GET", QStringLiteral("threads/") + thread), 1);
    MailStoreTesting(*rig.store).setAccounts({});
    // Holding ends before the release, so requests sent after it are answered at once instead of
    // being held again.
    rig.gmail.setHolding(false);
    rig.gmail.releaseHeld();
    rig.run(std::move(open));
    // The answer arrives for an account that no longer exists, so it must neither select the
    // conversation nor keep its row.
    QCOMPARE(rig.store->selectedThread(), std::nullopt);
    QVERIFY(!MailStoreTesting(*rig.store).lastOpened());
}

QTEST_GUILESS_MAIN(RefreshTest)
#include "tst_refresh.moc"
