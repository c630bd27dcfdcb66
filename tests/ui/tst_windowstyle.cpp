/*
 * Checks colours, looks and fonts of the UI against fixed expectations: palette colours in dark
 * and light, the look that settings lead to, the look a widget finds through its parents, and font
 * sizes in pixels. Tests with a table come in pairs: Qt Test runs the _data slot first, then the
 * slot of the same name once per row, which fetches its columns by name. The widget tests build
 * small trees whose root sits on the stack, so the children are deleted with it. QTEST_MAIN
 * supplies the application object that widgets and fonts need.
 */
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

namespace {

// Builds an expected colour from a 0xRRGGBB number. Comparison of QColor values is exact, so the
// alpha has to land on the same 8-bit step as the palette's own.
QColor rgba(quint32 rgb, double opacity = 1.0)
{
    QColor c = QColor::fromRgb(QRgb(0xFF000000 | rgb));
    // Adding 0.5 before the cut to int rounds to the nearest step: 0.12 gives 30.6 + 0.5 = 31.1,
    // so alpha 31, where plain truncation would give 30.
    c.setAlpha(int(opacity * 255.0 + 0.5));
    return c;
}

// Counts the look-change events a widget receives.
class StyleProbe : public QWidget
{
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent *e) override
    {
        // The event is passed on to QWidget whether it was counted or not, so the probe otherwise
        // behaves like a plain widget.
        if (e->type() == WindowStyle::changedEventType())
            ++changes;
        return QWidget::event(e);
    }
};

} // namespace

class TestWindowStyle : public QObject
{
    Q_OBJECT
private slots:
    void palette_data();
    void palette();
    void chosen_data();
    void chosen();
    void of_nearestPublishedLookWithinTheWindow();
    void set_tellsWidgetsInside();
    void systemFont_sizeAsPixels_data();
    void systemFont_sizeAsPixels();
    void tabularDigits_keepsFamilyAndSize();
};

void TestWindowStyle::palette_data()
{
    QTest::addColumn<DynamicColor>("color");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");
    QTest::newRow("canvas") << Palette::canvas << rgba(0x0B131D) << rgba(0xF6F8FB);
    QTest::newRow("card") << Palette::card << rgba(0x172435) << rgba(0xFFFFFF);
    QTest::newRow("primary") << Palette::primary << rgba(0xE6EEF8) << rgba(0x0D1B2A);
    QTest::newRow("muted") << Palette::muted << rgba(0xA3B3C6) << rgba(0x5B6B7C);
    QTest::newRow("accent") << Palette::accent << rgba(0xA9C9F0) << rgba(0x0D3B66);
    QTest::newRow("onAccent") << Palette::onAccent << rgba(0x0B131D) << rgba(0xFFFFFF);
    QTest::newRow("accentSoft") << Palette::accentSoft << rgba(0x2E4D73) << rgba(0xDCE8F6);
    QTest::newRow("highlight") << Palette::highlight << rgba(0xFFB65C) << rgba(0xE07A1E);
    QTest::newRow("composeFill") << Palette::composeFill << rgba(0xFFB65C) << rgba(0x0D3B66);
    QTest::newRow("onCompose") << Palette::onCompose << rgba(0x1A1300) << rgba(0xFFFFFF);
    // For the fills that take a flag, true gives translucent white in both modes and false gives
    // opaque colours that differ between dark and light.
    QTest::newRow("searchFill glass") << Palette::searchFill(true) << rgba(0xFFFFFF, 0.07) << rgba(0xFFFFFF, 0.55);
    QTest::newRow("searchFill material") << Palette::searchFill(false) << rgba(0x172435) << rgba(0xE6EEF7);
    QTest::newRow("sidebarSelectionFill glass") << Palette::sidebarSelectionFill(true) << rgba(0xFFFFFF, 0.12)
                                                << rgba(0xFFFFFF, 0.55);
    QTest::newRow("sidebarSelectionFill material") << Palette::sidebarSelectionFill(false) << rgba(0x2E4D73)
                                                   << rgba(0xC9DCF2);
    QTest::newRow("rowSelectionFill glass") << Palette::rowSelectionFill(true) << rgba(0xFFFFFF, 0.12)
                                            << rgba(0xFFFFFF, 0.55);
    QTest::newRow("rowSelectionFill material") << Palette::rowSelectionFill(false) << rgba(0x2E4D73) << rgba(0xDCE8F6);
    QTest::newRow("groupFill") << Palette::groupFill << rgba(0xFFFFFF, 0.08) << rgba(0xFFFFFF, 0.62);
    QTest::newRow("hairline") << Palette::hairline << rgba(0xFFFFFF, 0.16) << rgba(0xFFFFFF, 0.90);
    QTest::newRow("divider") << Palette::divider << rgba(0xFFFFFF, 0.08) << rgba(0x0D1B2A, 0.08);
    QTest::newRow("glassCard") << Palette::glassCard << rgba(0x172435, 0.86) << rgba(0xFFFFFF, 0.86);
    QTest::newRow("windowBackground") << Palette::windowBackground << rgba(0x0B131D) << rgba(0xEEF3F9);
    QTest::newRow("sidebarBackground") << Palette::sidebarBackground << rgba(0x131F2D) << rgba(0xE4EBF4);
}

void TestWindowStyle::palette()
{
    QFETCH(DynamicColor, color);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    QPalette darkPalette;
    // Both palettes start from the same defaults and differ in the Window role alone, so resolve()
    // has to tell dark from light by that role.
    darkPalette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
    QPalette lightPalette;
    lightPalette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    QCOMPARE(color.resolve(darkPalette), dark);
    QCOMPARE(color.resolve(lightPalette), light);
}

void TestWindowStyle::chosen_data()
{
    QTest::addColumn<std::optional<AppSettings::AppearanceStyle>>("setting");
    QTest::addColumn<bool>("glass");
    QTest::newRow("nothing stored: material") << std::optional<AppSettings::AppearanceStyle>() << false;
    QTest::newRow("liquidGlass") << std::optional(AppSettings::AppearanceStyle::liquidGlass) << true;
    QTest::newRow("material") << std::optional(AppSettings::AppearanceStyle::material) << false;
}

void TestWindowStyle::chosen()
{
    QFETCH(std::optional<AppSettings::AppearanceStyle>, setting);
    QFETCH(bool, glass);
    AppSettings settings;
    // Assigned even when the optional is empty, so the first row does not depend on what a new
    // AppSettings holds.
    settings.appearanceStyle = setting;
    QCOMPARE(WindowStyle::chosen(settings).glass, glass);
}

void TestWindowStyle::of_nearestPublishedLookWithinTheWindow()
{
    QWidget root;
    auto *column = new QWidget(&root);
    auto *control = new QWidget(column);
    auto *sheet = new QDialog(column); // a window of its own, parented inside the column
    auto *sheetControl = new QWidget(sheet);
    // With nothing published anywhere up the tree, of() falls back to a default WindowStyle.
    QCOMPARE(WindowStyle::of(control), WindowStyle{});

    // The look counts for column and what lies below it, not for root above. The sheet is a window
    // of its own, so the search from sheetControl ends there, although its parent chain leads on
    // to column.
    WindowStyle::set(column, {true});
    QVERIFY(WindowStyle::of(control).glass);
    QVERIFY(WindowStyle::of(column).glass);
    QVERIFY(!WindowStyle::of(&root).glass);
    QVERIFY(!WindowStyle::of(sheet).glass);
    QVERIFY(!WindowStyle::of(sheetControl).glass);
    QVERIFY(!WindowStyle::of(nullptr).glass);

    // A nearer published look wins.
    WindowStyle::set(control, {false});
    QVERIFY(!WindowStyle::of(control).glass);
}

void TestWindowStyle::set_tellsWidgetsInside()
{
    QWidget root;
    auto *inner = new StyleProbe(&root);
    auto *deeper = new StyleProbe(inner);
    StyleProbe outside;
    WindowStyle::set(&root, {true});
    // No event loop runs between set() and these checks, so the events must have been delivered by
    // the time set() returns. A widget nested two levels down still gets one event, not one per
    // level.
    QCOMPARE(inner->changes, 1);
    QCOMPARE(deeper->changes, 1);
    QCOMPARE(outside.changes, 0);
    WindowStyle::set(&root, {false});
    QCOMPARE(deeper->changes, 2);
    QVERIFY(!WindowStyle::of(deeper).glass);
}

void TestWindowStyle::systemFont_sizeAsPixels_data()
{
    QTest::addColumn<qreal>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("pixels");
    // The weight is cast to int because a value streamed into a row must have exactly the type of
    // its column.
    QTest::newRow("13 regular") << 13.0 << int(QFont::Normal) << 13;
    QTest::newRow("11 semibold") << 11.0 << int(QFont::DemiBold) << 11;
    QTest::newRow("12.5 rounds up") << 12.5 << int(QFont::Normal) << 13;
    // QFont refuses a pixel size of zero or less, so the smallest size is held at 1.
    QTest::newRow("zero stays visible") << 0.0 << int(QFont::Normal) << 1;
}

void TestWindowStyle::systemFont_sizeAsPixels()
{
    QFETCH(qreal, size);
    QFETCH(int, weight);
    QFETCH(int, pixels);
    const QFont font = Fonts::system(size, QFont::Weight(weight));
    // pixelSize() returns -1 for a font set in points, so this also proves that the size was given
    // in pixels.
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.weight(), QFont::Weight(weight));
    QCOMPARE(font.family(), QGuiApplication::font().family());
}

void TestWindowStyle::tabularDigits_keepsFamilyAndSize()
{
    const QFont base = Fonts::system(13);
    const QFont counts = Fonts::tabularDigits(base);
    QCOMPARE(counts.family(), base.family());
    QCOMPARE(counts.pixelSize(), 13);
    QFont mono = base;
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // If the named family is not installed, the hint steers Qt towards another fixed-pitch font,
    // whose digits share one width.
    mono.setStyleHint(QFont::Monospace);
    QVERIFY(Fonts::hasTabularDigits(mono));
}

QTEST_MAIN(TestWindowStyle)
#include "tst_windowstyle.moc"
