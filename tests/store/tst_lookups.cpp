/*
 * Checks what the mail store answers when asked about accounts, settings, aliases, contacts, rows
 * and unread counts. Each test builds its own store with StoreFixture, plants state through
 * MailStoreTesting without any sync, and reads it back through the store's public methods. Where
 * reads must stay silent, a SignalCounter is attached and the fired signals are compared at the
 * end, so the point at which it is created decides what is counted. Keys matter throughout:
 * labels, aliases and settings are held per account e-mail, pages per account and list.
 */
#include "StoreFixture.h"
#include "support/MailStoreTesting.h"

#include <QTest>

#include <limits>

using Aliases = QHash<QString, QList<SendAsAlias>>;
// Needed for the optional columns of defaultSender_data(), since QTest accepts only declared
// metatypes.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString a = QStringLiteral("ann@example.com");
const QString b = QStringLiteral("bob@example.com");

// Two calls with the same address give equal accounts, which lets a test compare a lookup result
// with a newly built value.
MailAccount account(const QString &email)
{
    MailAccount acc;
    acc.email = email;
    acc.name = email;
    return acc;
}

SendAsAlias alias(const QString &acc, const QString &email, bool isDefault = false)
{
    SendAsAlias s;
    s.account = acc;
    s.email = email;
    s.isDefault = isDefault;
    return s;
}

MailLabel label(const QString &id, qint64 unread)
{
    MailLabel l;
    l.id = id;
    l.name = id;
    l.type = QStringLiteral("system");
    l.unread = unread;
    return l;
}

// `last` is the time in seconds handed to Date; it matters for ranking only when scores tie.
Contact contact(const QString &email, const QString &name, double score = 1, double last = 0)
{
    return Contact{email, name, score, Date(last)};
}

// With `message` set this is a message row, whose id differs from that of the conversation row
// with the same thread.
ThreadSummary row(const QString &acc, const QString &thread, std::optional<QString> message = std::nullopt)
{
    ThreadSummary t;
    t.account = acc;
    t.threadID = thread;
    t.subject = thread;
    t.messageID = std::move(message);
    return t;
}

// Keeps the order of the contacts, because the ranking is part of what the tests compare.
QStringList emails(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out.append(c.email);
    return out;
}

} // namespace

class TestLookups : public QObject
{
    Q_OBJECT

private slots:
    void accountLookups_compareExactly();
    void accountSettings_defaultsWithoutStoring();
    void allAliases_inAccountOrder();
    void defaultSender_data();
    void defaultSender();
    void suggestContacts_data();
    void suggestContacts();
    void suggestContacts_ranksByScoreThenRecency();
    void foldedName_cachedUntilTheNameChanges();
    void selectedThreadSummary_keepsLastOpenedForTheSameId();
    void thread_findsRowsOfAnyPageAndMessageRows();
    void unreadTotals();
    void unreadTotals_saturate_data();
    void unreadTotals_saturate();
    void setDockBadge_passesCountToSink();
};

// Addresses are matched as they stand: neither a capital letter nor a leading blank is forgiven.
void TestLookups::accountLookups_compareExactly()
{
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    QCOMPARE(store->account(b), std::optional<MailAccount>(account(b)));
    QVERIFY(store->hasAccount(a));
    QVERIFY(!store->account(QStringLiteral("Ann@example.com")));
    QVERIFY(!store->hasAccount(QStringLiteral("Ann@example.com")));
    QVERIFY(!store->hasAccount(QStringLiteral(" ann@example.com")));
}

void TestLookups::accountSettings_defaultsWithoutStoring()
{
    StoreFixture f;
    const auto store = f.make();
    SignalCounter counter(store.get());
    QCOMPARE(store->accountSettings(a).syncDays, 30);
    // Asking for an unknown account returns defaults, such as 30 days, but must not insert them,
    // as a lookup with operator[] on the hash would.
    QVERIFY(store->accountSettings().isEmpty());
    AccountSettings s;
    s.syncDays = 5;
    MailStoreTesting(*store).mutateAccountSettings([&](auto &m) { m.insert(a, s); });
    QCOMPARE(store->accountSettings(a), s);
    // One signal comes from the mutation; the reads before and after it add none.
    QCOMPARE(counter.fired(), QStringList{QStringLiteral("accountSettingsChanged=1")});
}

void TestLookups::allAliases_inAccountOrder()
{
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    // The first account has no entry at all, which must simply be skipped.
    MailStoreTesting(*store).setAliases({{b, {alias(b, QStringLiteral("b1@x.org")), alias(b, QStringLiteral("b2@x.org"))}}});
    QCOMPARE(store->allAliases(), (QList<SendAsAlias>{alias(b, QStringLiteral("b1@x.org")), alias(b, QStringLiteral("b2@x.org"))}));
    // Aliases of an account no longer in `accounts` are not offered.
    MailStoreTesting(*store).setAliases({{QStringLiteral("gone@x.org"), {alias(QStringLiteral("gone@x.org"), QStringLiteral("g@x.org"))}},
                       {a, {alias(a, a)}}});
    QCOMPARE(store->allAliases(), QList<SendAsAlias>{alias(a, a)});
}

// The cases turn on the difference between an account with no entry, which is passed over, and one
// with an empty entry, which ends the search with no sender.
void TestLookups::defaultSender_data()
{
    QTest::addColumn<Aliases>("aliases");
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<std::optional<QString>>("expected"); // alias e-mail

    const SendAsAlias bPlain = alias(b, QStringLiteral("b-plain@x.org"));
    const SendAsAlias bDefault = alias(b, QStringLiteral("b-default@x.org"), true);
    const SendAsAlias aPlain = alias(a, QStringLiteral("a-plain@x.org"));
    const SendAsAlias aOther = alias(a, QStringLiteral("a-other@x.org"));
    const std::optional<QString> none;

    // The first account has no entry, so the second is used, and its default wins although a plain
    // alias precedes it.
    QTest::newRow("nothing given: first account with an entry, its default")
        << Aliases{{b, {bPlain, bDefault}}} << none << std::optional<QString>(bDefault.email);
    QTest::newRow("given account's empty entry: nothing, even when others have aliases")
        << Aliases{{a, {}}, {b, {bDefault}}} << std::optional<QString>(a) << none;
    QTest::newRow("given account without entry: as if none given")
        << Aliases{{b, {bDefault}}} << std::optional<QString>(a) << std::optional<QString>(bDefault.email);
    QTest::newRow("no default: the first alias")
        << Aliases{{a, {aPlain, aOther}}} << std::optional<QString>(a) << std::optional<QString>(aPlain.email);
    // The first account does have an entry, though an empty one, so the second account's default
    // is never reached.
    QTest::newRow("first account's empty entry stops the fall-back")
        << Aliases{{a, {}}, {b, {bDefault}}} << none << none;
    QTest::newRow("no aliases at all") << Aliases{} << none << none;
}

void TestLookups::defaultSender()
{
    // The Aliases name is needed here, because a comma inside the hash type would split the
    // macro's arguments.
    QFETCH(Aliases, aliases);
    QFETCH(std::optional<QString>, given);
    QFETCH(std::optional<QString>, expected);
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    MailStoreTesting(*store).setAliases(aliases);
    const std::optional<SendAsAlias> sender = store->defaultSender(given);
    // Reduced to the e-mail, with nullopt for no sender, so that one column covers both outcomes.
    QCOMPARE(sender ? std::optional<QString>(sender->email) : std::nullopt, expected);
}

// The expected lists rest on the contacts and scores planted in suggestContacts(); changing a
// score there can reorder them.
void TestLookups::suggestContacts_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    const QString mary = QStringLiteral("msmith@example.com");
    const QString jo = QStringLiteral("jo.banks@example.com");
    const QString dj = QStringLiteral("dj@example.com");
    const QString eve = QStringLiteral("eve@example.com");
    // "jo" begins one address and the second part of "Mary-Jo". The address match comes first
    // because its score is 4 against 2.
    QTest::newRow("name part and address") << QStringLiteral("jo") << 5 << QStringList{jo, mary};
    // The hyphen separates name parts, so this prefix fits no single part and matches only the
    // whole folded name "mary-jo smith".
    QTest::newRow("whole folded name across the hyphen") << QStringLiteral("mary-j") << 5 << QStringList{mary};
    // The letter đ has no Unicode decomposition, so dropping combining marks is not enough to fold
    // it; it needs a mapping of its own. "Đor" becomes "dor", the start of "dorde".
    QTest::newRow("đ folds to d") << QStringLiteral("Đor") << 5 << QStringList{dj};
    QTest::newRow("plain d finds Đorđe") << QStringLiteral("dorde") << 5 << QStringList{dj};
    QTest::newRow("accents and case folded") << QStringLiteral("ÉLO") << 5 << QStringList{eve};
    QTest::newRow("capital prefix matches a lower-case address") << QStringLiteral("JO.B") << 5 << QStringList{jo};
    // A no-break space is trimmed like the ordinary blank and the tab, while the line break in the
    // next case is not.
    QTest::newRow("blanks and tab trimmed") << QStringLiteral(" \t\u00a0jo ") << 5 << QStringList{jo, mary};
    QTest::newRow("a line break is kept") << QStringLiteral("jo\n") << 5 << QStringList{};
    // Every string starts with the empty one, so a prefix trimmed to nothing must be answered with
    // nothing, or all contacts would match.
    QTest::newRow("only blanks") << QStringLiteral("   ") << 5 << QStringList{};
    QTest::newRow("limit 0") << QStringLiteral("jo") << 0 << QStringList{};
    // Two contacts match; the one with the higher score must survive the cut, so ranking has to
    // come before the limit.
    QTest::newRow("limit cuts after ranking") << QStringLiteral("jo") << 1 << QStringList{jo};
    // "mith" occurs inside both the address and the surname, but only the start of an address, a
    // name or a name part counts.
    QTest::newRow("middle of a word does not match") << QStringLiteral("mith") << 5 << QStringList{};
}

void TestLookups::suggestContacts()
{
    QFETCH(QString, prefix);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setContacts({
        {QStringLiteral("msmith@example.com"), contact(QStringLiteral("msmith@example.com"), QStringLiteral("Mary-Jo Smith"), 2)},
        {QStringLiteral("jo.banks@example.com"), contact(QStringLiteral("jo.banks@example.com"), QStringLiteral("Banks"), 4)},
        {QStringLiteral("dj@example.com"), contact(QStringLiteral("dj@example.com"), QStringLiteral("Đorđe Petrović"), 1)},
        {QStringLiteral("eve@example.com"), contact(QStringLiteral("eve@example.com"), QStringLiteral("Éloïse Martin"), 1)},
    });
    QCOMPARE(emails(store->suggestContacts(prefix, limit)), expected);
}

void TestLookups::suggestContacts_ranksByScoreThenRecency()
{
    StoreFixture f;
    const auto store = f.make();
    // The score 5 wins despite the oldest date, 100. The two scores of 3 are then ordered by
    // recency, 1000 before 900.
    MailStoreTesting(*store).setContacts({
        {QStringLiteral("s3@x.org"), contact(QStringLiteral("s3@x.org"), QStringLiteral("Sam Three"), 3, 900)},
        {QStringLiteral("s5@x.org"), contact(QStringLiteral("s5@x.org"), QStringLiteral("Sam Five"), 5, 100)},
        {QStringLiteral("s3new@x.org"), contact(QStringLiteral("s3new@x.org"), QStringLiteral("Sam New"), 3, 1000)},
    });
    QCOMPARE(emails(store->suggestContacts(QStringLiteral("sam"), 5)),
             (QStringList{QStringLiteral("s5@x.org"), QStringLiteral("s3new@x.org"), QStringLiteral("s3@x.org")}));
}

// The list holds the whole folded name first, then its parts. It is cached by e-mail and stays
// valid as long as the name is the same.
void TestLookups::foldedName_cachedUntilTheNameChanges()
{
    StoreFixture f;
    const auto store = f.make();
    SignalCounter counter(store.get());
    Contact c = contact(QStringLiteral("x@x.org"), QStringLiteral("Ana_María  de.la-Cruz"));
    // The whole name keeps its double blank and punctuation. Splitting at underscore, blank, dot
    // and hyphen gives five parts, with no empty one for the double blank.
    const QStringList words{QStringLiteral("ana_maria  de.la-cruz"), QStringLiteral("ana"), QStringLiteral("maria"),
                            QStringLiteral("de"), QStringLiteral("la"), QStringLiteral("cruz")};
    QCOMPARE(store->foldedName(c), words);
    QCOMPARE(MailStoreTesting(*store).foldedNames().value(c.email).words, words);
    // A stale entry under the same name is served as is: proof that it is cached.
    MailStoreTesting(*store).foldedNames()[c.email].words = {QStringLiteral("cached")};
    QCOMPARE(store->foldedName(c), QStringList{QStringLiteral("cached")});
    c.name = QStringLiteral("Đuro");
    // The e-mail is unchanged, so only the new name can invalidate the entry. A single-word name
    // appears twice, as whole name and as part.
    QCOMPARE(store->foldedName(c), (QStringList{QStringLiteral("duro"), QStringLiteral("duro")}));
    c.name.clear();
    // An empty name still yields its whole name, the empty string, but no parts.
    QCOMPARE(store->foldedName(c), QStringList{QString()});
    // Filling the cache is not a change of state for listeners, so no signal may fire.
    QCOMPARE(counter.fired(), QStringList{});
}

void TestLookups::selectedThreadSummary_keepsLastOpenedForTheSameId()
{
    StoreFixture f;
    const auto store = f.make();
    const ThreadSummary t1 = row(a, QStringLiteral("t1"));
    QVERIFY(!store->selectedThreadSummary());
    MailStoreTesting(*store).setPages({{ListKey{a, QStringLiteral("INBOX")}, Page{{t1}, {}, {}, false}}});
    store->setSelectedThread(t1.id());
    // Attached after the page and the selection are set up, so the counts at the end cover only
    // the later calls.
    SignalCounter counter(store.get());
    QCOMPARE(store->selectedThreadSummary(), std::optional<ThreadSummary>(t1));
    QCOMPARE(MailStoreTesting(*store).lastOpened(), std::optional<ThreadSummary>(t1));

    MailStoreTesting(*store).setPages({}); // a refresh dropped it from every list
    // The row is in no page any more and comes from lastOpened, which serves it only while the
    // selected id is the same.
    QCOMPARE(store->selectedThreadSummary(), std::optional<ThreadSummary>(t1));
    store->setSelectedThread(row(a, QStringLiteral("t2")).id());
    // No page holds t2, and the remembered row belongs to t1, so it must not be shown for the new
    // selection.
    QVERIFY(!store->selectedThreadSummary());
    // One signal each for emptying the pages and for changing the selection; reading the summary
    // fires none.
    QCOMPARE(counter.fired(), (QStringList{QStringLiteral("pagesChanged=1"), QStringLiteral("selectedThreadChanged=1")}));
}

// All three rows share the thread id t1. Only the account and the message id tell them apart, so
// the lookup must use the full row id and search the pages of every account.
void TestLookups::thread_findsRowsOfAnyPageAndMessageRows()
{
    StoreFixture f;
    const auto store = f.make();
    const ThreadSummary inboxRow = row(a, QStringLiteral("t1"));
    const ThreadSummary messageRow = row(a, QStringLiteral("t1"), QStringLiteral("m7"));
    const ThreadSummary other = row(b, QStringLiteral("t1"));
    MailStoreTesting(*store).setPages({
        {ListKey{a, QStringLiteral("INBOX")}, Page{{inboxRow}, {}, {}, false}},
        {ListKey{a, QStringLiteral("?from:x")}, Page{{messageRow}, {}, {}, false}},
        {ListKey{b, QStringLiteral("STARRED")}, Page{{other}, {}, {}, false}},
    });
    QCOMPARE(store->thread(inboxRow.id()), std::optional<ThreadSummary>(inboxRow));
    QCOMPARE(store->thread(messageRow.id()), std::optional<ThreadSummary>(messageRow));
    QCOMPARE(store->thread(other.id()), std::optional<ThreadSummary>(other));
    // A bare thread id names no account and so is not a row id.
    QVERIFY(!store->thread(QStringLiteral("t1")));
    // m7 used as a thread id must not find the row whose message id is m7.
    QVERIFY(!store->thread(row(a, QStringLiteral("m7")).id()));
}

void TestLookups::unreadTotals()
{
    StoreFixture f;
    const auto store = f.make();
    QCOMPARE(store->totalInboxUnread(), 0);
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    QCOMPARE(store->totalInboxUnread(), 0); // labels never fetched
    // Only the first INBOX label of an account counts, so 9 and 100 are ignored, and the 50 of an
    // account not in the list is left out: 3 + 0 = 3.
    MailStoreTesting(*store).setLabels({
        {a, {label(QStringLiteral("STARRED"), 9), label(QStringLiteral("INBOX"), 3), label(QStringLiteral("INBOX"), 100)}},
        {b, {label(QStringLiteral("SENT"), 1)}},
        {QStringLiteral("gone@x.org"), {label(QStringLiteral("INBOX"), 50)}},
    });
    QCOMPARE(store->inboxUnread(account(a)), 3); // the first INBOX label
    QCOMPARE(store->inboxUnread(account(b)), 0);
    QCOMPARE(store->totalInboxUnread(), 3);
    // Appending an INBOX label for the second account must show at once in the total: 3 + 4 = 7.
    MailStoreTesting(*store).mutateLabels([&](auto &l) { l[b].append(label(QStringLiteral("INBOX"), 4)); });
    QCOMPARE(store->totalInboxUnread(), 7);
}

void TestLookups::unreadTotals_saturate_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<qint64>("total");
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    // The exact sum would be 2 above the largest qint64, so the total stops at that limit.
    QTest::newRow("past the largest") << most << qint64(2) << most;
    QTest::newRow("both huge") << most - 1 << most - 1 << most;
    QTest::newRow("past the smallest") << least << qint64(-1) << least;
    // The exact sum fits, as the smallest value lies one further from zero than the largest. It
    // must come out as -1, not clamped.
    QTest::newRow("opposite extremes") << most << least << qint64(-1);
}

// Cached counts may be absurd; the sum must not overflow.
void TestLookups::unreadTotals_saturate()
{
    // The two counts go to different accounts, because the total adds up accounts and takes one
    // INBOX label from each.
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(qint64, total);
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    MailStoreTesting(*store).setLabels({{a, {label(QStringLiteral("INBOX"), first)}}, {b, {label(QStringLiteral("INBOX"), second)}}});
    QCOMPARE(store->totalInboxUnread(), total);
}

void TestLookups::setDockBadge_passesCountToSink()
{
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setDockBadge(7);
    MailStoreTesting(*store).setDockBadge(0);
    // Zero reaches the sink like any other count; dropping it would leave the old number 7 on the
    // badge.
    QCOMPARE(f.badge.counts, (QList<long long>{7, 0}));
    store->setBadgeSink(nullptr);
    MailStoreTesting(*store).setDockBadge(3); // no sink: nothing, no failure
    // Still the two counts from before: the call without a sink recorded nothing.
    QCOMPARE(f.badge.counts.size(), 2);
}

// Defines main(), so this source is a test program of its own, and it runs without a GUI
// application.
QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
