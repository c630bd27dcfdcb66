#include "model/SystemLabels.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

int opaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

} // namespace

class TestSymbolIcon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everySymbolOfTheViews_data();
    void everySymbolOfTheViews();
    void unknownSymbol_givesNothing();
    void themeIcon_winsOverTheBundledDrawing();
    void symbolPixmap_isOneColour();
};

void TestSymbolIcon::initTestCase()
{
    // As the client does at start: every drawing is parsed on a worker, and every test below
    // draws the drawings that thread parsed.
    parseSymbolsAhead();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
}

void TestSymbolIcon::init()
{
    QIcon::setThemeName(QString()); // no desktop theme: the bundled drawings show
}

void TestSymbolIcon::everySymbolOfTheViews_data()
{
    QTest::addColumn<QString>("symbol");
    const QStringList used{
        // label symbols of the sidebar and lists
        "tray", "star", "flag", "paperplane", "doc", "archivebox", "xmark.octagon", "trash", "person.2",
        "info.circle", "bubble.left.and.bubble.right", "tag", "clock", "folder",
        // main window: sidebar, list, rows, bulk bar, search field
        "envelope", "envelope.open", "envelope.badge", "gearshape", "sidebar.left", "exclamationmark.triangle.fill",
        "chevron.right", "checkmark.circle", "checkmark.circle.fill", "circle", "circle.dashed",
        "clock.arrow.circlepath", "line.3.horizontal.decrease.circle", "line.3.horizontal.decrease.circle.fill",
        "pencil", "square.and.pencil", "xmark", "magnifyingglass", "xmark.circle.fill",
        // reading pane, thread menu, compose, accounts and settings
        "arrowshape.turn.up.left", "arrowshape.turn.up.left.2", "arrowshape.turn.up.right", "ellipsis",
        "chevron.up", "chevron.down", "photo", "photo.on.rectangle", "paperclip", "lock.fill", "clock.badge.xmark",
        "plus.circle.fill", "checkmark", "bell", "bell.fill", "eye.slash", "square.grid.2x2", "signature"};
    for (const QString &s : used)
        QTest::newRow(qPrintable(s)) << s;
    // The model's label symbols, so a symbol added there cannot go unmapped.
    for (auto it = systemLabelSymbols().cbegin(); it != systemLabelSymbols().cend(); ++it)
        QTest::newRow(qPrintable("label " + it.key())) << it.value();
}

void TestSymbolIcon::everySymbolOfTheViews()
{
    QFETCH(QString, symbol);
    QVERIFY(symbolNames().contains(symbol));
    QVERIFY(!symbolIcon(symbol).isNull());
    // The bundled drawing exists and draws something, but not a filled square.
    const QIcon bundled = bundledSymbolIcon(symbol);
    QVERIFY(!bundled.isNull());
    const QImage image = bundled.pixmap(48, 48).toImage();
    const int ink = opaquePixels(image);
    QVERIFY2(ink > 40, qPrintable(QString::number(ink)));
    QVERIFY2(ink < 48 * 48 * 3 / 4, qPrintable(QString::number(ink)));
}

void TestSymbolIcon::unknownSymbol_givesNothing()
{
    QVERIFY(symbolIcon("no.such.symbol").isNull());
    QVERIFY(symbolIcon("").isNull());
    QVERIFY(bundledSymbolIcon("").isNull());
    QVERIFY(bundledSymbolIcon("../ui/LICENSE").isNull());
    QVERIFY(symbolPixmap("no.such.symbol", 16, Qt::black).isNull());
    QVERIFY(symbolPixmap("trash", 0, Qt::black).isNull());
}

void TestSymbolIcon::themeIcon_winsOverTheBundledDrawing()
{
    // A desktop theme with a symbolic trash icon that fills its whole square.
    QTemporaryDir dir;
    const QString theme = dir.filePath("testtheme");
    QVERIFY(QDir().mkpath(theme + "/scalable/places"));
    QFile index(theme + "/index.theme");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=testtheme\nDirectories=scalable/places\n\n"
                "[scalable/places]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    QFile svg(theme + "/scalable/places/user-trash-symbolic.svg");
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)");
    svg.close();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName("testtheme");

    const QImage themed = symbolPixmap("trash", 24, Qt::black).toImage();
    QCOMPARE(opaquePixels(themed), 24 * 24);
    // A symbol the theme lacks still comes from the bundle.
    const QImage bundled = symbolPixmap("archivebox", 24, Qt::black).toImage();
    QVERIFY(opaquePixels(bundled) < 24 * 24 / 2);
    QIcon::setThemeName(QString());
    QVERIFY(opaquePixels(symbolPixmap("trash", 24, Qt::black).toImage()) < 24 * 24 / 2);
}

void TestSymbolIcon::symbolPixmap_isOneColour()
{
    const QColor tint(0xE0, 0x7A, 0x1E);
    const QPixmap pixmap = symbolPixmap("checkmark.circle.fill", 32, tint, 2.0);
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(32, 32));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) == 255) {
                ++solid;
                QCOMPARE(QColor(px), tint);
            }
        }
    }
    QVERIFY(solid > 100);
    // The check mark is cut out of the disc: its centre is clear.
    QCOMPARE(qAlpha(image.pixel(int(10.6 / 24 * 64), int(14.6 / 24 * 64))), 0);
}

QTEST_MAIN(TestSymbolIcon)
#include "tst_symbolicon.moc"
