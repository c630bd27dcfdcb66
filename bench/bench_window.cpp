// The main window at scale: the real root window over a store holding 5 accounts × 2,000 and
// × 20,000 cached inbox conversations, the fake Gmail host answering late so that only local work
// counts. For each user action the longest uninterrupted stretch of the GUI thread (one event
// handled, thread CPU time) is taken, median and range over several runs, beside a floor doing
// the same with a bare list: QListView (uniform item sizes) over a QStandardItemModel behind a
// QSortFilterProxyModel. Goals: at 20,000 rows per account no action blocks more than 50 ms nor
// more than 10 × the floor; at 2,000 rows none more than 16 ms.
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
#include <QSortFilterProxyModel>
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

// Runs `action` as one event and returns the longest GUI-thread stretch until things are quiet.
double block(const std::function<void()> &action)
{
    settle(30);
    benchApp()->longestMs = 0;
    QTimer::singleShot(0, qApp, action);
    settle();
    if (!benchApp()->longestWhy.isEmpty())
        std::printf("  longest: %.2f ms in %s\n", benchApp()->longestMs, benchApp()->longestWhy.constData());
    benchApp()->longestWhy.clear();
    QByteArray p;
    for (auto it = benchApp()->painted.cbegin(); it != benchApp()->painted.cend(); ++it)
        p += it.key() + "×" + QByteArray::number(it.value()) + ", ";
    if (!p.isEmpty())
        std::printf("  painted: %s\n", p.constData());
    benchApp()->painted.clear();
    return benchApp()->longestMs;
}

struct Figure
{
    std::vector<double> ms;
};

void report(const QString &name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    bench::report(name, bench::median(ms), QStringLiteral("ms (range %1–%2, %3 runs)")
                                              .arg(QString::fromUtf8(bench::formatValue(ms.front())),
                                                   QString::fromUtf8(bench::formatValue(ms.back())))
                                              .arg(ms.size()));
}


using Results = QMap<QString, std::vector<double>>;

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
    const QString n = QString::number(perAccount);
    const auto name = [&](const char *what) { return QStringLiteral("window_%1_%2").arg(QLatin1String(what), n); };

    std::unique_ptr<RootView> root;
    const auto open = [&] {
        root = std::make_unique<RootView>(*store);
        root->resize(1200, 800);
        root->show();
    };
    for (int i = 0; i < runs; ++i) {
        root.reset();
        settle(50);
        out[name("first_show")].push_back(block(open));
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
        out[name("mark_read")].push_back(block([&] { menuAction(r, "action.markRead"); }));
    }
    for (int i = 0; i < runs; ++i) {
        out[name("to_account")].push_back(block([&] { root->model()->selectAccountInbox(1); }));
        out[name("to_all_inboxes")].push_back(block([&] { root->model()->selectUnified(); }));
    }
    for (int i = 0; i < runs; ++i) {
        threads->searchField()->setText(QStringLiteral("nothing matches"));
        threads->submitSearch();
        settle(50);
        out[name("clear_search")].push_back(block([&] { threads->searchField()->setText(QString()); }));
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
        out[name("refresh_40_new")].push_back(block([&] {
            ++refresh;
            door.storeFetchedPage(key, fresh, held.nextPageToken, false);
        }));
    }
    for (int i = 0; i < runs; ++i) {
        out[name("scroll_screen")].push_back(block([&] {
            QScrollBar *bar = view->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
        }));
    }
    view->scrollToTop();
    QLineEdit *edit = threads->searchField()->lineEdit();
    edit->setFocus();
    for (int i = 0; i < runs; ++i)
        out[name("type_key")].push_back(block([&] { QTest::keyClick(edit, Qt::Key_A); }));
    threads->searchField()->setText(QString());
    settle(50);
    for (int i = 0; i < runs; ++i) {
        int r = 2 + i;
        while (!model->thread(r))
            ++r;
        store->setSelectedThread(model->thread(r)->id());
        settle(50);
        out[name("archive_open")].push_back(block([&] { menuAction(model->rowOf(*store->selectedThread()), "action.archive"); }));
    }
    int paged = 0;
    for (int i = 0; i < runs; ++i) {
        // As paging stores Gmail's next page after the rows held.
        const ListKey key{sampleEmail(1), QStringLiteral("INBOX")};
        QList<ThreadSummary> older;
        for (int k = 0; k < 40; ++k)
            older.append(sampleRow(1, perAccount + (paged + 1) * 40 + k, newest));
        out[name("page_one_more")].push_back(block([&] {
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
    const QString n = QString::number(perAccount);
    const auto name = [&](const char *what) { return QStringLiteral("floor_%1_%2").arg(QLatin1String(what), n); };
    std::unique_ptr<QWidget> window;
    QStandardItemModel *source = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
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
        proxy = new QSortFilterProxyModel(window.get());
        proxy->setFilterRole(AccountRole);
        proxy->setSourceModel(source);
        edit = new QLineEdit(window.get());
        edit->setGeometry(0, 0, 400, 30);
        view = new QListView(window.get());
        view->setUniformItemSizes(true);
        view->setGeometry(0, 30, 400, 770);
        view->setModel(proxy);
        window->show();
    };
    for (int i = 0; i < runs; ++i) {
        window.reset();
        settle(50);
        out[name("first_show")].push_back(block(open));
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
        out[name("mark_read")].push_back(block([&] { fromMenu([&] { source->item(i * 3)->setData(false, UnreadRole); }); }));
    for (int i = 0; i < runs; ++i) {
        out[name("to_account")].push_back(block([&] { proxy->setFilterFixedString(sampleEmail(1)); }));
        out[name("to_all_inboxes")].push_back(block([&] { proxy->setFilterFixedString(QString()); }));
    }
    for (int i = 0; i < runs; ++i) {
        proxy->setFilterFixedString(QStringLiteral("nothing matches"));
        settle(50);
        out[name("clear_search")].push_back(block([&] { proxy->setFilterFixedString(QString()); }));
    }
    for (int i = 0; i < runs; ++i) {
        out[name("refresh_40_new")].push_back(block([&] {
            QList<QStandardItem *> items;
            for (int k = 0; k < 40; ++k)
                items.append(item(1, 1000000 + k));
            source->insertRows(0, 40);
            for (int k = 0; k < 40; ++k)
                source->setItem(k, items[k]);
        }));
    }
    for (int i = 0; i < runs; ++i) {
        out[name("scroll_screen")].push_back(block([&] {
            QScrollBar *bar = view->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
        }));
    }
    edit->setFocus();
    for (int i = 0; i < runs; ++i)
        out[name("type_key")].push_back(block([&] { QTest::keyClick(edit, Qt::Key_A); }));
    for (int i = 0; i < runs; ++i)
        out[name("archive_open")].push_back(block([&] { fromMenu([&] { source->removeRow(2 + i); }); }));
    for (int i = 0; i < runs; ++i) {
        out[name("page_one_more")].push_back(block([&] {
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
    const QStringList only = qEnvironmentVariable("ZORVEL_BENCH_WINDOW_SIZES", QStringLiteral("2000,20000"))
                                 .split(u',', Qt::SkipEmptyParts);
    for (const QString &size : only) {
        const int perAccount = size.toInt();
        Results client, floor;
        runFloor(perAccount, floor);
        runClient(perAccount, client);
        for (auto it = client.cbegin(); it != client.cend(); ++it) {
            report(it.key(), it.value());
            const QString floorName = QString(it.key()).replace(QStringLiteral("window_"), QStringLiteral("floor_"));
            if (floor.contains(floorName)) {
                report(floorName, floor.value(floorName));
                const double f = bench::median(floor.value(floorName));
                bench::report(it.key() + QStringLiteral("_vs_floor"), f > 0 ? bench::median(it.value()) / f : 0,
                              QStringLiteral("x"));
            }
        }
    }
    if (getloadavg(load, 3) > 0)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
