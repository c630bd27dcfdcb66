// Snoozing through the fake relay: what the relay receives, how the cached lists change, the
// 409 and other failures, the snooze list and the end-date lookup.
#include "SyncRig.h"
#include "support/MailStoreTesting.h"

#include "support/FakeRelayServer.h"
#include "store/RelayClient.h"
#include "model/SystemLabels.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString INBOX = QStringLiteral("INBOX");
const ListKey inbox{ann, INBOX};
// Counts as an inbox list because its query contains in:inbox: snoozing must take the row out of
// this page just as out of INBOX itself.
const ListKey section{ann, QStringLiteral("?in:inbox is:unread")};
const ListKey inboxSearch{ann, QStringLiteral("?in:inbox hello")};
// Has no in:inbox in its query, so a snoozed or unsnoozed conversation still matches and its row
// must stay in this page.
const ListKey otherSearch{ann, QStringLiteral("?hello")};
const ListKey starred{ann, QStringLiteral("STARRED")};
const QString snoozeLabelId = QStringLiteral("Label_99");
const ListKey snoozedList{ann, snoozeLabelId};

// SyncRig's store made again with a relay behind it.
struct SnoozeRig : SyncRig
{
    FakeRelayServer relay;

    // Builds a second store because the relay's address has to be in the services handed to the
    // constructor. The accounts are copied out first, since assigning the new store destroys the
    // old one. Each account then gets its tokens back before setAccounts makes it known. The ID
    // token is "id-" plus the address, which is what the tests later look for in the relay's
    // request bodies.
    SnoozeRig()
    {
        MailStore::Services s = services(relay.baseUrl());
        s.endpoints.gmailHost = gmail.host();
        const QList<MailAccount> accounts = store->accounts();
        store = std::make_unique<MailStore>(s);
        for (const MailAccount &a : accounts)
            store->auth().store(AuthService::Tokens{QStringLiteral("token-") + a.email, QStringLiteral("id-") + a.email,
                                                    clock.now().addingSeconds(1e7)},
                                a.email);
        MailStoreTesting(*store).setAccounts(accounts);
    }
    // The store belongs to the base class, which is destroyed after this struct's own members.
    // Resetting it here makes it go while the relay is still alive.
    ~SnoozeRig() { store.reset(); }

    // One inbox conversation, its row copied into the given pages as well.
    ThreadSummary rowIn(const QList<ListKey> &alsoIn)
    {
        // Only the inbox page comes from a real load. The row is then appended by hand to the
        // other pages, which creates those that don't exist yet, so no search or label fetch has
        // to be faked. Clearing the log last makes every later count start at zero.
        addThread(QStringLiteral("Hello"), 1);
        run(store->loadList(inbox));
        const ThreadSummary row = store->pages().value(inbox).threads.first();
        MailStoreTesting(*store).mutatePages([&](QHash<ListKey, Page> &p) {
            for (const ListKey &key : alsoIn)
                p[key].threads.append(row);
        });
        gmail.clearLog();
        return row;
    }

    int inboxLoads() const
    {
        int n = 0;
        // The comparison adds 0 or 1, so list requests for another label leave the count alone.
        for (const auto &r : gmail.requests("GET", FakeGmailServer::restPath(QStringLiteral("threads"))))
            n += r.queryItem(QStringLiteral("labelIds")) == INBOX;
        return n;
    }
};

bool holds(const MailStore &store, const ListKey &key, const QString &threadID)
{
    // A page that was never loaded reads as an empty one, so an unknown key gives false instead of
    // failing.
    for (const ThreadSummary &t : store.pages().value(key).threads) {
        if (t.threadID == threadID)
            return true;
    }
    return false;
}

MailLabel snoozeLabel()
{
    MailLabel l;
    l.id = snoozeLabelId;
    // The name comes from snoozeLabelName() while the ID is the one snoozedList is keyed by.
    // Together they let the store get from the snooze label to that page.
    l.name = snoozeLabelName();
    l.type = QStringLiteral("user");
    return l;
}

} // namespace

// Lets a test data column carry a list of keys, as alsoIn does.
Q_DECLARE_METATYPE(QList<ListKey>)

class SnoozeTest : public QObject
{
    Q_OBJECT

private slots:
    void snooze_leavesInboxLists_data();
    void snooze_leavesInboxLists();
    void unsnooze_leavesSnoozedList_reloadsInbox_data();
    void unsnooze_leavesSnoozedList_reloadsInbox();
    void relayFailure_changesNothing_data();
    void relayFailure_changesNothing();
    void refreshSnoozes_replacesAccountMap();
    void refreshSnoozes_failureOrRemovedAccount_keepsMap();
    void snoozedUntil_data();
    void snoozedUntil();
};

void SnoozeTest::snooze_leavesInboxLists_data()
{
    QTest::addColumn<QList<ListKey>>("alsoIn");
    QTest::addColumn<bool>("selectionKept");

    // The selection survives as long as some cached list still shows the row. Here INBOX, the
    // section and the inbox search all lose it, so nothing is left to select; in the next two
    // cases STARRED or the plain search keeps it.
    QTest::newRow("inbox lists only: selection cleared") << QList<ListKey>{section, inboxSearch} << false;
    QTest::newRow("also in a label: selection kept") << QList<ListKey>{section, starred} << true;
    QTest::newRow("also in another search: selection kept") << QList<ListKey>{otherSearch} << true;
}

void SnoozeTest::snooze_leavesInboxLists()
{
    QFETCH(QList<ListKey>, alsoIn);
    QFETCH(bool, selectionKept);

    SnoozeRig rig;
    const ThreadSummary row = rig.rowIn(alsoIn);
    rig.store->setSelectedThread(row.id());
    // The half second shows that the store remembers the date exactly as asked for, since the map
    // is compared with this value and not with its encoded text.
    const Date until = rig.clock.now().addingSeconds(3600.5);

    rig.run(rig.store->snoozeThread(row, until));
    const QList<QJsonObject> bodies = rig.relay.bodies(RelayClient::snoozePath);
    QCOMPARE(bodies.size(), 1);
    // Comparing the whole object also catches a field too many. The account is identified by its
    // ID token in the body, which is why no Authorization header may go along.
    QCOMPARE(bodies.first(), (QJsonObject{{"id_token", "id-" + ann},
                                          {"thread_id", row.threadID},
                                          {"until", RelayClient::encodeDate(until)},
                                          {"subject", "Hello"}}));
    QVERIFY(!rig.relay.requests("POST", RelayClient::snoozePath).first().hasHeader("Authorization"));

    QCOMPARE(rig.store->snoozes().value(ann).value(row.threadID), until);
    QCOMPARE(rig.store->snoozedUntil(row), std::optional<Date>(until));
    // Pages the data row didn't fill pass trivially; INBOX was loaded in every case.
    for (const ListKey &key : {inbox, section, inboxSearch})
        QVERIFY2(!holds(*rig.store, key, row.threadID), qPrintable(key.label));
    for (const ListKey &key : {starred, otherSearch}) {
        if (alsoIn.contains(key))
            QVERIFY2(holds(*rig.store, key, row.threadID), qPrintable(key.label));
    }
    QCOMPARE(rig.store->selectedThread().has_value(), selectionKept);
    // A settled edit keeps a fetch that began before it from bringing the row back.
    const LocalEdit edit = MailStoreTesting(*rig.store).edits().value(row.id());
    // The edit names only INBOX as removed, and pending is back to 0 because the relay has
    // answered.
    QCOMPARE(edit.remove, QSet<QString>{INBOX});
    QCOMPARE(edit.pending, 0);
    // Labels are fetched again once, but the inbox is not: the row was already taken out locally.
    QCOMPARE(rig.restRequests("GET", QStringLiteral("labels")), 1);
    QCOMPARE(rig.inboxLoads(), 0);
    QCOMPARE(rig.store->errorMessage(), std::nullopt);
}

void SnoozeTest::unsnooze_leavesSnoozedList_reloadsInbox_data()
{
    QTest::addColumn<bool>("hasSnoozeLabel");
    QTest::newRow("with the snooze label") << true;
    QTest::newRow("without it: inbox reload only") << false;
}

void SnoozeTest::unsnooze_leavesSnoozedList_reloadsInbox()
{
    QFETCH(bool, hasSnoozeLabel);

    SnoozeRig rig;
    // Must be set before the call. Without the label the store cannot tell which page is the
    // snoozed list, so the row planted under Label_99 stays there.
    if (hasSnoozeLabel)
        MailStoreTesting(*rig.store).setLabels({{ann, {snoozeLabel()}}});
    const ThreadSummary row = rig.rowIn({snoozedList, otherSearch});
    // Gives the account one running snooze, so that the empty map checked below is the result of a
    // removal.
    MailStoreTesting(*rig.store).setSnoozes({{ann, {{row.threadID, rig.clock.now().addingSeconds(60)}}}});

    rig.run(rig.store->snoozeThread(row, std::nullopt));
    // A missing key would read as undefined, which is not equal to null. The relay must be sent an
    // explicit null, and the raw bytes are checked for it as well.
    QCOMPARE(rig.relay.bodies(RelayClient::snoozePath).first().value(QStringLiteral("until")), QJsonValue(QJsonValue::Null));
    QVERIFY(rig.relay.lastBody(RelayClient::snoozePath).contains("\"until\":null"));
    // The last snooze is removed from the account's map, but the account's entry itself remains,
    // now empty.
    QVERIFY(rig.store->snoozes().contains(ann));
    QVERIFY(rig.store->snoozes().value(ann).isEmpty());
    QCOMPARE(holds(*rig.store, snoozedList, row.threadID), !hasSnoozeLabel);
    QVERIFY(holds(*rig.store, otherSearch, row.threadID));
    // The mirror image of snoozing: INBOX is recorded as added, so a list fetched meanwhile keeps
    // the row.
    QCOMPARE(MailStoreTesting(*rig.store).edits().value(row.id()).add, QSet<QString>{INBOX});
    // The row was in the inbox page from the start, so this count is what proves the reload; the
    // next check shows that the reload kept the row.
    QCOMPARE(rig.inboxLoads(), 1);
    QVERIFY(holds(*rig.store, inbox, row.threadID));
    QCOMPARE(rig.restRequests("GET", QStringLiteral("labels")), 1);
}

void SnoozeTest::relayFailure_changesNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("needsSignIn");

    // A 409 gets a message of the app's own and marks the account for sign-in, while for a 500 the
    // relay's error text is passed on behind a prefix. Both are answered with "storage down", so
    // the 409 case also shows that this text is not used there.
    QTest::newRow("409") << 409 << "Snooze needs notifications for ann@example.com. Sign in again in Accounts." << true;
    QTest::newRow("500") << 500 << "Push relay: storage down" << false;
}

void SnoozeTest::relayFailure_changesNothing()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, needsSignIn);

    SnoozeRig rig;
    const ThreadSummary row = rig.rowIn({section});
    rig.relay.enqueue("POST", RelayClient::snoozePath, FakeRelayServer::failure(status, QStringLiteral("storage down")));

    rig.run(rig.store->snoozeThread(row, rig.clock.now().addingSeconds(3600)));
    QCOMPARE(rig.store->errorMessage(), std::optional<QString>(message));
    QCOMPARE(rig.store->needsSignIn().contains(ann), needsSignIn);
    // No trace may remain: the edit is absent, not merely settled, because a leftover removal of
    // INBOX would go on hiding the row from later fetches.
    QVERIFY(rig.store->snoozes().isEmpty());
    QVERIFY(MailStoreTesting(*rig.store).edits().isEmpty());
    QVERIFY(holds(*rig.store, inbox, row.threadID));
    QVERIFY(holds(*rig.store, section, row.threadID));
    QCOMPARE(rig.requests(), 0);
}

void SnoozeTest::refreshSnoozes_replacesAccountMap()
{
    SnoozeRig rig;
    const QString other = QStringLiteral("other@example.com");
    // The entry "old" is unknown to the relay and must vanish, while the other account's map must
    // survive a refresh of ann.
    MailStoreTesting(*rig.store).setSnoozes({{ann, {{QStringLiteral("old"), Date(1)}}}, {other, {{QStringLiteral("t9"), Date(2)}}}});
    // Two edge cases: t1 comes twice and the first date wins, and t2 has an offset, so midnight at
    // +02:00 on 1 January 2020 becomes 22:00 UTC on 31 December 2019.
    rig.relay.snoozes = {{QStringLiteral("t1"), QStringLiteral("2026-05-08T10:00:00.250Z")},
                         {QStringLiteral("t1"), QStringLiteral("2027-01-01T00:00:00Z")},
                         {QStringLiteral("t2"), QStringLiteral("2020-01-01T00:00:00+02:00")}};

    rig.run(rig.store->refreshSnoozes(ann));
    QCOMPARE(rig.relay.bodies(RelayClient::snoozesPath).first(), (QJsonObject{{"id_token", "id-" + ann}}));
    const QHash<QString, Date> map = rig.store->snoozes().value(ann);
    QCOMPARE(map.keys().size(), 2);
    QCOMPARE(map.value(QStringLiteral("t1")), Date::fromDateTime(QDateTime::fromString("2026-05-08T10:00:00.250Z", Qt::ISODateWithMs)));
    QCOMPARE(map.value(QStringLiteral("t2")), Date::fromDateTime(QDateTime::fromString("2019-12-31T22:00:00Z", Qt::ISODate)));
    QCOMPARE(rig.store->snoozes().value(other).value(QStringLiteral("t9")), Date(2));

    // What a snooze posts is what the next list brings back.
    ThreadSummary row;
    row.account = ann;
    row.threadID = QStringLiteral("t3");
    // Cut to whole seconds so that the date compares equal after its trip through text. The
    // refresh replaces the map, so t3 can only come from what the relay stored.
    const Date until = Date(std::floor(rig.clock.now().secondsSinceReference()) + 7200);
    rig.run(rig.store->snoozeThread(row, until));
    rig.run(rig.store->refreshSnoozes(ann));
    QCOMPARE(rig.store->snoozes().value(ann).value(QStringLiteral("t3")), until);
}

void SnoozeTest::refreshSnoozes_failureOrRemovedAccount_keepsMap()
{
    SnoozeRig rig;
    const QHash<QString, QHash<QString, Date>> before{{ann, {{QStringLiteral("t1"), Date(5)}}}};
    MailStoreTesting(*rig.store).setSnoozes(before);
    rig.relay.snoozes = {{QStringLiteral("t2"), QStringLiteral("2027-01-01T00:00:00Z")}};

    rig.relay.enqueue("POST", RelayClient::snoozesPath, FakeRelayServer::failure(500, QStringLiteral("down")));
    rig.run(rig.store->refreshSnoozes(ann));
    QCOMPARE(rig.store->snoozes(), before);

    // A 200 whose body is not the expected JSON counts as a failure, not as an empty snooze list.
    rig.relay.enqueue("POST", RelayClient::snoozesPath, FakeRelayServer::html(200));
    rig.run(rig.store->refreshSnoozes(ann));
    QCOMPARE(rig.store->snoozes(), before);

    // The answer arrives after the account was removed: dropped.
    rig.relay.enqueue("POST", RelayClient::snoozesPath,
                      FakeHttpServer::Answer::json(200, QJsonObject{{"snoozes", QJsonArray{}}, {"label_id", "L"}}).delayed(300));
    // The request is started while the account still exists. Its delayed answer holds an empty
    // list, so applying it would be visible as a lost t1.
    auto task = rig.store->refreshSnoozes(ann);
    MailStoreTesting(*rig.store).setAccounts({});
    rig.run(std::move(task));
    QCOMPARE(rig.store->snoozes(), before);
}

void SnoozeTest::snoozedUntil_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("shown");
    QTest::newRow("later") << 1.0 << true;
    // The end is exclusive: a snooze that ends at this very moment is over.
    QTest::newRow("exactly now") << 0.0 << false;
    QTest::newRow("passed") << -1.0 << false;
}

void SnoozeTest::snoozedUntil()
{
    QFETCH(double, offset);
    QFETCH(bool, shown);

    // A plain store without a relay is enough, because the lookup needs only the cached map and
    // the clock.
    StoreFixture f;
    const std::unique_ptr<MailStore> store = f.make();
    ThreadSummary row;
    row.account = ann;
    row.threadID = QStringLiteral("t1");
    const Date until = f.clock.now().addingSeconds(offset);
    MailStoreTesting(*store).setSnoozes({{ann, {{QStringLiteral("t1"), until}}}});
    QCOMPARE(store->snoozedUntil(row), shown ? std::optional<Date>(until) : std::nullopt);

    // Account and thread ID must both match: t2 of ann and t1 of another account each find
    // nothing.
    ThreadSummary otherThread = row;
    otherThread.threadID = QStringLiteral("t2");
    ThreadSummary otherAccount = row;
    otherAccount.account = QStringLiteral("bob@example.com");
    QCOMPARE(store->snoozedUntil(otherThread), std::nullopt);
    QCOMPARE(store->snoozedUntil(otherAccount), std::nullopt);
}

QTEST_GUILESS_MAIN(SnoozeTest)
#include "tst_snooze.moc"
