/*
 * Drives the small controls of the window as a user would and checks them by state, signals and
 * the pixels they paint. Most tests put a control in a Host, wait until it is exposed, send input,
 * then compare a grabbed pixel with the expected colour blended over the window's background. The
 * look, glass or material, is set on the window and reaches the controls inside it; the theme
 * comes from the application's palette, which is shared by the tests and therefore reset to light
 * before every one. Checks that depend on the event loop poll, the others expect the result at
 * once.
 */
#include "ViewRig.h"
#include "ui/AccountDot.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/ResizeHandle.h"
#include "ui/SearchField.h"
#include "ui/Selection.h"
#include "ui/ToolbarGroup.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// `top` drawn over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom)
{
    // Plain source-over blending per channel: black at 0.08 over white leaves 0.92, about 235. The
    // result is opaque, which is right only because the bottom colour is.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The limit is inclusive and holds per channel, so the default 2 absorbs the rounding of a blend.
// Alpha is not compared: a translucent colour has to go through over() first.
bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A macro, so that a failure is reported at the line of the check. It returns from the enclosing
// function on failure, so it belongs in the test slots themselves, and it names its arguments
// twice, so a call passed in may run more than once.
#define COMPARE_COLOR(actual, expected) \
    QVERIFY2(near(actual, expected), qPrintable(QString("%1, expected %2").arg((actual).name(QColor::HexArgb), (expected).name(QColor::HexArgb))))

// A shown top-level window filled with the palette's window colour, holding controls in a row.
struct Host
{
    // The window owns the layout and the controls added to it, so tests create those with new and
    // leave them to the Host.
    QWidget window;
    QHBoxLayout *layout;

    explicit Host(bool glass = false)
    {
        window.setAutoFillBackground(true);
        layout = new QHBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        // Set before any control is added, so the controls meet the final look from the start; a
        // test may set it again later to switch the look live.
        WindowStyle::set(&window, {glass});
    }
    bool show()
    {
        window.show();
        // Painting and mouse input need an exposed window. The result is returned so that the
        // caller can wrap it in QVERIFY, which cannot be used in a function returning bool.
        return QTest::qWaitForWindowExposed(&window);
    }
    QColor background() const { return window.palette().color(QPalette::Window); }
    QColor pixel(const QWidget *w, QPoint at) const
    {
        // The whole window is grabbed, not just the control, so a translucent fill appears blended
        // over the background. The cast is needed because grab() is not const. The position is
        // used as an image pixel directly, which assumes a device pixel ratio of 1; `w` must be
        // inside the window.
        const QImage image = const_cast<QWidget &>(window).grab().toImage();
        return image.pixelColor(w->mapTo(&window, at));
    }
};

// Delivers the event straight to the widget and returns after it is handled, so callers check the
// result without waiting. No hit testing takes place, which lets a drag go far outside the handle,
// as with x = -996. The y position stays at 10.
void sendMouse(QWidget *w, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    const QPointF local(x, 10);
    const QPointF global = QPointF(w->mapToGlobal(QPoint(0, 10))) + QPointF(x, 0);
    QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void iconButton_fill_data();
    void iconButton_fill();
    void iconButton_sizeFollowsTheLook();
    void iconButton_keyboardAndHelp();
    void iconButton_themeChangeRepaintsInPlace();
    void toolbarGroup_look();
    void searchField_clearAndSubmit();
    void searchField_keyboardAndFocus();
    void searchField_followsTheme();
    void selection_data();
    void selection();
    void resizeHandle_dragKeepsWithinRange();
    void resizeHandle_keyboard();
    void accountDot();
};

// Runs before every test and every data row, so a theme test that stopped early cannot leave the
// dark palette behind. The expected colours below rely on this, as they take the light variants.
void TestControls::init()
{
    QApplication::setPalette(testPalette(false));
}

void TestControls::iconButton_fill_data()
{
    QTest::addColumn<bool>("glass");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("fill"); // invalid: nothing drawn
    const QColor hoverFill = Palette::primary.withOpacity(0.08).lightColor();
    QTest::newRow("material idle") << false << false << false << true << QColor();
    QTest::newRow("material hover") << false << false << true << true << hoverFill;
    QTest::newRow("material active") << false << true << false << true << Palette::accentSoft.lightColor();
    // The two fills are not stacked: an active button under the pointer looks the same as an
    // active one.
    QTest::newRow("material active wins over hover") << false << true << true << true << Palette::accentSoft.lightColor();
    QTest::newRow("material disabled shows no hover") << false << false << true << false << QColor();
    QTest::newRow("glass idle") << true << false << false << true << QColor();
    QTest::newRow("glass hover") << true << false << true << true << hoverFill;
    // In the glass look the active state borrows the hover fill instead of the soft accent, so
    // being both must not apply it twice.
    QTest::newRow("glass active") << true << true << false << true << hoverFill;
    QTest::newRow("glass active and hover, not doubled") << true << true << true << true << hoverFill;
}

void TestControls::iconButton_fill()
{
    QFETCH(bool, glass);
    QFETCH(bool, active);
    QFETCH(bool, hover);
    QFETCH(bool, enabled);
    QFETCH(QColor, fill);
    Host host(glass);
    auto *button = new IconButton("trash", "Delete", 17, Palette::muted);
    button->setObjectName("bulk-trash");
    host.layout->addWidget(button);
    button->setActive(active);
    button->setEnabled(enabled);
    QVERIFY(host.show());
    if (hover)
        QTest::mouseMove(button, QPoint(16, 16));
    // A disabled button does not report hover even with the pointer on it, hence the product of
    // both flags. The pointer move arrives through the event loop, so this polls, and the pixel
    // below is read only once the state is settled.
    QTRY_COMPARE(button->isHovered(), hover && enabled);
    // Left of the symbol, inside both the rounded square and the circle.
    const QColor got = host.pixel(button, QPoint(3, 16));
    COMPARE_COLOR(got, fill.isValid() ? over(fill, host.background()) : host.background());
    if (!hover)
        return;
    // The point (2, 2) lies in the window's 10 pixel margin, so the pointer leaves the button
    // without leaving the window.
    QTest::mouseMove(host.layout->parentWidget(), QPoint(2, 2));
    QTRY_VERIFY(!button->isHovered());
}

void TestControls::iconButton_sizeFollowsTheLook()
{
    Host host(false);
    auto *button = new IconButton("gearshape", "Settings", 15, Palette::muted);
    host.layout->addWidget(button);
    QVERIFY(host.show());
    QCOMPARE(button->size(), QSize(32, 32));
    WindowStyle::set(&host.window, {true});
    // The switch on the shown window must also reach the layout, which gives the new size only
    // when the event loop runs.
    QTRY_COMPARE(button->size(), QSize(32, 30));
    // Outside the main window's columns (another window) the look is material.
    IconButton alone("gearshape", "Settings", 15, Palette::muted);
    // It is not shown and has no layout, so its size hint is read instead of its size.
    QCOMPARE(alone.sizeHint(), QSize(32, 32));
}

void TestControls::iconButton_keyboardAndHelp()
{
    Host host;
    auto *first = new IconButton("archivebox", "Archive", 17, Palette::muted);
    auto *second = new IconButton("trash", "Delete", 17, Palette::muted);
    host.layout->addWidget(first);
    host.layout->addWidget(second);
    QVERIFY(host.show());
    QCOMPARE(second->toolTip(), "Delete");
    QCOMPARE(second->accessibleName(), "Delete");
    QSignalSpy clicks(second, &IconButton::clicked);

    // A click does not take the focus; Tab does, and Space, Return and Enter press.
    QTest::mouseClick(second, Qt::LeftButton);
    // The spy counts across the whole test: one mouse click here, then three keys make 4, and the
    // disabled button must leave it at 4.
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!second->hasFocus());
    first->setFocus(Qt::TabFocusReason);
    // Tab goes to the next control in creation order, which is why the first button starts with
    // the focus.
    QTest::keyClick(first, Qt::Key_Tab);
    QTRY_VERIFY(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Space);
    QTest::keyClick(second, Qt::Key_Return);
    QTest::keyClick(second, Qt::Key_Enter);
    QTRY_COMPARE(clicks.count(), 4);
    // Keyboard focus shows as a ring in the accent; focus handed out otherwise shows none.
    const auto ringOn = [&](IconButton *b) {
        // Searches the button's middle row for the accent from x = 0 to 31, where a ring around
        // the button crosses it. The wide tolerance of 40 accepts pixels softened by antialiasing,
        // and the scan spares the test from knowing the ring's exact place.
        const QImage image = host.window.grab().toImage();
        for (int x = 0; x < 32; ++x) {
            if (near(image.pixelColor(b->mapTo(&host.window, QPoint(x, 16))), Palette::accent.lightColor(), 40))
                return true;
        }
        return false;
    };
    QVERIFY(ringOn(second));
    // Gives the focus for a reason other than the keyboard: the button has it, but must not draw
    // the ring.
    first->setFocus(Qt::ActiveWindowFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QVERIFY(!ringOn(first));
    QVERIFY(!ringOn(second));
    // Puts the focus back, so that the button being disabled is the one the keyboard was on.
    second->setFocus(Qt::TabFocusReason);

    second->setEnabled(false);
    QTest::keyClick(second, Qt::Key_Space);
    QTest::mouseClick(second, Qt::LeftButton);
    // That nothing happens cannot be polled for; the wait gives a late click time to arrive before
    // the count is compared.
    QTest::qWait(50);
    QCOMPARE(clicks.count(), 4);
}

void TestControls::iconButton_themeChangeRepaintsInPlace()
{
    QWidget window; // follows the application's palette: no palette of its own
    auto *button = new IconButton("star", "Star", 17, Palette::muted, &window);
    button->setActive(true);
    button->resize(32, 32);
    window.resize(52, 52);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Turns null if the button is deleted, which shows that the theme change repaints this very
    // object and does not replace it.
    const QPointer<IconButton> same(button);
    COMPARE_COLOR(button->grab().toImage().pixelColor(3, 16), Palette::accentSoft.lightColor());

    QApplication::setPalette(testPalette(true));
    // Lets the palette change and the repaints it causes be delivered before the next grab.
    QCoreApplication::processEvents();
    QVERIFY(same);
    COMPARE_COLOR(button->grab().toImage().pixelColor(3, 16), Palette::accentSoft.darkColor());
}

void TestControls::toolbarGroup_look()
{
    Host host(false);
    auto *group = new ToolbarGroup;
    auto *reply = new IconButton("arrowshape.turn.up.left", "Reply", 17, Palette::muted);
    auto *forward = new IconButton("arrowshape.turn.up.right", "Forward", 17, Palette::muted);
    group->addWidget(reply);
    group->addWidget(forward);
    host.layout->addWidget(group);
    QVERIFY(host.show());
    // Material: side by side, 4 apart, nothing drawn around them.
    QCOMPARE(forward->x() - reply->geometry().right() - 1, 4);
    COMPARE_COLOR(host.pixel(group, QPoint(group->width() / 2, 1)), host.background());

    WindowStyle::set(&host.window, {true});
    // The look changes on a shown group, so the new spacing appears after a layout pass and has to
    // be polled for.
    QTRY_COMPARE(forward->x() - reply->geometry().right() - 1, 0);
    const QRect plate = group->plateRect();
    QCOMPARE(reply->geometry().left() - plate.left(), 2);
    // Glass: a light plate; one pixel inside its top edge the fill shows, not the window.
    const QColor fill = host.pixel(group, QPoint(plate.center().x(), plate.top() + 1));
    // The comparison below allows a difference of 2, so a missing plate could pass it if the fill
    // were that close to the window. This rules it out by asking for a difference of more than 1
    // in some channel.
    QVERIFY(!near(fill, host.background(), 1));
    COMPARE_COLOR(fill, over(Palette::groupFill.lightColor(), host.background()));
}

void TestControls::searchField_clearAndSubmit()
{
    Host host;
    auto *field = new SearchField;
    host.layout->addWidget(field);
    QVERIFY(host.show());
    auto *edit = host.window.findChild<QLineEdit *>("inbox-search");
    QVERIFY(edit);
    QCOMPARE(edit->placeholderText(), "Search in mail");
    QCOMPARE(field->height(), 36);
    QSignalSpy submits(field, &SearchField::submitted);
    QSignalSpy texts(field, &SearchField::textChanged);

    // The clear button is visible only while there is text. The checks after typing do not poll,
    // so its visibility has to follow the text at once.
    QVERIFY(!field->clearButton()->isVisible());
    QTest::keyClicks(edit, "a");
    QVERIFY(field->clearButton()->isVisible());
    QCOMPARE(field->clearButton()->accessibleName(), "Clear search");
    QTest::keyClicks(edit, "nn");
    QTest::keyClick(edit, Qt::Key_Return);
    // Typing three letters has submitted nothing; only Return counts.
    QCOMPARE(submits.count(), 1);

    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    QCOMPARE(field->text(), "");
    // Clearing through the button is announced like typing, so listeners get the empty text.
    QCOMPARE(texts.last().at(0).toString(), "");
    QVERIFY(!field->clearButton()->isVisible());
    QCOMPARE(submits.count(), 1); // clearing does not search
}

void TestControls::searchField_keyboardAndFocus()
{
    Host host;
    auto *other = new QLineEdit; // takes the focus when the window shows
    auto *field = new SearchField;
    host.layout->addWidget(other);
    host.layout->addWidget(field);
    QVERIFY(host.show());
    // Starts from a known place outside the field, so that setFocused(true) is a real change and
    // the signal count of 1 has a meaning.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QSignalSpy focus(field, &SearchField::focusedChanged);
    field->setFocused(true);
    QTRY_VERIFY(field->isFocused());
    QCOMPARE(focus.count(), 1);
    QCOMPARE(focus.last().at(0).toBool(), true);

    // Tab from the text reaches the clear button; Space there clears and keeps the focus in the field.
    QTest::keyClicks(field->lineEdit(), "query");
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    QTRY_VERIFY(field->clearButton()->hasFocus());
    // Focused refers to the text alone: with the focus on the field's own clear button, the field
    // already reports false.
    QCOMPARE(focus.last().at(0).toBool(), false);
    QTest::keyClick(field->clearButton(), Qt::Key_Space);
    QTRY_COMPARE(field->text(), "");
    // The button vanishes once the text is empty, so the focus has to be handed back to the text
    // or the keyboard user would lose the place.
    QTRY_VERIFY(field->isFocused());

    field->setFocused(false);
    QTRY_VERIFY(!field->isFocused());
    QCOMPARE(focus.last().at(0).toBool(), false);
}

void TestControls::searchField_followsTheme()
{
    // Covers the four pairs of look and theme. A window is made per look, while the theme changes
    // under the same live field.
    for (const bool glass : {false, true}) {
        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(&window);
        auto *field = new SearchField;
        layout->addWidget(field);
        WindowStyle::set(&window, {glass});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPointer<SearchField> same(field);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(testPalette(dark));
            QCoreApplication::processEvents();
            QVERIFY(same);
            const QColor expectedText = dark ? Palette::primary.darkColor() : Palette::primary.lightColor();
            QCOMPARE(field->lineEdit()->palette().color(QPalette::Text), expectedText);
            const DynamicColor &fill = Palette::searchFill(glass);
            // Read again after each palette change, because the translucent fill is blended over
            // the background of the current theme.
            const QColor bg = window.palette().color(QPalette::Window);
            // Right of the placeholder, where only the fill shows.
            const QColor got = window.grab().toImage().pixelColor(field->mapTo(&window, QPoint(field->width() - 4, 18)));
            COMPARE_COLOR(got, over(dark ? fill.darkColor() : fill.lightColor(), bg));
        }
        // Gives the next window a light start, as init does not run between passes of the loop.
        QApplication::setPalette(testPalette(false));
    }
}

void TestControls::selection_data()
{
    QTest::addColumn<bool>("glass");
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QColor>("fill"); // invalid: nothing
    QTest::addColumn<bool>("cornerClear"); // a rounded corner leaves (3, 1) unpainted
    // A row's hover is fainter than a button's: 0.048 of 255 is an alpha of 12, against 20 for
    // 0.08.
    const QColor hoverFill = Palette::primary.withOpacity(0.048).lightColor();
    QTest::newRow("list material selected") << false << false << true << false << QColor(0xDC, 0xE8, 0xF6) << true;
    // Hover adds nothing to a selected row, so the expected fill is the one of the row above.
    QTest::newRow("list material selected and hover") << false << false << true << true << QColor(0xDC, 0xE8, 0xF6) << true;
    QTest::newRow("list material hover") << false << false << false << true << hoverFill << true;
    QTest::newRow("list material nothing") << false << false << false << false << QColor() << true;
    QTest::newRow("sidebar material selected: capsule") << false << true << true << false << QColor(0xC9, 0xDC, 0xF2) << true;
    QTest::newRow("list glass selected") << true << false << true << false << Palette::rowSelectionFill(true).lightColor() << true;
    QTest::newRow("sidebar glass hover") << true << true << false << true << hoverFill << true;
}

void TestControls::selection()
{
    QFETCH(bool, glass);
    QFETCH(bool, sidebar);
    QFETCH(bool, selected);
    QFETCH(bool, hover);
    QFETCH(QColor, fill);
    QFETCH(bool, cornerClear);
    const QColor bg(0xEE, 0xF3, 0xF9);
    QImage image(200, 40, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; the fill makes it an opaque ground to blend on.
    image.fill(bg);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        // The order is selected, sidebar, hover, unlike that of the columns. As they are plain
        // bools, swapping them would still compile.
        Selection{selected, sidebar, hover}.paint(painter, QRectF(0, 0, 200, 40), WindowStyle{glass}, nullptr);
    }
    COMPARE_COLOR(image.pixelColor(100, 20), fill.isValid() ? over(fill, bg) : bg);
    if (cornerClear)
        COMPARE_COLOR(image.pixelColor(1, 1), bg);
}

// Widths follow from the width at the press plus the distance from the press point, held between
// 200 and 320. The handle is placed by hand, without a layout, so it stays put and the local x
// values keep their meaning through the drag.
void TestControls::resizeHandle_dragKeepsWithinRange()
{
    QWidget window;
    auto *handle = new ResizeHandle(300, 200, 320, &window);
    handle->setGeometry(100, 0, 8, 100);
    window.resize(400, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(handle->width(), 8);
    QCOMPARE(handle->cursor().shape(), Qt::SplitHCursor);
    QSignalSpy widths(handle, &ResizeHandle::columnWidthChanged);

    sendMouse(handle, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    // Same x as the press: a press that does not move must not count as a drag.
    sendMouse(handle, QEvent::MouseMove, 4, Qt::LeftButton); // not moved yet: no drag
    QVERIFY(!handle->isDragging());
    sendMouse(handle, QEvent::MouseMove, 54, Qt::LeftButton);
    QCOMPARE(handle->columnWidth(), 320.0); // 300 + 50, held at the upper bound
    sendMouse(handle, QEvent::MouseMove, 14, Qt::LeftButton);
    QCOMPARE(handle->columnWidth(), 310.0); // the base stays 300 for the whole drag
    sendMouse(handle, QEvent::MouseMove, -996, Qt::LeftButton);
    // 300 - 1000 is far below the range and is held at the lower bound.
    QCOMPARE(handle->columnWidth(), 200.0);
    // Back to 310 after both bounds were hit, so the overshoot was not accumulated; this is also
    // the width the next drag starts from.
    sendMouse(handle, QEvent::MouseMove, 14, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, 14, Qt::NoButton);
    QVERIFY(!handle->isDragging());

    // A new drag starts from where the last one left the column.
    sendMouse(handle, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, -16, Qt::LeftButton);
    // 310 - 20 = 290. Had the base still been 300, this would give 280.
    QCOMPARE(handle->columnWidth(), 290.0);
    sendMouse(handle, QEvent::MouseButtonRelease, -16, Qt::NoButton);
    // The release must not announce a different width after the last move.
    QCOMPARE(widths.last().at(0).toDouble(), 290.0);
}

void TestControls::resizeHandle_keyboard()
{
    QWidget window;
    // Created before the handle, so that Tab leads from it to the handle.
    auto *before = new IconButton("sidebar.left", "Hide Sidebar", 15, Palette::muted, &window);
    auto *handle = new ResizeHandle(300, 200, 320, &window);
    handle->setGeometry(100, 0, 8, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(handle->accessibleName(), "Resize column");
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(handle->hasFocus());
    QTest::keyClick(handle, Qt::Key_Right);
    QCOMPARE(handle->columnWidth(), 310.0);
    QTest::keyClick(handle, Qt::Key_Right);
    QTest::keyClick(handle, Qt::Key_Right);
    // The steps are 10 wide: 310, 320, then 330 held at 320. The surplus is dropped, so one step
    // left gives 310 at once.
    QCOMPARE(handle->columnWidth(), 320.0);
    QTest::keyClick(handle, Qt::Key_Left);
    QCOMPARE(handle->columnWidth(), 310.0);
    // Focus shows as an accent line down the middle.
    COMPARE_COLOR(handle->grab().toImage().pixelColor(4, 50), Palette::accent.lightColor());
}

void TestControls::accountDot()
{
    Host host;
    auto *dot = new AccountDot(QColor(0xE0, 0x7A, 0x1E), 8);
    host.layout->addWidget(dot);
    // Takes up the spare width, so that the dot is not stretched or moved by the layout.
    host.layout->addStretch();
    QVERIFY(host.show());
    QCOMPARE(dot->sizeHint(), QSize(8, 8));
    COMPARE_COLOR(host.pixel(dot, QPoint(4, 4)), QColor(0xE0, 0x7A, 0x1E));
    // The corner of the 8 by 8 box lies outside the circle and must stay unpainted.
    COMPARE_COLOR(host.pixel(dot, QPoint(0, 0)), host.background());
}

ZORVEL_VIEW_TEST_MAIN(TestControls)
#include "tst_controls.moc"
