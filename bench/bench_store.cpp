// Store start-up from a full cache: 5 accounts, each with labels, aliases, settings and an INBOX
// page of 500 threads. Prints time and peak memory; asserts nothing.
#include "BenchUtil.h"

#include "model/CacheFolder.h"
#include "store/MailStore.h"
#include "gmail/MemoryKeychainBackend.h"

#include <QCoreApplication>
#include "gmail/NetworkAccessManager.h"
#include <QTemporaryDir>

namespace {

constexpr int accountCount = 5;
constexpr int threadsPerInbox = 500;

void fillCache(const CacheFolder &cache)
{
    QList<MailAccount> accounts;
    QHash<QString, Contact> contacts;
    for (int a = 0; a < accountCount; ++a) {
        MailAccount account;
        account.email = QStringLiteral("user%1@example.com").arg(a);
        account.name = QStringLiteral("User %1").arg(a);
        account.colorIndex = a;
        accounts.append(account);
        const QString &e = account.email;

        QList<MailLabel> labels;
        // Seven system labels here and thirty user labels below make 37 labels per account.
        for (const char *id : {"INBOX", "STARRED", "IMPORTANT", "SENT", "DRAFT", "SPAM", "TRASH"})
            labels.append(MailLabel{QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("system"), false, 12, std::nullopt});
        for (int l = 0; l < 30; ++l)
            labels.append(MailLabel{QStringLiteral("Label_%1").arg(l), QStringLiteral("Projects/Item %1").arg(l),
                                    QStringLiteral("user"), false, l, QStringLiteral("#fb4c2f")});
        cache.writeCacheFile(labels, e + QStringLiteral("/labels"));
        cache.writeCacheFile(QList<SendAsAlias>{SendAsAlias{e, e, account.name, QStringLiteral("<div>Best,<br>me</div>"), true}},
                             e + QStringLiteral("/aliases"));
        AccountSettings settings;
        settings.syncDays = 60;
        settings.notifyLabels = {QStringLiteral("Label_1")};
        cache.writeCacheFile(settings, e + QStringLiteral("/settings"));

        Page page;
        for (int t = 0; t < threadsPerInbox; ++t) {
            ThreadSummary s;
            s.account = e;
            // Account digit, then the row number as eight zero-padded hex digits: a = 2, t = 31
            // gives "18f20000001f". IDs therefore differ both within an account and between
            // accounts.
            s.threadID = QStringLiteral("18f%1%2").arg(a).arg(t, 8, 16, QLatin1Char('0'));
            s.historyID = QString::number(900000 + t);
            s.subject = QStringLiteral("Quarterly planning notes, part %1").arg(t);
            s.snippet = QStringLiteral("Hi all, attached are the notes from today's meeting. Please review the action items before Friday and reply with ...");
            s.participants = QStringLiteral("Grace Hopper, Alan Turing, me (%1)").arg(t % 7 + 1);
            // Rows run from newest to oldest, a little over an hour apart. Odd rows end in half a
            // second (t = 1 gives 789996399.5), so the cache also holds dates with a fraction.
            s.date = Date(790000000.0 - t * 3600.5);
            s.labelIDs = {QStringLiteral("INBOX"), QStringLiteral("UNREAD"), QStringLiteral("CATEGORY_PERSONAL")};
            s.messageCount = t % 7 + 1;
            page.threads.append(s);
            const QString from = QStringLiteral("sender%1@example.org").arg(t);
            // The address depends on t alone, so each later account replaces the entries of the
            // one before: the file ends up with 500 contacts, not 2,500.
            contacts.insert(from, Contact{from, QStringLiteral("Sender %1").arg(t), 1.0 + t % 5, s.date});
        }
        page.nextPageToken = QStringLiteral("token-%1").arg(a);
        page.refreshed = Date(790000100);
        cache.writeCacheFile(page, e + QStringLiteral("/list-INBOX"));
    }
    cache.writeCacheFile(accounts, QStringLiteral("accounts"));
    cache.writeCacheFile(contacts, QStringLiteral("contacts"));
    AppSettings app;
    app.theme = AppSettings::Theme::dark;
    cache.writeCacheFile(app, QStringLiteral("settings"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the stores, so it is destroyed after them and the folder outlasts every
    // store that uses it.
    QTemporaryDir dir;
    const CacheFolder cache(dir.path());
    fillCache(cache);
    bench::report("store_cache_bytes", double(folderSize(dir.path())), "B");

    // Services holds only a raw pointer to this, so it has to outlive the timed stores and the one
    // kept at the end.
    NetworkAccessManager network;
    MailStore::Services services;
    services.cacheRoot = dir.path();
    services.endpoints = Endpoints::defaults();
    services.keychain = std::make_shared<MemoryKeychainBackend>();
    services.network = &network;

    // Taken once the cache is filled, so the growth reported at the end is measured from that
    // point and not from process start.
    const long rssBefore = bench::peakRssKb();
    qsizetype threads = 0;
    // Each run builds a store and destroys it again. The count is reset inside the run, so it
    // reports one start-up, not the sum: 5 × 500 = 2,500 when every inbox page is loaded.
    const bench::Timing t = bench::time(20, [&] {
        MailStore store(services);
        threads = 0;
        for (const Page &p : store.pages())
            threads += p.threads.size();
    });
    bench::report("store_startup_5x500", t.totalMs / t.iterations, "ms");
    bench::report("store_startup_threads_loaded", double(threads), "threads");

    // One store kept alive, as in the running application.
    MailStore kept(services);
    // Read while the kept store is still alive, but after the timed runs, so their use of memory
    // is part of this figure too.
    bench::report("store_startup_peak_rss", double(bench::peakRssKb()), "KiB");
    bench::report("store_startup_peak_rss_growth", double(bench::peakRssKb() - rssBefore), "KiB");
    bench::report("store_startup_accounts", double(kept.accounts().size()), "accounts");
    return 0;
}
