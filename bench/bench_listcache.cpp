// The list cache at 1,000 and 8,000 inbox conversations: paging through the whole list 40 rows at
// a time, and a bulk "mark read" of every row (its local part until the call returns, and the
// whole action with one request per row). Linear work grows 8 times from 1,000 to 8,000 rows;
// the goal is a growth of at most 10 for both. The fake Gmail server answers in this process and
// lists by sorting the whole mailbox per request, so its time is measured and taken out of the
// "client" figures that the goal is about. Times are CPU time of the GUI thread (where the store,
// and the fake server, run): on a shared machine they hold still where wall time does not.
#include "BenchUtil.h"
#include "SyncRig.h"

#include <time.h>

namespace {

// CPU time of the calling thread, in milliseconds.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times every request the fake server handles.
class TimedGmailHost : public DelayedGmailHost
{
public:
    double handledMs = 0;

protected:
    Answer handle(const Request &request) override
    {
        const double start = threadMs();
        Answer answer = DelayedGmailHost::handle(request);
        handledMs += threadMs() - start;
        return answer;
    }
};

double msSince(double start)
{
    return threadMs() - start;
}

struct Figures
{
    double pagingMs = 0;       // all of it, the fake server included
    double pagingClientMs = 0; // without the fake server's handling
    double bulkLocalMs = 0;
    double bulkMs = 0;
    double bulkClientMs = 0;
};

Figures measure(int rows)
{
    // Fifty people wrote the mail: the contact table, capped in size, stays out of the figures.
    bench::SyncRig<TimedGmailHost> rig(rows, 50);
    MailStoreTesting door(*rig.store);
    // The conversations span almost a year: list them all, not a sync window.
    door.mutateAccountSettings([](QHash<QString, AccountSettings> &all) { all[bench::ann].syncDays = 0; });
    const ListKey inbox{bench::ann, QStringLiteral("INBOX")};

    Figures f;
    const double pagingStart = threadMs();
    rig.run(rig.store->loadList(inbox));
    while (rig.store->pages().value(inbox).nextPageToken)
        rig.run(rig.store->loadList(inbox, true));
    door.finishListWrites();
    f.pagingMs = msSince(pagingStart);
    f.pagingClientMs = f.pagingMs - rig.gmail.handledMs;
    if (rig.store->pages().value(inbox).threads.size() != rows)
        qFatal("paging stored %lld rows of %d", qlonglong(rig.store->pages().value(inbox).threads.size()), rows);

    QSet<QString> ids;
    for (const ThreadSummary &t : rig.store->pages().value(inbox).threads)
        ids.insert(t.id());
    const double handledBefore = rig.gmail.handledMs;
    const double bulkStart = threadMs();
    QCoro::Task<void> bulk = rig.store->applyBulkAction(ids, MailStore::BulkAction::MarkRead);
    f.bulkLocalMs = msSince(bulkStart); // the task runs on its own up to the first request
    rig.run(std::move(bulk));
    f.bulkMs = msSince(bulkStart);
    f.bulkClientMs = f.bulkMs - (rig.gmail.handledMs - handledBefore);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 5;
    QHash<int, std::vector<Figures>> all;
    for (int run = 0; run < runs; ++run) {
        for (const int rows : {1000, 8000})
            all[rows].push_back(measure(rows));
    }
    const auto median = [&](int rows, double Figures::*field) {
        std::vector<double> values;
        for (const Figures &f : all.value(rows))
            values.push_back(f.*field);
        return bench::median(values);
    };
    const std::pair<const char *, double Figures::*> fields[] = {
        {"paging", &Figures::pagingMs},
        {"paging_client", &Figures::pagingClientMs},
        {"bulk_local", &Figures::bulkLocalMs},
        {"bulk", &Figures::bulkMs},
        {"bulk_client", &Figures::bulkClientMs},
    };
    for (const auto &[name, field] : fields) {
        const double small = median(1000, field);
        const double large = median(8000, field);
        bench::report(QStringLiteral("listcache_%1_1000").arg(QLatin1String(name)), small, QStringLiteral("ms"));
        bench::report(QStringLiteral("listcache_%1_8000").arg(QLatin1String(name)), large, QStringLiteral("ms"));
        bench::report(QStringLiteral("listcache_%1_growth").arg(QLatin1String(name)), small > 0 ? large / small : 0,
                      QStringLiteral("x (goal <= 10)"));
    }
    return 0;
}
