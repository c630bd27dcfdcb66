/*
 * Checks how the store turns Gmail's labels and send-as addresses into its own lists. Two table
 * tests call the plain functions makeLabel() and applyUnreadCounts(); the others run
 * refreshLabels() and loadAliases() against a fake Gmail server and compare memory, cache file,
 * badge and error state. Those tests fill the mailbox, the cache and any prepared answers first,
 * then call start() on the rig to get the store. Results are compared as text lines built by
 * describe().
 */
#include "StoreGmailRig.h"
#include "support/MailStoreTesting.h"

#include "gmail/APIError.h"
#include "gmail/ApiTypes.h"
#include "kit/TaskHelpers.h"
#include "store/LabelCounts.h"

#include <QTest>

Q_DECLARE_METATYPE(APILabel)
Q_DECLARE_METATYPE(std::optional<APILabel>)
Q_DECLARE_METATYPE(QList<std::optional<APILabel>>)

namespace {

using Answer = FakeHttpServer::Answer;

// One label as a readable line, for comparisons that say what differs.
QString describe(const MailLabel &l)
{
    // For example "INBOX|INBOX|system|shown|2|-": the number is the unread count, and the dash
    // stands for a label without a colour.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(l.id, l.name, l.type, l.hidden ? QStringLiteral("hidden") : QStringLiteral("shown"))
        .arg(l.unread)
        .arg(l.colorHex.value_or(QStringLiteral("-")));
}

QStringList describe(const QList<MailLabel> &labels)
{
    QStringList out;
    for (const MailLabel &l : labels)
        out.append(describe(l));
    return out;
}

// QJsonArray hands out copies, so the changed object has to be put back with replace(). An id that
// isn't in the mailbox changes nothing.
void setLabelField(FakeMailbox &box, const QString &id, const QString &key, const QJsonValue &value)
{
    for (qsizetype i = 0; i < box.labels.size(); ++i) {
        QJsonObject l = box.labels.at(i).toObject();
        if (l.value(u"id").toString() == id) {
            l.insert(key, value);
            box.labels.replace(i, l);
        }
    }
}

// One unread message carrying `labels`, in a thread of its own.
void addUnread(FakeMailbox &box, QStringList labels)
{
    FakeMailbox::Message m;
    // The list is a by-value parameter, so adding UNREAD doesn't touch the caller's list.
    m.labelIds = labels << QStringLiteral("UNREAD");
    m.internalDate = 1767225600000;
    m.headers = { { QStringLiteral("From"), QStringLiteral("grace@example.com") },
        { QStringLiteral("Subject"), QStringLiteral("x") } };
    m.text = QStringLiteral("x");
    // One thread per message keeps the sums simple: a label's count of unread threads is the
    // number of addUnread() calls that named it.
    box.addThread({ m });
}

// Leaves hidden and colorHex at their defaults, which is enough for rows that play the part of
// earlier cached labels.
MailLabel label(const QString &id, const QString &name, const QString &type, qint64 unread)
{
    MailLabel l;
    l.id = id;
    l.name = name;
    l.type = type;
    l.unread = unread;
    return l;
}

// A background implies a colour object. withColor is for the odd case of a colour object that has
// no background in it.
APILabel apiLabel(const QString &id, const QString &name, std::optional<QString> type,
    std::optional<QString> visibility, std::optional<QString> background = std::nullopt, bool withColor = false)
{
    APILabel l;
    l.id = id;
    l.name = name;
    l.type = std::move(type);
    l.labelListVisibility = std::move(visibility);
    if (withColor || background)
        l.color = APILabel::Color { std::move(background) };
    return l;
}

// An answer for one label. Passing nullopt here means Gmail answered without a count; a request
// that failed is a nullopt in place of the whole answer.
std::optional<APILabel> counted(const QString &id, std::optional<qint64> unread)
{
    APILabel l;
    l.id = id;
    l.name = id;
    l.threadsUnread = unread;
    return l;
}

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void makeLabel_data();
    void makeLabel();
    void applyUnreadCounts_data();
    void applyUnreadCounts();

    void refresh_storesKeptLabelsInOrderWithCounts();
    void refresh_failedCountKeepsPreviousCount();
    void refresh_badgeFollowsSetting_data();
    void refresh_badgeFollowsSetting();
    void refresh_failure_keepsStoredLabels_data();
    void refresh_failure_keepsStoredLabels();
    void refresh_askedWhileRunning_fetchesExactlyOnceMore();
    void answersAfterAccountRemoval_areDropped();

    void aliases_keptInGmailOrderWithoutPending();
    void aliases_failure_keepsStored();

private:
    // A member rather than a local, so that the rig outlives the test function, even one left
    // early by a failed check, and cleanup() can still question it.
    std::unique_ptr<StoreGmailRig> m_rig;
    // Builds a new rig on each call and destroys the one before, so call it once per test and keep
    // the reference. A second call would leave earlier references dangling.
    StoreGmailRig &rig()
    {
        m_rig = std::make_unique<StoreGmailRig>();
        return *m_rig;
    }
};

// QtTest runs this after each test function and each data row. The table tests for the plain
// functions never make a rig, hence the null check.
void TestLabels::cleanup()
{
    if (m_rig)
        QCOMPARE(m_rig->problems(), QStringList());
    m_rig.reset();
}

void TestLabels::makeLabel_data()
{
    QTest::addColumn<APILabel>("api");
    QTest::addColumn<QString>("expected"); // describe() of the result, or "" for nothing

    const std::optional<QString> none;
    const QString sys = QStringLiteral("system"), user = QStringLiteral("user");
    const QString hide = QStringLiteral("labelHide"), show = QStringLiteral("labelShow");
    QTest::newRow("kept system") << apiLabel("INBOX", "INBOX", sys, show) << "INBOX|INBOX|system|shown|0|-";
    QTest::newRow("kept category") << apiLabel("CATEGORY_FORUMS", "CATEGORY_FORUMS", sys, none)
                                   << "CATEGORY_FORUMS|CATEGORY_FORUMS|system|shown|0|-";
    // No visibility is given here, so the label is dropped for its id under type "system", not for
    // being hidden.
    QTest::newRow("other system dropped") << apiLabel("UNREAD", "UNREAD", sys, none) << "";
    QTest::newRow("CHAT dropped") << apiLabel("CHAT", "CHAT", sys, hide) << "";
    QTest::newRow("personal category dropped") << apiLabel("CATEGORY_PERSONAL", "CATEGORY_PERSONAL", sys, none) << "";
    // Hiding is honoured for user labels only: INBOX with "labelHide" still comes out as shown.
    QTest::newRow("kept system hidden in Gmail stays shown")
        << apiLabel("INBOX", "INBOX", sys, hide) << "INBOX|INBOX|system|shown|0|-";
    QTest::newRow("user label hidden") << apiLabel("Label_4", "Old", user, hide) << "Label_4|Old|user|hidden|0|-";
    QTest::newRow("user label shown when visibility absent")
        << apiLabel("Label_4", "Old", user, none) << "Label_4|Old|user|shown|0|-";
    // The exception among user labels: this one is recognised by its name and stays shown even
    // though Gmail hides it.
    QTest::newRow("snooze label hidden stays shown")
        << apiLabel("Label_9", "Zorvelmail Snoozed", user, hide) << "Label_9|Zorvelmail Snoozed|user|shown|0|-";
    QTest::newRow("no type is user") << apiLabel("Label_1", "Receipts", none, none)
                                     << "Label_1|Receipts|user|shown|0|-";
    // The list of kept ids applies to system labels only. The same UNREAD that is dropped above as
    // "system" is kept here as "user".
    QTest::newRow("an id like a kept one under type user")
        << apiLabel("UNREAD", "UNREAD", user, none) << "UNREAD|UNREAD|user|shown|0|-";
    QTest::newRow("colour") << apiLabel("Label_2", "Red", user, show, QStringLiteral("#fb4c2f"))
                            << "Label_2|Red|user|shown|0|#fb4c2f";
    QTest::newRow("colour without background")
        << apiLabel("Label_2", "Red", user, show, none, true) << "Label_2|Red|user|shown|0|-";
}

void TestLabels::makeLabel()
{
    QFETCH(APILabel, api);
    QFETCH(QString, expected);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class.
    const std::optional<MailLabel> made = ::makeLabel(api);
    // A dropped label becomes a null QString, which compares equal to the empty "expected" of its
    // row.
    QCOMPARE(made ? describe(*made) : QString(), expected);
}

void TestLabels::applyUnreadCounts_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<std::optional<APILabel>>>("answers");
    QTest::addColumn<QStringList>("expected"); // "id=count"

    // The previous counts are {INBOX: 7}.
    QTest::newRow("answered") << QStringList { "INBOX", "Label_1" }
                              << QList<std::optional<APILabel>> { counted("INBOX", 3), counted("Label_1", 0) }
                              << QStringList { "INBOX=3", "Label_1=0" };
    // With both requests failed, INBOX falls back to its previous 7, while Label_1 has no previous
    // count and gets 0.
    QTest::newRow("failed request keeps previous, unknown gives 0")
        << QStringList { "INBOX", "Label_1" } << QList<std::optional<APILabel>> { std::nullopt, std::nullopt }
        << QStringList { "INBOX=7", "Label_1=0" };
    QTest::newRow("answer without a count keeps previous")
        << QStringList { "INBOX" } << QList<std::optional<APILabel>> { counted("INBOX", std::nullopt) }
        << QStringList { "INBOX=7" };
    // Ids and answers are paired by position and the shorter list ends the pairing. Label_1 gets
    // no entry at all, which differs from an entry of 0.
    QTest::newRow("fewer answers than ids")
        << QStringList { "INBOX", "Label_1" } << QList<std::optional<APILabel>> { counted("INBOX", 1) }
        << QStringList { "INBOX=1" };
    QTest::newRow("fewer ids than answers")
        << QStringList { "INBOX" } << QList<std::optional<APILabel>> { counted("INBOX", 1), counted("X", 2) }
        << QStringList { "INBOX=1" };
}

void TestLabels::applyUnreadCounts()
{
    QFETCH(QStringList, ids);
    QFETCH(QList<std::optional<APILabel>>, answers);
    QFETCH(QStringList, expected);
    QStringList got;
    // The pairs are compared as a list, so the result must also keep the order of the ids.
    for (const auto &[id, count] : ::applyUnreadCounts(ids, answers, { { QStringLiteral("INBOX"), 7 } }))
        got.append(id + QLatin1Char('=') + QString::number(count));
    QCOMPARE(got, expected);
}

// The full path of a good refresh: filter, sort, count, store in memory and write the cache file.
// The unread mail is spread so that labels which must not be counted have some too; a stray count
// would show up as 1 instead of 0.
void TestLabels::refresh_storesKeptLabelsInOrderWithCounts()
{
    StoreGmailRig &r = rig();
    FakeMailbox &box = r.mailbox();
    box.addSystemLabels(); // CHAT, CATEGORY_PERSONAL and UNREAD among them
    setLabelField(box, QStringLiteral("INBOX"), QStringLiteral("labelListVisibility"), QStringLiteral("labelHide"));
    const QString receipts = box.addLabel(QStringLiteral("Receipts"), QStringLiteral("#fb4c2f"));
    const QString bills = box.addLabel(QStringLiteral("Bills"));
    const QString archive = box.addLabel(QStringLiteral("archive"));
    const QString old = box.addLabel(QStringLiteral("Old"));
    setLabelField(box, old, QStringLiteral("labelListVisibility"), QStringLiteral("labelHide"));
    const QString snoozed = box.addLabel(QStringLiteral("Zorvelmail Snoozed"));
    setLabelField(box, snoozed, QStringLiteral("labelListVisibility"), QStringLiteral("labelHide"));
    addUnread(box, { "INBOX" });
    addUnread(box, { "INBOX", receipts });
    addUnread(box, { "SENT" });
    addUnread(box, { "DRAFT" });
    addUnread(box, { "TRASH" });
    addUnread(box, { old });
    addUnread(box, { snoozed });

    const QString other = QStringLiteral("bob@example.com");
    MailStore &store = r.start();
    // Both accounts start out marked. A successful refresh proves the grant of its own account and
    // clears that mark; bob's must survive.
    MailStoreTesting(store).setNeedsSignIn({ StoreGmailRig::email, other });
    QVERIFY(settled(store.refreshLabels(StoreGmailRig::email)).ok());

    // System labels come in a fixed order with the snooze label among them, then user labels by
    // name without regard to case: "archive" precedes "Bills", though it was created later and a
    // plain comparison would put it last. INBOX has 2 from its two threads; "Old" shows 0 despite
    // its unread message because hidden labels aren't counted.
    const QStringList expected {
        "INBOX|INBOX|system|shown|2|-",
        "STARRED|STARRED|system|shown|0|-",
        "IMPORTANT|IMPORTANT|system|shown|0|-",
        snoozed + "|Zorvelmail Snoozed|user|shown|1|-",
        "SENT|SENT|system|shown|0|-",
        "DRAFT|DRAFT|system|shown|0|-",
        "ALL|All Mail|system|shown|0|-",
        "SPAM|SPAM|system|shown|0|-",
        "TRASH|TRASH|system|shown|0|-",
        "CATEGORY_FORUMS|CATEGORY_FORUMS|system|shown|0|-",
        "CATEGORY_PROMOTIONS|CATEGORY_PROMOTIONS|system|shown|0|-",
        "CATEGORY_SOCIAL|CATEGORY_SOCIAL|system|shown|0|-",
        "CATEGORY_UPDATES|CATEGORY_UPDATES|system|shown|0|-",
        archive + "|archive|user|shown|0|-",
        bills + "|Bills|user|shown|0|-",
        old + "|Old|user|hidden|0|-",
        receipts + "|Receipts|user|shown|1|#fb4c2f",
    };
    QCOMPARE(describe(store.labels().value(StoreGmailRig::email)), expected);
    // Counts are asked for in answer order, never for SENT, DRAFT, TRASH, ALL or hidden labels.
    QCOMPARE(r.countedLabelIds(),
        (QStringList { "INBOX", "IMPORTANT", "SPAM", "CATEGORY_FORUMS", "CATEGORY_UPDATES", "CATEGORY_PROMOTIONS",
            "CATEGORY_SOCIAL", "STARRED", receipts, bills, archive, snoozed }));
    QCOMPARE(store.needsSignIn(), QSet<QString> { other });
    // Read back from the file rather than the store, to show that the cache got the same labels,
    // order and counts.
    const auto file = r.f.cache.readCacheFile<QList<MailLabel>>(StoreGmailRig::email + QStringLiteral("/labels"));
    QVERIFY(file);
    QCOMPARE(describe(*file), expected);
    QCOMPARE(MailStoreTesting(store).labelsLoading(), QSet<QString>());
}

// Tells a failed count from a count of zero. INBOX fails and keeps the cached 7, not the mailbox's
// 2; Fresh fails with nothing cached and gets 0; Label_1 is answered, so its cached 4 gives way to
// 0.
void TestLabels::refresh_failedCountKeepsPreviousCount()
{
    StoreGmailRig &r = rig();
    r.gmail.fillSample(); // INBOX (2 unread threads) and Label_1 "Projects"
    const QString fresh = r.mailbox().addLabel(QStringLiteral("Fresh"));
    addUnread(r.mailbox(), { fresh });
    r.f.cache.writeCacheFile(
        QList<MailLabel> { label("INBOX", "INBOX", "system", 7), label("Label_1", "Projects", "user", 4) },
        StoreGmailRig::email + QStringLiteral("/labels"));
    // Each id is set to fail both inside a batch and as a request of its own, so its count stays
    // missing whichever way the store asks.
    for (const QString &id : { QStringLiteral("INBOX"), fresh }) {
        r.gmail.batch.notFoundIds.insert(id);
        r.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("labels/") + id),
            FakeGmailServer::error(404, QStringLiteral("Requested entity was not found.")));
    }
    MailStore &store = r.start();
    QVERIFY(settled(store.refreshLabels(StoreGmailRig::email)).ok());

    QCOMPARE(describe(store.labels().value(StoreGmailRig::email)),
        (QStringList { "INBOX|INBOX|system|shown|7|-", "ALL|All Mail|system|shown|0|-", fresh + "|Fresh|user|shown|0|-",
            "Label_1|Projects|user|shown|0|-" }));
    // A missing count is no reason to alarm the user: the refresh succeeds and no banner appears.
    QCOMPARE(store.errorMessage(), std::nullopt);
}

void TestLabels::refresh_badgeFollowsSetting_data()
{
    QTest::addColumn<bool>("badge");
    // The cells below need the LL suffix because QtTest insists that a cell's type matches its
    // column exactly.
    QTest::addColumn<long long>("count");
    QTest::newRow("on: inbox unread") << true << 2LL;
    QTest::newRow("off: cleared") << false << 0LL;
}

void TestLabels::refresh_badgeFollowsSetting()
{
    QFETCH(bool, badge);
    QFETCH(long long, count);
    StoreGmailRig &r = rig();
    r.gmail.fillSample();
    MailStore &store = r.start();
    AppSettings settings = store.settings();
    settings.badge = badge;
    MailStoreTesting(store).setSettings(settings);
    QVERIFY(settled(store.refreshLabels(StoreGmailRig::email)).ok());
    // Exactly one badge update is expected in both rows. With the setting off the store must still
    // send 0, or an old number would remain visible.
    QCOMPARE(r.f.badge.counts, QList<long long> { count });
}

// Each failure keeps the stored labels; the rows differ in what the user is told. Only the lost
// grant asks for a new sign-in, and only the dropped connection passes without a banner.
void TestLabels::refresh_failure_keepsStoredLabels_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("signIn");
    QTest::newRow("Gmail refuses") << "404" << true << false;
    QTest::newRow("undecodable answer") << "bad json" << true << false;
    QTest::newRow("grant lost") << "no token" << true << true;
    QTest::newRow("connection dropped (transient, quiet)") << "drop" << false << false;
}

void TestLabels::refresh_failure_keepsStoredLabels()
{
    QFETCH(QString, failure);
    QFETCH(bool, banner);
    QFETCH(bool, signIn);
    StoreGmailRig &r = rig();
    r.gmail.fillSample();
    const QString key = StoreGmailRig::email + QStringLiteral("/labels");
    r.f.cache.writeCacheFile(QList<MailLabel> { label("INBOX", "INBOX", "system", 5) }, key);
    // The raw bytes are kept so that the check at the end catches any change to the file, even one
    // that would decode to the same labels.
    const QByteArray before = *r.f.cache.readBytes(key);
    const QString path = FakeGmailServer::restPath(QStringLiteral("labels"));
    if (failure == u"404")
        r.gmail.enqueue("GET", path, FakeGmailServer::error(404, QStringLiteral("Requested entity was not found.")));
    else if (failure == u"bad json")
        r.gmail.enqueue("GET", path,
            Answer::json(200, QJsonObject { { "labels", QJsonArray { QJsonObject { { "id", "INBOX" } } } } }));
    else if (failure == u"no token")
        r.f.keychain = std::make_shared<MemoryKeychainBackend>(); // no refresh token stored
    else
        r.gmail.enqueue("GET", path, Answer::drop(), 8); // outlasts every resend

    MailStore &store = r.start();
    // The task itself still succeeds: a failed refresh is reported through the store's error
    // state, not by throwing at the caller.
    QVERIFY(settled(store.refreshLabels(StoreGmailRig::email)).ok());
    // The 5 can only come from the cache file, since the sample mailbox has two unread inbox
    // threads.
    QCOMPARE(describe(store.labels().value(StoreGmailRig::email)), QStringList { "INBOX|INBOX|system|shown|5|-" });
    QCOMPARE(*r.f.cache.readBytes(key), before);
    QCOMPARE(bool(store.errorMessage()), banner);
    QCOMPARE(store.needsSignIn().contains(StoreGmailRig::email), signIn);
    QCOMPARE(MailStoreTesting(store).labelsLoading(), QSet<QString>());
    QVERIFY(r.f.badge.counts.isEmpty());
}

// Requests made during a fetch are merged: one fetch runs, five more asks leave a single queued
// repeat, and the server sees 2 list requests in all, not 6. Holding the answers back keeps the
// first fetch open while the others ask.
void TestLabels::refresh_askedWhileRunning_fetchesExactlyOnceMore()
{
    StoreGmailRig &r = rig();
    r.gmail.fillSample();
    MailStore &store = r.start();
    r.gmail.setHolding(true);
    auto first = settle(store.refreshLabels(StoreGmailRig::email));
    QTRY_COMPARE_WITH_TIMEOUT(r.gets(QStringLiteral("labels")), 1, 5000);
    for (int i = 0; i < 5; ++i) {
        auto asked = store.refreshLabels(StoreGmailRig::email);
        QVERIFY(asked.isReady()); // returns at once, does not wait for the running fetch
    }
    QCOMPARE(MailStoreTesting(store).labelsQueued(), QSet<QString> { StoreGmailRig::email });
    // Gives a wrongly started second fetch time to reach the server; without the pause the next
    // check could pass too early.
    QTest::qWait(50);
    QCOMPARE(r.gets(QStringLiteral("labels")), 1); // never two at once
    r.gmail.setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady(), 5000);
    // Both fetches are done by the time the first task is ready, so that task also carries the
    // queued repeat and its caller waits for the newest labels.
    QCOMPARE(r.gets(QStringLiteral("labels")), 2);
    QCOMPARE(MailStoreTesting(store).labelsLoading(), QSet<QString>());
    QCOMPARE(MailStoreTesting(store).labelsQueued(), QSet<QString>());

    // Settled: the next ask fetches again by itself.
    QVERIFY(settled(store.refreshLabels(StoreGmailRig::email)).ok());
    QCOMPARE(r.gets(QStringLiteral("labels")), 3);
}

void TestLabels::answersAfterAccountRemoval_areDropped()
{
    StoreGmailRig &r = rig();
    r.gmail.fillSample();
    MailStore &store = r.start();
    r.gmail.setHolding(true);
    auto labels = settle(store.refreshLabels(StoreGmailRig::email));
    auto aliases = settle(store.loadAliases(StoreGmailRig::email));
    // Both requests must have reached the server before the account goes. Removing it earlier
    // would not exercise answers that arrive too late.
    QTRY_COMPARE_WITH_TIMEOUT(r.gets(QStringLiteral("labels")) + r.gets(QStringLiteral("settings/sendAs")), 2, 5000);
    MailStoreTesting(store).setAccounts({});
    r.gmail.setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(labels.isReady() && aliases.isReady(), 5000);

    QVERIFY(!store.labels().contains(StoreGmailRig::email));
    QVERIFY(!store.aliases().contains(StoreGmailRig::email));
    // Memory alone isn't enough: a cache file written by a late answer would leave data of the
    // removed account on disk.
    QVERIFY(!r.f.cache.readBytes(StoreGmailRig::email + QStringLiteral("/labels")));
    QVERIFY(!r.f.cache.readBytes(StoreGmailRig::email + QStringLiteral("/aliases")));
    QVERIFY(r.f.badge.counts.isEmpty());
}

// Only the "pending" address is left out. An entry without a status and one with an unknown status
// are both kept, and the default alias isn't moved to the front.
void TestLabels::aliases_keptInGmailOrderWithoutPending()
{
    StoreGmailRig &r = rig();
    FakeMailbox &box = r.mailbox();
    box.addSendAs(QStringLiteral("zed@example.com"), QStringLiteral("Zed"), QStringLiteral("<b>Z</b>"), false);
    box.addSendAs(StoreGmailRig::email, QStringLiteral("Ada"), QStringLiteral("-- Ada"), true);
    box.sendAs.append(QJsonObject { { "sendAsEmail", "waiting@example.com" }, { "verificationStatus", "pending" } });
    // Also shows that the address keeps its capitals, and that a missing name and signature become
    // empty strings and a missing default flag false.
    box.sendAs.append(QJsonObject { { "sendAsEmail", "Bare@Example.com" } }); // no optional member at all
    box.sendAs.append(QJsonObject { { "sendAsEmail", "odd@example.com" }, { "verificationStatus", "somethingNew" } });
    MailStore &store = r.start();
    QVERIFY(settled(store.loadAliases(StoreGmailRig::email)).ok());

    const auto alias = [](const char *email, const char *name, const char *signature, bool isDefault) {
        return SendAsAlias { StoreGmailRig::email, QString::fromUtf8(email), QString::fromUtf8(name),
            QString::fromUtf8(signature), isDefault };
    };
    const QList<SendAsAlias> expected { alias("zed@example.com", "Zed", "<b>Z</b>", false),
        alias("ada@example.com", "Ada", "-- Ada", true), alias("Bare@Example.com", "", "", false),
        alias("odd@example.com", "", "", false) };
    QCOMPARE(store.aliases().value(StoreGmailRig::email), expected);
    // The cache file has to hold the same filtered list in the same order as memory.
    QCOMPARE(r.f.cache.readCacheFile<QList<SendAsAlias>>(StoreGmailRig::email + QStringLiteral("/aliases")), expected);
}

// A server error leaves the cached aliases in memory and on disk, and the task still ends
// normally. Unlike a dropped connection during a label refresh, Gmail's 500 is shown to the user
// in a banner.
void TestLabels::aliases_failure_keepsStored()
{
    StoreGmailRig &r = rig();
    const QString key = StoreGmailRig::email + QStringLiteral("/aliases");
    const QList<SendAsAlias> cached { { StoreGmailRig::email, StoreGmailRig::email, QStringLiteral("Ada"), QString(),
        true } };
    r.f.cache.writeCacheFile(cached, key);
    const QByteArray before = *r.f.cache.readBytes(key);
    r.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("settings/sendAs")),
        FakeGmailServer::error(500, QStringLiteral("Backend Error")));
    MailStore &store = r.start();
    QVERIFY(settled(store.loadAliases(StoreGmailRig::email)).ok());
    QCOMPARE(store.aliases().value(StoreGmailRig::email), cached);
    QCOMPARE(*r.f.cache.readBytes(key), before);
    QCOMPARE(store.errorMessage(), std::optional<QString>(APIError(500, QStringLiteral("Backend Error")).userText()));
}

// Runs on a QCoreApplication: the tests need an event loop for the asynchronous requests but no
// windows.
QTEST_GUILESS_MAIN(TestLabels)
#include "tst_labels.moc"
