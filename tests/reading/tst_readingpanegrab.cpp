// ctest-labels: xvfb
// ctest-timeout: 300
// The reading pane with a conversation open (an HTML body with a colour block and an inline image,
// attachments, an earlier collapsed message) grabbed in the light and the dark look on an X server,
// saved for review; the block and the image are checked at the places the page reports for them.
#include "../ui/ViewRig.h"
#include "MessagePane.h"
#include "ReadingRig.h"
#include "kit/Screenshot.h"
#include "kit/WebTestMain.h"
#include "reading/AttachmentChip.h"
#include "reading/MessageView.h"
#include "reading/MessageWebView.h"
#include "reading/ReadingPane.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "web/MessagePage.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Both tests follow one path: set the palette, put a thread in the rig's mailbox, show a
// ReadingPane for it in a window 860 wide, wait until cards and web content have arrived, then
// grab the window and compare single pixels. The waits must come before the grab because cards and
// page content appear asynchronously. The two colours here are those of the HTML block and the
// inline image, far enough apart that one can't pass for the other.
const QColor blockColor(0x1E, 0x88, 0xE5);
const QColor imageColor(0xE5, 0x39, 0x35);

// Encodes a one-colour PNG in memory; its 96 x 96 size equals the img element's, so the picture is
// drawn unscaled.
QByteArray png(const QColor &color)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The centre of the element with `id`, in `pane` coordinates.
QPoint centreOf(MessageWebView *body, QWidget *pane, const QString &id)
{
    // The rectangle is relative to the page's viewport. A block at left 8, top 50, 320 wide and
    // 110 high gives the centre (168, 105).
    const QVariantList r = evaluate(body->page(),
        QStringLiteral("(function(){var r=document.getElementById('%1')"
                       ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()")
            .arg(id))
                               .toList();
    // Anything but four numbers, as when no element has the id, gives a point outside every image.
    if (r.size() != 4)
        return { -1, -1 };
    const QPoint inView(int(r[0].toDouble() + r[2].toDouble() / 2), int(r[1].toDouble() + r[3].toDouble() / 2));
    // mapTo needs `pane` to be an ancestor of the web view; the callers pass the window itself.
    return body->webView()->mapTo(pane, inView);
}

} // namespace

class TestReadingPaneGrab : public QObject
{
    Q_OBJECT

private slots:
    void openConversation_data();
    void openConversation();
    // Qt Test looks up a data function by name, so this one lends draftCard the same light and
    // dark rows.
    void draftCard_data() { openConversation_data(); }
    void draftCard();
};

void TestReadingPaneGrab::openConversation_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestReadingPaneGrab::openConversation()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    ReadingRig rig;
    FakeMailbox::Message first = ReadingRig::message("m1", { "INBOX" }, "Lin Park <lin@northwind.example>");
    first.text = QStringLiteral("Shall we move the review to Thursday? The slides are almost ready.");
    FakeMailbox::Message second = ReadingRig::message("m2", { "INBOX", "UNREAD" }, "Grace Hopper <grace@example.org>");
    // Relies on the order of the headers that ReadingRig::message builds; the third gets the text
    // the row below carries.
    second.headers[2].value = QStringLiteral("Quarterly plans");
    second.html = QStringLiteral("<div style='font-family:sans-serif;font-size:14px;color:#1d1d1f'>"
                                 "<p>Hi Ada,</p><p>Here are the figures for the quarter, with the chart inline.</p>"
                                 "<div id='block' style='background:#1E88E5;width:320px;height:110px'></div>"
                                 "<p><img id='logo' src='cid:chart' width='96' height='96'></p>"
                                 "<p>Best,<br>Grace</p></div>");
    // The nameless first part has the content ID that the img's cid:chart refers to. It is shown
    // in the body, so three attachments give two chips.
    second.attachments = { { "", "image/png", png(imageColor), "chart", {} },
        { "figures-q3.pdf", "application/pdf", QByteArray(48200, 'x'), {}, {} },
        { "notes.txt", "text/plain", QByteArray(1300, 'y'), {}, {} } };
    const QString tid = rig.mailbox().addThread({ first, second });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Zorvel Mail"));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout hands the pane to the window, which is declared after the rig and so destroyed
    // first, before the store and attachments the pane refers to.
    auto *pane
        = new ReadingPane(*rig.store, ReadingRig::row(tid, { "INBOX", "UNREAD" }, "Quarterly plans"), &rig.attachments);
    layout->addWidget(pane);
    window.resize(860, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(pane->cards().size(), qsizetype(2), 10000);
    MessageView *card = pane->card("m2");
    QVERIFY(card->isExpanded());
    // The web view may not exist yet, hence the null check; the data URL shows that the cid
    // reference was replaced.
    QTRY_VERIFY_WITH_TIMEOUT(card->webView() && card->webView()->body().contains("data:image/png"), 10000);
    // Block and image alone make 110 + 96 = 206 px, so more than 250 means the text is laid out
    // too.
    QTRY_VERIFY_WITH_TIMEOUT(card->webView()->contentHeight() > 250, 10000);
    QCOMPARE(card->chips().size(), qsizetype(2));
    QTest::qWait(400); // the last paint after the height settled

    // Read only once the layout has settled, since a later shift would leave these points stale.
    // They index the grab directly, which takes one image pixel per widget pixel.
    const QPoint block = centreOf(card->webView(), &window, "block");
    const QPoint image = centreOf(card->webView(), &window, "logo");
    QImage grab;
    // The comma expression grabs anew on each try, and the last grab stays for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((grab = window.grab().toImage(), near(grab.pixelColor(block), blockColor)), 10000);
    // Saved before the remaining colour checks, so a failure there still leaves a picture to look
    // at.
    QVERIFY(!saveScreenshot(grab, dark ? "reading-pane-dark" : "reading-pane-light").isEmpty());
    QVERIFY2(near(grab.pixelColor(block), blockColor), qPrintable(grab.pixelColor(block).name()));
    QVERIFY2(near(grab.pixelColor(image), imageColor), qPrintable(grab.pixelColor(image).name()));
    // Beside the chips is the pane's canvas, not a strip of another colour.
    QWidget *lastChip = card->chips().last();
    const QPoint besideChips = lastChip->mapTo(&window, QPoint(lastChip->width() + 120, lastChip->height() / 2));
    QCOMPARE(grab.pixelColor(besideChips), dark ? QColor(0x0B, 0x13, 0x1D) : QColor(0xF6, 0xF8, 0xFB));
    // The block's neighbourhood is the body's light surface, not another block.
    const QPoint beside(block.x() + 200, block.y());
    QVERIFY2(!near(grab.pixelColor(beside), blockColor), qPrintable(grab.pixelColor(beside).name()));
}

// A draft's card: Edit Draft is the window's bordered button on the card, and its chip counts the
// attachment in decimal units as the compose window does.
void TestReadingPaneGrab::draftCard()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    ReadingRig rig;
    FakeMailbox::Message draft = ReadingRig::message("d1", { "DRAFT" }, "Ann <ann@example.com>");
    draft.text = QStringLiteral("Notes for Thursday, not sent yet.");
    draft.attachments = { { "agenda.pdf", "application/pdf", QByteArray(48'200, 'x'), {}, {} } };
    const QString tid = rig.mailbox().addThread({ draft });

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *pane = new ReadingPane(*rig.store, ReadingRig::row(tid, { "DRAFT" }, "Thursday"), &rig.attachments);
    layout->addWidget(pane);
    window.resize(860, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(pane->cards().size(), qsizetype(1), 10000);
    MessageView *card = pane->cards().first();
    QTRY_VERIFY_WITH_TIMEOUT(card->webView() && card->webView()->contentHeight() > 0, 10000);
    QTest::qWait(400);
    // Null if the name is missing or belongs to another class; the next check covers both.
    auto *edit = qobject_cast<PushButton *>(card->findChild<QWidget *>("edit-draft"));
    QVERIFY(edit && edit->isVisible());
    QCOMPARE(card->chips().size(), qsizetype(1));
    // 48,200 / 1000 = 48.2; binary units would give about 47.1.
    QCOMPARE(card->chips().first()->sizeText(), QStringLiteral("48.2 kB"));

    // One grab is enough here, as no pixel of the web content is compared.
    const QImage grab = window.grab().toImage();
    QVERIFY(!saveScreenshot(grab, dark ? "reading-pane-draft-dark" : "reading-pane-draft-light").isEmpty());
    // Four pixels in from the left edge at mid-height, to land on the button's fill rather than
    // its border or label.
    const QPoint inside = edit->mapTo(&window, QPoint(4, edit->height() / 2));
    QCOMPARE(grab.pixelColor(inside), Palette::searchFill(false).resolve(testPalette(dark)));
}

int main(int argc, char **argv)
{
    return runWebTest<TestReadingPaneGrab, QApplication>(argc, argv, true);
}

#include "tst_readingpanegrab.moc"
