// The list cache's id index and row edits: lookups follow every kind of page change, each edit
// names the lists it changed once, and a batch holds the signals of many edits.
#include "store/ListCache.h"

#include <QTest>

namespace {

const QString ann = QStringLiteral("ann@example.com");
const ListKey inbox{ann, QStringLiteral("INBOX")};
const ListKey starred{ann, QStringLiteral("STARRED")};

ThreadSummary row(const QString &thread, const QString &subject = {})
{
    ThreadSummary t;
    t.account = ann;
    t.threadID = thread;
    t.historyID = QStringLiteral("7");
    t.subject = subject.isEmpty() ? thread : subject;
    t.labelIDs = {QStringLiteral("INBOX")};
    return t;
}

QString id(const QString &thread)
{
    return ann + QLatin1Char('/') + thread;
}

Page pageOf(const QStringList &threads)
{
    Page page;
    for (const QString &t : threads)
        page.threads.append(row(t));
    return page;
}

QStringList threadsOf(const ListCache &cache, const ListKey &key)
{
    QStringList out;
    for (const ThreadSummary &t : cache.pages().value(key).threads)
        out.append(t.threadID);
    return out;
}

// What a cache announced, in order: "pages", or "<label>: <sorted thread ids>".
struct Announcements
{
    QStringList seen;
    explicit Announcements(ListCache &cache)
    {
        QObject::connect(&cache, &ListCache::pagesChanged, [this] { seen.append(QStringLiteral("pages")); });
        QObject::connect(&cache, &ListCache::listChanged, [this](const ListKey &key, const QSet<QString> &ids) {
            QStringList threads;
            for (const QString &i : ids)
                threads.append(i.section(QLatin1Char('/'), 1));
            threads.sort();
            seen.append(key.label + QStringLiteral(": ") + threads.join(QLatin1Char(' ')));
        });
        QObject::connect(&cache, &ListCache::listGrew, [this](const ListKey &key, qsizetype count, bool atTop) {
            seen.append(QStringLiteral("%1 grew %2 at the %3").arg(key.label).arg(count).arg(atTop ? "top" : "end"));
        });
    }
};

} // namespace

class ListCacheTest : public QObject
{
    Q_OBJECT
private slots:
    void lookupsFollowPageChanges()
    {
        ListCache cache;
        cache.setPages({{inbox, pageOf({"a", "b", "c"})}, {starred, pageOf({"b"})}});
        QCOMPARE(cache.holders(id("b")).size(), 2);
        QVERIFY(!cache.row(id("z")));

        // Paging keeps the rows the page holds and skips repeats within the new rows too.
        cache.appendPage(inbox, {row("c", "new c"), row("d"), row("d", "second d")}, QStringLiteral("t2"), Date(5), false);
        QCOMPARE(threadsOf(cache, inbox), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(cache.row(inbox, id("c"))->subject, QStringLiteral("c"));
        QCOMPARE(cache.row(inbox, id("d"))->subject, QStringLiteral("d"));
        QCOMPARE(cache.pages().value(inbox).nextPageToken, QStringLiteral("t2"));

        // A reload replaces the page and what the index says of it.
        cache.storePage(starred, pageOf({"e"}));
        QCOMPARE(cache.holders(id("b")), QList<ListKey>{inbox});
        QVERIFY(cache.holds(starred, id("e")));

        // Places after a removal point at the rows that moved up.
        cache.removeRows({id("a")}, [](const ListKey &key) { return key == inbox; });
        QCOMPARE(threadsOf(cache, inbox), QStringList({"b", "c", "d"}));
        QVERIFY(!cache.row(id("a")));
        QCOMPARE(cache.row(inbox, id("d"))->threadID, QStringLiteral("d"));

        // A change of unknown extent is seen by the next lookup.
        cache.mutatePages([](QHash<ListKey, Page> &pages) { pages[inbox].threads.prepend(row("f")); });
        QCOMPARE(cache.row(inbox, id("d"))->threadID, QStringLiteral("d"));
        QVERIFY(cache.holds(inbox, id("f")));
    }

    void editsNameTheirListsOnce()
    {
        ListCache cache;
        cache.setPages({{inbox, pageOf({"a", "b", "c"})}, {starred, pageOf({"b"})}});
        Announcements heard(cache);

        cache.relabel(ann, {id("a"), id("b"), id("zz")}, {QStringLiteral("INBOX")}, {QStringLiteral("STARRED")});
        heard.seen.sort();
        QCOMPARE(heard.seen, QStringList({"INBOX: a b", "STARRED: b", "pages"}));
        QCOMPARE(cache.row(starred, id("b"))->labelIDs, QStringList{"STARRED"});

        // Another account's rows and rows held nowhere change nothing and announce nothing.
        heard.seen.clear();
        cache.relabel(QStringLiteral("bob@example.com"), {id("a")}, {}, {QStringLiteral("X")});
        cache.removeRows({id("zz")}, [](const ListKey &) { return true; });
        QCOMPARE(heard.seen, QStringList());

        // Stale marking names only the rows that still had a history id; fresh rows only those
        // that differ.
        cache.markStale(ann, {id("c")});
        cache.markStale(ann, {id("c")});
        QCOMPARE(heard.seen, QStringList({"INBOX: c", "pages"}));
        heard.seen.clear();
        const QHash<QString, ThreadSummary> fresh{{"a", *cache.row(inbox, id("a"))}, {"b", row("b", "news")}};
        cache.propagateFreshRows(fresh, ann);
        heard.seen.sort();
        QCOMPARE(heard.seen, QStringList({"INBOX: b", "STARRED: b", "pages"}));
        QCOMPARE(cache.row(id("b"))->subject, QStringLiteral("news"));
        QVERIFY(cache.row(inbox, id("c"))->historyID.isEmpty());
    }

    // A fetched page that kept the rows the cache held, in order, tells how it grew and which
    // held rows changed; any other fetched page is a change of unknown extent.
    void fetchedPagesTellHowTheListGrew_data()
    {
        QTest::addColumn<QStringList>("fetched");
        QTest::addColumn<bool>("paging");
        QTest::addColumn<bool>("moreToLoad");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("new rows on top") << QStringList{"n1", "n2", "a", "b", "c"} << false << true
                                         << QStringList{"INBOX grew 2 at the top", "INBOX: ", "pages"};
        QTest::newRow("new row on top, a held row changed") << QStringList{"n1", "a", "b*", "c"} << false << true
                                                            << QStringList{"INBOX grew 1 at the top", "INBOX: b", "pages"};
        QTest::newRow("same rows, one changed") << QStringList{"a", "b", "c*"} << false << true
                                                << QStringList{"INBOX: c", "pages"};
        QTest::newRow("new rows at the end") << QStringList{"a", "b", "c", "d"} << false << true
                                             << QStringList{"INBOX grew 1 at the end", "INBOX: ", "pages"};
        QTest::newRow("paging") << QStringList{"d", "e"} << true << true
                                << QStringList{"INBOX grew 2 at the end", "INBOX: ", "pages"};
        QTest::newRow("a held row left") << QStringList{"n1", "a", "c"} << false << true << QStringList{"pages"};
        QTest::newRow("fewer rows") << QStringList{"a", "b"} << false << true << QStringList{"pages"};
        QTest::newRow("order changed") << QStringList{"b", "a", "c"} << false << true << QStringList{"pages"};
        QTest::newRow("nothing more to load now") << QStringList{"n1", "a", "b", "c"} << false << false
                                                  << QStringList{"pages"};
        QTest::newRow("paging to the end") << QStringList{"d"} << true << false << QStringList{"pages"};
    }

    void fetchedPagesTellHowTheListGrew()
    {
        QFETCH(QStringList, fetched);
        QFETCH(bool, paging);
        QFETCH(bool, moreToLoad);
        QFETCH(QStringList, heard);
        ListCache cache;
        Page held = pageOf({"a", "b", "c"});
        held.nextPageToken = QStringLiteral("t1");
        cache.setPages({{inbox, held}});
        Announcements announced(cache);
        QList<ThreadSummary> rows;
        for (const QString &f : fetched)
            rows.append(f.endsWith('*') ? row(f.chopped(1), QStringLiteral("changed")) : row(f));
        const std::optional<QString> token = moreToLoad ? std::optional<QString>(QStringLiteral("t2")) : std::nullopt;
        if (paging) {
            cache.appendPage(inbox, rows, token, Date(5), false);
        } else {
            Page page;
            page.threads = rows;
            page.nextPageToken = token;
            cache.storePage(inbox, page);
        }
        QCOMPARE(announced.seen, heard);
        QCOMPARE(threadsOf(cache, inbox).size(), paging ? 3 + rows.size() : rows.size());
    }

    void batchAnnouncesEachListOnce()
    {
        ListCache cache;
        cache.setPages({{inbox, pageOf({"a", "b", "c"})}, {starred, pageOf({"a"})}});
        Announcements heard(cache);
        {
            const ListCache::Batch batch(cache);
            cache.markStale(ann, {id("a")});
            cache.removeRows({id("b")}, [](const ListKey &key) { return key == inbox; });
            cache.setRefreshed(starred, Date(1));
            QCOMPARE(heard.seen, QStringList());
        }
        QCOMPARE(heard.seen.size(), 3);
        QCOMPARE(heard.seen.last(), QStringLiteral("pages"));
        QVERIFY(heard.seen.contains(QStringLiteral("INBOX: a b")));
        QVERIFY(heard.seen.contains(QStringLiteral("STARRED: a")));

        // A whole-cache change in a batch: listeners hear only that the pages changed.
        heard.seen.clear();
        {
            const ListCache::Batch batch(cache);
            cache.markStale(ann, {id("c")});
            cache.setPages({});
        }
        QCOMPARE(heard.seen, QStringList({"pages"}));
    }

    void repeatedRowsInOnePage()
    {
        ListCache cache;
        Page page = pageOf({"a", "b", "a"});
        cache.setPages({{inbox, page}});
        cache.relabel(ann, {id("a")}, {}, {QStringLiteral("STARRED")});
        for (const ThreadSummary &t : cache.pages().value(inbox).threads)
            QCOMPARE(t.labelIDs.contains(QStringLiteral("STARRED")), t.threadID == QStringLiteral("a"));
        cache.removeRows({id("a")}, [](const ListKey &) { return true; });
        QCOMPARE(threadsOf(cache, inbox), QStringList{"b"});
    }

    // The index hashes ids from the rows' fields: every row of a long page, grown by paging, is
    // found at its place, message rows apart from their conversation's row, and near misses are not.
    void indexFindsEveryRowOfALongPage()
    {
        ListCache cache;
        cache.setPages({{inbox, pageOf({"t0"})}});
        QCOMPARE(cache.row(inbox, id("t0"))->threadID, QStringLiteral("t0"));
        QList<ThreadSummary> more;
        for (int i = 1; i < 3000; ++i) {
            ThreadSummary t = row(QStringLiteral("t%1").arg(i / 2), QStringLiteral("s%1").arg(i));
            if (i % 2)
                t.messageID = QStringLiteral("t%1").arg(i / 2);
            more.append(t);
            if (more.size() == 700) // pages of another size than the table's steps
                cache.appendPage(inbox, std::exchange(more, {}), std::nullopt, std::nullopt, false);
        }
        cache.appendPage(inbox, more, std::nullopt, std::nullopt, false);
        const QList<ThreadSummary> rows = cache.pages().value(inbox).threads;
        QCOMPARE(rows.size(), 3000);
        for (const ThreadSummary &t : rows) {
            QCOMPARE(cache.row(inbox, t.id())->subject, t.subject);
            QCOMPARE(cache.holders(t.id()), QList<ListKey>{inbox});
        }
        for (const QString &miss : {id("t1500"), id("t10x"), ann + QStringLiteral("/m/t1499x"), ann + QStringLiteral("/m/"),
                                    ann, QStringLiteral("bob@example.com/t1"), ann.left(5) + QStringLiteral("/t1"), QString()})
            QVERIFY2(!cache.row(miss) && !cache.holds(inbox, miss), qPrintable(miss));

        // Removing rows spread over the page: the rest are found where they moved to.
        QSet<QString> gone;
        for (int i = 0; i < 3000; i += 7)
            gone.insert(rows.at(i).id());
        cache.removeRows(gone, [](const ListKey &) { return true; });
        const QList<ThreadSummary> left = cache.pages().value(inbox).threads;
        QCOMPARE(left.size(), 3000 - gone.size());
        for (const ThreadSummary &t : rows)
            QCOMPARE(cache.row(inbox, t.id()).has_value(), !gone.contains(t.id()));
        cache.relabel(ann, {left.last().id()}, {}, {QStringLiteral("STARRED")});
        QVERIFY(cache.pages().value(inbox).threads.last().labelIDs.contains(QStringLiteral("STARRED")));
    }
};

QTEST_GUILESS_MAIN(ListCacheTest)
#include "tst_listcache.moc"
