// The main window at scale: the real root window over a store holding 5 accounts × 2,000, × 20,000
// and × 40,000 cached inbox conversations, the fake Gmail host answering late so that only local
// work counts. Each user action is posted as one event and the loop runs until the list is whole,
// has painted and the GUI thread has been quiet for 300 ms; the action's longest uninterrupted
// stretch of the GUI thread (one event handled, thread CPU time) and its total GUI-thread CPU are
// taken, median and range over several runs, beside a floor doing the same with a bare list:
// QListView (uniform item sizes) over ready QStandardItemModels it swaps in. Goals: at 20,000 rows
// per account no action blocks more than 50 ms nor takes more than 200 ms in total; at 2,000 rows
// none blocks more than 16 ms; from 20,000 to 40,000 rows no action's total grows more than 2.2 ×.
// ZORVEL_BENCH_WINDOW_SIZES="2000" keeps one size; ZORVEL_BENCH_WINDOW_WHY prints, for each action,
// the event that took longest and the regions painted, widget by widget.
#include "BenchUtil.h"
#include "SampleRows.h"

#include "gmail/AuthService.h"
#include "gmail/MemoryKeychainBackend.h"
#include "model/Clock.h"
#include "model/Mailbox.h"
#include "store/MailStore.h"
#include "support/DelayedGmailHost.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/RootViewModel.h"
#include "viewmodels/ThreadListModel.h"
#include "window/RootView.h"
#include "window/ThreadList.h"
#include "window/ThreadListView.h"
#include "ui/SearchField.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPaintEvent>
#include "gmail/NetworkAccessManager.h"
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int accounts = 5;
constexpr int runs = 5;

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Every event the GUI thread handles is one uninterrupted stretch: the longest one counts.
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;
    double longestMs = 0;
    double totalMs = 0;
    QElapsedTimer sinceBusy; // wall time since the GUI thread last did real work
    QByteArray longestWhy;
    QMap<QByteArray, int> painted;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Events of other threads (the fake server's, the network's) pass through here too: only
        // the GUI thread's count, and only it may touch the counters.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_why && event->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            painted[QByteArray(receiver->metaObject()->className()) + " " + receiver->objectName().toUtf8() + " "
                    + QByteArray::number(r.x()) + "," + QByteArray::number(r.y()) + " " + QByteArray::number(r.width())
                    + "x" + QByteArray::number(r.height())] += 1;
        }
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = threadCpuMs();
        const int type = event->type();
        const QByteArray who = m_why ? QByteArray(receiver->metaObject()->className()) : QByteArray();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = threadCpuMs() - start;
        totalMs += ms;
        if (ms > 0.5)
            sinceBusy.start();
        if (ms > longestMs) {
            longestMs = ms;
            if (m_why)
                longestWhy = who + " event " + QByteArray::number(type);
        }
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
    const bool m_why = qEnvironmentVariableIsSet("ZORVEL_BENCH_WINDOW_WHY");
};

BenchApp *benchApp()
{
    return static_cast<BenchApp *>(QCoreApplication::instance());
}

// Lets every event that follows from what was done run out.
void settle(int ms = 120)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Cost
{
    double longestMs = 0;
    double totalMs = 0;
};

// Runs `action` as one event and lets the loop run until the action has ended: `whole` holds (the
// list has filled in), the GUI thread has been quiet for 300 ms since, and so any paint it caused
// has happened. Returns the longest GUI-thread stretch and the GUI thread's CPU time in all.
Cost measure(const std::function<void()> &action, const std::function<bool()> &whole = {})
{
    settle(30);
    BenchApp *app = benchApp();
    app->longestMs = 0;
    app->totalMs = 0;
    app->sinceBusy.start();
    QTimer::singleShot(0, qApp, action);
    QElapsedTimer t;
    t.start();
    bool ended = false;
    while (!ended && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ended = t.elapsed() >= 120 && app->sinceBusy.elapsed() >= 300 && (!whole || whole());
    }
    if (!ended)
        qFatal("bench_window: an action did not end within a minute");
    if (!app->longestWhy.isEmpty())
        std::printf("  longest: %.2f ms in %s\n", app->longestMs, app->longestWhy.constData());
    app->longestWhy.clear();
    QByteArray p;
    for (auto it = app->painted.cbegin(); it != app->painted.cend(); ++it)
        p += it.key() + "×" + QByteArray::number(it.value()) + ", ";
    if (!p.isEmpty())
        std::printf("  painted: %s\n", p.constData());
    app->painted.clear();
    return { app->longestMs, app->totalMs };
}

void report(const QString &name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    bench::report(name, bench::median(ms), QStringLiteral("ms (range %1–%2, %3 runs)")
                                              .arg(QString::fromUtf8(bench::formatValue(ms.front())),
                                                   QString::fromUtf8(bench::formatValue(ms.back())))
                                              .arg(ms.size()));
}

// Each action's figures by name: "<action>_block" and "<action>_total".
struct Results
{
    QMap<QString, std::vector<double>> ms;
    void add(const QString &action, Cost cost)
    {
        ms[action + QStringLiteral("_block")].push_back(cost.longestMs);
        ms[action + QStringLiteral("_total")].push_back(cost.totalMs);
    }
};

// The client: the real root window over the store.
void runClient(int perAccount, Results &out)
{
    QTemporaryDir dir;
    NetworkAccessManager network;
    DelayedGmailHost gmail;
    gmail.answerDelayMs = 60000;
    MailStore::Services services;
    services.cacheRoot = dir.path();
    services.endpoints = Endpoints::defaults();
    services.endpoints.gmailHost = gmail.host();
    services.endpoints.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:9/token"));
    services.endpoints.serviceUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    services.keychain = std::make_shared<MemoryKeychainBackend>();
    services.network = &network;
    auto store = std::make_unique<MailStore>(services);
    MailStoreTesting door(*store);
    QList<MailAccount> list;
    QHash<ListKey, Page> pages;
    const double newest = store->clock().now().secondsSinceReference();
    for (int a = 0; a < accounts; ++a) {
        MailAccount account;
        account.email = sampleEmail(a);
        account.colorIndex = a;
        list.append(account);
        auto box = std::make_shared<FakeMailbox>(sampleEmail(a));
        box->addSystemLabels();
        gmail.addAccount(QStringLiteral("token%1").arg(a), box);
        Page page;
        page.threads.reserve(perAccount);
        for (int t = 0; t < perAccount; ++t)
            page.threads.append(sampleRow(a, t, newest));
        page.nextPageToken = QStringLiteral("next");
        page.refreshed = store->clock().now();
        pages.insert(ListKey{sampleEmail(a), QStringLiteral("INBOX")}, page);
    }
    door.setAccounts(list);
    for (int a = 0; a < accounts; ++a)
        store->auth().store(AuthService::Tokens{QStringLiteral("token%1").arg(a), QStringLiteral("id"),
                                                store->clock().now().addingSeconds(1e7)},
                            sampleEmail(a));
    door.setPages(std::move(pages)); // not kept here: an edit would copy the pages the bench still held
    store->setSelectedMailbox(Mailbox::unified());
    settle(200);
    const auto name = [](const char *what) { return QLatin1String(what); };

    std::unique_ptr<RootView> root;
    // The list is whole: a new one fills in after its first rows, and the action ends there.
    const auto whole = [&] { return root && !root->threadList()->model()->filling(); };
    const auto measureList = [&](const std::function<void()> &action) { return measure(action, whole); };
    const auto open = [&] {
        root = std::make_unique<RootView>(*store);
        root->resize(1200, 800);
        root->show();
    };
    for (int i = 0; i < runs; ++i) {
        root.reset();
        settle(50);
        out.add(name("first_show"), measureList(open));
    }
    ThreadList *threads = root->threadList();
    ThreadListModel *model = threads->model();
    model->flush(); // a long list fills in after its first rows: the actions below start from the whole list
    ThreadListView *view = threads->view();
    if (model->rowCount() < perAccount)
        qFatal("bench_window: the list shows %d rows", model->rowCount());

    const auto menuAction = [&](int rowIndex, const char *key) {
        int r = rowIndex;
        while (r < model->rowCount() && !model->thread(r))
            ++r;
        const ThreadSummary t = *model->thread(r);
        QMenu *menu = threads->contextMenu(t, threads);
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QLatin1String(key))
                a->trigger();
        }
        menu->deleteLater();
    };
    const auto firstRowWith = [&](bool unread) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const ThreadSummary *t = model->thread(r);
            if (t && t->labelIDs.contains(QStringLiteral("UNREAD")) == unread)
                return r;
        }
        return 0;
    };
    for (int i = 0; i < runs; ++i) {
        const int r = firstRowWith(true);
        out.add(name("mark_read"), measureList([&] { menuAction(r, "action.markRead"); }));
    }
    for (int i = 0; i < runs; ++i) {
        out.add(name("to_account"), measureList([&] { root->model()->selectAccountInbox(1); }));
        out.add(name("to_all_inboxes"), measureList([&] { root->model()->selectUnified(); }));
    }
    for (int i = 0; i < runs; ++i) {
        // Back to a list that is not the one kept: All Inboxes is built again.
        measureList([&] { root->model()->selectAccountInbox(1); });
        measureList([&] { root->model()->selectAccountInbox(2); });
        out.add(name("to_all_inboxes_not_kept"), measureList([&] { root->model()->selectUnified(); }));
    }
    for (int i = 0; i < runs; ++i) {
        threads->searchField()->setText(QStringLiteral("nothing matches"));
        threads->submitSearch();
        settle(50);
        out.add(name("clear_search"), measureList([&] { threads->searchField()->setText(QString()); }));
    }
    int refresh = 0;
    for (int i = 0; i < runs; ++i) {
        // As a refresh stores Gmail's answer: the page again, 40 new conversations on top.
        const ListKey key{sampleEmail(1), QStringLiteral("INBOX")};
        const Page held = store->pages().value(key);
        QList<ThreadSummary> fresh;
        for (int k = 0; k < 40; ++k) {
            ThreadSummary s = sampleRow(1, 1000000 + (refresh + 1) * 40 + k, newest);
            s.date = Date(newest + (refresh + 1) * 100 + k);
            fresh.append(s);
        }
        fresh += held.threads;
        out.add(name("refresh_40_new"), measureList([&] {
            ++refresh;
            door.storeFetchedPage(key, fresh, held.nextPageToken, false);
        }));
    }
    for (int i = 0; i < runs; ++i) {
        out.add(name("scroll_screen"), measureList([&] {
            QScrollBar *bar = view->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
        }));
    }
    view->scrollToTop();
    QLineEdit *edit = threads->searchField()->lineEdit();
    edit->setFocus();
    for (int i = 0; i < runs; ++i)
        out.add(name("type_key"), measureList([&] { QTest::keyClick(edit, Qt::Key_A); }));
    threads->searchField()->setText(QString());
    settle(50);
    for (int i = 0; i < runs; ++i) {
        int r = 2 + i;
        while (!model->thread(r))
            ++r;
        store->setSelectedThread(model->thread(r)->id());
        settle(50);
        out.add(name("archive_open"), measureList([&] { menuAction(model->rowOf(*store->selectedThread()), "action.archive"); }));
    }
    int paged = 0;
    for (int i = 0; i < runs; ++i) {
        // As paging stores Gmail's next page after the rows held.
        const ListKey key{sampleEmail(1), QStringLiteral("INBOX")};
        QList<ThreadSummary> older;
        for (int k = 0; k < 40; ++k)
            older.append(sampleRow(1, perAccount + (paged + 1) * 40 + k, newest));
        out.add(name("page_one_more"), measureList([&] {
            ++paged;
            door.storeFetchedPage(key, older, QStringLiteral("next"), true);
        }));
    }
    root.reset();
    settle(50);
}

// The floor: the same actions on a bare list.
void runFloor(int perAccount, Results &out)
{
    enum { AccountRole = Qt::UserRole + 1, UnreadRole };
    const auto name = [](const char *what) { return QLatin1String(what); };
    std::unique_ptr<QWidget> window;
    QStandardItemModel *source = nullptr;
    QListView *view = nullptr;
    QLineEdit *edit = nullptr;
    const auto item = [](int a, int t) {
        auto *it = new QStandardItem(QStringLiteral("Bob Müller — Quarterly report, draft %1").arg(t));
        it->setData(sampleEmail(a), AccountRole);
        it->setData(t % 3 == 0, UnreadRole);
        return it;
    };
    const auto open = [&] {
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        source = new QStandardItemModel(window.get());
        QList<QStandardItem *> items;
        items.reserve(perAccount * accounts);
        for (int t = 0; t < perAccount; ++t) {
            for (int a = 0; a < accounts; ++a)
                items.append(item(a, t));
        }
        source->insertColumn(0, items);
        edit = new QLineEdit(window.get());
        edit->setGeometry(0, 0, 400, 30);
        view = new QListView(window.get());
        view->setUniformItemSizes(true);
        view->setGeometry(0, 30, 400, 770);
        view->setModel(source);
        window->show();
    };
    for (int i = 0; i < runs; ++i) {
        window.reset();
        settle(50);
        out.add(name("first_show"), measure(open));
    }
    // Row actions come from the row's menu, as in the client: a menu of a dozen entries is made
    // and one of them triggered.
    const auto fromMenu = [&](const std::function<void()> &act) {
        auto *menu = new QMenu(view);
        for (int k = 0; k < 12; ++k) {
            QAction *a = menu->addAction(QStringLiteral("Action %1").arg(k));
            if (k == 3)
                QObject::connect(a, &QAction::triggered, act);
        }
        menu->actions().at(3)->trigger();
        menu->deleteLater();
    };
    for (int i = 0; i < runs; ++i)
        out.add(name("mark_read"), measure([&] { fromMenu([&] { source->item(i * 3)->setData(false, UnreadRole); }); }));
    // A mailbox or a search switch swaps in a model made before: the floor of a switch is the
    // view's own work, not a filter's.
    QStandardItemModel accountModels[2];
    for (int a = 0; a < 2; ++a) {
        QList<QStandardItem *> items;
        for (int t = 0; t < perAccount; ++t)
            items.append(item(a + 1, t));
        accountModels[a].insertColumn(0, items);
    }
    QStandardItemModel noMatches;
    for (int i = 0; i < runs; ++i) {
        out.add(name("to_account"), measure([&] { view->setModel(&accountModels[0]); }));
        out.add(name("to_all_inboxes"), measure([&] { view->setModel(source); }));
    }
    for (int i = 0; i < runs; ++i) {
        measure([&] { view->setModel(&accountModels[0]); });
        measure([&] { view->setModel(&accountModels[1]); });
        out.add(name("to_all_inboxes_not_kept"), measure([&] { view->setModel(source); }));
    }
    for (int i = 0; i < runs; ++i) {
        view->setModel(&noMatches);
        settle(50);
        out.add(name("clear_search"), measure([&] { view->setModel(source); }));
    }
    for (int i = 0; i < runs; ++i) {
        out.add(name("refresh_40_new"), measure([&] {
            QList<QStandardItem *> items;
            for (int k = 0; k < 40; ++k)
                items.append(item(1, 1000000 + k));
            source->insertRows(0, 40);
            for (int k = 0; k < 40; ++k)
                source->setItem(k, items[k]);
        }));
    }
    for (int i = 0; i < runs; ++i) {
        out.add(name("scroll_screen"), measure([&] {
            QScrollBar *bar = view->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
        }));
    }
    edit->setFocus();
    for (int i = 0; i < runs; ++i)
        out.add(name("type_key"), measure([&] { QTest::keyClick(edit, Qt::Key_A); }));
    for (int i = 0; i < runs; ++i)
        out.add(name("archive_open"), measure([&] { fromMenu([&] { source->removeRow(2 + i); }); }));
    for (int i = 0; i < runs; ++i) {
        out.add(name("page_one_more"), measure([&] {
            QList<QStandardItem *> items;
            for (int k = 0; k < 40; ++k)
                source->appendRow(item(1, perAccount + i * 40 + k));
        }));
    }
    window.reset();
    settle(50);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApp app(argc, argv);
    RootView::setReadingFactory([](MailStore &, const ThreadSummary &thread, QWidget *parent) {
        return new QLabel(thread.subject, parent);
    });
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    const QStringList only = qEnvironmentVariable("ZORVEL_BENCH_WINDOW_SIZES", QStringLiteral("2000,20000,40000"))
                                 .split(u',', Qt::SkipEmptyParts);
    QMap<int, Results> clients;
    for (const QString &size : only) {
        const int perAccount = size.toInt();
        Results client, floor;
        runFloor(perAccount, floor);
        runClient(perAccount, client);
        const QString n = QString::number(perAccount);
        double worstBlock = 0, worstTotal = 0;
        for (auto it = client.ms.cbegin(); it != client.ms.cend(); ++it) {
            const QString name = QStringLiteral("window_%1_%2").arg(it.key(), n);
            report(name, it.value());
            const double median = bench::median(it.value());
            double &worst = it.key().endsWith(QLatin1String("_block")) ? worstBlock : worstTotal;
            worst = std::max(worst, median);
            if (floor.ms.contains(it.key())) {
                report(QStringLiteral("floor_%1_%2").arg(it.key(), n), floor.ms.value(it.key()));
                const double f = bench::median(floor.ms.value(it.key()));
                bench::report(name + QStringLiteral("_vs_floor"), f > 0 ? median / f : 0, QStringLiteral("x"));
            }
        }
        const double blockGoal = perAccount <= 2000 ? 16 : 50;
        bench::report(QStringLiteral("window_worst_block_%1").arg(n), worstBlock,
                      QStringLiteral("ms (goal <= %1)").arg(blockGoal));
        bench::report(QStringLiteral("window_worst_total_%1").arg(n), worstTotal,
                      perAccount == 20000 ? QStringLiteral("ms (goal <= 200)") : QStringLiteral("ms"));
        clients.insert(perAccount, std::move(client));
    }
    // Twice the rows may cost at most a little over twice the work.
    if (clients.contains(20000) && clients.contains(40000)) {
        double worst = 0;
        for (auto it = clients[40000].ms.cbegin(); it != clients[40000].ms.cend(); ++it) {
            if (!it.key().endsWith(QLatin1String("_total")))
                continue;
            const double before = bench::median(clients[20000].ms.value(it.key()));
            const double growth = before > 0 ? bench::median(it.value()) / before : 0;
            bench::report(QStringLiteral("window_%1_growth_20000_to_40000").arg(it.key()), growth, QStringLiteral("x"));
            worst = std::max(worst, growth);
        }
        bench::report(QStringLiteral("window_worst_total_growth_20000_to_40000"), worst, QStringLiteral("x (goal <= 2.2)"));
    }
    if (getloadavg(load, 3) > 0)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
