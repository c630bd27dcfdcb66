/*
 * Pins the colour helpers to exact values: the key and palette slot chosen for an avatar, the
 * variant a dynamic colour yields for a light or a dark palette, the alpha arithmetic, and what
 * the hex parser takes or refuses. The hash and parser tests run once per row of their _data
 * slots. The palette test changes the application's palette as it goes, so its checks hold only in
 * the order written.
 */
#include "ui/Colors.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class TestColors : public QObject
{
    Q_OBJECT
private slots:
    void avatarColors_hashOfLowercasedKey_data();
    void avatarColors_hashOfLowercasedKey();
    void avatarKey_addressBeforeName();
    void dynamicColor_followsPaletteAtPaintTime();
    void withOpacity_keepsRgb();
    void colorFromHex_data();
    void colorFromHex();
};

void TestColors::avatarColors_hashOfLowercasedKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::newRow("a") << "a" << 0;
    QTest::newRow("abc") << "abc" << 1;
    // No byte is mixed in, so the index is the offset basis itself modulo the five slots:
    // 2166136261 % 5 = 1.
    QTest::newRow("empty is the offset basis") << "" << 1;
    // Without folding, the capitals would hash as other bytes; folded they give 440920331, and
    // 440920331 % 5 = 1 as for "abc".
    QTest::newRow("capitals fold") << "ABC" << 1;
    // FNV-1a over UTF-8 bytes: "é" is two bytes (0xC3 0xA9).
    QTest::newRow("non-Latin") << QString::fromUtf8("é") << int(((((2166136261u ^ 0xC3) * 16777619u) ^ 0xA9) * 16777619u) % 5);
}

void TestColors::avatarColors_hashOfLowercasedKey()
{
    QFETCH(QString, key);
    QFETCH(int, index);
    QCOMPARE(Colors::avatarColorIndex(key), index);
    // Addresses are compared, so the lookup has to return a reference into the shared palette and
    // not a copy of an equal entry.
    QCOMPARE(&Colors::avatarColors(key), &Colors::avatarPalette[size_t(index)]);
}

void TestColors::avatarKey_addressBeforeName()
{
    QCOMPARE(Colors::avatarKey("Ann", QString("ann@x.org")), "ann@x.org");
    QCOMPARE(Colors::avatarKey("Ann", QString("")), ""); // an empty address still wins
    QCOMPARE(Colors::avatarKey("Ann", std::nullopt), "Ann");
    QCOMPARE(Colors::avatarColorIndex("Ann@Example.ORG"), Colors::avatarColorIndex("ann@example.org"));
}

void TestColors::dynamicColor_followsPaletteAtPaintTime()
{
    // The two palettes differ in the Window role alone, so that role decides which variant resolve
    // returns.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x22));
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    QCOMPARE(Colors::accentColor.resolve(dark), QColor(0xA9, 0xC9, 0xF0));
    QCOMPARE(Colors::accentColor.resolve(light), QColor(0x0D, 0x3B, 0x66));
    QCOMPARE(Colors::avatarPalette[3].foreground.resolve(dark), QColor(0xEB, 0xD3, 0xF2));

    // One widget, two application palettes: the same colour value resolves anew each time.
    QWidget w;
    QApplication::setPalette(dark);
    QCOMPARE(Colors::selectionColor.resolve(&w), QColor(0x2E, 0x4D, 0x73));
    QApplication::setPalette(light);
    QCOMPARE(Colors::selectionColor.resolve(&w), QColor(0xDC, 0xE8, 0xF6));
    QCOMPARE(Colors::selectionColor.resolve(nullptr), QColor(0xDC, 0xE8, 0xF6));
    // A widget given its own palette (a preview in a fixed theme) follows that one.
    w.setPalette(dark);
    QCOMPARE(Colors::selectionColor.resolve(&w), QColor(0x2E, 0x4D, 0x73));
}

void TestColors::withOpacity_keepsRgb()
{
    const DynamicColor ring = Colors::primaryTextColor.withOpacity(0.08);
    QCOMPARE(ring.lightColor().rgb(), QColor(0x0D, 0x1B, 0x2A).rgb());
    // 0.08 of 255 is 20.4, stored as 20.
    QCOMPARE(ring.lightColor().alpha(), 20);
    QCOMPARE(ring.darkColor().rgb(), QColor(0xE6, 0xEE, 0xF8).rgb());
    // The dark variant comes first in dynamicColor, and an alpha given with it (4 here) is kept.
    QCOMPARE(dynamicColor(QColor(1, 2, 3, 4), Qt::white).darkColor(), QColor(1, 2, 3, 4));
}

void TestColors::colorFromHex_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QColor>("color"); // invalid: none
    QTest::newRow("ok") << std::optional<QString>("#0D3B66") << QColor(0x0D, 0x3B, 0x66);
    QTest::newRow("lower case") << std::optional<QString>("#ffb65c") << QColor(0xFF, 0xB6, 0x5C);
    QTest::newRow("nil") << std::optional<QString>() << QColor();
    QTest::newRow("no hash") << std::optional<QString>("0D3B66") << QColor();
    QTest::newRow("hash alone") << std::optional<QString>("#") << QColor();
    // Seven digits after the hash, one too many.
    QTest::newRow("eight characters") << std::optional<QString>("#0D3B660") << QColor();
    QTest::newRow("short") << std::optional<QString>("#0D3") << QColor();
    QTest::newRow("not hex") << std::optional<QString>("#0G3B66") << QColor();
    // A sign, a blank or a 0x prefix fills the right length, and general number parsers may accept
    // them, so the length and a successful conversion are not enough: the six characters must be
    // hex digits themselves.
    QTest::newRow("sign") << std::optional<QString>("#+D3B66") << QColor();
    QTest::newRow("blank") << std::optional<QString>("# D3B66") << QColor();
    QTest::newRow("0x prefix") << std::optional<QString>("#0x3B66") << QColor();
    // The three bytes are one UTF-16 unit, U+FF16, so the length is right and a Unicode digit test
    // would pass; only ASCII digits count.
    QTest::newRow("full-width digit") << std::optional<QString>(QString::fromUtf8("#0D3B6\xEF\xBC\x96")) << QColor();
}

void TestColors::colorFromHex()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QColor, color);
    // The leading :: is needed because the test slot of the same name hides the free function.
    const std::optional<QColor> got = ::colorFromHex(text);
    QCOMPARE(got.has_value(), color.isValid());
    if (got) {
        QCOMPARE(*got, color);
        QCOMPARE(got->alpha(), 255);
    }
}

QTEST_MAIN(TestColors)
#include "tst_colors.moc"
