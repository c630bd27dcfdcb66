/*
 * Tests the list delegate that draws mail threads as rows, through both its layout and its painted
 * pixels. A typical case builds a thread record, wraps it in a model item, asks the delegate for
 * the row's layout, checks the texts and rectangles, then paints the row into an image and looks
 * for palette colours inside those rectangles. That works because the row starts at the origin, so
 * layout coordinates are also image coordinates. The last two cases use a real list view instead,
 * one to let a logo arrive over a fake relay and one to grab a whole window in light and dark.
 * Expected colours depend on the application palette, which is set again before each run.
 */
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/WindowStyle.h"
#include "viewmodels/Roles.h"
#include "viewmodels/Avatars.h"
#include "window/ThreadRow.h"
#include "../ui/ViewRig.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {

// By default this is a read, single-message inbox thread. The sender is fixed, so the rows built
// here share the domain acme.com, which the logo test relies on to expect one request for two
// rows.
ThreadSummary conversation(const QString &id, QString participants, QString subject, QString snippet,
                           QStringList labels = {"INBOX"}, qint64 messages = 1)
{
    ThreadSummary t;
    t.account = QStringLiteral("ann@example.com");
    t.threadID = id;
    t.participants = std::move(participants);
    t.subject = std::move(subject);
    t.snippet = std::move(snippet);
    t.labelIDs = std::move(labels);
    t.messageCount = messages;
    t.sender = QStringLiteral("bob@acme.com");
    return t;
}

// The item is allocated here and owned by the model once appendRow takes it. Left out, the account
// colour is an invalid QColor, and accountDot() expects such a row to have no dot.
QStandardItem *item(const ThreadSummary &t, const QString &date = "9:41 AM", const QString &snooze = {},
                    const QColor &account = {})
{
    auto *i = new QStandardItem;
    i->setData(QVariant::fromValue(t), Roles::Thread);
    i->setData(t.id(), Roles::Id);
    i->setData(QStringLiteral("thread-row"), Roles::ObjectName);
    i->setData(date, Roles::DateText);
    i->setData(snooze, Roles::SnoozeText);
    i->setData(account, Roles::AccountColor);
    return i;
}

QStyleOptionViewItem optionFor(int width, bool selected = false)
{
    QStyleOptionViewItem o;
    // The height of 90 is provisional: render() replaces it with the size hint. Code that compares
    // the bottom of a layout with a painted image has to set the real height first, as
    // selectedAndPicking() does.
    o.rect = QRect(0, 0, width, 90);
    o.state = QStyle::State_Enabled;
    if (selected)
        o.state |= QStyle::State_Selected;
    return o;
}

// Draws one row at the size the delegate asks for, on the list background.
QImage render(ThreadRow &row, const QModelIndex &index, const QStyleOptionViewItem &o)
{
    // The change of height is made on a copy, so the caller's option keeps its own rectangle.
    QStyleOptionViewItem option = o;
    option.rect.setHeight(row.sizeHint(option, index).height());
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels. Without this fill, whatever the row leaves
    // unpainted would be random and the colour checks could match by accident.
    image.fill(Palette::windowBackground.resolve());
    QPainter painter(&image);
    row.paint(&painter, option, index);
    return image;
}

// One matching pixel is enough, and alpha is ignored. The tolerance applies to each channel on its
// own: with 3, a red of 100 accepts 97 to 103. Text checks pass larger values because antialiased
// strokes may not reach the pure colour.
bool hasColor(const QImage &image, const QRectF &area, const QColor &color, int tolerance = 3)
{
    // The area grows to whole pixels, so 10.4 to 15.6 covers columns 10 to 15, and is then clipped
    // so that pixelColor is not asked for a point outside the image. An empty area skips the loops
    // and gives false.
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance
                && qAbs(c.blue() - color.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

} // namespace

class TestThreadRow : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row, so the dark palette set by
    // grab() does not reach the next run.
    void init() { QApplication::setPalette(testPalette(false)); }
    void mailText_isPlainAndElided();
    void previewLines_data();
    void previewLines();
    void topLine_countAndFallbacks();
    void unreadAndSnooze();
    void selectedAndPicking();
    void accountDot();
    void logo_askedOnceAndDrawnWhenItArrives();
    void grab_data();
    void grab();
};

void TestThreadRow::mailText_isPlainAndElided()
{
    QStandardItemModel model;
    const QString html = "<b>Invoice</b> <img src=\"http://t.example/p.gif\"> &amp; <a href=x>pay</a>";
    // The snippet is one unbroken run of 10000 characters, so there is no space to wrap at and the
    // text has to be cut inside the word.
    model.appendRow(item(conversation("t1", "Bob", html, QString(10000, u'x'))));
    model.appendRow(item(conversation("t2", "Bob", "Short", "hi")));
    ThreadRow row;
    const QStyleOptionViewItem o = optionFor(380);
    const ThreadRow::Layout l = row.layout(o, model.index(0, 0));
    QVERIFY2(l.subjectText.startsWith("<b>Invoice</b> <img"), qPrintable(l.subjectText));
    QVERIFY(l.subjectText.endsWith(QChar(0x2026)));
    // Measures with the 12.5 system font, so this holds only while the subject is laid out in that
    // font. The extra pixel allows for rounding.
    QVERIFY(QFontMetricsF(Fonts::system(12.5)).horizontalAdvance(l.subjectText) <= l.subject.width() + 1);
    QCOMPARE(l.snippetText.size(), 1);
    QVERIFY(l.snippetText[0].endsWith(QChar(0x2026)));
    // The text itself must be shortened, not just clipped while painting: 10000 characters come
    // down to fewer than 200.
    QVERIFY(l.snippetText[0].size() < 200);
    // A huge snippet and a subject full of markup keep the row's height.
    QCOMPARE(row.sizeHint(o, model.index(0, 0)), row.sizeHint(o, model.index(1, 0)));
    // Line breaks in mail text do not open new lines.
    model.appendRow(item(conversation("t3", "Ann\nBob", "one\ntwo", "a\r\nb")));
    const ThreadRow::Layout broken = row.layout(o, model.index(2, 0));
    QCOMPARE(broken.sendersText, "Ann Bob");
    QCOMPARE(broken.subjectText, "one two");
    QCOMPARE(row.sizeHint(o, model.index(2, 0)), row.sizeHint(o, model.index(1, 0)));
    // The markup stays text on screen: drawing it needs ink across the whole subject line.
    const QImage image = render(row, model.index(0, 0), o);
    // Read as rich text, the subject would shrink to a few words and leave the right end blank.
    // Ink in the last 40 pixels shows that the tags are drawn as characters.
    QVERIFY(hasColor(image, QRectF(l.subject.right() - 40, l.subject.top(), 40, l.subject.height()),
                     Palette::primary.lightColor(), 60));
}

void TestThreadRow::previewLines_data()
{
    QTest::addColumn<int>("preview");
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<int>("lines");
    // 1000 characters, enough to overflow two lines at the width of 380 used below.
    const QString longText = QString("word ").repeated(200);
    QTest::newRow("subject only") << int(AppSettings::Preview::subjectOnly) << longText << 0;
    QTest::newRow("one line") << int(AppSettings::Preview::oneLine) << longText << 1;
    QTest::newRow("two lines") << int(AppSettings::Preview::twoLines) << longText << 2;
    // Two lines is an upper limit: a snippet that fits on one line yields one entry.
    QTest::newRow("two lines, short snippet") << int(AppSettings::Preview::twoLines) << "hi" << 1;
    QTest::newRow("empty snippet, one line") << int(AppSettings::Preview::oneLine) << "" << 0;
    QTest::newRow("empty snippet, two lines") << int(AppSettings::Preview::twoLines) << "" << 0;
}

void TestThreadRow::previewLines()
{
    QFETCH(int, preview);
    QFETCH(QString, snippet);
    QFETCH(int, lines);
    QStandardItemModel model;
    model.appendRow(item(conversation("t1", "Bob", "Subject", snippet)));
    // The second row differs only in its empty snippet and serves as the baseline for the height
    // checks below.
    model.appendRow(item(conversation("t2", "Bob", "Subject", "")));
    ThreadRow row;
    row.setPreview(AppSettings::Preview(preview));
    const QStyleOptionViewItem o = optionFor(380);
    const ThreadRow::Layout l = row.layout(o, model.index(0, 0));
    QCOMPARE(l.snippetText.size(), lines);
    if (lines == 2) {
        QVERIFY(l.snippetText[0].startsWith("word word"));
        QVERIFY(l.snippetText[1].endsWith(QChar(0x2026)));
        QVERIFY(l.snippetLines[1].top() > l.snippetLines[0].top());
    }
    // The height depends on the mode and on whether there is a snippet, never on its length.
    const int empty = row.sizeHint(o, model.index(1, 0)).height();
    const int height = row.sizeHint(o, model.index(0, 0)).height();
    // With no snippet, or in subject-only mode even with 1000 characters, the row must be exactly
    // as tall as the baseline. In the other cases the preview has to add height.
    if (snippet.isEmpty() || preview == int(AppSettings::Preview::subjectOnly))
        QCOMPARE(height, empty);
    else
        QVERIFY(height > empty);
}

void TestThreadRow::topLine_countAndFallbacks()
{
    QStandardItemModel model;
    // A count of 1 is not shown: the text is empty for one message and "2" for two.
    model.appendRow(item(conversation("t1", "Bob", "Hello", "hi", {"INBOX"}, 1)));
    model.appendRow(item(conversation("t2", "Bob, Carol", "Hello", "hi", {"INBOX"}, 2)));
    model.appendRow(item(conversation("t3", "", "", "hi")));
    // 300 characters of senders, far wider than the row, compete with a two-digit count and the
    // date.
    model.appendRow(item(conversation("t4", QString("Very Long Name ").repeated(20), "Hello", "hi", {"INBOX"}, 12)));
    ThreadRow row;
    const QStyleOptionViewItem o = optionFor(380);
    QCOMPARE(row.layout(o, model.index(0, 0)).countText, "");
    const ThreadRow::Layout two = row.layout(o, model.index(1, 0));
    QCOMPARE(two.countText, "2");
    QVERIFY(two.count.left() > two.senders.right());
    const ThreadRow::Layout empty = row.layout(o, model.index(2, 0));
    QCOMPARE(empty.sendersText, "(unknown)");
    QCOMPARE(empty.subjectText, "(no subject)");
    // Long senders give way; the count and the date keep their size and place.
    const ThreadRow::Layout crowded = row.layout(o, model.index(3, 0));
    QVERIFY(crowded.sendersText.endsWith(QChar(0x2026)));
    QCOMPARE(crowded.countText, "12");
    QVERIFY(crowded.count.right() < crowded.time.left());
    QCOMPARE(crowded.time.right(), two.time.right());
    QCOMPARE(crowded.timeText, "9:41 AM");
}

void TestThreadRow::unreadAndSnooze()
{
    QStandardItemModel model;
    model.appendRow(item(conversation("t1", "Bob", "Hello", "hi", {"INBOX", "UNREAD"})));
    // This row has both a date and a snooze time; the checks below expect the snooze text to take
    // the date's place.
    model.appendRow(item(conversation("t2", "Bob", "Hello", "hi", {"INBOX"}), "Yesterday", "Mon 9:00 AM"));
    ThreadRow row;
    const QStyleOptionViewItem o = optionFor(380);
    const ThreadRow::Layout unread = row.layout(o, model.index(0, 0));
    QVERIFY(unread.unread);
    QVERIFY(!unread.unreadDot.isEmpty());
    QVERIFY(unread.unreadDot.left() >= unread.time.right());
    const QImage unreadImage = render(row, model.index(0, 0), o);
    // The centre of the filled dot lies away from its antialiased edge, so the colour can be
    // compared exactly.
    QCOMPARE(unreadImage.pixelColor(unread.unreadDot.center().toPoint()), Palette::highlight.lightColor());
    // The date of an unread row is in the primary colour.
    QVERIFY(hasColor(unreadImage, unread.time, Palette::primary.lightColor(), 40));

    const ThreadRow::Layout snoozed = row.layout(o, model.index(1, 0));
    QVERIFY(snoozed.snoozed);
    QVERIFY(snoozed.unreadDot.isEmpty());
    QCOMPARE(snoozed.timeText, "Mon 9:00 AM");
    const QImage snoozedImage = render(row, model.index(1, 0), o);
    QVERIFY(hasColor(snoozedImage, snoozed.time, Palette::highlight.lightColor(), 40));
    // The highlight match just above shows that the area contains drawn text, so this absence
    // check cannot pass merely because the rectangle is empty.
    QVERIFY(!hasColor(snoozedImage, snoozed.time, Palette::muted.lightColor(), 10));
}

void TestThreadRow::selectedAndPicking()
{
    QStandardItemModel model;
    model.appendRow(item(conversation("t1", "Bob", "Hello", "hi", {"INBOX", "UNREAD"})));
    const QModelIndex index = model.index(0, 0);
    ThreadRow row;
    QStyleOptionViewItem selected = optionFor(380, true);
    // The background is sampled near its bottom edge below, so the layout needs the same height
    // that render() will use.
    selected.rect.setHeight(row.sizeHint(selected, index).height());
    ThreadRow::Layout l = row.layout(selected, index);
    QVERIFY(l.pickMark.isEmpty());
    QImage image = render(row, index, selected);
    QVERIFY(hasColor(image, l.senders, Palette::accent.lightColor(), 10));
    // Two pixels above the bottom edge, at the horizontal centre, the sample should meet the plain
    // selection fill and no text.
    QCOMPARE(image.pixelColor(QPoint(int(l.background.center().x()), int(l.background.bottom()) - 2)),
             Palette::rowSelectionFill(false).lightColor());

    // In bulk mode the senders stay primary and the filled check mark shows in the accent.
    row.setPicking(true);
    // The layout is taken again because picking mode makes room for the mark and places the avatar
    // to its right; the earlier rectangles no longer apply.
    l = row.layout(selected, index);
    QCOMPARE(l.pickSymbol, "checkmark.circle.fill");
    QVERIFY(l.avatar.left() > l.pickMark.right());
    image = render(row, index, selected);
    QVERIFY(hasColor(image, l.senders, Palette::primary.lightColor(), 10));
    QVERIFY(!hasColor(image, l.senders, Palette::accent.lightColor(), 10));
    QVERIFY(hasColor(image, l.pickMark, Palette::accent.lightColor(), 10));
    // The same row without the selected state gets the empty circle, so the symbol follows the
    // option's state.
    QCOMPARE(row.layout(optionFor(380), index).pickSymbol, "circle");
}

void TestThreadRow::accountDot()
{
    QStandardItemModel model;
    model.appendRow(item(conversation("t1", "Bob", "Hello", "hi"), "9:41 AM", {}, QColor(0xE0, 0x7A, 0x1E)));
    model.appendRow(item(conversation("t2", "Bob", "Hello", "hi"))); // an account the store does not know
    ThreadRow row;
    const QStyleOptionViewItem o = optionFor(380);
    QVERIFY(row.layout(o, model.index(0, 0)).accountDot.isEmpty()); // one account: no dot
    // A dot needs both this switch and a valid account colour: the first row now has one, the
    // second still has none.
    row.setShowAccount(true);
    const ThreadRow::Layout l = row.layout(o, model.index(0, 0));
    QCOMPARE(l.accountDot.size(), QSizeF(11, 11));
    // QRectF gives the true corner, so the dot sticks out one pixel past the avatar on both axes.
    // With the avatar's right edge at 50, the 11 pixel dot spans 40 to 51.
    QCOMPARE(l.accountDot.bottomRight(), l.avatar.bottomRight() + QPointF(1, 1));
    QVERIFY(row.layout(o, model.index(1, 0)).accountDot.isEmpty());
    const QImage image = render(row, model.index(0, 0), o);
    QCOMPARE(image.pixelColor(l.accountDot.center().toPoint()), QColor(0xE0, 0x7A, 0x1E));
    // The ring between dot and avatar is the list background (material look).
    QCOMPARE(image.pixelColor(QPointF(l.accountDot.center().x(), l.accountDot.top() - 1.5).toPoint()),
             Palette::windowBackground.lightColor());
}

void TestThreadRow::logo_askedOnceAndDrawnWhenItArrives()
{
    ViewRig rig;
    rig.relay.logos.insert("acme.com", FakeRelayServer::samplePng()); // solid #E07A1E
    QTemporaryDir dir;
    NetworkAccessManager network;
    // The rig, folder and network manager are declared first because the avatar store is given
    // their addresses and path; locals are destroyed in reverse order, so they outlive it.
    Avatars avatars(Avatars::Options{dir.path() + "/avatars", rig.relay.baseUrl(), &network, &rig.clock});
    // Decoded logos are shared statically, so they are cleared before the list is shown, or an
    // earlier entry could satisfy the wait without a request. The call at the end keeps this logo
    // from later tests.
    Avatars::clearDecodedLogos();

    QStandardItemModel model;
    model.appendRow(item(conversation("t1", "Bob", "Hello", "hi"))); // bob@acme.com
    model.appendRow(item(conversation("t2", "Bob", "Again", "hi")));
    QListView list;
    // The list owns the delegate. It is declared after the model and the avatar store, so both are
    // still alive when it is destroyed.
    auto *row = new ThreadRow(&list);
    row->setAvatars(&avatars);
    list.setItemDelegate(row);
    list.setModel(&model);
    list.resize(380, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The test never asks for the logo itself; showing the rows has to trigger the request. The
    // macro keeps the event loop running until the decoded logo is cached.
    QTRY_VERIFY(Avatars::cachedLogo(QString("acme.com")).has_value());
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 1); // two rows, one domain, one request

    QStyleOptionViewItem o;
    // The option is filled from the viewport and the rectangle is in viewport coordinates, which
    // match the image grabbed from that same viewport.
    o.initFrom(list.viewport());
    o.rect = list.visualRect(model.index(0, 0));
    const ThreadRow::Layout l = row->layout(o, model.index(0, 0));
    // Polls with a fresh grab on each try until the avatar's centre has the solid colour of the
    // sample logo.
    QTRY_COMPARE(list.viewport()->grab().toImage().pixelColor(l.avatar.center().toPoint()), QColor(0xE0, 0x7A, 0x1E));
    Avatars::clearDecodedLogos();
}

void TestThreadRow::grab_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestThreadRow::grab()
{
    QFETCH(bool, dark);
    // This must come before the widgets and the style sheet below, since the background name is
    // resolved from the palette in force at that moment.
    QApplication::setPalette(testPalette(dark));
    QStandardItemModel model;
    // A heading carries only a section title and no thread. It takes row 0, so the threads start
    // at row 1.
    auto *heading = new QStandardItem;
    heading->setData(QStringLiteral("Today"), Roles::SectionTitle);
    model.appendRow(heading);
    model.appendRow(item(conversation("t1", "Bob Lindqvist", "Quarterly invoice",
                                      "The invoice for October is attached; let me know if anything looks off.",
                                      {"INBOX", "UNREAD"}),
                         "9:41 AM", {}, QColor(0x0D, 0x3B, 0x66)));
    model.appendRow(item(conversation("t2", "Carol, Dan", "Trip planning",
                                      "I booked the train for Friday morning, the hotel is confirmed too.", {"INBOX"}, 3),
                         "Yesterday", {}, QColor(0xE0, 0x7A, 0x1E)));
    model.appendRow(item(conversation("t3", "Shop", "<b>Your order</b> has shipped",
                                      QString("Track your parcel with the link below. ").repeated(300), {"INBOX"}),
                         "Mon", "Mon 9:00 AM", QColor(0x0D, 0x3B, 0x66)));
    // With senders, subject and snippet all empty, this row puts the fallback texts into the
    // screenshot.
    model.appendRow(item(conversation("t4", "", "", "", {"INBOX"}), "Dec 12", {}, QColor(0xE0, 0x7A, 0x1E)));

    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(380, 400);
    auto *list = new QListView(&window);
    list->setGeometry(window.rect());
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QString("QListView { background: %1; }").arg(Palette::windowBackground.resolve().name()));
    auto *row = new ThreadRow(list);
    row->setShowAccount(true);
    list->setItemDelegate(row);
    list->setModel(&model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // In single selection mode, making an index current also selects it, so the snoozed thread in
    // row 2 is the one drawn as selected.
    list->setCurrentIndex(model.index(2, 0));
    WindowStyle::set(&window, {false});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    QVERIFY(!saveScreenshot(image, dark ? "thread-rows-dark" : "thread-rows-light").isEmpty());

    QStyleOptionViewItem o;
    o.initFrom(list->viewport());
    o.rect = list->visualRect(model.index(1, 0));
    const ThreadRow::Layout unread = row->layout(o, model.index(1, 0));
    // Layout rectangles are relative to the viewport but the image shows the whole window, so each
    // sampled point or area is shifted by this offset.
    const QPoint offset = list->viewport()->mapTo(&window, QPoint(0, 0));
    QCOMPARE(image.pixelColor(unread.unreadDot.center().toPoint() + offset),
             dark ? Palette::highlight.darkColor() : Palette::highlight.lightColor());
    const QRectF senders = unread.senders.translated(offset);
    QVERIFY(hasColor(image, senders, dark ? Palette::primary.darkColor() : Palette::primary.lightColor(), 8));
    // The selected row's background.
    o.rect = list->visualRect(model.index(2, 0));
    // An option built by hand knows nothing of the view's selection, so the flag is added to get
    // the same layout the view painted.
    o.state |= QStyle::State_Selected;
    const ThreadRow::Layout selected = row->layout(o, model.index(2, 0));
    // The heading is short and in the secondary colour.
    const QRect headingRect = list->visualRect(model.index(0, 0)).translated(offset);
    // Guards against the heading taking the height of a thread row.
    QVERIFY(headingRect.height() < 40);
    QVERIFY(hasColor(image, headingRect, dark ? Palette::muted.darkColor() : Palette::muted.lightColor(), 30));
    QCOMPARE(image.pixelColor(QPoint(int(selected.background.center().x()), int(selected.background.bottom()) - 2) + offset),
             dark ? Palette::rowSelectionFill(false).darkColor() : Palette::rowSelectionFill(false).lightColor());
}

// The test class is declared in a .cpp file, so the moc output has to be included at the end for
// its meta-object to be defined.
ZORVEL_VIEW_TEST_MAIN(TestThreadRow)
#include "tst_threadrow.moc"
