// The conversation list model and rows at scale: 5 accounts × 2,000 and × 20,000 cached inbox rows.
// Building the rows from the store, applying a one-row change and a 40-row page as keyed diffs,
// and painting one screen of rows offscreen. The goal: a one-row change at 20,000 rows per
// account costs at most twice its cost at 2,000.
#include "BenchUtil.h"
#include "SampleRows.h"

#include "model/Clock.h"
#include "model/Mailbox.h"
#include "store/MailStore.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/ThreadListModel.h"
#include "window/ThreadRow.h"

#include "gmail/MemoryKeychainBackend.h"

#include <QApplication>
#include <QImage>
#include "gmail/NetworkAccessManager.h"
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

namespace {

constexpr int accounts = 5;


void run(int rowsPerAccount, double &oneRowMs)
{
    QTemporaryDir dir;
    NetworkAccessManager network;
    MailStore::Services services;
    services.cacheRoot = dir.path();
    services.endpoints = Endpoints::defaults();
    services.keychain = std::make_shared<MemoryKeychainBackend>();
    services.network = &network;
    MailStore store(services);
    MailStoreTesting door(store);
    QList<MailAccount> list;
    QHash<ListKey, Page> pages;
    const double newest = store.clock().now().secondsSinceReference();
    for (int a = 0; a < accounts; ++a) {
        MailAccount account;
        account.email = sampleEmail(a);
        account.colorIndex = a;
        list.append(account);
        Page page;
        for (int t = 0; t < rowsPerAccount; ++t)
            page.threads.append(sampleRow(a, t, newest));
        page.nextPageToken = QStringLiteral("next");
        pages.insert(ListKey{sampleEmail(a), QStringLiteral("INBOX")}, page);
    }
    door.setAccounts(list);
    door.setPages(pages);
    const QString n = QString::number(rowsPerAccount);

    const double buildMs = bench::medianMs(5, [&] {
        ThreadListModel model(store);
        model.flush(); // a long list shows its first rows at once and fills in the rest later
        if (model.rowCount() < rowsPerAccount)
            std::abort();
    });
    bench::report(("threadlist_build_" + n).toUtf8().constData(), buildMs, "ms");

    ThreadListModel model(store);
    model.flush();
    bool unread = false;
    // The row edit a label change makes: the store names the row, the model updates it in place.
    const ThreadSummary changed = pages.value(ListKey{sampleEmail(2), QStringLiteral("INBOX")}).threads.at(5);
    const QStringList unreadLabel{QStringLiteral("UNREAD")};
    oneRowMs = bench::medianMs(9, [&] {
        unread = !unread;
        if (unread)
            door.relabelInPages(changed, {}, unreadLabel);
        else
            door.relabelInPages(changed, unreadLabel, {});
        model.flush();
    });
    bench::report(("threadlist_one_row_change_" + n).toUtf8().constData(), oneRowMs, "ms");

    int pageNumber = 0;
    const double pageMs = bench::medianMs(5, [&] {
        ++pageNumber;
        door.mutatePages([&](QHash<ListKey, Page> &p) {
            QList<ThreadSummary> &threads = p[ListKey{sampleEmail(1), QStringLiteral("INBOX")}].threads;
            for (int i = 0; i < 40; ++i) {
                ThreadSummary s = sampleRow(1, 1000000 + pageNumber * 40 + i, newest);
                s.date = Date(newest + pageNumber * 100 + i);
                threads.prepend(s);
            }
        });
        model.flush();
    });
    bench::report(("threadlist_page40_diff_" + n).toUtf8().constData(), pageMs, "ms");

    ThreadRow delegate;
    delegate.setShowAccount(true);
    QImage screen(380, 900, QImage::Format_ARGB32_Premultiplied);
    const double paintMs = bench::medianMs(9, [&] {
        screen.fill(Qt::white);
        QPainter painter(&screen);
        QStyleOptionViewItem option;
        int y = 0;
        for (int r = 0; r < model.rowCount() && y < screen.height(); ++r) {
            option.rect = QRect(0, y, screen.width(), 0);
            option.rect.setHeight(delegate.sizeHint(option, model.index(r)).height());
            delegate.paint(&painter, option, model.index(r));
            y += option.rect.height();
        }
    });
    bench::report(("threadlist_paint_screen_" + n).toUtf8().constData(), paintMs, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double small = 0, large = 0;
    run(2000, small);
    run(20000, large);
    bench::report("threadlist_one_row_change_ratio", small > 0 ? large / small : 0, "x (goal <= 2)");
    return 0;
}
