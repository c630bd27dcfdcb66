// ctest-timeout: 300
#include "reading/MessageWebView.h"
#include "store/LinkOpener.h"
#include "web/MessagePage.h"

#include "MessagePane.h"
#include "kit/Screenshot.h"
#include "kit/WebTestMain.h"
#include "support/FakeHttpServer.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QElapsedTimer>
#include <QTimer>
#include <QWheelEvent>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

// Collects the addresses handed to the link opener, in the order they arrive, so a test can count
// and compare them without a browser starting. The test hands the pane a plain pointer to it, so
// it has to be declared before the pane and thus outlive it.
struct RecordingOpener : LinkOpener
{
    QList<QUrl> urls;
    void openLink(const QUrl &url) override { urls << url; }
};

// Two seconds of a square wave as 8-bit mono WAV.
QByteArray wave()
{
    // One sample is one byte here, so 16,000 is both the number of samples and the length of the
    // data chunk.
    const int rate = 8000, samples = rate * 2;
    QByteArray data(samples, '\0');
    // The parity of i / 10 flips every ten samples, so one period is 20 samples, or 400 Hz at this
    // rate. The two levels lie 60 below and 60 above 128, the silent middle of unsigned 8-bit WAV.
    for (int i = 0; i < samples; ++i)
        data[i] = char((i / 10) % 2 ? 188 : 68);
    QByteArray out("RIFF");
    // WAV stores its numbers little-endian. Converting into a byte buffer keeps the header the
    // same whatever the byte order of the host.
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    // The RIFF size counts what follows the field itself: 4 bytes of "WAVE", 24 of the format
    // chunk and 8 of the data chunk's header make 36. With 16,000 samples the value is 16,036.
    u32(36 + samples);
    out += "WAVEfmt ";
    // In order: chunk length, PCM, one channel, sample rate, byte rate, bytes per frame, bits per
    // sample. The rate stands twice because one mono 8-bit frame is one byte. The comma operator
    // evaluates left to right, so the fields are appended in exactly this order.
    u32(16), u16(1), u16(1), u32(rate), u32(rate), u16(1), u16(8);
    out += "data";
    u32(samples);
    return out + data;
}

} // namespace

// Exercises the message web view inside a scrollable pane, with the real web engine doing layout
// and painting. Page results arrive asynchronously, so the tests wait for a measured height before
// they click, grab pixels or run scripts. Where nothing is supposed to happen there is no signal
// to wait for, so those tests let a fixed time pass and then look.
class TestMessageWebView : public QObject
{
    Q_OBJECT

private slots:
    void height_data();
    void height();
    void wideMessage_measuredAgainWhenWidthChanges();
    void sameBody_doesNotReload();
    void wheelOverMessage_scrollsPane();
    void linkClicks_goToOpenerAndNeverNavigate();
    void plainText_followsApplicationTheme();
    void htmlMessage_drawnLightOnTheCardSurface();
    void threeMegabyteMessage_renders();
    void remoteMedia_neverPlaysWithoutAClick();
    void remoteContent_heldBackOrLoaded_data();
    void remoteContent_heldBackOrLoaded();
    void hugeBody_shownAsTextOffTheGuiThread_data();
    void hugeBody_shownAsTextOffTheGuiThread();
};

void TestMessageWebView::height_data()
{
    QTest::addColumn<bool>("isHTML");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // Both exact rows expect 16 px more than the div itself: 40 gives 56 and 3000 gives 3016. With
    // low equal to high, a single pixel of drift fails them.
    QTest::newRow("short html") << true << "<div style=\"height:40px\"></div>" << 56 << 56;
    QTest::newRow("long html") << true << "<div style=\"height:3000px\"></div>" << 3016 << 3016;
    // The view is made as tall as its content, so a div that really followed the viewport would
    // keep pushing the height up. The range allows about one line of text and no more.
    QTest::newRow("viewport height neutralised") << true << "<div style=\"height:100vh\">x</div>" << 20 << 60;
    // 2,000 px wide in a 600 px view: scaled to under a third.
    QTest::newRow("wide html scaled down") << true << "<div style=\"width:2000px;height:1000px\"></div>" << 290
                                           << 310;
    QTest::newRow("plain text") << false << "one\ntwo\nthree" << 40 << 120;
}

void TestMessageWebView::height()
{
    QFETCH(bool, isHTML);
    QFETCH(QString, body);
    QFETCH(int, low);
    QFETCH(int, high);
    MessagePane pane(nullptr, isHTML, body);
    QVERIFY(pane.waitForHeight(low));
    // Reaching the lower bound is not enough: the extra time lets a later measurement come in, so
    // a height that goes on growing is caught by the upper bound.
    QTest::qWait(100);
    QVERIFY2(pane.view->contentHeight() >= low && pane.view->contentHeight() <= high,
             qPrintable(QString::number(pane.view->contentHeight())));
    // Content height can be fractional while a widget's height is whole, so it is rounded up:
    // 300.2 becomes 301, and the last part of a pixel is not cut off.
    QCOMPARE(pane.view->height(), int(std::ceil(pane.view->contentHeight())));
}

void TestMessageWebView::wideMessage_measuredAgainWhenWidthChanges()
{
    MessagePane pane(nullptr, true, QStringLiteral("<div style=\"width:2000px;height:1000px\"></div>"));
    QVERIFY(pane.waitForHeight(250));
    const qreal narrow = pane.view->contentHeight();
    pane.area.resize(1200, 400);
    // Scaled to fit, the 1000 px block is about 300 px tall at a width of 600 and about 600 px at
    // 1200. Doubling is the ideal, and the factor 1.7 leaves room for margins that do not scale
    // with it.
    QVERIFY(QTest::qWaitFor([&] { return pane.view->contentHeight() > narrow * 1.7; }, 10000));
}

void TestMessageWebView::sameBody_doesNotReload()
{
    MessagePane pane(nullptr, true, QStringLiteral("<p>same</p>"));
    QVERIFY(pane.waitForHeight());
    const QUrl document = pane.view->page()->documentUrl();
    // Watches for a load as well as for a changed address, since a reload could start and still
    // end at the same address.
    QSignalSpy started(pane.view->page(), &QWebEnginePage::loadStarted);
    pane.view->setBody(QStringLiteral("<p>same</p>"));
    QTest::qWait(200);
    QCOMPARE(pane.view->page()->documentUrl(), document);
    QCOMPARE(started.size(), 0);
    // The counter-check: a different body must change the document address, otherwise the
    // comparison above would prove nothing. It is read without waiting, so a small body has to be
    // put in place during the call itself.
    pane.view->setBody(QStringLiteral("<p>changed</p>"));
    QVERIFY(pane.view->page()->documentUrl() != document);
}

void TestMessageWebView::wheelOverMessage_scrollsPane()
{
    MessagePane pane(nullptr, true, QStringLiteral("<div style=\"height:3000px;background:#8cf\"></div>"));
    QVERIFY(pane.waitForHeight(3000));
    QWidget *render = pane.renderWidget();
    QVERIFY(render);
    QScrollBar *bar = pane.area.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    const QPointF at(render->width() / 2.0, 100);
    // An angle delta of 120 is one notch of a usual wheel, so this is two notches down. sendEvent
    // delivers before it returns, which is why the bar can be checked on the next line without
    // waiting.
    QWheelEvent wheel(at, render->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(render, &wheel);
    QVERIFY(bar->value() > 0);
    // The document itself never scrolls.
    QCOMPARE(evaluate(pane.view->page(), QStringLiteral("window.scrollY")).toInt(), 0);
}

void TestMessageWebView::linkClicks_goToOpenerAndNeverNavigate()
{
    // The first address holds a space, quotes and a $(...) form, which must arrive as data and
    // unchanged. The second link asks for a new window, a request the engine reports differently
    // from a click that stays in the same window. Both are 40 px blocks, so their centres are easy
    // to hit and the page is at least 80 px tall.
    RecordingOpener opener;
    MessagePane pane(&opener, true,
              QStringLiteral("<p><a id=\"a\" href=\"https://example.test/a b?x='1'&y=$(z)\" "
                             "style=\"display:block;height:40px\">same window</a></p>"
                             "<p><a id=\"b\" href=\"mailto:someone@example.test\" target=\"_blank\" "
                             "style=\"display:block;height:40px\">new window</a></p>"));
    QVERIFY(pane.waitForHeight(80));
    QWidget *render = pane.renderWidget();
    QVERIFY(render);
    const QUrl document = pane.view->page()->url();
    // Asks the page for the middle of an element: a left edge of 10 and a width of 100 give x =
    // 60. The result serves directly as a widget position, which holds as long as the document is
    // neither scrolled nor scaled. If the script returns nothing, the point is (0, 0) and the wait
    // for the opener runs out.
    auto centre = [&](const char *id) {
        const QVariantList r = evaluate(pane.view->page(),
                                        QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                       ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2]})()")
                                            .arg(QLatin1String(id)))
                                   .toList();
        return r.size() == 2 ? QPoint(int(r[0].toDouble()), int(r[1].toDouble())) : QPoint();
    };
    const QPoint a = centre("a");
    QTest::mouseClick(render, Qt::LeftButton, {}, a);
    QTRY_COMPARE_WITH_TIMEOUT(opener.urls.size(), 1, 5000);
    QCOMPARE(opener.urls.at(0).host(), QStringLiteral("example.test"));
    // Compared in decoded form, because QUrl may keep some of these characters percent-encoded
    // internally.
    QCOMPARE(opener.urls.at(0).query(QUrl::FullyDecoded), QStringLiteral("x='1'&y=$(z)"));
    QTest::mouseClick(render, Qt::LeftButton, {}, centre("b"));
    QTRY_COMPARE_WITH_TIMEOUT(opener.urls.size(), 2, 5000);
    QCOMPARE(opener.urls.at(1), QUrl(QStringLiteral("mailto:someone@example.test")));
    // A navigation would begin after the click has returned, so the address is compared only after
    // a pause.
    QTest::qWait(200);
    QCOMPARE(pane.view->page()->url(), document);
}

void TestMessageWebView::plainText_followsApplicationTheme()
{
    // The palette belongs to the whole application, so the old one is kept to be put back for the
    // tests that follow.
    const QPalette original = QApplication::palette();
    const QColor lightSurface(0xF6, 0xF8, 0xFB), darkSurface(0x0B, 0x13, 0x1D);
    // Full blocks fill their cells with the plain text colour. Thin letters are mostly smoothed
    // edges and might not contain one pixel of the exact colour. The ampersand and brackets would
    // be lost or misread if the text were taken for markup.
    const QString body = QStringLiteral("Plain text & <angle brackets>\n") + QString(u'█').repeated(30);

    MessagePane pane(nullptr, false, body, { 600, 300 }, lightSurface);
    QVERIFY(pane.waitForHeight());
    QTest::qWait(300);
    QImage light = pane.area.grab().toImage();
    saveScreenshot(light, QStringLiteral("message-plain-light"));

    const QUrl lightDocument = pane.view->page()->documentUrl();
    QPalette dark = original;
    dark.setColor(QPalette::Window, darkSurface);
    dark.setColor(QPalette::WindowText, QColor(0xE6, 0xEE, 0xF8));
    QApplication::setPalette(dark);
    // A colour set on a widget's own palette wins over the application's, so the column's surface
    // has to be switched separately.
    QPalette columnPalette = pane.column->palette();
    columnPalette.setColor(QPalette::Window, darkSurface);
    pane.column->setPalette(columnPalette);
    // The new theme arrives as a new document. Waiting for its address first keeps the colour
    // query below from being answered by the light page.
    QTRY_VERIFY_WITH_TIMEOUT(pane.view->page()->documentUrl() != lightDocument, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(pane.view->page(),
                                       QStringLiteral("getComputedStyle(document.querySelector('pre')).color")),
                              QVariant(QStringLiteral("rgb(230, 238, 248)")), 10000);
    QTest::qWait(300);
    QImage darkGrab = pane.area.grab().toImage();
    saveScreenshot(darkGrab, QStringLiteral("message-plain-dark"));
    // Put back before the pixel checks, since a failing QVERIFY leaves the function at once and
    // would pass the dark palette on to later tests.
    QApplication::setPalette(original);

    // The page is transparent: the surface shows beside the text; the block characters of the second
    // line are drawn in the text colour of each theme.
    QVERIFY(near(light.pixelColor(light.width() - 5, 5), lightSurface));
    QVERIFY(near(darkGrab.pixelColor(darkGrab.width() - 5, 5), darkSurface));
    // Looks only at the top left corner, where the two lines of text begin. The bounds also
    // respect a smaller image, since pixelColor needs coordinates inside it.
    auto hasColour = [](const QImage &image, QColor colour) {
        for (int y = 0; y < std::min(image.height(), 80); ++y)
            for (int x = 0; x < std::min(image.width(), 200); ++x)
                if (near(image.pixelColor(x, y), colour, 20))
                    return true;
        return false;
    };
    QVERIFY(hasColour(light, QColor(0x0D, 0x1B, 0x2A)));
    QVERIFY(hasColour(darkGrab, QColor(0xE6, 0xEE, 0xF8)));
}

void TestMessageWebView::htmlMessage_drawnLightOnTheCardSurface()
{
    // HTML mail is laid out light on a transparent page; the card paints a light surface behind it.
    const QColor surface(0xFF, 0xFF, 0xFF);
    MessagePane pane(nullptr, true,
                     QStringLiteral("<h2>Quarterly numbers</h2><p>See <a href=\"https://example.test/\">the report</a>."
                                    "</p><div style=\"width:120px;height:60px;background:#2F8F5B\"></div>"),
                     { 600, 300 }, surface);
    QVERIFY(pane.waitForHeight(100));
    QImage grab;
    // A measured height does not mean the page has been painted, so each poll takes a new grab.
    // The grab lives outside the lambda, which leaves the last picture available for the
    // screenshot even when the wait runs out.
    auto drawn = [&] {
        grab = pane.area.grab().toImage();
        bool link = false, block = false;
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < 300; ++x) {
                // The link is thin, smoothed text and gets a wider tolerance of 24; the green
                // block is a flat area and needs none.
                link = link || near(grab.pixelColor(x, y), QColor(0x0D, 0x3B, 0x66), 24);
                block = block || near(grab.pixelColor(x, y), QColor(0x2F, 0x8F, 0x5B));
            }
        return link && block;
    };
    // The result is held back until the screenshot is saved, so a failed run also leaves a picture
    // to look at.
    const bool ok = QTest::qWaitFor(drawn, 10000);
    saveScreenshot(grab, QStringLiteral("message-html-light"));
    QVERIFY(ok);
    QVERIFY(near(grab.pixelColor(grab.width() - 5, 5), surface));
}

void TestMessageWebView::threeMegabyteMessage_renders()
{
    QString body;
    const QString paragraph = QStringLiteral("<p>Paragraph %1 of a very long message, with some words in it.</p>\n");
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
        body += paragraph.arg(i);
    MessagePane pane(nullptr, true, body);
    QVERIFY(pane.waitForHeight(20000, 60000));
    // The content may be far taller than the web view that draws it; the view's own height has to
    // stay under the limit however long the message is.
    QVERIFY(pane.view->webViewGeometry().height() <= MessageWebView::maxWebViewHeight);
    // Text on the first lines: dark pixels on the light pane.
    QImage grab;
    auto textShown = [&] {
        grab = pane.area.grab().toImage();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x)
                if (grab.pixelColor(x, y).lightness() < 100)
                    return true;
        return false;
    };
    const bool shown = QTest::qWaitFor(textShown, 10000);
    saveScreenshot(grab, QStringLiteral("message-3mb-top"));
    QVERIFY(shown);
}

void TestMessageWebView::remoteMedia_neverPlaysWithoutAClick()
{
    // Remote content allowed ("Show images"): media loads, but nothing starts on its own, muted
    // video included.
    FakeHttpServer server;
    const QByteArray sound = wave();
    // The same sound answers every path. The queries ?a, ?b and ?v give the three elements
    // separate addresses, and a video element accepts a file with sound alone.
    server.setDefaultHandler(
        [sound](const FakeHttpServer::Request &) { return FakeHttpServer::Answer::bytes(200, sound, "audio/wav"); });
    const QString url = server.url(QStringLiteral("/a.wav")).toString();
    MessagePane pane(nullptr, true,
                     QStringLiteral("<audio id=a autoplay src=\"%1?a\"></audio><audio id=b autoplay muted src=\"%1?b\">"
                                    "</audio><video id=v autoplay muted src=\"%1?v\"></video><p>Listen</p>")
                         .arg(url));
    QVERIFY(pane.waitForHeight());
    // The page exposes elements by their id as globals. A readyState of 3 means there is data to
    // play on from the current position, so the silence checked later cannot come from a sound
    // that has not loaded.
    const QString ready = QStringLiteral("[a,b,v].every(function(m){return m.readyState>=3})");
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(pane.view->page(), ready).toBool(), 10000);
    QTest::qWait(500);
    // Being paused is not sufficient, as an element could have started and stopped again. A
    // position of exactly 0 shows that playback did not move at all.
    QCOMPARE(evaluate(pane.view->page(), QStringLiteral("[a,b,v].map(function(m){return m.paused&&m.currentTime===0})"
                                                        ".join()")),
             QVariant(QStringLiteral("true,true,true")));
}

void TestMessageWebView::remoteContent_heldBackOrLoaded_data()
{
    QTest::addColumn<bool>("blockRemote");
    QTest::newRow("held back") << true;
    QTest::newRow("allowed") << false;
}

void TestMessageWebView::remoteContent_heldBackOrLoaded()
{
    // Both rows in one run, through the engine as the client sets it up (drawing in software when
    // there is no GL): the allowed row shows that the test host resolves and answers, so the held
    // back row's silence is the block's doing.
    QFETCH(bool, blockRemote);
    FakeHttpServer server;
    const QString host = QStringLiteral("http://img.test:%1/").arg(server.port());
    // The two addresses cover different ways of loading: an image element and a background set in
    // a style. One arg() call fills in both places marked %1.
    MessagePane pane(nullptr, true,
                     QStringLiteral("<p>Hi</p><img src=\"%1a.png\" width=1 height=1>"
                                    "<div style=\"width:4px;height:4px;background:url(%1b.png)\"></div>")
                         .arg(host),
                     { 600, 400 }, QColor(0xE0, 0xE4, 0xE8), blockRemote);
    QVERIFY(pane.waitForHeight());
    const auto paths = [&] {
        QStringList out;
        for (const auto &rq : server.requests())
            out << rq.path;
        // The two requests may arrive in either order, so the paths are sorted before they are
        // compared.
        out.sort();
        return out;
    };
    if (blockRemote) {
        QTest::qWait(500);
        QCOMPARE(paths(), QStringList());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(paths(), (QStringList { QStringLiteral("/a.png"), QStringLiteral("/b.png") }), 10000);
    }
}

void TestMessageWebView::hugeBody_shownAsTextOffTheGuiThread_data()
{
    QTest::addColumn<bool>("isHTML");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("note");

    QString paragraphs;
    const QString paragraph = QStringLiteral("<p>Paragraph %1 of a very long message, with <b>some</b> words.</p>\n");
    for (int i = 0; paragraphs.size() < 30 * 1024 * 1024; ++i)
        paragraphs += paragraph.arg(i);
    const QString asText = QStringLiteral("This message is too large to show with its formatting; its text is shown instead.");
    const QString cut = QStringLiteral("Only its beginning is shown.");
    QTest::newRow("30 MB of html") << true << paragraphs << "Paragraph 0 of a very long message, with some words."
                                   << asText + u' ' + cut;
    // About 2.2 MB of source, much less than the other rows; here the depth is the difficulty. The
    // text inside is short and fits whole, so the note does not speak of a cut.
    QTest::newRow("200,000 nested divs") << true
                                         << QStringLiteral("<div>").repeated(200000) + QStringLiteral("deep & <b>down</b>")
            + QStringLiteral("</div>").repeated(200000)
                                         << "deep & down" << asText;
    // 21 characters times 1.5 million lines is 31.5 million. Plain text has no formatting to lose,
    // so the note mentions only the cut.
    QTest::newRow("30 MB of plain text") << false << QStringLiteral("Line of plain <text>\n").repeated(1500000)
                                         << "Line of plain <text>" << cut;
}

void TestMessageWebView::hugeBody_shownAsTextOffTheGuiThread()
{
    QFETCH(bool, isHTML);
    QFETCH(QString, body);
    QFETCH(QString, firstText);
    QFETCH(QString, note);
    // The longest the event loop went without a turn while the body was built and shown.
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(5);
    // Each tick measures the distance to the one before: ticks at 5, 10 and 90 ms give a worst gap
    // of 80 ms. A blocked event loop cannot deliver the timer, so the block shows up in the next
    // gap.
    connect(&tick, &QTimer::timeout, this, [&] {
        worst = std::max(worst, clock.elapsed() - last);
        last = clock.elapsed();
    });
    // Opened with an empty body first, so the start of the engine and the first page are over
    // before the clock runs.
    MessagePane pane(nullptr, isHTML, QString());
    QVERIFY(pane.waitForHeight());
    clock.start();
    tick.start();
    pane.view->setBody(body);
    // Built on a worker: no page until it is done.
    QVERIFY(!pane.view->page());
    QTRY_VERIFY_WITH_TIMEOUT(pane.view->page(), 60000);
    const QString shown = QStringLiteral("(function(){var p=document.querySelector('#zorvel p'),t=document.querySelector"
                                         "('pre.t');return p&&t?[p.textContent,t.textContent.split('\\n')[0]]:[]})()");
    // The script gives an empty list until both the note and the text are in the page, so the
    // comparison is simply repeated until the document is complete.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(pane.view->page(), shown).toStringList(), (QStringList { note, firstText }), 60000);
    QVERIFY(pane.waitForHeight(20, 60000));
    tick.stop();
    // The figures are logged and not compared with a limit, so a busy machine does not fail the
    // test through them.
    qInfo("longest wait of the event loop: %lld ms; shown after %lld ms", worst, clock.elapsed());
}

int main(int argc, char **argv)
{
    return runWebTest<TestMessageWebView, QApplication>(argc, argv);
}

#include "tst_messagewebview.moc"
