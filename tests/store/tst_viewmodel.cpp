// Keys, sections, merge and cut-off, titles and label order: pure functions of the cached state.
#include "StoreFixture.h"
#include "support/MailStoreTesting.h"

#include "store/LabelOrder.h"

#include <QTest>

#include <algorithm>

// QTest columns hold their values through Qt's meta type system, so the two types used in the data
// tables are declared to it here.
Q_DECLARE_METATYPE(AppSettings::InboxType)
Q_DECLARE_METATYPE(Mailbox)

namespace {

// The first letter matters: row() and addPage() choose the account by it, and describe() shortens
// the address to it.
const QString a = QStringLiteral("a@example.com");
const QString b = QStringLiteral("b@example.com");

MailAccount account(const QString &email)
{
    MailAccount acc;
    acc.email = email;
    return acc;
}

QStringList describe(const QList<ListKey> &keys)
{
    QStringList out;
    for (const ListKey &k : keys)
        out.append(k.account.left(1) + QLatin1Char('|') + k.label);
    return out;
}

// Noon UTC on that day of May 2026.
Date may(int day)
{
    // Rows given the same day get exactly the same instant, which the tie cases in
    // mergedThreads_data() depend on.
    return Date::fromDateTime(QDateTime(QDate(2026, 5, day), QTime(12, 0), Qt::UTC));
}

// "a12" is a row of account a dated 12 May; labels after a colon ("a12:IMPORTANT,UNREAD").
ThreadSummary row(const QString &spec)
{
    // The part before the colon becomes the thread ID unchanged, so ids() can be compared with the
    // short names in the tables. "a12:IMPORTANT,UNREAD" gives ID a12, account a, 12 May, and the
    // labels INBOX, IMPORTANT and UNREAD. A name that does not start with "a" goes to account b.
    const QString name = spec.section(u':', 0, 0);
    ThreadSummary t;
    t.account = name.startsWith(u'a') ? a : b;
    t.threadID = name;
    t.date = may(name.mid(1).section(u'x', 0, 0).toInt()); // "a10x2": a second row on the 10th
    t.labelIDs = {QStringLiteral("INBOX")};
    // Without this check a spec with no colon would gain one empty label, since splitting an empty
    // string on a comma yields one empty part.
    if (spec.contains(u':'))
        t.labelIDs += spec.section(u':', 1).split(u',');
    t.sender = QStringLiteral("s@example.org");
    return t;
}

// The page of "a|INBOX" (a trailing "+": with a next page token) holding rows "a10 a3".
void addPage(MailStore &store, QString head, const QString &rows)
{
    // Rows are stored in the order written, not sorted by date, and a page already cached under
    // the same key is replaced.
    Page page;
    if (head.endsWith(u'+')) {
        page.nextPageToken = QStringLiteral("next");
        head.chop(1);
    }
    page.refreshed = Date(1);
    // Skipping empty parts lets an empty string mean a cached page without rows, which is
    // different from a key that has no page at all.
    for (const QString &w : rows.split(u' ', Qt::SkipEmptyParts))
        page.threads.append(row(w));
    // Takes everything after the first bar as the label, so a search label with spaces and colons
    // passes through whole.
    const ListKey key{head.section(u'|', 0, 0) == u"a" ? a : b, head.section(u'|', 1)};
    MailStoreTesting(store).mutatePages([&](QHash<ListKey, Page> &p) { p.insert(key, page); });
}

// "a|INBOX+ a10 a3": key and rows in one word list (labels without spaces).
void addPage(MailStore &store, const QString &spec)
{
    // Cuts at the first space, so a label such as "?in:inbox is:starred" must go through the
    // overload that takes head and rows apart.
    addPage(store, spec.section(u' ', 0, 0), spec.section(u' ', 1));
}

QStringList ids(const QList<ThreadSummary> &rows)
{
    QStringList out;
    for (const ThreadSummary &t : rows)
        out.append(t.threadID);
    return out;
}

MailLabel label(const QString &id, const QString &name, const QString &type)
{
    MailLabel l;
    l.id = id;
    l.name = name;
    l.type = type;
    return l;
}

} // namespace

// QTest calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added. Every test slot builds its own store from a new StoreFixture, so settings and
// pages set in one case do not reach the next.
class ViewModelTest : public QObject
{
    Q_OBJECT

private slots:
    void loadKeys_data();
    void loadKeys();
    void sectionKey_data();
    void sectionKey();
    void searchKeys();
    void inboxSections_claimOnceByLabels();
    void inboxSections_noneWhenPlain();
    void mergedThreads_data();
    void mergedThreads();
    void canLoadOlder_data();
    void canLoadOlder();
    void mailboxTitle_data();
    void mailboxTitle();
    void labelOrder_data();
    void labelOrder();
};

// Expected keys are written in the form describe() gives, in load order: the list keys of the
// accounts first, then the section keys.
void ViewModelTest::loadKeys_data()
{
    QTest::addColumn<Mailbox>("mailbox");
    QTest::addColumn<AppSettings::InboxType>("type");
    QTest::addColumn<bool>("conversations");
    QTest::addColumn<QStringList>("keys");
    using T = AppSettings::InboxType;
    // The test sets no sync window, so newer_than:30d here is what the store uses when none has
    // been given.
    const QString imp = QStringLiteral("?in:inbox is:important is:unread newer_than:30d");
    const QString star = QStringLiteral("?in:inbox is:starred newer_than:30d");
    QTest::newRow("unified, standard") << Mailbox::unified() << T::standard << true << QStringList{"a|INBOX", "b|INBOX"};
    // Section keys are grouped by account, not by section: both of a's come before both of b's.
    QTest::newRow("unified, priority")
        << Mailbox::unified() << T::priority << true
        << QStringList{"a|INBOX", "b|INBOX", "a|" + imp, "a|" + star, "b|" + imp, "b|" + star};
    // With conversations off the priority type adds no sections, so the same mailbox loads just
    // the two inboxes.
    QTest::newRow("unified, priority, messages") << Mailbox::unified() << T::priority << false << QStringList{"a|INBOX", "b|INBOX"};
    QTest::newRow("one inbox, unread first")
        << Mailbox::label(b, "INBOX") << T::unreadFirst << true << QStringList{"b|INBOX", "b|?in:inbox is:unread newer_than:30d"};
    // Sections belong to the inbox alone. Another label, or a folder across accounts as in the
    // next row, yields its plain keys even when the inbox type asks for sections.
    QTest::newRow("other label") << Mailbox::label(a, "Label_1") << T::priority << true << QStringList{"a|Label_1"};
    QTest::newRow("folder") << Mailbox::folder("SENT") << T::starredFirst << true << QStringList{"a|SENT", "b|SENT"};
}

void ViewModelTest::loadKeys()
{
    QFETCH(Mailbox, mailbox);
    QFETCH(AppSettings::InboxType, type);
    QFETCH(bool, conversations);
    StoreFixture f;
    auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    // Both settings are changed in one step, because the section keys depend on the pair: the
    // inbox type chooses them and conversationView can remove them.
    MailStoreTesting(*store).mutateSettings([&](AppSettings &s) {
        s.inboxType = type;
        s.conversationView = conversations;
    });
    QTEST(describe(store->loadKeys(mailbox)), "keys");
    // The list keys are the leading keys; sections follow.
    QCOMPARE(describe(store->listKeys(mailbox)), describe(store->loadKeys(mailbox)).mid(0, store->listKeys(mailbox).size()));
}

// The four rows vary the optional parts of the query: the newer_than term, which 0 days leaves
// out, and the excluded categories, which need both a hidden category and the tabs switched on.
void ViewModelTest::sectionKey_data()
{
    QTest::addColumn<int>("syncDays");
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("label");
    const QStringList social{QStringLiteral("CATEGORY_SOCIAL")};
    // CATEGORY_SOCIAL turns into -category:social, in lower case without its prefix, and stands
    // after the window term.
    QTest::newRow("window and hidden category") << 30 << true << social << "?in:inbox is:important newer_than:30d -category:social";
    QTest::newRow("no window") << 0 << true << social << "?in:inbox is:important -category:social";
    // The category is still in the hidden list here, but with the tabs off it is ignored and
    // social mail stays in the section.
    QTest::newRow("tabs off") << 7 << false << social << "?in:inbox is:important newer_than:7d";
    QTest::newRow("nothing hidden") << 7 << true << QStringList() << "?in:inbox is:important newer_than:7d";
}

void ViewModelTest::sectionKey()
{
    QFETCH(int, syncDays);
    QFETCH(bool, tabs);
    QFETCH(QStringList, hidden);
    StoreFixture f;
    auto store = f.make();
    AccountSettings s;
    s.syncDays = syncDays;
    s.hiddenInboxCategories = hidden;
    MailStoreTesting(*store).setAccountSettings({{a, s}});
    MailStoreTesting(*store).mutateSettings([&](AppSettings &app) { app.inboxTabs = tabs; });
    // The caller passes just the section's own term; the leading "?in:inbox" and the trailing
    // terms are added by sectionKey().
    const ListKey key = store->sectionKey(a, QStringLiteral("is:important"));
    QCOMPARE(key.account, a);
    QTEST(key.label, "label");
}

// A leading "?" marks the label of a key as a search. The mailbox decides just which accounts are
// searched: a label mailbox gives its own account, the unified inbox and a folder give both, and
// neither Label_1 nor SENT appears in the query.
void ViewModelTest::searchKeys()
{
    StoreFixture f;
    auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    QCOMPARE(describe(store->searchKeys(Mailbox::label(b, "Label_1"), "from:x")), QStringList{"b|?from:x"});
    QCOMPARE(describe(store->searchKeys(Mailbox::unified(), "from:x")), (QStringList{"a|?from:x", "b|?from:x"}));
    QCOMPARE(describe(store->searchKeys(Mailbox::folder("SENT"), "is:unread x")), (QStringList{"a|?is:unread x", "b|?is:unread x"}));
}

// Follows threads that qualify for several sections. A thread goes to the first section whose
// labels it carries, judged by its present labels and not by its presence on a cached section
// page, and what is left over forms the last section.
void ViewModelTest::inboxSections_claimOnceByLabels()
{
    StoreFixture f;
    auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a), account(b)});
    MailStoreTesting(*store).mutateSettings([](AppSettings &s) { s.inboxType = AppSettings::InboxType::priority; });
    const QString imp = QStringLiteral("?in:inbox is:important is:unread newer_than:30d");
    const QString star = QStringLiteral("?in:inbox is:starred newer_than:30d");
    // a20 is important, unread and starred: only the first section shows it. b18 was read on this
    // device: its section page still lists it, but it falls through to "Everything else".
    addPage(*store, "a|" + imp, "a20:IMPORTANT,UNREAD,STARRED");
    addPage(*store, "b|" + imp, "b18:IMPORTANT");
    addPage(*store, "a|" + star, "a20:IMPORTANT,UNREAD,STARRED a2:STARRED");
    addPage(*store, "b|" + star, "");
    // The "+" makes a's inbox incomplete, so its oldest row, a11, bounds the last section. b1 is
    // older than that and must be missing below, although b's own page is complete.
    addPage(*store, "a|INBOX+ a20:IMPORTANT,UNREAD,STARRED a15 a11");
    addPage(*store, "b|INBOX b18:IMPORTANT b12 b1");

    const auto sections = store->inboxSections(Mailbox::unified());
    // A failed QVERIFY ends the test function, so the optional result is not dereferenced when
    // empty. The size check after it protects the at() calls in the same way.
    QVERIFY(sections);
    QCOMPARE(sections->size(), 3);
    QCOMPARE(sections->at(0).title, QStringLiteral("Important and unread"));
    QCOMPARE(ids(sections->at(0).threads), QStringList{"a20"});
    QCOMPARE(describe(sections->at(0).keys), (QStringList{"a|" + imp, "b|" + imp}));
    QCOMPARE(sections->at(1).title, QStringLiteral("Starred"));
    QCOMPARE(ids(sections->at(1).threads), QStringList{"a2"}); // sections are never cut
    QCOMPARE(sections->at(2).title, QStringLiteral("Everything else"));
    // a20 is gone because the first section claimed it. The remaining rows of both accounts are
    // merged by date: 18, 15, 12, 11.
    QCOMPARE(ids(sections->at(2).threads), (QStringList{"b18", "a15", "b12", "a11"})); // cut at a's oldest
    QCOMPARE(describe(sections->at(2).keys), (QStringList{"a|INBOX", "b|INBOX"}));

    // With b alone, a's incomplete page no longer counts, so b1 appears again.
    const auto one = store->inboxSections(Mailbox::label(b, "INBOX"));
    QVERIFY(one);
    // A section without threads stays in the list, so the sections keep their positions and
    // "Everything else" is still at index 2.
    QCOMPARE(ids(one->at(0).threads), QStringList());
    QCOMPARE(ids(one->at(2).threads), (QStringList{"b18", "b12", "b1"}));
}

// No page is cached in this test, so whether sections exist is shown to depend on the settings and
// the mailbox, not on loaded mail.
void ViewModelTest::inboxSections_noneWhenPlain()
{
    StoreFixture f;
    auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a)});
    QVERIFY(!store->inboxSections(Mailbox::unified())); // standard
    MailStoreTesting(*store).mutateSettings([](AppSettings &s) { s.inboxType = AppSettings::InboxType::starredFirst; });
    QVERIFY(store->inboxSections(Mailbox::unified()));
    // A folder mailbox for INBOX is not treated as the unified inbox, even though it names the
    // same label.
    QVERIFY(!store->inboxSections(Mailbox::folder("INBOX")));
    QVERIFY(!store->inboxSections(Mailbox::label(a, "STARRED")));
    // The inbox type is still starredFirst at this point, so the missing sections below are due to
    // conversationView alone.
    MailStoreTesting(*store).mutateSettings([](AppSettings &s) { s.conversationView = false; });
    QVERIFY(!store->inboxSections(Mailbox::unified()));
    QVERIFY(store->sectionKeys(a).isEmpty());
}

// The cut-off rule behind the rows: an incomplete page may still have unseen rows older than its
// oldest one, so a merged list can be trusted only back to that date. With several incomplete
// pages the latest of these dates counts, and rows older than it are dropped.
void ViewModelTest::mergedThreads_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QStringList>("rows");
    const QStringList both{"a|INBOX", "b|INBOX"};
    // Page a is incomplete and ends on the 10th, so b9 and b1 are dropped. b10x2 has exactly the
    // bounding date and stays, after a10 because a's key comes first.
    QTest::newRow("incomplete page bounds the merge")
        << QStringList{"a|INBOX+ a14 a10", "b|INBOX b12 b10x2 b9 b1"} << both << true << QStringList{"a14", "b12", "a10", "b10x2"};
    // The bounds are the 10th for a and the 12th for b. The later one wins, so a10 goes although
    // it is on a's own page.
    QTest::newRow("latest bound of two") << QStringList{"a|INBOX+ a14 a10", "b|INBOX+ b13 b12"} << both << true
                                         << QStringList{"a14", "b13", "b12"};
    QTest::newRow("no cut") << QStringList{"a|INBOX+ a14 a10", "b|INBOX b12 b1"} << both << false
                            << QStringList{"a14", "b12", "a10", "b1"};
    QTest::newRow("complete pages set no bound") << QStringList{"a|INBOX a14", "b|INBOX b12 b1"} << both << true
                                                 << QStringList{"a14", "b12", "b1"};
    // The keys are given as b then a, against the order in which the pages were added, so the
    // result shows that key order settles a tie.
    QTest::newRow("equal dates keep key order") << QStringList{"a|INBOX a10", "b|INBOX b10"} << QStringList{"b|INBOX", "a|INBOX"}
                                                << true << QStringList{"b10", "a10"};
    QTest::newRow("one key: as cached, unsorted, uncut") << QStringList{"a|INBOX+ a3 a14 a10"} << QStringList{"a|INBOX"} << true
                                                        << QStringList{"a3", "a14", "a10"};
    // Two keys with one page cached are still sorted, unlike the single key above: a3 a14 comes
    // back as a14 a3. The bound is the 3rd, which drops nothing.
    QTest::newRow("uncached keys skipped") << QStringList{"a|INBOX+ a3 a14"} << QStringList{"a|INBOX", "b|INBOX"} << true
                                           << QStringList{"a14", "a3"};
    QTest::newRow("nothing cached") << QStringList{} << both << true << QStringList{};
}

void ViewModelTest::mergedThreads()
{
    QFETCH(QStringList, pages);
    QFETCH(QStringList, keys);
    QFETCH(bool, cut);
    StoreFixture f;
    auto store = f.make();
    for (const QString &p : pages)
        addPage(*store, p);
    // Built from the keys column and not from the pages, so that a case can ask for a key with no
    // page or use another order.
    QList<ListKey> list;
    for (const QString &k : keys)
        list.append(ListKey{k.startsWith(u'a') ? a : b, k.section(u'|', 1)});
    QTEST(ids(store->mergedThreads(list, cut)), "rows");
}

// The first row meets every condition. Each later row changes one column of it, so a wrong result
// points to a single condition.
void ViewModelTest::canLoadOlder_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("syncDays");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("expected");
    QTest::newRow("complete inbox") << "INBOX" << 30 << true << false << false << true;
    // A label that is not in the account's label table does not block loading older mail.
    QTest::newRow("unknown label") << "Label_404" << 30 << true << false << false << true;
    QTest::newRow("search") << "?x" << 30 << true << false << false << false;
    QTest::newRow("no window") << "INBOX" << 0 << true << false << false << false;
    // Label_9 is an ordinary user label by ID and type; the name given to it in the test is what
    // marks it as the snooze label.
    QTest::newRow("snooze label") << "Label_9" << 30 << true << false << false << false;
    QTest::newRow("never refreshed") << "INBOX" << 30 << false << false << false << false;
    QTest::newRow("more to page") << "INBOX" << 30 << true << true << false << false;
    QTest::newRow("already older") << "INBOX" << 30 << true << false << true << false;
    // An empty label tells the test to cache no page and ask for INBOX, which covers a key the
    // store has nothing for.
    QTest::newRow("no page") << "" << 30 << true << false << false << false;
}

void ViewModelTest::canLoadOlder()
{
    QFETCH(QString, label);
    QFETCH(int, syncDays);
    QFETCH(bool, refreshed);
    QFETCH(bool, token);
    QFETCH(bool, older);
    StoreFixture f;
    auto store = f.make();
    AccountSettings s;
    s.syncDays = syncDays;
    MailStoreTesting(*store).setAccountSettings({{a, s}});
    // The local variable label, made by QFETCH, hides the helper function of that name, hence the
    // leading "::".
    MailStoreTesting(*store).setLabels({{a, {::label("Label_9", "Zorvelmail Snoozed", "user")}}});
    const ListKey key{a, label.isEmpty() ? QStringLiteral("INBOX") : label};
    if (!label.isEmpty()) {
        Page p;
        // Left unset, the page counts as never refreshed, which is the state the "never refreshed"
        // row needs.
        if (refreshed)
            p.refreshed = Date(5);
        if (token)
            p.nextPageToken = QStringLiteral("t");
        p.older = older;
        MailStoreTesting(*store).mutatePages([&](QHash<ListKey, Page> &pages) { pages.insert(key, p); });
    }
    QTEST(store->canLoadOlder(key), "expected");
}

// Rows for account a find their label in the table set by the test. Those for b have no loaded
// labels and show the fallback: a known system ID gets its usual title, another ID is shown as it
// is.
void ViewModelTest::mailboxTitle_data()
{
    QTest::addColumn<Mailbox>("mailbox");
    QTest::addColumn<QString>("title");
    QTest::newRow("all inboxes") << Mailbox::unified() << "All Inboxes";
    QTest::newRow("folder") << Mailbox::folder("SENT") << "Sent";
    QTest::newRow("unknown folder") << Mailbox::folder("X_1") << "X_1";
    // A nested name is cut to its last part: Work/Projects/2024 becomes 2024.
    QTest::newRow("nested user label") << Mailbox::label(a, "Label_1") << "2024";
    // The stored name is "Work//". Empty parts at the end are passed over, as the title would
    // otherwise be blank.
    QTest::newRow("trailing slash") << Mailbox::label(a, "Label_2") << "Work";
    QTest::newRow("snooze label") << Mailbox::label(a, "Label_9") << "Snoozed";
    QTest::newRow("system label") << Mailbox::label(a, "INBOX") << "Inbox";
    QTest::newRow("not loaded, system id") << Mailbox::label(b, "STARRED") << "Starred";
    QTest::newRow("not loaded, other id") << Mailbox::label(b, "Label_7") << "Label_7";
}

void ViewModelTest::mailboxTitle()
{
    QFETCH(Mailbox, mailbox);
    StoreFixture f;
    auto store = f.make();
    MailStoreTesting(*store).setLabels({{a,
                       {label("Label_1", "Work/Projects/2024", "user"), label("Label_2", "Work//", "user"),
                        label("Label_9", "Zorvelmail Snoozed", "user"), label("INBOX", "INBOX", "system")}}});
    QTEST(store->mailboxTitle(mailbox), "title");
}

void ViewModelTest::labelOrder_data()
{
    QTest::addColumn<QStringList>("labels"); // id:name:type
    QTest::addColumn<QStringList>("order");  // names
    QTest::newRow("fixed, categories, user")
        << QStringList{"INBOX:INBOX:system", "TRASH:TRASH:system", "Label_1:Receipts:user", "STARRED:STARRED:system",
                       "CATEGORY_SOCIAL:CATEGORY_SOCIAL:system"}
        << QStringList{"INBOX", "STARRED", "TRASH", "CATEGORY_SOCIAL", "Receipts"};
    // The ID and type are those of a user label, so the name alone lifts it out of the user labels
    // to the place between IMPORTANT and SENT.
    QTest::newRow("snooze beside Important, by name")
        << QStringList{"Label_3:Zorvelmail Snoozed:user", "SENT:SENT:system", "IMPORTANT:IMPORTANT:system"}
        << QStringList{"IMPORTANT", "Zorvelmail Snoozed", "SENT"};
    // Comparing character by character would put "Project 10" before "Project 9", and capital P
    // before the small a of alpha. The expected order needs numbers compared by value and letters
    // without regard to case.
    QTest::newRow("digits by value") << QStringList{"Label_1:Project 10:user", "Label_2:Project 9:user", "Label_3:alpha:user"}
                                     << QStringList{"alpha", "Project 9", "Project 10"};
    // ALL has a fixed place ahead of the user labels, so being a system label is not enough to be
    // put last. CHAT and UNREAD have no such place and follow Zebra, in name order.
    QTest::newRow("other system labels after user labels")
        << QStringList{"UNREAD:UNREAD:system", "Label_1:Zebra:user", "CHAT:CHAT:system", "ALL:ALL:system"}
        << QStringList{"ALL", "Zebra", "CHAT", "UNREAD"};
}

void ViewModelTest::labelOrder()
{
    QFETCH(QStringList, labels);
    QList<MailLabel> list;
    // Fields are split at colons, so a label name in the table must not contain one.
    for (const QString &l : labels)
        list.append(label(l.section(u':', 0, 0), l.section(u':', 1, 1), l.section(u':', 2, 2)));
    // The "::" is needed because inside this class labelOrder means the test slot, not the
    // comparison function.
    std::sort(list.begin(), list.end(), ::labelOrder);
    QStringList names;
    for (const MailLabel &l : list)
        names.append(l.name);
    QTEST(names, "order");
    // Equal names order neither way.
    const MailLabel x = label("Label_1", "Same", "user");
    const MailLabel y = label("Label_2", "Same", "user");
    // std::sort requires a strict ordering: if both calls returned true for equal names, its
    // behaviour would be undefined. Labels of the same name may therefore come out in either
    // order, and the rows above use distinct names.
    QVERIFY(!::labelOrder(x, y) && !::labelOrder(y, x));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ViewModelTest)
#include "tst_viewmodel.moc"
