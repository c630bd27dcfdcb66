// Cost of the cached INBOX page at start-up and after each list load: 500 rows decoded and encoded.
#include "BenchUtil.h"

#include "model/CacheFolder.h"
#include "model/Json.h"
#include "model/Page.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Builds the page from the row number alone, without random values, so its encoded size is the
// same on each call. For 500 rows, 167 are unread and the senders repeat after 40.
Page inboxPage(int rows)
{
    Page page;
    page.nextPageToken = QStringLiteral("09876543210987654321");
    page.refreshed = Date(757382400.25);
    for (int i = 0; i < rows; ++i) {
        ThreadSummary t;
        t.account = QStringLiteral("ann.example@gmail.com");
        t.threadID = QStringLiteral("18c%1a2b3c4d").arg(i, 5, 10, QLatin1Char('0'));
        t.historyID = QString::number(1234567 + i);
        t.subject = QStringLiteral("Quarterly report – draft %1 for review").arg(i);
        t.snippet = QStringLiteral("Hi Ann, please find the latest numbers attached. Let me know whether the "
                                   "figures for week %1 look right before Friday.")
                        .arg(i);
        t.participants = QStringLiteral("Bob Müller, me (%1)").arg(i % 7 + 1);
        // The half second gives odd rows a fractional date, so the JSON carries decimals too: row
        // 1 is dated 757378799.5.
        t.date = Date(757382400.0 - i * 3600.5);
        t.labelIDs = { QStringLiteral("INBOX"), QStringLiteral("CATEGORY_UPDATES") };
        if (i % 3 == 0)
            t.labelIDs.append(QStringLiteral("UNREAD"));
        t.messageCount = i % 5 + 1;
        t.sender = QStringLiteral("bob%1@example.org").arg(i % 40);
        page.threads.append(t);
    }
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int rows = 500;
    constexpr int iterations = 200;

    const Page page = inboxPage(rows);
    // Serves twice: as the input of the decode runs and as the size that each encode run must
    // reproduce.
    const QByteArray bytes = Json::compact(page.toJson());
    bench::report("model_inbox_page_bytes", double(bytes.size()), "bytes");

    const bench::Timing encode = bench::time(iterations, [&] {
        const QByteArray out = Json::compact(page.toJson());
        // Comparing sizes is cheap enough to stay inside the clock, and it puts the encoded result
        // to use.
        if (out.size() != bytes.size())
            std::abort();
    });
    bench::report("model_inbox_page_encode", encode.perIterationUs(), "us");

    const bench::Timing decode = bench::time(iterations, [&] {
        const std::optional<Page> back = Json::decode<Page>(bytes);
        // Checks that decoding succeeded and kept the row count; the fields of the rows are not
        // compared.
        if (!back || back->threads.size() != rows)
            std::abort();
    });
    bench::report("model_inbox_page_decode", decode.perIterationUs(), "us");

    // The same through the cache folder: atomic owner-only write, then read and decode.
    QTemporaryDir dir;
    const CacheFolder folder(dir.path());
    const QString key = QStringLiteral("ann.example@gmail.com/list-INBOX");
    // 200 / 4 gives 50 timed round trips. The untimed warm-up writes the key first, so the timed
    // ones replace an existing entry.
    const bench::Timing roundTrip = bench::time(iterations / 4, [&] {
        folder.writeCacheFile(page, key);
        if (!folder.readCacheFile<Page>(key))
            std::abort();
    });
    bench::report("model_inbox_page_cache_roundtrip", roundTrip.perIterationUs(), "us");
    // A peak for the whole process, covering the encode, decode and cache steps together.
    bench::report("model_peak_rss", double(bench::peakRssKb()), "KiB");
    return 0;
}
