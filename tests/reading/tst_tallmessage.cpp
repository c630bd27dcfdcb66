// ctest-labels: xvfb
#include "MessagePane.h"
#include "kit/Screenshot.h"
#include "kit/WebTestMain.h"

#include <QApplication>
#include <QScrollBar>

// A message far taller than a GL texture may be, read by scrolling the pane. Offscreen rendering
// draws even a too-tall web view, so this test runs on an X server (xvfb) to catch a black view.
class TestTallMessage : public QObject
{
    Q_OBJECT

private slots:
    void tallMessage_showsItsColourWhereverThePaneIsScrolled();
};

void TestTallMessage::tallMessage_showsItsColourWhereverThePaneIsScrolled()
{
    const QColor message(0x3A, 0x6E, 0xA5), pane(0xE0, 0xE4, 0xE8);
    MessagePane reading(nullptr, true,
                        QStringLiteral("<div style=\"height:199984px;background:#3A6EA5\"></div>"), { 800, 600 },
                        pane);
    // 199,984 px and the wrapper's padding of 8 px above and below.
    QVERIFY(reading.waitForHeight(200000, 30000));
    QScrollBar *bar = reading.area.verticalScrollBar();
    QCOMPARE(bar->maximum(), 200000 - reading.area.viewport()->height());

    struct Stop
    {
        const char *name;
        int value;
        int paneRow; // a row of the viewport that shows the pane, not the message; -1 for none
        int messageRow;
    };
    const int h = reading.area.viewport()->height();
    for (const Stop &stop : { Stop { "top", 0, 3, 40 }, Stop { "middle", 100000, -1, h / 2 },
                              Stop { "bottom", bar->maximum(), h - 4, h - 40 } }) {
        bar->setValue(stop.value);
        QVERIFY(reading.view->webViewGeometry().height() <= MessageWebView::maxWebViewHeight);
        QImage grab;
        const int x = reading.area.viewport()->width() / 2;
        auto shown = [&] {
            grab = reading.area.grab().toImage();
            return near(grab.pixelColor(x, stop.messageRow), message)
                && (stop.paneRow < 0 || near(grab.pixelColor(x, stop.paneRow), pane))
                && near(grab.pixelColor(10, h / 2), message);
        };
        const bool ok = QTest::qWaitFor(shown, 10000);
        saveScreenshot(grab, QStringLiteral("message-tall-%1").arg(QLatin1String(stop.name)));
        QVERIFY2(ok, stop.name);
    }
}

int main(int argc, char **argv)
{
    // Through GL as on a machine with a GPU: Xvfb's software rasteriser would otherwise make the
    // views draw in software, where no texture limit applies.
    qputenv("ZORVEL_WEB_GRAPHICS", "gpu");
    return runWebTest<TestTallMessage, QApplication>(argc, argv, true);
}

#include "tst_tallmessage.moc"
