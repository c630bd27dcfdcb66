// ctest-labels: xvfb
// The menu bar of a window too narrow for its menus, under the application's style, on the X server
// that xvfb-run gives: no image decoder is loaded, the overflow button shows the chevron in the text
// colour (grabbed from the screen, light and dark), and a click on it offers the menus left out.
#include "ViewRig.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

// Whether any of Qt's image decoders is mapped into this process.
bool imageDecoderLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The menu bar of a window too narrow for its menus, shown.
std::unique_ptr<QMainWindow> crampedWindow()
{
    auto window = std::make_unique<QMainWindow>();
    for (const char *title : {"File", "Edit", "View", "Mailbox", "Message", "Format", "Window", "Help"})
        window->menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window->setCentralWidget(new QWidget);
    window->resize(140, 120);
    window->show();
    return window;
}

} // namespace

class TestAppStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void menuBar_loadsNoImageDecoder();
    void overflowButton_showsTheChevronAsText_data();
    void overflowButton_showsTheChevronAsText();
    void overflowButton_click_offersTheMenusLeftOut();
};

void TestAppStyle::initTestCase()
{
    QApplication::setStyle(new AppStyle);
    QIcon::setThemeName(QString()); // no desktop theme: the bundled drawings show
}

void TestAppStyle::menuBar_loadsNoImageDecoder()
{
    // First in the process: the window the client makes at start reads no bitmap.
    QVERIFY(!imageDecoderLoaded());
    const auto window = crampedWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!imageDecoderLoaded());
}

void TestAppStyle::overflowButton_showsTheChevronAsText_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestAppStyle::overflowButton_showsTheChevronAsText()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    const auto window = crampedWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *overflow = window->menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(overflow);
    QTRY_VERIFY(overflow->isVisible());

    // What the X server shows, the menu bar's part of it.
    const QImage grab = window->screen()->grabWindow(window->winId()).toImage().copy(window->menuBar()->geometry());
    QVERIFY(!saveScreenshot(grab, QStringLiteral("menubar-overflow-") + (dark ? "dark" : "light")).isEmpty());
    // The chevron is drawn in the text colour of the theme: its strongest pixel lies most of the
    // way from the bar's background to that colour.
    const QColor text = Palette::primary.resolve();
    const QRect button = overflow->geometry();
    const QColor background = grab.pixelColor(button.topLeft());
    const auto towardText = [&](const QColor &c) {
        const double dr = text.redF() - background.redF(), dg = text.greenF() - background.greenF(),
                     db = text.blueF() - background.blueF();
        return ((c.redF() - background.redF()) * dr + (c.greenF() - background.greenF()) * dg
                + (c.blueF() - background.blueF()) * db) / (dr * dr + dg * dg + db * db);
    };
    double strongest = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            strongest = qMax(strongest, towardText(grab.pixelColor(x, y)));
    QVERIFY2(strongest > 0.6, qPrintable(QString::number(strongest)));
}

void TestAppStyle::overflowButton_click_offersTheMenusLeftOut()
{
    QApplication::setPalette(testPalette(false));
    const auto window = crampedWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *overflow = window->menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(overflow);
    QTRY_VERIFY(overflow->isVisible());

    // The button's menu runs a loop of its own: it is read and closed from inside that loop.
    QStringList offered;
    QTimer::singleShot(0, this, [&offered] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                offered << action->text();
            menu->close();
        }
    });
    QTest::mouseClick(overflow, Qt::LeftButton);
    QVERIFY2(offered.contains(QStringLiteral("Help")), qPrintable(offered.join(u',')));
    QVERIFY(!offered.contains(QStringLiteral("File"))); // shown in the bar
}

int main(int argc, char **argv)
{
    // The X server that xvfb-run gives, so the grabs show what a user sees.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestAppStyle test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appstyle.moc"
