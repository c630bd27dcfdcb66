/*
 * Seeds a temporary cache folder with JSON files, builds a MailStore over it and checks what the
 * store holds right after construction, so loading is tested through the same files the store
 * would find on disk. The accounts file decides which per-account files count, and the paths under
 * it are the account's address followed by a name such as labels or list-INBOX. A second group of
 * tests runs small operations on a loaded store and counts the change signals they cause. Tests
 * that need a folder create their own fixtures and so share no state; the last one looks at the
 * process-wide store instead.
 */
#include "StoreFixture.h"
#include "support/MailStoreTesting.h"

#include "gmail/AuthService.h"
#include "gmail/HttpExchange.h"
#include "store/InboxListReads.h"
#include "store/MasterStore.h"
#include "store/RelayClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <type_traits>

// The settings types travel through test tables as QVariant values, in addColumn and QFETCH, which
// needs them known to the meta-type system.
Q_DECLARE_METATYPE(AppSettings)
Q_DECLARE_METATYPE(AccountSettings)

// A plain QNetworkAccessManager sends a POST again when its connection drops before the answer:
// the store, the services and their exchange take only the project's manager.
static_assert(std::is_convertible_v<NetworkAccessManager *, decltype(MailStore::Services::network)>);
// The positive check alone would still hold if the member were widened to a type both pointers
// convert to. This negative one breaks the build as soon as a plain Qt manager is accepted.
static_assert(!std::is_convertible_v<QNetworkAccessManager *, decltype(MailStore::Services::network)>);
static_assert(std::is_convertible_v<NetworkAccessManager *, decltype(MasterStore::Services::network)>);
static_assert(!std::is_convertible_v<QNetworkAccessManager *, decltype(MasterStore::Services::network)>);
// These are constructor parameters and not members, so constructibility is asked here; unlike
// convertibility it also counts explicit constructors.
static_assert(std::is_constructible_v<RelayClient, QUrl, NetworkAccessManager *>);
static_assert(!std::is_constructible_v<RelayClient, QUrl, QNetworkAccessManager *>);
static_assert(std::is_constructible_v<AuthService, Endpoints, Clock &, std::shared_ptr<KeychainBackend>, NetworkAccessManager *>);
static_assert(!std::is_constructible_v<AuthService, Endpoints, Clock &, std::shared_ptr<KeychainBackend>, QNetworkAccessManager *>);
// The manager is the first argument, with no object before it, so this also pins that send can be
// called without an HttpExchange instance.
static_assert(std::is_invocable_v<decltype(&HttpExchange::send), NetworkAccessManager *, QNetworkRequest, QByteArray,
                                  std::optional<QByteArray>, std::chrono::milliseconds, QPointer<Cancellation>>);
// The other arguments equal those of the check above, so the manager's type alone can make this
// call invalid. A change to the signature has to be made in both, or this one would hold for the
// wrong reason.
static_assert(!std::is_invocable_v<decltype(&HttpExchange::send), QNetworkAccessManager *, QNetworkRequest, QByteArray,
                                   std::optional<QByteArray>, std::chrono::milliseconds, QPointer<Cancellation>>);

namespace {

// The addresses serve both as map keys in the store and as folder names in the cache, which is why
// tests append "/labels" and the like to them.
const QString a = QStringLiteral("ann@example.com");
const QString b = QStringLiteral("bob@example.com");

MailAccount account(const QString &email, qint64 color = 0)
{
    MailAccount acc;
    acc.email = email;
    acc.name = email.section(QLatin1Char('@'), 0, 0);
    acc.colorIndex = color;
    return acc;
}

// Everything but the unread count is fixed, so the count tells one account's labels from
// another's: 3 for the first, 4 for the second, 9 for the one that must not appear.
MailLabel inbox(qint64 unread)
{
    MailLabel l;
    l.id = QStringLiteral("INBOX");
    l.name = QStringLiteral("INBOX");
    l.type = QStringLiteral("system");
    l.unread = unread;
    return l;
}

SendAsAlias alias(const QString &acc, const QString &email, bool isDefault)
{
    SendAsAlias s;
    s.account = acc;
    s.email = email;
    s.displayName = email;
    s.isDefault = isDefault;
    return s;
}

// The INBOX label matters beyond realism: the snoozing case further down removes it to get a
// summary with the same ids and a different value.
ThreadSummary row(const QString &acc, const QString &thread)
{
    ThreadSummary t;
    t.account = acc;
    t.threadID = thread;
    t.subject = QStringLiteral("Subject ") + thread;
    t.date = Date(700000000);
    t.labelIDs = {QStringLiteral("INBOX")};
    t.messageCount = 1;
    return t;
}

// Threads keep the order of the list given. The page token is set so that a test can see the
// optional value survive the trip through the file.
Page page(const QString &acc, std::initializer_list<const char *> threads)
{
    Page p;
    for (const char *t : threads)
        p.threads.append(row(acc, QString::fromLatin1(t)));
    p.nextPageToken = QStringLiteral("next");
    p.refreshed = Date(700000100);
    return p;
}

// Order is kept, so comparing the result checks the order of a page as well as its content.
QStringList threadIds(const Page &p)
{
    QStringList out;
    for (const ThreadSummary &t : p.threads)
        out.append(t.threadID);
    return out;
}

// Built from the addresses above, which must stay defined earlier: dynamic initialization within
// one source file runs from top to bottom.
const ListKey inboxA{a, QStringLiteral("INBOX")};
const ListKey inboxB{b, QStringLiteral("INBOX")};

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once for
// each row and builds a new fixture every time.
class TestMailStore : public QObject
{
    Q_OBJECT

private slots:
    void emptyFolder_startsWithNothingAndDefaults();
    void twoAccounts_readEveryAccountFile();
    void longLists_eachReadIntoItsOwnAccount();
    void listReads_goToTheStoreOfTheirFolder();
    void brokenFiles_giveEmptyOrDefaultAndOthersStillRead();
    void brokenAccountsFile_readsNoAccountFiles();
    void appSettingsFile_laidOverDefaults_data();
    void appSettingsFile_laidOverDefaults();
    void accountSettingsFile_laidOverDefaults_data();
    void accountSettingsFile_laidOverDefaults();
    void observation_data();
    void observation();
    void shared_isOneInstance();
};

void TestMailStore::emptyFolder_startsWithNothingAndDefaults()
{
    StoreFixture f;
    const auto store = f.make();
    // Missing files are no error: collections come up empty, settings equal a default-constructed
    // value and no error message is set.
    QVERIFY(store->accounts().isEmpty());
    QCOMPARE(store->settings(), AppSettings{});
    QVERIFY(store->contacts().isEmpty());
    QVERIFY(store->pendingUnregister().isEmpty());
    QVERIFY(store->labels().isEmpty());
    QVERIFY(store->aliases().isEmpty());
    QVERIFY(store->pages().isEmpty());
    QVERIFY(store->accountSettings().isEmpty());
    QVERIFY(store->online());
    QVERIFY(!store->errorMessage());
    QVERIFY(!store->deviceToken());
    QCOMPARE(store->revision(), 0);
    QCOMPARE(store->listGeneration(), 0);
    QVERIFY(!MailStoreTesting(*store).contactsWrite().isValid());
    QCOMPARE(store->relay().serviceBaseURL(), f.services().endpoints.serviceUrl);
    // A store-owned token service over the injected clock.
    QCOMPARE(&store->auth().clock(), static_cast<Clock *>(&f.clock));
}

void TestMailStore::twoAccounts_readEveryAccountFile()
{
    StoreFixture f;
    // The store learns from this file whose folders to read; without it the per-account files
    // below would stay unread.
    f.cache.writeCacheFile(QList<MailAccount>{account(a, 0), account(b, 1)}, QStringLiteral("accounts"));
    f.cache.writeCacheFile(QList<MailLabel>{inbox(3)}, a + QStringLiteral("/labels"));
    f.cache.writeCacheFile(QList<MailLabel>{inbox(4)}, b + QStringLiteral("/labels"));
    f.cache.writeCacheFile(QList<SendAsAlias>{alias(a, a, true)}, a + QStringLiteral("/aliases"));
    f.cache.writeCacheFile(QList<SendAsAlias>{alias(b, b, true)}, b + QStringLiteral("/aliases"));
    // Settings are written for the second account alone, so one store shows both outcomes: stored
    // days of 7 there and plain defaults for the first account.
    f.writeJson(b + QStringLiteral("/settings"), QJsonObject{{QStringLiteral("syncDays"), 7}});
    f.cache.writeCacheFile(page(a, {"t1", "t2"}), a + QStringLiteral("/list-INBOX"));
    f.cache.writeCacheFile(page(b, {"t3"}), b + QStringLiteral("/list-INBOX"));
    Contact c{QStringLiteral("cy@example.com"), QStringLiteral("Cy"), 2, Date(5)};
    // The file holds a map keyed by address, the same shape in which the store hands contacts out.
    f.cache.writeCacheFile(QHash<QString, Contact>{{c.email, c}}, QStringLiteral("contacts"));
    f.cache.writeCacheFile(QList<QString>{QStringLiteral("gone@example.com")}, QStringLiteral("pending-unregister"));
    // Another list of a known account and files of an unknown account are not read.
    f.cache.writeCacheFile(page(a, {"s1"}), a + QStringLiteral("/list-STARRED"));
    f.cache.writeCacheFile(QList<MailLabel>{inbox(9)}, QStringLiteral("old@example.com/labels"));

    const auto store = f.make();
    QCOMPARE(store->accounts(), (QList<MailAccount>{account(a, 0), account(b, 1)}));
    QCOMPARE(store->labels().value(a), QList<MailLabel>{inbox(3)});
    QCOMPARE(store->labels().value(b), QList<MailLabel>{inbox(4)});
    // Three label files exist on disk, and a size of 2 proves that the one of the unlisted account
    // was left out.
    QCOMPARE(store->labels().size(), 2);
    QCOMPARE(store->aliases().value(b), QList<SendAsAlias>{alias(b, b, true)});
    QCOMPARE(store->accountSettings().value(a), AccountSettings{});
    QCOMPARE(store->accountSettings().value(b).syncDays, 7);
    // The same proof for lists: the STARRED page was written for a known account, yet just the two
    // INBOX pages are loaded.
    QCOMPARE(store->pages().size(), 2);
    QCOMPARE(threadIds(store->pages().value(inboxA)), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    QCOMPARE(store->pages().value(inboxA).nextPageToken, std::optional<QString>(QStringLiteral("next")));
    QCOMPARE(threadIds(store->pages().value(inboxB)), QStringList{QStringLiteral("t3")});
    QCOMPARE(store->contacts().value(c.email), c);
    QCOMPARE(store->pendingUnregister(), QSet<QString>{QStringLiteral("gone@example.com")});
}

// Lists long enough to be read on workers land with their own accounts, in their own order; a
// broken one among them is still skipped.
void TestMailStore::longLists_eachReadIntoItsOwnAccount()
{
    StoreFixture f;
    const QString c = QStringLiteral("cy@example.com");
    // Three accounts are listed but good pages are written for two; the third gets the broken file
    // further down.
    f.cache.writeCacheFile(QList<MailAccount>{account(a, 0), account(b, 1), account(c, 2)}, QStringLiteral("accounts"));
    QHash<QString, Page> written;
    for (const QString &acc : {a, b}) {
        Page p;
        // Ids run from "ann0" to "ann14999" and from "bob0" to "bob14999". With no id in common,
        // rows that landed with the wrong account or out of order cannot compare equal.
        for (int i = 0; i < 15000; ++i)
            p.threads.append(row(acc, acc.left(3) + QString::number(i)));
        // The final row carries a mark of its own, so a list cut short or joined from the wrong
        // pieces differs at its end.
        p.threads.last().snippet = QStringLiteral("the last of ") + acc;
        f.cache.writeCacheFile(p, acc + QStringLiteral("/list-INBOX"));
        written.insert(acc, p);
    }
    // JSON that stops inside the array, so parsing fails as a whole and the account gets no page.
    f.write(c + QStringLiteral("/list-INBOX"), "{\"threads\": [");
    // Guards the premise of the test. Passing 2 MiB (2,097,152 bytes) with 15,000 rows takes about
    // 140 bytes a row; if the stored form shrank below that, this line would fail instead of the
    // test quietly covering short lists.
    QVERIFY(QFileInfo(f.cache.cacheFileURL(a + QStringLiteral("/list-INBOX"))).size() > 2 * 1024 * 1024);

    const auto store = f.make();
    // Two pages for three accounts: the broken list leaves no entry behind, not even an empty one.
    QCOMPARE(store->pages().size(), 2);
    QCOMPARE(store->pages().value(inboxA).threads, written.value(a).threads);
    QCOMPARE(store->pages().value(inboxB).threads, written.value(b).threads);
}

// Lists read before the store is made go to the store they are handed to when it is of their
// folder: a store of another folder reads its own files, and a broken list is still skipped.
void TestMailStore::listReads_goToTheStoreOfTheirFolder()
{
    // Three separate folders: one the reads are started for, one of a store that must not use
    // them, and one with no files.
    StoreFixture f;
    StoreFixture other;
    StoreFixture empty;
    f.cache.writeCacheFile(QList<MailAccount>{account(a, 0), account(b, 1)}, QStringLiteral("accounts"));
    f.cache.writeCacheFile(page(a, {"t1", "t2"}), a + QStringLiteral("/list-INBOX"));
    // The second account's list is cut off, to see that a failed read is handed over and dropped
    // like one the store does itself.
    f.write(b + QStringLiteral("/list-INBOX"), "{\"threads\": [");
    other.cache.writeCacheFile(QList<MailAccount>{account(a, 0)}, QStringLiteral("accounts"));
    other.cache.writeCacheFile(page(a, {"o1"}), a + QStringLiteral("/list-INBOX"));

    QVERIFY(!InboxListReads::start(empty.cache)); // no accounts: nothing to read

    std::shared_ptr<InboxListReads> reads = InboxListReads::start(f.cache);
    QVERIFY(reads);
    // The store of the other folder has to come first. The matching store takes the reads, after
    // which there would be nothing left for a wrong store to take by mistake.
    MailStore::Services elsewhere = other.services();
    elsewhere.listReads = reads;
    const MailStore otherStore(elsewhere);
    // Both folders hold an INBOX list for the same address, so the address cannot tell them apart.
    // "o1" shows the store read its own file; "t1" and "t2" would mean it took the reads.
    QCOMPARE(threadIds(otherStore.pages().value(inboxA)), QStringList{QStringLiteral("o1")});
    QVERIFY(reads->has(a)); // left alone

    MailStore::Services own = f.services();
    own.listReads = reads;
    const MailStore store(own);
    // The broken list counts as taken too, although it yields no page; the size of 1 below is the
    // good one.
    QVERIFY(!reads->has(a) && !reads->has(b)); // taken by the store
    QCOMPARE(store.pages().size(), 1);
    QCOMPARE(threadIds(store.pages().value(inboxA)), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    QCOMPARE(store.pages().value(inboxA).nextPageToken, std::optional<QString>(QStringLiteral("next")));
}

void TestMailStore::brokenFiles_giveEmptyOrDefaultAndOthersStillRead()
{
    StoreFixture f;
    f.cache.writeCacheFile(QList<MailAccount>{account(a), account(b)}, QStringLiteral("accounts"));
    // The theme stands complete before the cut, yet the test expects plain defaults: a file that
    // does not parse contributes nothing.
    f.write(QStringLiteral("settings"), "{\"theme\": \"dark\", ");          // truncated
    f.write(QStringLiteral("contacts"), "[1, 2]");                          // wrong shape
    f.write(QStringLiteral("pending-unregister"), "{\"a\": 1}");            // not an array
    f.write(a + QStringLiteral("/labels"), "not json");                    // unreadable ...
    f.cache.writeCacheFile(QList<SendAsAlias>{alias(a, a, false)}, a + QStringLiteral("/aliases")); // ... but aliases read
    // Starts from a valid page and removes one key, so the missing "older" is the sole reason for
    // this list to be rejected.
    QJsonObject noOlder = page(a, {"t1"}).toJson();
    noOlder.remove(QStringLiteral("older"));
    f.writeJson(a + QStringLiteral("/list-INBOX"), noOlder);
    f.write(b + QStringLiteral("/settings"), "");                          // empty file
    f.cache.writeCacheFile(QList<MailLabel>{inbox(2)}, b + QStringLiteral("/labels"));
    f.cache.writeCacheFile(page(b, {"t9"}), b + QStringLiteral("/list-INBOX"));

    const auto store = f.make();
    QCOMPARE(store->accounts().size(), 2);
    QCOMPARE(store->settings(), AppSettings{});
    QVERIFY(store->contacts().isEmpty());
    QVERIFY(store->pendingUnregister().isEmpty());
    // A file that cannot be read leaves the account without an entry. Settings differ: there the
    // account has an entry with defaults, as checked below.
    QVERIFY(!store->labels().contains(a));
    // Files are judged one by one, so the broken labels of this account do not cost it its
    // aliases.
    QCOMPARE(store->aliases().value(a).size(), 1);
    QVERIFY(!store->pages().contains(inboxA));
    QCOMPARE(store->accountSettings().value(b), AccountSettings{});
    QVERIFY(store->accountSettings().contains(a)); // missing file: still an entry
    QCOMPARE(store->labels().value(b), QList<MailLabel>{inbox(2)});
    QCOMPARE(threadIds(store->pages().value(inboxB)), QStringList{QStringLiteral("t9")});
    // Nothing is written back or removed.
    QCOMPARE(*f.cache.readBytes(a + QStringLiteral("/labels")), QByteArray("not json"));
}

void TestMailStore::brokenAccountsFile_readsNoAccountFiles()
{
    StoreFixture f;
    // Well-formed JSON of the right outer shape, but the element lacks keys. The labels file
    // beside it is good and still goes unread, since no account names it.
    f.write(QStringLiteral("accounts"), "[{\"email\": \"ann@example.com\"}]"); // required keys missing
    f.cache.writeCacheFile(QList<MailLabel>{inbox(3)}, a + QStringLiteral("/labels"));
    f.writeJson(QStringLiteral("settings"), QJsonObject{{QStringLiteral("badge"), false}});

    const auto store = f.make();
    QVERIFY(store->accounts().isEmpty());
    QVERIFY(store->labels().isEmpty());
    QVERIFY(store->accountSettings().isEmpty());
    // The default for badge is true, so false can come from the file alone: app settings do not
    // depend on the accounts.
    QCOMPARE(store->settings().badge, false);
}

// The files are given as raw bytes and not written from an AppSettings, so a row can hold what the
// encoder would never produce.
void TestMailStore::appSettingsFile_laidOverDefaults_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<AppSettings>("expected");

    AppSettings dark;
    dark.theme = AppSettings::Theme::dark;
    QTest::newRow("theme kept, missing badge defaults") << QByteArray(R"({"theme":"dark"})") << dark;
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"theme":"dark","futureOption":[1,2]})") << dark;

    // Expected values start from the defaults and change four fields, so the comparison also
    // covers the fields the file leaves out.
    AppSettings several;
    several.badge = false;
    several.inboxTabs = true;
    several.snoozeMorning = 420;
    several.appearanceStyle = AppSettings::AppearanceStyle::material;
    QTest::newRow("several stored values")
        << QByteArray(R"({"badge":false,"inboxTabs":true,"snoozeMorning":420,"appearanceStyle":"material"})") << several;

    // One bad value discards the whole file. Here badge is a valid false, and the result is still
    // all defaults, not a mix.
    QTest::newRow("no case of the enumeration") << QByteArray(R"({"theme":"sepia","badge":false})") << AppSettings{};
    QTest::newRow("one value of the wrong type") << QByteArray(R"({"badge":"no","theme":"dark"})") << AppSettings{};
    // A fraction is not rounded to 480 or 481; it counts as a wrong type and takes the valid theme
    // down with it.
    QTest::newRow("fraction in an integer") << QByteArray(R"({"snoozeMorning":480.5,"theme":"dark"})") << AppSettings{};
    QTest::newRow("array") << QByteArray(R"([{"theme":"dark"}])") << AppSettings{};
    QTest::newRow("scalar") << QByteArray("true") << AppSettings{};
    QTest::newRow("empty object") << QByteArray("{}") << AppSettings{};
    QTest::newRow("not JSON") << QByteArray("theme=dark") << AppSettings{};
}

void TestMailStore::appSettingsFile_laidOverDefaults()
{
    QFETCH(QByteArray, file);
    QFETCH(AppSettings, expected);
    StoreFixture f;
    f.write(QStringLiteral("settings"), file);
    // The store is a temporary that lives until the end of the full expression, so the settings
    // are still there while they are compared.
    QCOMPARE(f.make()->settings(), expected);
}

void TestMailStore::accountSettingsFile_laidOverDefaults_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<AccountSettings>("expected");

    AccountSettings days;
    days.syncDays = 7;
    QTest::newRow("one key") << QByteArray(R"({"syncDays":7})") << days;

    AccountSettings lists;
    // The stored array stands in place of the default one and is not merged with it, so the
    // expected value holds this single category.
    lists.mutedCategories = {QStringLiteral("CATEGORY_SOCIAL")};
    lists.notify = AccountSettings::Notify::important;
    QTest::newRow("array replaced whole")
        << QByteArray(R"({"mutedCategories":["CATEGORY_SOCIAL"],"notify":"important"})") << lists;
    QTest::newRow("bad notify case") << QByteArray(R"({"notify":"some","syncDays":7})") << AccountSettings{};
    // Element types are checked too: the number in a list of strings makes the file invalid, and
    // the valid syncDays of 7 is lost with it.
    QTest::newRow("array of strings holding a number") << QByteArray(R"({"notifyLabels":[1],"syncDays":7})") << AccountSettings{};
}

void TestMailStore::accountSettingsFile_laidOverDefaults()
{
    QFETCH(QByteArray, file);
    QFETCH(AccountSettings, expected);
    StoreFixture f;
    // The account has to be listed, or its settings file would not be read and rows that expect
    // defaults would pass without testing anything.
    f.cache.writeCacheFile(QList<MailAccount>{account(a)}, QStringLiteral("accounts"));
    f.write(a + QStringLiteral("/settings"), file);
    QCOMPARE(f.make()->accountSettings().value(a), expected);
}

namespace {

using Operation = std::function<void(MailStore &)>;
struct ObservationCase
{
    const char *name;
    Operation op;
    QStringList fired; // "signal=count", sorted
};

// Builds the same list in the same order on each call, which lets a test row carry just an index.
QList<ObservationCase> observationCases()
{
    // Captured by copy in the cases below, because the operations run after this function has
    // returned.
    const ThreadSummary t1 = row(a, QStringLiteral("t1"));
    return {
        {"equal text assigned twice notifies once",
         [](MailStore &s) {
             s.setErrorMessage(QStringLiteral("boom"));
             s.setErrorMessage(QStringLiteral("boom"));
         },
         {QStringLiteral("errorMessageChanged=1")}},
        {"pages assigned its own value notifies every time",
         [](MailStore &s) {
             // Unlike the text setter this one does not compare: the pages are handed back
             // unchanged and both calls are counted.
             MailStoreTesting(s).setPages(s.pages());
             MailStoreTesting(s).setPages(s.pages());
         },
         {QStringLiteral("pagesChanged=2")}},
        {"removing an absent entry in place notifies",
         [](MailStore &s) { MailStoreTesting(s).mutateLabels([](auto &l) { l.remove(QStringLiteral("nobody@example.com")); }); },
         {QStringLiteral("labelsChanged=1")}},
        {"inserting an element already in a set notifies",
         [](MailStore &s) {
             // The second insert leaves the set as it was and still counts, so a caller who wants
             // silence has to check before mutating.
             MailStoreTesting(s).mutateNeedsSignIn([](auto &n) { n.insert(a); });
             MailStoreTesting(s).mutateNeedsSignIn([](auto &n) { n.insert(a); });
         },
         {QStringLiteral("needsSignInChanged=2")}},
        {"equal list, set and settings notify nobody",
         [](MailStore &s) {
             // Each setter receives the value already held. With no settings file that is the
             // default, and a new store is online with no mailbox selected.
             MailStoreTesting(s).setAccounts(s.accounts());
             MailStoreTesting(s).setNeedsSignIn({});
             MailStoreTesting(s).setSettings(AppSettings{});
             s.setComposeRequested(false);
             s.setSelectedMailbox(std::nullopt);
             MailStoreTesting(s).setOnlineValue(true);
         },
         {}},
        {"changed values notify once each",
         [](MailStore &s) {
             // The selection starts empty, so the first call notifies, the repeat does not and the
             // move to STARRED does, which makes 2.
             s.setSelectedMailbox(Mailbox::unified());
             s.setSelectedMailbox(Mailbox::unified());
             s.setSelectedMailbox(Mailbox::folder(QStringLiteral("STARRED")));
             s.setDeleteRequests(s.deleteRequests() + 1);
             AppSettings changed = s.settings();
             changed.badge = false;
             MailStoreTesting(s).setSettings(changed);
         },
         {QStringLiteral("deleteRequestsChanged=1"), QStringLiteral("selectedMailboxChanged=2"),
          QStringLiteral("settingsChanged=1")}},
        {"snoozing compares the whole summary",
         [t1](MailStore &s) {
             // Set, repeated, then set with the same ids but without the INBOX label: 1 + 0 + 1
             // signals. A comparison by id would give 1.
             s.setSnoozing(t1);
             s.setSnoozing(t1);
             ThreadSummary read = t1;
             read.labelIDs.removeAll(QStringLiteral("INBOX"));
             s.setSnoozing(read);
         },
         {QStringLiteral("snoozingChanged=2")}},
        {"bookkeeping changes notify nobody",
         [t1](MailStore &s) {
             // These accessors return references to internal state, and writing through them
             // bypasses the setters and with them the signals.
             MailStoreTesting(s).lastOpened() = t1;
             MailStoreTesting(s).labelsLoading().insert(a);
             MailStoreTesting(s).labelsQueued().insert(a);
             MailStoreTesting(s).foldedNames().insert(a, {QStringLiteral("Ann"), {QStringLiteral("ann")}});
             MailStoreTesting(s).depth().insert(inboxA, 73);
             MailStoreTesting(s).edits().insert(t1.id(), LocalEdit{});
         },
         {}},
    };
}

} // namespace

void TestMailStore::observation_data()
{
    QTest::addColumn<int>("index");
    const QList<ObservationCase> cases = observationCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestMailStore::observation()
{
    QFETCH(int, index);
    // The list is built again here, and its fixed order makes the index from the table point at
    // the same case.
    const ObservationCase c = observationCases().at(index);
    StoreFixture f;
    f.cache.writeCacheFile(QList<MailAccount>{account(a)}, QStringLiteral("accounts"));
    f.cache.writeCacheFile(page(a, {"t1"}), a + QStringLiteral("/list-INBOX"));
    const auto store = f.make();
    // Attached after loading, so the count covers the operation alone.
    SignalCounter counter(store.get());
    c.op(*store);
    // The whole list is compared, so a signal nobody expected fails the case as much as a missing
    // one.
    QCOMPARE(counter.fired(), c.fired);
}

void TestMailStore::shared_isOneInstance()
{
    MailStore &first = MailStore::shared();
    QCOMPARE(&MailStore::shared(), &first);
    // The shared store uses the shared token service, where a store made by the fixture has one of
    // its own.
    QCOMPARE(&first.auth(), &AuthService::shared());
}

// Runs on a core application without a display. The include after it brings in the meta-object
// code for a class declared in a source file.
QTEST_GUILESS_MAIN(TestMailStore)
#include "tst_mailstore.moc"
