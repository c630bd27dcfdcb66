// ctest-labels: xvfb
// ctest-timeout: 300
// The whole main window with sample mail from the fake Gmail host, grabbed in the light and the
// dark look on an X server and saved for review: the sidebar's rows, the conversation list's rows
// and the open conversation in the reading column are checked where they are drawn.
#include "../reading/PaneFit.h"
#include "../ui/ViewRig.h"
#include "kit/Screenshot.h"
#include "kit/TaskHelpers.h"
#include "kit/WebTestMain.h"
#include "model/Mailbox.h"
#include "reading/MessageView.h"
#include "reading/MessageWebView.h"
#include "reading/ReadingPane.h"
#include "ui/Palette.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadListModel.h"
#include "window/RootView.h"
#include "window/Sidebar.h"
#include "window/ThreadList.h"
#include "window/ThreadListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>
#include <QSettings>
#include <QTest>

namespace {

// One hour in milliseconds, the unit of internalDate and unixMilliseconds(). Its qint64 type makes
// an age such as 75 * hour (270,000,000) 64-bit before it is taken from the current time.
const qint64 hour = 3600 * 1000;

// The headers are assigned as a whole here, so a caller that needs another one appends it
// afterwards, as the long-sender test does with Reply-To. The labels come by value and are moved
// into the message.
FakeMailbox::Message mail(const QString &from, const QString &subject, const QString &text, qint64 date,
                          QStringList labels)
{
    // Fields not set here, such as the attachments, keep their defaults until a caller fills them
    // in.
    FakeMailbox::Message m;
    m.labelIds = std::move(labels);
    m.internalDate = date;
    m.headers = {{"From", from}, {"To", "Ann <ann@example.com>"}, {"Subject", subject}};
    m.text = text;
    return m;
}

// All three channels have to be within the tolerance, limit included, and alpha is ignored. With
// 8, a red of 18 is near a red of 10, but 19 is not.
bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of `rect` in `image` is close to `color`.
bool drawnIn(const QImage &image, const QRect &rect, const QColor &color, int tolerance = 8)
{
    // QRect's right() and bottom() are the last pixels inside, hence the <= bounds; an empty
    // rectangle runs no pass and gives false. The rectangle is in image pixels, which match widget
    // coordinates at a device pixel ratio of 1.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance))
                return true;
    return false;
}

// How many pixels of `rect` are much darker (light look) or lighter (dark look) than `background`:
// text drawn there.
int inkIn(const QImage &image, const QRect &rect, const QColor &background)
{
    // Lightness runs from 0 to 255, and a gap of more than 60 in either direction counts, so one
    // function serves both looks. On a background of 255, a stroke at 100 counts (155), while a
    // soft edge at 200 does not (55).
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qAbs(image.pixelColor(x, y).lightness() - background.lightness()) > 60 ? 1 : 0;
    return n;
}

} // namespace

// Each test fills the fake mailbox, loads it into the store, builds the window on that store and
// opens a conversation through the store's selection. Once the web view has a height, the window
// is grabbed once, and the pixel checks read that one image with widget rectangles mapped to the
// window. Both tests run once per look.
class TestRootWindowGrab : public QObject
{
    Q_OBJECT
private slots:
    // Settings are cleared before and after each row, so nothing stored by one row, or left by an
    // aborted run, shapes the next window.
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }
    void wholeWindow_data();
    void wholeWindow();
    // Qt Test finds test data by the name of the test plus _data, so this test needs a slot of its
    // own; forwarding keeps the light and dark rows the same for both.
    void smallestWindow_longSender_data() { wholeWindow_data(); }
    void smallestWindow_longSender();
};

void TestRootWindowGrab::wholeWindow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestRootWindowGrab::wholeWindow()
{
    QFETCH(bool, dark);
    // The palette belongs to the whole application and is set before any widget exists, so the
    // window is built in this look instead of switching to it. The next row sets its own.
    QApplication::setPalette(testPalette(dark));
    ViewRig rig({label("Label_1", "Projects"), label("Label_2", "Travel")});
    // The fake host takes the rig's injected time, the same time that the message dates below are
    // counted back from.
    rig.gmail.mailbox().setNow(rig.clock.now().toDateTime());
    const qint64 now = rig.clock.now().unixMilliseconds();
    FakeMailbox &box = rig.gmail.mailbox();
    // The five threads are 1, 3, 26, 50 and 75 hours old. Two are unread: this one, which is
    // opened below, and the travel booking, which stays unopened for the check of the unread dot.
    box.addThread({mail("Grace Hopper <grace@example.org>", "Quarterly plans",
                        "Here are the figures for the quarter, with the chart inline.", now - 1 * hour,
                        {"INBOX", "UNREAD", "Label_1"})});
    box.addThread({mail("Lin Park <lin@northwind.example>", "Review moved to Thursday",
                        "Shall we move the review to Thursday? The slides are almost ready.", now - 3 * hour,
                        {"INBOX"})});
    box.addThread({mail("Northwind Travel <trips@northwind.example>", "Your booking is confirmed",
                        "Flight ZV 204 to Lisbon, 12 March, seat 14C. Check in opens 24 hours before.",
                        now - 26 * hour, {"INBOX", "UNREAD", "Label_2"})});
    box.addThread({mail("Ada Lovelace <ada@analytical.example>", "Notes on the engine",
                        "I attach my notes on the engine; the table of Bernoulli numbers is at the end.",
                        now - 50 * hour, {"INBOX"})});
    box.addThread({mail("Team Calendar <calendar@example.com>", "Weekly sync",
                        "Agenda: release status, support rota, open questions.", now - 75 * hour, {"INBOX"})});
    // The inbox is fetched into the store before the window is built. A failed load stops the test
    // here instead of as a timeout while waiting for rows.
    QVERIFY(settled(rig.store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
    // The sidebar check further down relies on this selection: it looks for the fill of the All
    // Inboxes row.
    rig.store->setSelectedMailbox(Mailbox::unified());

    RootView root(*rig.store);
    root.resize(1440, 900);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    ThreadList *list = root.threadList();
    QVERIFY(list);
    list->model()->flush();
    // The count is a lower bound, because the model may hold rows that are not threads; the loop
    // over the list below filters them by object name.
    QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() >= 5, 10000);

    // Open the newest conversation as a click would.
    ThreadSummary opened;
    // A row without a thread yields a default summary, whose subject does not match. If no row
    // matches, the comparison after the loop fails before an empty id could be selected.
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const ThreadSummary t = list->model()->index(i).data(Roles::Thread).value<ThreadSummary>();
        if (t.subject == QLatin1String("Quarterly plans"))
            opened = t;
    }
    QCOMPARE(opened.subject, QString("Quarterly plans"));
    rig.store->setSelectedThread(opened.id());
    auto *pane = qobject_cast<ReadingPane *>(root.readingContent());
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->cards().isEmpty(), 10000);
    // The card can be there before its web view, and the web view before its page is laid out, so
    // the wait goes on until the content has a height. The null check has to come first in the
    // condition.
    QTRY_VERIFY_WITH_TIMEOUT(pane->cards().first()->webView() && pane->cards().first()->webView()->contentHeight() > 0,
                             10000);
    QTest::qWait(400); // the last paint after the body's height settled

    const QImage grab = root.grab().toImage();
    QVERIFY(!saveScreenshot(grab, dark ? "main-window-dark" : "main-window-light").isEmpty());

    // Three columns side by side, each with its own content.
    Sidebar *sidebar = root.sidebar();
    QVERIFY(sidebar);
    // The three rectangles are mapped to the window's coordinates, which are also those of the
    // grab.
    const QRect sidebarRect(sidebar->mapTo(&root, QPoint()), sidebar->size());
    const QRect listRect(list->mapTo(&root, QPoint()), list->size());
    const QRect readingRect(pane->mapTo(&root, QPoint()), pane->size());
    // Neighbours may overlap by a few pixels: with a list starting at x = 240, the sidebar's last
    // column may be at most 248.
    QVERIFY(sidebarRect.right() <= listRect.left() + 8);
    QVERIFY(listRect.right() <= readingRect.left() + 8);

    // The sidebar: All Inboxes is the selected row, drawn in the selection colour.
    const DynamicColor &fill = Palette::sidebarSelectionFill(false);
    const QColor selected = dark ? fill.darkColor() : fill.lightColor();
    // The search covers the upper half of the sidebar, so the same colour further down cannot
    // satisfy it. In a sidebar 900 pixels high it reads rows 0 to 449.
    QVERIFY2(drawnIn(grab, sidebarRect.adjusted(0, 0, 0, -sidebarRect.height() / 2), selected),
             "no selected sidebar row");

    // The list: the unread dot of the unread rows, and text in every row of the first screen.
    const QColor unread = dark ? Palette::highlight.darkColor() : Palette::highlight.lightColor();
    ThreadListView *view = list->view();
    int rowsWithText = 0;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i);
        if (index.data(Roles::ObjectName).toString() != QLatin1String("thread-row"))
            continue;
        // visualRect() is in viewport coordinates, so the rectangle is moved to the window's and
        // then cut to the list. A row scrolled out of view becomes empty and is skipped, and the
        // pixel reads stay inside the image.
        QRect r = view->visualRect(index);
        r.moveTopLeft(view->viewport()->mapTo(&root, r.topLeft()));
        r = r.intersected(listRect);
        if (r.isEmpty())
            continue;
        // The background is sampled in the row itself, near its bottom right corner, so a row with
        // a fill of its own is measured against that fill. This needs the corner to be free of
        // text.
        rowsWithText += inkIn(grab, r, grab.pixelColor(r.right() - 2, r.bottom() - 2)) > 40 ? 1 : 0;
        const ThreadSummary t = index.data(Roles::Thread).value<ThreadSummary>();
        // The opened conversation is left out, which leaves the travel booking to show the dot.
        // The tolerance is 12 here, wider than the default.
        if (t.labelIDs.contains("UNREAD") && t.id() != opened.id())
            QVERIFY2(drawnIn(grab, r, unread, 12), qPrintable(t.subject));
    }
    // With five threads in the mailbox, each one must be in view with text drawn; the failure
    // message gives the count reached.
    QVERIFY2(rowsWithText >= 5, qPrintable(QString::number(rowsWithText)));

    // The reading column: the subject is shown above the message and the column is not the list.
    QTextEdit *subject = nullptr;
    // The pane can hold several text edits, so the subject is found by its visible text, not by
    // its position among the children.
    for (QTextEdit *l : pane->findChildren<QTextEdit *>())
        if (l->isVisible() && l->toPlainText() == QLatin1String("Quarterly plans"))
            subject = l;
    QVERIFY(subject);
    const QRect subjectRect(subject->mapTo(&root, QPoint()), subject->size());
    QVERIFY(readingRect.contains(subjectRect.center()));
    // The last pixel of the subject's own box serves as its background.
    QVERIFY(inkIn(grab, subjectRect, grab.pixelColor(subjectRect.right(), subjectRect.bottom())) > 40);
}

void TestRootWindowGrab::smallestWindow_longSender()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    ViewRig rig;
    rig.gmail.mailbox().setNow(rig.clock.now().toDateTime());
    const qint64 now = rig.clock.now().unixMilliseconds();
    // The sender's name, the subject, the link, the reply-to address and the file name are all
    // long, and several have stretches without a space to wrap at. Each could push the column
    // wider than the smallest window allows.
    FakeMailbox::Message m = mail("Google Cloud Platform Notifications <CloudPlatform-noreply@google.com>",
        "[Action required] Your Google Cloud Platform billing account 01A2B3-C4D5E6-F7A8B9 will be suspended",
        "Dear customer, your billing account https://console.cloud.example.com/billing/01A2B3-C4D5E6-F7A8B9/payment "
        "has an outstanding balance. Update your payment details to avoid an interruption of service.",
        now - hour, {"INBOX", "UNREAD"});
    m.headers += {{"Reply-To", "reply+AAAB7KQ3XZQH5V2LWM4RTYF6E3NJ2ZGUOCD7IPXK@reply.billing.example.com"}};
    m.attachments = {{"Invoice-2026-01-billing-account-01A2B3-C4D5E6-F7A8B9.pdf", "application/pdf",
        QByteArray(83000, 'x'), {}, {}}};
    rig.gmail.mailbox().addThread({m});
    QVERIFY(settled(rig.store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
    rig.store->setSelectedMailbox(Mailbox::unified());

    RootView root(*rig.store);
    root.resize(root.minimumSize());
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // Checked after the window is exposed: content whose minimum width grew, or a platform that
    // enlarged the window, would make the fit checks below meaningless.
    QCOMPARE(root.size(), QSize(1024, 640));
    ThreadList *list = root.threadList();
    list->model()->flush();
    QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() >= 1, 10000);
    ThreadSummary t;
    // The loop ends at the first row that carries a thread. Rows without one give an empty
    // threadID and are passed over.
    for (int i = 0; i < list->model()->rowCount() && t.threadID.isEmpty(); ++i)
        t = list->model()->index(i).data(Roles::Thread).value<ThreadSummary>();
    QVERIFY(!t.threadID.isEmpty());
    rig.store->setSelectedThread(t.id());
    auto *pane = qobject_cast<ReadingPane *>(root.readingContent());
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->cards().isEmpty(), 10000);
    MessageView *card = pane->cards().first();
    QTRY_VERIFY_WITH_TIMEOUT(card->webView() && card->webView()->contentHeight() > 0, 10000);
    // The details panel open too: the reply-to address is one long word.
    QWidget *header = card->findChild<QWidget *>("message-sender");
    // The click lands in the middle of the sender header, 10 pixels below its top, and must create
    // the details panel that the next line asks for.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, 10));
    QVERIFY(card->details());
    // Opening the panel changes the card's layout, so the measurements wait for it to settle.
    QTest::qWait(400);

    QScrollArea *scroll = pane->scrollArea();
    QVERIFY2(overflowing(scroll).isEmpty(), qPrintable(overflowing(scroll).join('\n')));
    auto *date = card->findChild<QLabel *>("message-date");
    QVERIFY2(wholeAndInside(date, scroll), qPrintable(date->text()));
    // U+2026 is the ellipsis: the sender's name has to be the part that is shortened, while the
    // date beside it stays whole.
    QVERIFY(card->findChild<QLabel *>("message-from")->text().endsWith(QChar(0x2026)));

    const QImage grab = root.grab().toImage();
    QVERIFY(!saveScreenshot(grab, dark ? "main-window-smallest-dark" : "main-window-smallest-light").isEmpty());
    // The date's text is drawn, and drawn whole: ink in its box, none between it and the pane's edge.
    const QRect dateRect(date->mapTo(&root, QPoint()), date->size());
    // The canvas colour is taken 6 pixels to the right of the date's box, where no text may be.
    // Both ink checks below compare with it.
    const QColor canvas = grab.pixelColor(dateRect.right() + 6, dateRect.bottom());
    QVERIFY(inkIn(grab, dateRect, canvas) > 20);
    const QRect paneRect(pane->mapTo(&root, QPoint()), pane->size());
    // The strip measured next ends inside the pane, so this also keeps it inside the image.
    QVERIFY(paneRect.right() < root.width());
    // The strip starts 2 pixels after the date and ends 29 before the pane's last column. With the
    // date's right edge at 900 and the pane's at 1000, it starts at 902, is 70 wide and ends at
    // 971. One dark pixel there means the date runs out of its box.
    QCOMPARE(inkIn(grab, QRect(dateRect.right() + 2, dateRect.top(), paneRect.right() - dateRect.right() - 30,
                             dateRect.height()), canvas), 0);
}

int main(int argc, char **argv)
{
    // The time zone and the locale are fixed before the application and its widgets exist, so
    // dates are worded the same on each machine.
    qputenv("TZ", "Europe/Berlin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return runWebTest<TestRootWindowGrab, QApplication>(argc, argv, true);
}

#include "tst_rootwindowgrab.moc"
