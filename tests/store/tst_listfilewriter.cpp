// List cache files written off the GUI thread: the page as it is when the file comes due, the
// last of a burst, nothing written after a cancel.
#include "store/ListFileWriter.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The row count shows up both in the number of threads and in the token, so a test can tell which
// write produced a file. With rows 3 the page holds t0 to t2 and token-3.
Page pageOf(int rows, const QString &account = QStringLiteral("ann@example.com"))
{
    Page page;
    for (int i = 0; i < rows; ++i) {
        ThreadSummary t;
        t.account = account;
        t.threadID = QStringLiteral("t%1").arg(i);
        t.subject = QStringLiteral("Subject %1").arg(i);
        page.threads.append(t);
    }
    page.nextPageToken = QStringLiteral("token-%1").arg(rows);
    return page;
}

const QString annList = QStringLiteral("ann@example.com/list-INBOX");
const QString bobList = QStringLiteral("bob@example.com/list-INBOX");

} // namespace

class ListFileWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void fileHoldsThePageWhenDue()
    {
        QTemporaryDir dir;
        const CacheFolder cache(dir.path());
        ListFileWriter writer(cache);
        Page ann = pageOf(1);
        int asked = 0;
        for (int rows = 1; rows <= 50; ++rows) {
            ann = pageOf(rows);
            // The closure captures by reference, so it returns whatever ann holds when the writer
            // calls it, not the page of this round.
            writer.write(annList, [&]() -> std::optional<Page> {
                ++asked;
                return ann;
            });
        }
        ann = pageOf(60); // stored after the last write was asked for
        // Asking for a write must not touch the disk at once, so no file may exist yet.
        QVERIFY(!cache.readBytes(annList));
        // The delay runs on the event loop: no finish() needed.
        QTRY_VERIFY_WITH_TIMEOUT(cache.readBytes(annList).has_value(), 5000);
        writer.finish();
        // Fifty requests for one name end in a single call of a closure, and that call sees the 60
        // rows stored last.
        QCOMPARE(asked, 1);
        QCOMPARE(cache.readCacheFile<Page>(annList)->threads.size(), 60);
    }

    void burstOfDueFilesEndsWithTheLast()
    {
        QTemporaryDir dir;
        const CacheFolder cache(dir.path());
        ListFileWriter writer(cache);
        for (int rows = 1; rows <= 100; ++rows) {
            // Ann's pages grow from 20 to 2000 rows while Bob's shrink from 100 to 1. An older
            // write that lands late would leave a wrong count, whether it is the larger or the
            // smaller one.
            writer.write(annList, [rows] { return std::optional<Page>(pageOf(rows * 20)); });
            writer.write(bobList, [rows] { return std::optional<Page>(pageOf(101 - rows, QStringLiteral("bob@x"))); });
            if (rows % 10 == 0)
                writer.finish(); // due at once, while earlier writes may still run
        }
        writer.write(bobList, [] { return std::optional<Page>(); }); // nothing: the file stays
        writer.finish();
        QCOMPARE(cache.readCacheFile<Page>(annList)->threads.size(), 2000);
        QCOMPARE(cache.readCacheFile<Page>(bobList)->threads.size(), 1);
    }

    void purgeAfterCancelStaysPurged()
    {
        QTemporaryDir dir;
        const CacheFolder cache(dir.path());
        {
            // The inner scope destroys the writer before the checks, so a file written as late as
            // its destructor would still be noticed.
            ListFileWriter writer(cache);
            for (int rows = 1; rows <= 20; ++rows) {
                writer.write(annList, [rows] { return std::optional<Page>(pageOf(rows * 100)); });
                writer.write(bobList, [rows] { return std::optional<Page>(pageOf(rows, QStringLiteral("bob@x"))); });
                writer.finish();
            }
            // This write is still waiting when cancel() drops it. Cancelling has to come before
            // the purge, or the write could bring the purged file back.
            writer.write(annList, [] { return std::optional<Page>(pageOf(5)); });
            writer.cancel(QStringLiteral("ann@example.com/"));
            cache.purgeCache(QStringLiteral("ann@example.com/"));
            writer.finish();
        }
        QVERIFY(!cache.readBytes(annList));
        // Bob's name lies outside the cancelled and purged prefix, so his file keeps the 20 rows
        // of the last round.
        QCOMPARE(cache.readCacheFile<Page>(bobList)->threads.size(), 20);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below, after the
// class definition.
QTEST_GUILESS_MAIN(ListFileWriterTest)
#include "tst_listfilewriter.moc"
