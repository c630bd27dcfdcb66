// ctest-labels: xvfb
// Windows opened after the first message view, as the X server shows them: once the reading pane
// has shown a message (the web engine has started), the compose window with its signature preview
// and the settings window's theme pop-up must be drawn on screen. On Xvfb the GL is Mesa's
// llvmpipe, a software rasteriser: the message views must then draw in software and no window may
// be composed through GL (windows composed that way stayed black there). Grabs come from the
// screen, not from the widgets, and are saved for review.
#include "../settings/SettingsRig.h"
#include "compose/ComposeView.h"
#include "kit/Screenshot.h"
#include "kit/WebTestMain.h"
#include "model/Mailbox.h"
#include "reading/MessageView.h"
#include "reading/MessageWebView.h"
#include "reading/ReadingPane.h"
#include "reading/WebGraphics.h"
#include "settings/SettingsWindow.h"
#include "ui/Palette.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadListModel.h"
#include "window/RootView.h"
#include "window/ThreadList.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWindow>

namespace {

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage &image, const QRect &rect, const QColor &color, int tolerance = 6)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return n;
}

// Pixels of `rect` far from `background` in lightness: text drawn there.
int inkIn(const QImage &image, const QRect &rect, const QColor &background)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qAbs(image.pixelColor(x, y).lightness() - background.lightness()) > 80 ? 1 : 0;
    return n;
}

// What the X server shows over `window`'s frame, and the window's own rectangle inside that grab.
QImage fromScreen(QWidget *window, QRect *inside)
{
    const QRect frame = window->frameGeometry();
    *inside = QRect(window->geometry().topLeft() - frame.topLeft(), window->size());
    return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

// `widget`'s rectangle in a grab of its window made by fromScreen().
QRect inGrab(QWidget *widget, const QRect &inside)
{
    return QRect(widget->mapTo(widget->window(), QPoint()) + inside.topLeft(), widget->size());
}

FakeMailbox::Message mail(const QString &from, const QString &subject, const QString &text, qint64 date)
{
    FakeMailbox::Message m;
    m.labelIds = { "INBOX" };
    m.internalDate = date;
    m.headers = { { "From", from }, { "To", "Ann <ann@example.com>" }, { "Subject", subject } };
    m.text = text;
    return m;
}

} // namespace

class TestWebGraphics : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }
    void softwareRenderers_data();
    void softwareRenderers();
    void windowsAfterFirstMessage_data();
    void windowsAfterFirstMessage();
};

void TestWebGraphics::softwareRenderers_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("swiftshader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("amd") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)") << false;
    QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1650/PCIe/SSE2") << false;
}

void TestWebGraphics::softwareRenderers()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(WebGraphics::isSoftwareRenderer(renderer), software);
}

void TestWebGraphics::windowsAfterFirstMessage_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestWebGraphics::windowsAfterFirstMessage()
{
    QFETCH(bool, dark);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QApplication::setPalette(testPalette(dark));

    SettingsRig rig;
    FakeMailbox &box = rig.gmail.mailbox();
    box.setNow(rig.clock.now().toDateTime());
    box.addThread({ mail("Grace Hopper <grace@example.org>", "Quarterly plans",
                         "Here are the figures for the quarter.", rig.clock.now().unixMilliseconds() - 3600 * 1000) });
    // An HTML signature: the compose window shows it in a web view of its own.
    box.addSendAs(ViewRig::ann, QStringLiteral("Ann"), QStringLiteral("<b>Ann</b> at Example"), true);
    QVERIFY(settled(rig.store->loadAliases(ViewRig::ann)).ok());
    QVERIFY(settled(rig.store->loadList(ListKey { ViewRig::ann, "INBOX" })).ok());
    rig.store->setSelectedMailbox(Mailbox::unified());
    RootView::setComposeFactory([](MailStore &store, const ComposeContext &context, QWidget *parent) -> QDialog * {
        return new ComposeView(store, context, parent);
    });

    RootView root(*rig.store);
    root.setGeometry(40, 40, 1280, 860);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    ThreadList *list = root.threadList();
    QVERIFY(list);
    list->model()->flush();
    QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() >= 1, 10000);

    // The first message: the reading pane's web view starts the engine.
    ThreadSummary opened;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QVariant thread = list->model()->index(i).data(Roles::Thread);
        if (thread.canConvert<ThreadSummary>())
            opened = thread.value<ThreadSummary>();
    }
    QVERIFY(!opened.id().isEmpty());
    rig.store->setSelectedThread(opened.id());
    auto *pane = qobject_cast<ReadingPane *>(root.readingContent());
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->cards().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(pane->cards().first()->webView() && pane->cards().first()->webView()->contentHeight() > 0,
                             15000);
    QCOMPARE(WebGraphics::prepare(), WebGraphics::Mode::software); // Xvfb's GL is llvmpipe

    // New Message, as the compose button opens it.
    auto *composeButton = root.findChild<QWidget *>(QStringLiteral("compose-button"));
    QVERIFY(composeButton && composeButton->isVisible());
    QTest::mouseClick(composeButton, Qt::LeftButton, {}, composeButton->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(root.composeDialog() && root.composeDialog()->isVisible(), 5000);
    QDialog *compose = root.composeDialog();
    QVERIFY(QTest::qWaitForWindowExposed(compose));
    auto *signature = compose->findChild<MessageWebView *>(QStringLiteral("signature-preview"));
    QVERIFY(signature);
    QTRY_VERIFY_WITH_TIMEOUT(signature->contentHeight() > 0, 15000);
    QTest::qWait(500); // the paint after the signature's height settled

    // Nothing composed through GL: not the main window with its message, not the compose window.
    QCOMPARE(root.windowHandle()->surfaceType(), QSurface::RasterSurface);
    QCOMPARE(compose->windowHandle()->surfaceType(), QSurface::RasterSurface);

    QRect inside;
    const QImage shot = fromScreen(compose, &inside);
    QVERIFY(!saveScreenshot(shot, QStringLiteral("compose-after-message-xvfb-") + theme).isEmpty());
    // The address card in the card colour, with its field labels as text.
    auto *addresses = compose->findChild<QWidget *>(QStringLiteral("compose-addresses"));
    QVERIFY(addresses);
    const QRect card = inGrab(addresses, inside);
    const QColor cardColour = Palette::card.resolve(addresses);
    QVERIFY2(pixelsNear(shot, card, cardColour) > card.width() * card.height() / 4,
             qPrintable(QStringLiteral("card colour %1 not on screen").arg(cardColour.name())));
    QVERIFY(inkIn(shot, card, cardColour) > 100);
    // The title in the toolbar.
    QLabel *title = nullptr;
    for (QLabel *l : compose->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == QLatin1String("New Message"))
            title = l;
    QVERIFY(title);
    const QRect titleRect = inGrab(title, inside);
    QVERIFY(inkIn(shot, titleRect, shot.pixelColor(titleRect.topLeft())) > 40);
    // The signature drawn by its web view: dark text on the white paper.
    const QRect signatureRect = inGrab(signature, inside);
    QVERIFY2(pixelsNear(shot, signatureRect, Qt::white) > signatureRect.width() * signatureRect.height() / 2,
             "signature paper not on screen");
    QVERIFY2(inkIn(shot, signatureRect, Qt::white) > 30, "signature text not on screen");
    compose->reject();
    QTRY_VERIFY(!root.composeDialog());

    // The settings window's theme pop-up, a window of its own opened after the engine started.
    SettingsWindow settings(*rig.store, *rig.master);
    settings.move(120, 60);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    auto *themeMenu = settings.findChild<QComboBox *>(QStringLiteral("settings-theme"));
    QVERIFY(themeMenu && themeMenu->isVisible());
    QTest::mouseClick(themeMenu, Qt::LeftButton, {}, themeMenu->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 5000);
    QWidget *popup = QApplication::activePopupWidget();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QTest::qWait(300);
    QCOMPARE(popup->windowHandle()->surfaceType(), QSurface::RasterSurface);
    const QImage menuShot = fromScreen(popup, &inside);
    QVERIFY(!saveScreenshot(menuShot, QStringLiteral("theme-popup-after-message-xvfb-") + theme).isEmpty());
    // Three entries as text on the menu's background, one of them in the selection colour.
    const QRect menuRect(inside.topLeft(), popup->size());
    const QColor base = popup->palette().color(QPalette::Base);
    const QColor window = popup->palette().color(QPalette::Window);
    const int onBase = pixelsNear(menuShot, menuRect, base, 10);
    const int onWindow = pixelsNear(menuShot, menuRect, window, 10);
    const QColor background = onBase >= onWindow ? base : window;
    QVERIFY2(qMax(onBase, onWindow) > menuRect.width() * menuRect.height() / 4,
             qPrintable(QStringLiteral("menu background (%1 or %2) not on screen").arg(base.name(), window.name())));
    QVERIFY2(pixelsNear(menuShot, menuRect, popup->palette().color(QPalette::Highlight), 10) > 100,
             "no highlighted entry");
    QVERIFY(inkIn(menuShot, menuRect, background) > 60);
    QTest::keyClick(popup, Qt::Key_Escape);
}

int main(int argc, char **argv)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return runWebTest<TestWebGraphics, QApplication>(argc, argv, true);
}

#include "tst_webgraphics.moc"
