/*
 * Paints the shared controls and imitation mail rows together in one window, once with a light and
 * once with a dark palette, saves each picture and compares three of its pixels with fixed
 * colours. Gallery builds the window from coloured columns, painted rows and the real controls,
 * and keeps pointers to the two widgets that are probed. Colours are resolved while painting, so
 * the application palette must be set before the window is shown and grabbed. The probed points
 * come from widget geometry mapped to the window, so they move with the layout.
 */
#include "ViewRig.h"
#include "model/SystemLabels.h"
#include "ui/AccountDot.h"
#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/ResizeHandle.h"
#include "ui/SearchField.h"
#include "ui/Selection.h"
#include "ui/SymbolIcon.h"
#include "ui/ToolbarGroup.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A column filled with one palette colour.
class Surface : public QWidget
{
public:
    Surface(const DynamicColor &color, QWidget *parent = nullptr) : QWidget(parent), m_color(color) {}

protected:
    // The colour is resolved for this widget at each paint instead of being stored as a fixed
    // QColor, so one Surface serves both the light and the dark run.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color.resolve(this)); }

private:
    DynamicColor m_color;
};

// One row for either column, and two fields change meaning with it. In the sidebar symbolOrSender
// names a symbol; in the conversation list it is the sender's address, which picks the avatar
// colours and the initial. There, detail holds the subject and the preview, parted by a line
// break.
struct Row
{
    Row(QString symbolOrSender, QString title, QString detail = {}, QString trailing = {}, bool selected = false,
        bool hover = false, quint32 account = 0, bool unread = false)
        : symbolOrSender(std::move(symbolOrSender)), title(std::move(title)), detail(std::move(detail)),
          trailing(std::move(trailing)), selected(selected), hover(hover), account(account), unread(unread)
    {
    }
    QString symbolOrSender;
    QString title;
    QString detail;
    QString trailing;
    bool selected;
    bool hover;
    // A packed RGB colour. In the sidebar 0 means no account, and the row then draws its symbol
    // instead of a dot.
    quint32 account;
    bool unread;
};

// Rows painted as the sidebar and the conversation list paint theirs: selection background,
// symbol or account dot, text in the window's fonts and colours.
class Rows : public QWidget
{
public:
    Rows(QList<Row> rows, bool sidebar, int rowHeight) : m_rows(std::move(rows)), m_sidebar(sidebar), m_height(rowHeight)
    {
        // Each row takes its height plus a gap of 2, and 4 pixels stay free above and below. Eight
        // sidebar rows of 30 need 8 * 32 + 8 = 264 pixels.
        setMinimumHeight(int(m_rows.size()) * (m_height + 2) + 8);
    }
    // Painting and the pixel probes both use this rectangle, so they cannot drift apart. In the
    // list with rows of 64, row 2 starts at 4 + 2 * 66 = 136.
    QRect rowRect(int i) const { return QRect(8, 4 + i * (m_height + 2), width() - 16, m_height); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The style is looked up at paint time, which is why Gallery can set it on the window
        // after all the rows have been added.
        const WindowStyle style = WindowStyle::of(this);
        for (int i = 0; i < m_rows.size(); ++i) {
            const Row &r = m_rows[i];
            const QRectF box = rowRect(i);
            // The background goes first, because everything drawn after it in the row has to lie
            // on top.
            Selection{r.selected, m_sidebar, r.hover}.paint(p, box, style, this);
            const QColor primary = (r.selected ? Palette::accent : Palette::primary).resolve(this);
            const QColor muted = Palette::muted.resolve(this);
            if (m_sidebar) {
                const QRectF icon(box.left() + 10, box.top(), 18, box.height());
                if (r.account)
                    AccountDot::paint(p, icon, 8, QColor::fromRgb(r.account));
                else
                    drawSymbol(p, icon, r.symbolOrSender, IconButton::symbolPixels(13), r.selected ? primary : muted);
                p.setFont(Fonts::system(13, r.selected ? QFont::DemiBold : QFont::Normal));
                p.setPen(primary);
                // The icon's box ends 28 pixels into the row and the title starts at 36. The 40
                // pixels kept free on the right are for the count, which is drawn separately and
                // aligned right.
                p.drawText(box.adjusted(36, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, r.title);
                p.setFont(Fonts::tabularDigits(Fonts::system(12)));
                p.setPen(r.selected ? primary : muted);
                p.drawText(box.adjusted(0, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight, r.trailing);
                continue;
            }
            // Avatar disc with the initial, the account dot on its ring, then three lines of text.
            const QRectF avatar(box.left() + 12, box.top() + 12, 36, 36);
            const Colors::AvatarColors &colors = Colors::avatarColors(r.symbolOrSender);
            p.setPen(Qt::NoPen);
            p.setBrush(colors.background.resolve(this));
            p.drawEllipse(avatar);
            p.setPen(colors.foreground.resolve(this));
            // The initial scales with the disc at 17/44 of its diameter, about 13.9 for 36 pixels.
            // An empty sender would give an empty initial and leave the disc plain.
            p.setFont(Fonts::system(36.0 * 17 / 44, QFont::Bold));
            p.drawText(avatar, Qt::AlignCenter, r.symbolOrSender.left(1).toUpper());
            const QRectF dotRing(avatar.right() - 10, avatar.bottom() - 10, 12, 12);
            // Two discs share one centre: 12 pixels in the window's background colour, then 8 in
            // the account's colour, which leaves a ring 2 pixels wide. Swapping the calls would
            // cover the dot.
            AccountDot::paint(p, dotRing, 12, Palette::windowBackground.resolve(this));
            AccountDot::paint(p, dotRing, 8, QColor::fromRgb(r.account));
            const QRectF text = box.adjusted(60, 10, -14, -10);
            p.setFont(Fonts::system(13, r.unread ? QFont::Bold : QFont::DemiBold));
            p.setPen(primary);
            // The last 70 pixels of the line are kept for the time on the right. The title is
            // shortened with the painter's current metrics, so its font has to be set before this
            // call.
            p.drawText(QRectF(text.left(), text.top(), text.width() - 70, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(r.title, Qt::ElideRight, int(text.width() - 70)));
            p.setFont(Fonts::tabularDigits(Fonts::system(11)));
            p.setPen(muted);
            p.drawText(QRectF(text.left(), text.top(), text.width(), 18), Qt::AlignRight | Qt::AlignVCenter, r.trailing);
            if (r.unread) {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::highlight.resolve(this));
                // The unread dot takes the last 8 pixels beside the lower two lines. Those lines
                // are 16 narrower than the text area, so 8 pixels stay clear between them and the
                // dot.
                p.drawEllipse(QRectF(text.right() - 8, text.top() + 24, 8, 8));
            }
            p.setFont(Fonts::system(13, QFont::Medium));
            // The pen has to be set again, since the unread dot above leaves the painter with none
            // and the text would not be drawn.
            p.setPen(primary);
            p.drawText(QRectF(text.left(), text.top() + 18, text.width() - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       r.detail.section('\n', 0, 0));
            p.setFont(Fonts::system(12));
            p.setPen(muted);
            p.drawText(QRectF(text.left(), text.top() + 36, text.width() - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(r.detail.section('\n', 1), Qt::ElideRight, int(text.width() - 16)));
        }
    }

private:
    QList<Row> m_rows;
    bool m_sidebar;
    int m_height;
};

// Every shared control in one window: sidebar, list column and reading column in the material look,
// a strip of the glass look, and every symbol.
struct Gallery
{
    // Owns the whole widget tree: adding widgets to its layouts makes them its descendants, so
    // they go when the Gallery does. The two pointers below own nothing and just remember what is
    // probed later.
    QWidget window;
    Surface *canvas = nullptr;
    Rows *list = nullptr;

    Gallery()
    {
        window.resize(1040, 600);
        auto *columns = new QHBoxLayout(&window);
        columns->setContentsMargins(0, 0, 0, 0);
        // With no margins or spacing the columns touch, so their edges lie at x = 220 and 600. The
        // fixed positions of the resize handles count on that, and the canvas gets the remaining
        // 440 pixels.
        columns->setSpacing(0);

        auto *sidebar = new Surface(Palette::sidebarBackground);
        sidebar->setFixedWidth(220);
        auto *sideLayout = new QVBoxLayout(sidebar);
        sideLayout->setContentsMargins(0, 8, 0, 8);
        auto *topBar = new QHBoxLayout;
        topBar->addStretch();
        topBar->addWidget(new IconButton("gearshape", "Settings", 15, Palette::muted));
        topBar->addWidget(new IconButton("sidebar.left", "Hide Sidebar", 15, Palette::muted));
        topBar->setContentsMargins(8, 0, 8, 0);
        sideLayout->addLayout(topBar);
        sideLayout->addWidget(new Rows({{"envelope", "All Inboxes", {}, "12", true},
                                        {"star", "Starred", {}, {}, false, true},
                                        {"paperplane", "Sent"},
                                        {"clock", "Snoozed", {}, "3"},
                                        {{}, "ann@example.com", {}, "9", false, false, accountColor(0)},
                                        {{}, "work@acme.com", {}, "3", false, false, accountColor(1)},
                                        {"tag", "Receipts"},
                                        {"trash", "Trash"}},
                                       true, 30));
        sideLayout->addStretch();
        columns->addWidget(sidebar);

        auto *listColumn = new Surface(Palette::windowBackground);
        listColumn->setFixedWidth(380);
        auto *listLayout = new QVBoxLayout(listColumn);
        listLayout->setContentsMargins(8, 8, 8, 8);
        auto *searchBar = new QHBoxLayout;
        auto *search = new SearchField;
        search->setText("invoice");
        searchBar->addWidget(search, 1);
        auto *filters = new ToolbarGroup;
        auto *filter = new IconButton("line.3.horizontal.decrease.circle.fill", "Show all mail", 17, Palette::muted);
        filter->setActive(true);
        filters->addWidget(filter);
        filters->addWidget(new IconButton("checkmark.circle", "Select", 17, Palette::muted));
        searchBar->addWidget(filters);
        listLayout->addLayout(searchBar);
        // The probes in gallery() depend on these rows: row 0 has to be selected, and row 2
        // neither selected nor hovered. Row 1 shows the hover state.
        list = new Rows({{"bob@acme.com", "Bob Lindqvist", "Quarterly invoice\nThe invoice for October is attached; let me know if anything looks off.", "9:41 AM", true, false, accountColor(0), true},
                         {"carol@example.org", "Carol, Dan (3)", "Trip planning\nI booked the train for Friday morning, the hotel is confirmed too.", "Yesterday", false, true, accountColor(1)},
                         {"news@shop.example", "Shop", "Your order has shipped\nTrack your parcel with the link below; delivery is expected on Monday.", "Mon", false, false, accountColor(0), true},
                         {"erin@example.net", "Erin", "Re: slides\nThanks! I moved the charts to the appendix and shortened the intro.", "12 Dec", false, false, accountColor(1)}},
                        false, 64);
        listLayout->addWidget(list);
        listLayout->addStretch();
        columns->addWidget(listColumn);

        canvas = new Surface(Palette::canvas);
        auto *reading = new QVBoxLayout(canvas);
        reading->setContentsMargins(16, 8, 16, 16);
        auto *toolbar = new QHBoxLayout;
        auto *replies = new ToolbarGroup;
        replies->addWidget(new IconButton("arrowshape.turn.up.left", "Reply", 17, Palette::muted));
        replies->addWidget(new IconButton("arrowshape.turn.up.left.2", "Reply All", 17, Palette::muted));
        replies->addWidget(new IconButton("arrowshape.turn.up.right", "Forward", 17, Palette::muted));
        auto *actions = new ToolbarGroup;
        actions->addWidget(new IconButton("archivebox", "Archive", 17, Palette::muted));
        actions->addWidget(new IconButton("trash", "Delete", 17, Palette::muted));
        actions->addWidget(new IconButton("ellipsis", "More", 17, Palette::muted));
        toolbar->addWidget(replies);
        toolbar->addStretch();
        toolbar->addWidget(actions);
        reading->addLayout(toolbar);

        // The glass look of the same controls, on its own strip.
        auto *glass = new QWidget;
        auto *glassLayout = new QHBoxLayout(glass);
        glassLayout->setContentsMargins(0, 12, 0, 0);
        auto *glassGroup = new ToolbarGroup;
        auto *active = new IconButton("star", "Star", 17, Palette::muted);
        active->setActive(true);
        glassGroup->addWidget(active);
        glassGroup->addWidget(new IconButton("envelope.badge", "Mark as Unread", 17, Palette::muted));
        glassGroup->addWidget(new IconButton("clock", "Snooze", 17, Palette::muted));
        glassLayout->addWidget(glassGroup);
        glassLayout->addWidget(new SearchField, 1);
        // Sets the glass style for this strip alone, while the window around it gets the material
        // style at the end of the constructor.
        WindowStyle::set(glass, {true});
        reading->addWidget(glass);
        reading->addSpacing(12);

        auto *sheet = new QWidget;
        sheet->setObjectName("symbols");
        auto *grid = new QGridLayout(sheet);
        grid->setSpacing(2);
        const QStringList names = symbolNames();
        for (int i = 0; i < names.size(); ++i) {
            auto *b = new IconButton(names[i], names[i], 15, Palette::primary);
            // Nine symbols to a line: index 10 lands in row 1, column 1. The grid grows by itself
            // when symbols are added.
            grid->addWidget(b, i / 9, i % 9);
        }
        reading->addWidget(sheet, 0, Qt::AlignLeft);
        reading->addStretch();
        columns->addWidget(canvas, 1);
        // The handles lie over the columns' trailing edges, as the root window places them.
        auto *sidebarHandle = new ResizeHandle(220, 180, 320, &window);
        // The handle is 8 wide and centred on the column edge, 220 - 4 = 216; the second sits at
        // 220 + 380 - 4 = 596. Both belong to no layout and are created last, so they are stacked
        // above the columns.
        sidebarHandle->setGeometry(216, 0, 8, window.height());
        auto *listHandle = new ResizeHandle(380, 300, 500, &window);
        listHandle->setGeometry(596, 0, 8, window.height());
        WindowStyle::set(&window, {false});
    }
};

} // namespace

class TestWindowLook : public QObject
{
    Q_OBJECT
private slots:
    void gallery_data();
    void gallery();
};

void TestWindowLook::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestWindowLook::gallery()
{
    QFETCH(bool, dark);
    // The palette applies to the whole application and stays set after the test, so each row sets
    // its own before building the gallery.
    QApplication::setPalette(testPalette(dark));
    Gallery g;
    g.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g.window));
    const QImage image = g.window.grab().toImage();
    // The picture is saved before any colour is compared, so it is there to look at when a
    // comparison below fails.
    QVERIFY(!saveScreenshot(image, dark ? "window-controls-dark" : "window-controls-light").isEmpty());

    // The reading column's empty lower corner is the canvas.
    const QPoint canvasAt = g.canvas->mapTo(&g.window, QPoint(g.canvas->width() - 10, g.canvas->height() - 10));
    // The point lies 10 pixels in from the right and bottom edges, inside the layout's 16 pixel
    // margins, where no child widget can cover the canvas.
    QCOMPARE(image.pixelColor(canvasAt), dark ? QColor(0x0B, 0x13, 0x1D) : QColor(0xF6, 0xF8, 0xFB));
    // The selected conversation row, right of its avatar and below its text.
    const QRect row = g.list->rowRect(0);
    // The avatar ends 48 pixels into the row, its dot's ring at 50, and the text begins at 60, so
    // 54 falls in the gap where just the selection background is painted.
    const QPoint selectedAt = g.list->mapTo(&g.window, QPoint(row.left() + 54, row.bottom() - 4));
    QCOMPARE(image.pixelColor(selectedAt), dark ? QColor(0x2E, 0x4D, 0x73) : QColor(0xDC, 0xE8, 0xF6));
    // An unselected row there shows the list background.
    const QRect plain = g.list->rowRect(2);
    // The same spot in row 2, since row 1 is painted as hovered. In the dark palette the expected
    // colour equals the canvas; in the light one the two differ.
    QCOMPARE(image.pixelColor(g.list->mapTo(&g.window, QPoint(plain.left() + 54, plain.bottom() - 4))),
             dark ? QColor(0x0B, 0x13, 0x1D) : QColor(0xEE, 0xF3, 0xF9));
}

ZORVEL_VIEW_TEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
