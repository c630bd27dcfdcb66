// Mailbox sync costs: requests per list load counted at the fake Gmail host, time to the first
// page with injected answer latency, and merge/sort/sections of 5 accounts x 20,000 rows.
// Prints "name: value unit" lines; asserts nothing.
#include "BenchUtil.h"
#include "SyncRig.h"
#include "support/MailStoreTesting.h"

#include "gmail/AuthService.h"
#include "support/DelayedGmailHost.h"
#include "support/FakeClock.h"
#include "store/MailStore.h"
#include "gmail/MemoryKeychainBackend.h"

#include <QCoreApplication>
#include "gmail/NetworkAccessManager.h"
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

// The offset does two jobs: it starts every thread ID and shifts all dates 7 seconds further back
// per step. Row 0 of offset 1 falls between rows 0 and 1 of offset 0, which lie 300 seconds apart.
// Within a page the rows are already sorted, newest first.
Page bigPage(const QString &account, int rows, int offset, bool token)
{
    Page page;
    page.threads.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        ThreadSummary t;
        t.account = account;
        t.threadID = QStringLiteral("%1-%2").arg(offset).arg(i);
        t.historyID = QString::number(100000 + i);
        t.subject = QStringLiteral("Subject of conversation %1").arg(i);
        t.snippet = QStringLiteral("A snippet that is about as long as the ones Gmail sends for a row %1").arg(i);
        t.participants = QStringLiteral("Ann, Bob, Cy");
        // Interleaved dates across accounts, so the merge really interleaves.
        t.date = Date(800000000.0 - i * 300.0 - offset * 7.0);
        // The two label rules overlap: row 7 is CATEGORY_UPDATES and IMPORTANT, row 21 is UNREAD
        // and IMPORTANT.
        t.labelIDs = {QStringLiteral("INBOX"), (i % 3 == 0) ? QStringLiteral("UNREAD") : QStringLiteral("CATEGORY_UPDATES")};
        if (i % 7 == 0)
            t.labelIDs.append(QStringLiteral("IMPORTANT"));
        t.messageCount = 1 + i % 4;
        t.sender = QStringLiteral("s%1@example.org").arg(i);
        page.threads.append(t);
    }
    if (token)
        page.nextPageToken = QStringLiteral("next");
    // Equal to the date of row 0 at offset 0, so no row is newer than the refresh.
    page.refreshed = Date(800000000);
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const ListKey inbox{bench::ann, QStringLiteral("INBOX")};

    {
        bench::SyncRig<> rig(60);
        rig.run(rig.store->loadList(inbox));
        bench::report("requests.cold_inbox_page", double(rig.gmail.requests().size()), "requests");
        // Drops the first load's requests from the log, so the next figure counts the second load
        // alone. The rig must stay the same one, because its store already holds the page.
        rig.gmail.clearLog();
        rig.run(rig.store->loadList(inbox));
        bench::report("requests.unchanged_refresh", double(rig.gmail.requests().size()), "requests");
    }

    {
        constexpr int delayMs = 50;
        std::vector<double> rounds;
        for (int round = 0; round < 5; ++round) {
            // A new rig per round keeps every load a first one; reusing it would time a refresh
            // from the second round on. The clock starts after the rig is built, so set-up is not
            // counted.
            bench::SyncRig<> rig(60);
            rig.gmail.answerDelayMs = delayMs;
            const auto start = std::chrono::steady_clock::now();
            rig.run(rig.store->loadList(inbox));
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            rounds.push_back(elapsed.count());
        }
        const double median = bench::median(rounds);
        bench::report("latency.first_page_ms", median, "ms");
        // Latency as a multiple of one answer's delay: a median of 160 ms gives 3.2, about three
        // waits in a row plus local work.
        bench::report("latency.first_page_x_delay", median / delayMs, "x");
    }

    {
        constexpr int accounts = 5;
        constexpr int rowsPerAccount = 20000;
        // The folder, clock and network are declared before the store that uses them, so they are
        // destroyed after it.
        QTemporaryDir dir;
        FakeClock clock;
        NetworkAccessManager network;
        MailStore::Services s;
        s.cacheRoot = dir.path();
        s.clock = &clock;
        s.endpoints = Endpoints::defaults();
        s.keychain = std::make_shared<MemoryKeychainBackend>();
        s.network = &network;
        MailStore store(s);
        QList<MailAccount> list;
        QHash<ListKey, Page> pages;
        for (int a = 0; a < accounts; ++a) {
            MailAccount account;
            account.email = QStringLiteral("user%1@example.com").arg(a);
            list.append(account);
            // One account's page is still incomplete, so the cut-off has work to do.
            pages.insert(ListKey{account.email, QStringLiteral("INBOX")}, bigPage(account.email, rowsPerAccount, a, a == 2));
        }
        MailStoreTesting(store).setAccounts(list);
        // Must come before the sectionKeys calls below, so that the store is asked for its keys
        // with the priority inbox already set.
        MailStoreTesting(store).mutateSettings([](AppSettings &settings) { settings.inboxType = AppSettings::InboxType::priority; });
        for (const MailAccount &account : list) {
            // Section pages all use offset 100, so their IDs cannot collide with those of the
            // inbox pages, whose offsets are 0 to 4.
            for (const ListKey &key : store.sectionKeys(account.email))
                pages.insert(key, bigPage(account.email, 2000, 100, false));
        }
        MailStoreTesting(store).setPages(pages);
        // The same keys feed the merge and the plain sort at the end, so both work from the same
        // pages.
        const QList<ListKey> keys = store.listKeys(Mailbox::unified());

        // Read after the pages are built and handed over. The growth is reported before the sort's
        // list is made, so it covers the merge and the sections only.
        const long rssBefore = bench::peakRssKb();
        qsizetype shown = 0;
        // Holds the row count of the last run. It has to be reported before the sections are
        // timed, since they reuse the variable for their own count.
        const bench::Timing merge = bench::time(20, [&] { shown = store.mergedThreads(keys, true).size(); });
        bench::report("merge.rows_shown", double(shown), "rows");
        bench::report("merge.5x20000_cut_ms", merge.totalMs / merge.iterations, "ms");
        const bench::Timing sections = bench::time(10, [&] { shown = store.inboxSections(Mailbox::unified())->size(); });
        bench::report("sections.5x20000_priority_ms", sections.totalMs / sections.iterations, "ms");
        bench::report("merge.peak_rss_growth", double(bench::peakRssKb() - rssBefore), "KiB");

        QList<ThreadSummary> all;
        for (const ListKey &key : keys)
            all += pages.value(key).threads;
        // The baseline for the merge. Assigning the list only shares its data; the non-const
        // begin() makes the real copy, so each run times copy plus sort and starts from the same
        // unsorted order.
        const bench::Timing plain = bench::time(20, [&] {
            QList<ThreadSummary> copy = all;
            std::sort(copy.begin(), copy.end(), [](const ThreadSummary &x, const ThreadSummary &y) { return x.date > y.date; });
        });
        bench::report("merge.plain_std_sort_100000_ms", plain.totalMs / plain.iterations, "ms");
        // Read at the very end, so it takes in the whole process, including the rigs above and the
        // sort's copies.
        bench::report("peak_rss", double(bench::peakRssKb()), "KiB");
    }
    return 0;
}
