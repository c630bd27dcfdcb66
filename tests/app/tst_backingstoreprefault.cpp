// ctest-labels: xvfb
// A hidden window's pixels touched on a worker before it is shown: the first paint draws into the
// same image and the screen shows the window's own colour, not the worker's zeros.
#include "app/BackingStorePrefault.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

const QColor fill(0x3a, 0x7b, 0xd5);

const uchar *storePixels(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    return static_cast<QImage *>(store->paintDevice())->constBits();
}

} // namespace

class TestBackingStorePrefault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPaintDrawsIntoTheTouchedImage()
    {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, fill);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(640, 400);

        BackingStorePrefault prefault;
        prefault.start(&window);
        const uchar *touched = storePixels(window);
        QVERIFY(touched);
        prefault.wait();

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect g(window.mapToGlobal(QPoint(0, 0)), window.size());
        QTRY_COMPARE(window.screen()->grabWindow(0, g.center().x(), g.center().y(), 1, 1).toImage().pixelColor(0, 0),
                     fill);
        const QImage corner = window.screen()->grabWindow(0, g.right() - 4, g.bottom() - 4, 1, 1).toImage();
        QCOMPARE(corner.pixelColor(0, 0), fill);
        // The store kept the image the worker touched: the paint did not make a new one.
        QCOMPARE(storePixels(window), touched);
    }

    void leavesShownWindowsAndEndsWithItsOwner()
    {
        QWidget shown;
        shown.resize(200, 100);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        BackingStorePrefault onShown;
        onShown.start(&shown); // shown: its image is in use
        onShown.wait();
        onShown.wait();

        // A large window whose prefault is dropped at once: the worker stops before the
        // window goes.
        QWidget large;
        large.resize(4000, 3000);
        {
            BackingStorePrefault dropped;
            dropped.start(&large);
        }
        large.show();
        QVERIFY(QTest::qWaitForWindowExposed(&large));
    }
};

int main(int argc, char **argv)
{
    // The X server that xvfb-run gives: its store's pixels are shared with the server.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestBackingStorePrefault test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backingstoreprefault.moc"
