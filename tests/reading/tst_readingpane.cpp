// ctest-timeout: 300
// The reading pane, its cards and the details panel over a store fed by the fake Gmail host:
// loading and expansion, overtaken loads, the toolbar, held-back images, attachments and where
// they open, the details rows and both unsubscribe paths.
#include "../ui/ViewRig.h"
#include "MessagePane.h"
#include "PaneFit.h"
#include "ReadingRig.h"
#include "kit/DialogText.h"
#include "kit/StretchWatch.h"
#include "kit/WebTestMain.h"
#include "reading/AttachmentChip.h"
#include "reading/MessageDetailsView.h"
#include "reading/MessageView.h"
#include "reading/MessageWebView.h"
#include "reading/SelectableText.h"
#include "support/FakeHttpServer.h"
#include "support/MailStoreTesting.h"
#include "web/MessagePage.h"
#include "viewmodels/ThreadDetail.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QWheelEvent>

// Opens conversations in a real reading pane against a fake mail host, and checks both what the
// widgets show and which requests reach the servers. A test fills the rig's mailbox, opens a row,
// and waits for the card ids before it touches a card, because loading is asynchronous. Clicks
// then go through a card to its web view, chips or details panel, and their outcome is read from
// widgets, recorded openers or request logs. Settings are put in the store before a message is
// shown. The registration here lets a signal spy hand a ComposeContext back out of a QVariant.
Q_DECLARE_METATYPE(ComposeContext)

namespace {

// Gives the ids in the order of the pane's cards. The tests compare this list both to check the
// order and to wait until a conversation has loaded.
QStringList cardIDs(const ReadingPane &pane)
{
    QStringList out;
    for (MessageView *c : pane.cards())
        out << c->message().id;
    return out;
}

// Hits the middle of the sender line near its top. What the click does depends on the card: a
// collapsed one expands, an expanded one opens or closes its details. A test that wants the
// details of a collapsed card therefore clicks twice.
void clickHeader(MessageView *card)
{
    QWidget *header = card->findChild<QWidget *>("message-sender");
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, 10));
}

QString labelText(QWidget *root, const QString &name)
{
    if (auto *l = root->findChild<QLabel *>(name))
        return l->text();
    auto *t = root->findChild<SelectableText *>(name);
    return t ? t->text() : QStringLiteral("<none>");
}

// The file types a chip click must never start.
QByteArray elf()
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one. The length is given explicitly, since the text ends in a zero byte that a
    // plain C string would drop.
    QByteArray b("\x7f"
                 "ELF\x02\x01\x01\x00",
        8);
    // Fills the identification block up to its 16 bytes, so that the type and machine fields stand
    // at the offsets where a reader of the format looks for them.
    b.append(QByteArray(8, '\0'));
    b.append(QByteArray("\x02\x00\x3e\x00", 4)); // ET_EXEC, x86-64
    // Zeros stand for the rest of the header. The whole comes to 84 bytes, more than the 64 of a
    // full 64-bit ELF header.
    b.append(QByteArray(64, '\0'));
    return b;
}

} // namespace

// Each test builds its own rig, so mailbox, store and recorded requests start afresh. The private
// helpers hold the measured part of the last two tests; they use the checking macros, which return
// only from the helper itself, so their callers ask afterwards whether the test has failed.
class TestReadingPane : public QObject
{
    Q_OBJECT

private slots:
    void open_cardsInOrderExpandedAndMarkedRead();
    void emptyDeliveryAndFailure();
    void anotherRow_whileFirstLoadAnswers();
    void toolbar_composeArchiveAndDrafts();
    void archive_followsTheStoresCopy();
    void header_expandsThenTogglesDetails();
    void scrolling_movesWholeConversation();
    void snippetAndSenderLines();
    void longSender_staysInsidePane_data();
    void longSender_staysInsidePane();
    void senderLine_nameGivesWayFirst();
    void body_startsAt60AndKeepsItsHeight();
    void attachmentChip_names_data();
    void attachmentChip_names();
    void heldBackImages_data();
    void heldBackImages();
    void attachment_opensOrShowsFolder_data();
    void attachment_opensOrShowsFolder();
    void attachment_failureAndCardGone();
    void details_rowsFromHeaders();
    void unsubscribe_oneClickAfterConfirmation();
    void unsubscribe_linkGoesToOpener();
    void hugeBody_windowKeepsTurning_data();
    void hugeBody_windowKeepsTurning();
    void heldBack_longBlankRuns_windowKeepsTurning_data();
    void heldBack_longBlankRuns_windowKeepsTurning();

private:
    // One attempt each: opens the message and waits until it is shown, with the watch running.
    void showHugeBody(StretchWatch &watch, const QString &html, bool asAttachment, bool withPicture,
                      const QString &note, const QString &firstLine);
    void showHeldBack(StretchWatch &watch, const QString &html, bool notice);
    void showSmallMessage(ReadingRig &rig);
};

void TestReadingPane::open_cardsInOrderExpandedAndMarkedRead()
{
    ReadingRig rig;
    // The three labels sets cover the rules for expansion: a is read and not last, b is unread,
    // and c is read but last. Only a is expected to start collapsed.
    const QString tid = rig.mailbox().addThread({ ReadingRig::message("a", { "INBOX" }),
        ReadingRig::message("b", { "INBOX", "UNREAD" }), ReadingRig::message("c", { "INBOX" }) });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX", "UNREAD" }));
    // Checked directly after opening, before the event loop has turned and an answer could have
    // come in.
    QVERIFY(pane->findChild<QProgressBar *>("thread-loading")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a", "b", "c" }), 5000);
    QVERIFY(!pane->findChild<QProgressBar *>("thread-loading")->isVisible());
    QCOMPARE(labelText(pane.get(), "thread-subject"), QStringLiteral("Plans"));
    const QList<MessageView *> cards = pane->cards();
    QCOMPARE(cards[0]->isExpanded(), false);
    QVERIFY(!cards[0]->webView()); // a collapsed card holds no web view
    QVERIFY(cards[1]->isExpanded() && cards[1]->webView());
    QVERIFY(cards[2]->isExpanded() && cards[2]->webView());
    // Separators stand between cards and not after the last, so three cards have two.
    QCOMPARE(pane->findChildren<QWidget *>("card-separator").size(), qsizetype(2));
    QTRY_VERIFY_WITH_TIMEOUT(cards[2]->webView()->body().contains("Text of c"), 5000);
    // Opening an unread conversation marks it as read by itself. One request is expected for the
    // whole conversation, not one per message.
    QTRY_COMPARE_WITH_TIMEOUT(rig.rest("POST", "threads/" + tid + "/modify").size(), qsizetype(1), 5000);
    QVERIFY(rig.rest("POST", "threads/" + tid + "/modify").first().body.contains("UNREAD"));

    // A reload after a send that brings a new message recomputes the expansion; the cards of
    // messages still shown are the same widgets.
    rig.mailbox().addMessage(tid, ReadingRig::message("d", { "INBOX", "SENT" }));
    // Adding the message changes only the host. Raising the store's revision is what makes the
    // open pane load the conversation again.
    MailStoreTesting(*rig.store).setRevision(rig.store->revision() + 1);
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a", "b", "c", "d" }), 5000);
    QCOMPARE(pane->cards()[0], cards[0]);
    // c was open only for being the last message. With d behind it that reason is gone, so it
    // folds and d opens.
    QVERIFY(!pane->card("c")->isExpanded());
    QVERIFY(pane->card("d")->isExpanded());
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

// Uses a row whose id the mailbox does not know and whose subject is empty. That gives the
// fallback subject at once and a failing fetch a little later.
void TestReadingPane::emptyDeliveryAndFailure()
{
    ReadingRig rig;
    auto pane = rig.open(ReadingRig::row("missing", {}, QString()));
    QCOMPARE(labelText(pane.get(), "thread-subject"), QStringLiteral("(no subject)"));
    // An empty delivery means that nothing has arrived yet, not that the conversation is empty, so
    // the spinner has to stay until the fetch is decided.
    pane->detail().applyMessages({});
    QVERIFY(pane->findChild<QProgressBar *>("thread-loading")->isVisible());
    // The fetch of an unknown conversation fails: red text, no spinner.
    auto *failure = pane->findChild<QLabel *>("thread-failure");
    QTRY_VERIFY_WITH_TIMEOUT(failure->isVisible(), 5000);
    QVERIFY(!failure->text().isEmpty());
    QVERIFY(!pane->findChild<QProgressBar *>("thread-loading")->isVisible());
}

void TestReadingPane::anotherRow_whileFirstLoadAnswers()
{
    ReadingRig rig;
    // With answers held for 300 ms and a pause of 50 ms, the first load is still open when the
    // second row is chosen.
    rig.gmail->answerDelayMs = 300;
    const QString first = rig.mailbox().addThread({ ReadingRig::message("a", { "INBOX", "UNREAD" }) });
    const QString second = rig.mailbox().addThread({ ReadingRig::message("b", { "INBOX" }) });
    auto pane = rig.open(ReadingRig::row(first, { "INBOX", "UNREAD" }));
    QTest::qWait(50);
    pane = rig.open(ReadingRig::row(second, { "INBOX" })); // the root builds a fresh pane per row
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "b" }), 5000);
    // The first conversation was opened and is therefore still to be marked as read, exactly once,
    // even though its pane has been replaced.
    QTRY_COMPARE_WITH_TIMEOUT(rig.rest("POST", "threads/" + first + "/modify").size(), qsizetype(1), 5000);
    // Leaves time for a late answer to the first load, which must not put its card into the second
    // pane.
    QTest::qWait(100);
    QCOMPARE(cardIDs(*pane), QStringList({ "b" }));
}

void TestReadingPane::toolbar_composeArchiveAndDrafts()
{
    ReadingRig rig;
    const QString tid
        = rig.mailbox().addThread({ ReadingRig::message("a", { "INBOX" }), ReadingRig::message("b", { "DRAFT" }) });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    // Attached before the first click. The tests take entries out of the spy with takeFirst, so it
    // is empty again ahead of the next click and first() cannot return an old one.
    QSignalSpy compose(pane.get(), &ReadingPane::composeRequested);
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a", "b" }), 5000);

    QTest::mouseClick(pane->findChild<QAbstractButton *>("reply-all-button"), Qt::LeftButton);
    QCOMPARE(compose.size(), 1);
    auto context = compose.takeFirst().first().value<ComposeContext>();
    QCOMPARE(context.kind, ComposeContext::Kind::replyAll);
    QCOMPARE(context.message->id, QStringLiteral("a")); // the later draft is not answered
    QCOMPARE(context.account, ThreadsRig::email);

    // The edit button belongs to the draft's card alone. Clicking it goes out through the same
    // signal as a reply, and only the kind and the message tell the two apart.
    auto *edit = pane->card("b")->findChild<QPushButton *>("edit-draft");
    QVERIFY(edit);
    QVERIFY(!pane->card("a")->findChild<QPushButton *>("edit-draft"));
    QTest::mouseClick(edit, Qt::LeftButton);
    context = compose.takeFirst().first().value<ComposeContext>();
    QCOMPARE(context.kind, ComposeContext::Kind::draft);
    QCOMPARE(context.message->id, QStringLiteral("b"));

    auto *archive = pane->findChild<QAbstractButton *>("archive-button");
    QVERIFY(archive->isEnabled());
    QTest::mouseClick(archive, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(rig.rest("POST", "threads/" + tid + "/modify").size(), qsizetype(1), 5000);
    const QByteArray body = rig.rest("POST", "threads/" + tid + "/modify").first().body;
    // Looks for both words because the label's name alone would also be found in a request that
    // adds it.
    QVERIFY2(body.contains("removeLabelIds") && body.contains("INBOX"), body.constData());

    // A conversation of drafts only: nothing to answer.
    const QString drafts = rig.mailbox().addThread({ ReadingRig::message("c", { "DRAFT" }) });
    pane = rig.open(ReadingRig::row(drafts, { "DRAFT" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "c" }), 5000);
    // Both buttons are off for different reasons: a draft cannot be answered, and this
    // conversation has no INBOX label that archiving could remove.
    QVERIFY(!pane->findChild<QAbstractButton *>("reply-button")->isEnabled());
    QVERIFY(!pane->findChild<QAbstractButton *>("archive-button")->isEnabled());
    QCOMPARE(labelText(pane->card("c"), "message-from"), QStringLiteral("Draft"));
}

void TestReadingPane::archive_followsTheStoresCopy()
{
    ReadingRig rig;
    const QString tid = rig.mailbox().addThread({ ReadingRig::message("a", { "INBOX", "STARRED" }) });
    const ThreadSummary t = ReadingRig::row(tid, { "INBOX", "STARRED" });
    Page page;
    page.threads = { t };
    // Puts the same conversation in two lists. Archiving takes it out of the inbox, but the
    // starred list keeps a copy, so the store can still be asked for it.
    MailStoreTesting(*rig.store)
        .setPages(
            { { ListKey { ThreadsRig::email, "INBOX" }, page }, { ListKey { ThreadsRig::email, "STARRED" }, page } });
    auto pane = rig.open(t);
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    auto *archive = pane->findChild<QAbstractButton *>("archive-button");
    QVERIFY(archive->isEnabled());
    QTest::mouseClick(archive, Qt::LeftButton);
    // The starred list still holds the conversation, now without INBOX.
    QTRY_VERIFY_WITH_TIMEOUT(!archive->isEnabled(), 1000);
    // Shows that the button went off because the labels of the store's copy changed, and not
    // because the conversation had disappeared from the store.
    QVERIFY(rig.store->thread(t.id()).has_value());
}

void TestReadingPane::header_expandsThenTogglesDetails()
{
    ReadingRig rig;
    const QString tid
        = rig.mailbox().addThread({ ReadingRig::message("a", { "INBOX" }), ReadingRig::message("b", { "INBOX" }) });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a", "b" }), 5000);
    MessageView *card = pane->card("a");
    // a is read and not the last message, so it starts collapsed. That makes its open state after
    // the clicks the user's doing and not the pane's rule.
    QVERIFY(!card->isExpanded());
    clickHeader(card);
    QVERIFY(card->isExpanded() && card->webView());
    // The first click must only expand. Opening the details in the same step would make the next
    // click close them.
    QVERIFY(!card->details());
    clickHeader(card);
    QVERIFY(card->isExpanded() && card->details());
    // Switching the look recolours what is open without rebuilding it.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(testPalette(true));
    const QColor darkPrimary(0xE6, 0xEE, 0xF8);
    // The application palette reaches widgets through a posted event.
    QTRY_COMPARE(card->findChild<QLabel *>("message-from")->palette().color(QPalette::WindowText), darkPrimary);
    QTRY_COMPARE(card->details()->findChild<QWidget *>("detail-from")->palette().color(QPalette::Text), darkPrimary);
    QTRY_COMPARE(pane->findChild<QWidget *>("thread-subject")->palette().color(QPalette::Text), darkPrimary);
    QApplication::setPalette(before);
    // The third click closes the details but leaves the card open; the header does not fold a card
    // again.
    clickHeader(card);
    QVERIFY(card->isExpanded() && !card->details());
    // A second delivery with the same ids keeps the user's expansion.
    pane->detail().applyMessages(pane->detail().messages());
    QVERIFY(card->isExpanded());
}

void TestReadingPane::scrolling_movesWholeConversation()
{
    ReadingRig rig;
    FakeMailbox::Message a = ReadingRig::message("a", { "INBOX", "UNREAD" });
    // Each body is 900 px tall in a pane of 500 px, so even one message needs scrolling. The
    // coloured background plays no part in the checks.
    a.html = QStringLiteral("<div style='height:900px;background:#8cf'></div>");
    FakeMailbox::Message b = ReadingRig::message("b", { "INBOX" });
    b.html = a.html;
    const QString tid = rig.mailbox().addThread({ a, b });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }), QSize(700, 500));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a", "b" }), 5000);
    QScrollBar *bar = pane->scrollArea()->verticalScrollBar();
    // The range grows as each body is measured. Waiting for it to pass 1500 keeps the scrolling
    // below from working on a layout that is still changing.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 1500, 10000); // both bodies at full height, one scroll area
    // The engine draws and takes input in a child widget, which the view names as its focus proxy.
    // An event sent to the view itself would not take the path of a real wheel over the message.
    QWidget *render = pane->card("a")->webView()->webView()->focusProxy();
    QVERIFY(render);
    const QPointF at(render->width() / 2.0, 50);
    QWheelEvent wheel(
        at, render->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(render, &wheel);
    QVERIFY(bar->value() > 0);
    const int afterWheel = bar->value();
    // Keys go to the widget with the focus, so the scroll area is given it explicitly instead of
    // relying on where the wheel event left it.
    pane->scrollArea()->setFocus();
    QTest::keyClick(pane->scrollArea(), Qt::Key_PageDown);
    QVERIFY(bar->value() > afterWheel);
    // The subject is selectable text, not a scroller of its own: keys and the wheel over it move the pane.
    bar->setValue(0);
    auto *subject = pane->findChild<SelectableText *>("thread-subject");
    QTest::mouseClick(subject->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    QVERIFY(subject->hasFocus());
    QTest::keyClick(subject, Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    const int afterKey = bar->value();
    const QPointF overSubject(60, 10);
    QWheelEvent wheelOverSubject(overSubject, subject->viewport()->mapToGlobal(overSubject), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Left unaccepted, a real wheel event goes on to the pane (Qt passes only real ones on).
    wheelOverSubject.setAccepted(true);
    QApplication::sendEvent(subject->viewport(), &wheelOverSubject);
    QVERIFY(!wheelOverSubject.isAccepted());
    // The bar stays put because an event sent by hand is not passed on to the parent. The accepted
    // flag checked just before is the evidence that a real one would be.
    QCOMPARE(bar->value(), afterKey);
}

void TestReadingPane::snippetAndSenderLines()
{
    // The last piece checks that decoding happens once: &amp;lt; becomes &lt; and must not go on
    // to become a bare angle bracket.
    QCOMPARE(MessageView::decodedSnippet("a&nbsp;b &#39;c&#39; &quot;d&quot; &lt;e&gt; &amp;lt;"),
        QStringLiteral("a b 'c' \"d\" <e> &lt;"));
    ReadingRig rig;
    FakeMailbox::Message bare = ReadingRig::message("a", { "INBOX" }, "solo@example.net");
    // Relies on the second header of the rig's message being To. The value is emptied while the
    // header itself stays in the list.
    bare.headers[1].value.clear(); // no To: the account stands in
    const QString tid = rig.mailbox().addThread({ bare });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    MessageView *card = pane->card("a");
    QCOMPARE(labelText(card, "message-from"), QStringLiteral("solo@example.net"));
    // Without a display name the address already stands in the name's place, so the second label
    // is hidden to avoid showing it twice.
    QVERIFY(!card->findChild<QLabel *>("message-address")->isVisible());
    QCOMPARE(labelText(card, "message-to"), QStringLiteral("to ") + ThreadsRig::email);
    QVERIFY(card->findChild<QWidget *>("account-dot"));
}

void TestReadingPane::longSender_staysInsidePane_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("html"); // empty: the plain-text body
    // 360 px is what the reading column gets in the smallest window with the default column widths.
    const QList<int> widths { 360, 700 };
    // The senders differ in where a line may break: ordinary words, long compounds with umlauts, a
    // quoted name with a comma, wide characters without spaces, and a bare address with no name at
    // all.
    const QStringList senders { "Google Cloud Platform Notifications <CloudPlatform-noreply@google.com>",
        "Deutsche Bahn Kundenservice Reisebestätigung <buchungsbestaetigung-noreply@kundenservice.bahn.de>",
        "\"Amazon Web Services, Inc. Billing Department\" <aws-billing-notifications-no-reply@amazon.com>",
        "Bundesministerium für Wirtschaft und Klimaschutz – Referat Öffentlichkeitsarbeit <newsletter@bmwk.bund.de>",
        "株式会社サンプル・カスタマーサポートセンター（自動送信） <support-center-noreply@sample-company.co.jp>",
        "quarterly.financial.reporting.automated.notifications@accounts-payable.subsidiary.example.com" };
    for (int w : widths)
        for (const QString &from : senders)
            QTest::addRow("%d %s", w, qPrintable(from.left(24))) << from << w << QString();
    // The table asks for 1400 px, nearly four times the narrow pane, so the body has to be scaled
    // and cannot simply wrap.
    const QString wide = "<table width=1400 style='border-collapse:collapse'><tr><td style='background:#fc0'>"
                         "A newsletter laid out for a wide screen, with a table wider than any pane.</td></tr></table>"
                         "<img src='https://news.example.com/open.png'>"; // the notice about held-back images shows
    QTest::newRow("360 wide html") << senders[0] << 360 << wide;
}

void TestReadingPane::longSender_staysInsidePane()
{
    QFETCH(QString, from);
    QFETCH(int, width);
    QFETCH(QString, html);
    ReadingRig rig;
    AppSettings settings = rig.store->settings();
    // Images have to be held back for the notice to appear in the row with HTML. In the plain-text
    // rows the setting has no visible effect, which the check of the notice further down confirms.
    settings.askBeforeExternalImages = true;
    MailStoreTesting(*rig.store).setSettings(settings);
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" }, from);
    m.headers[1].value = "Ada Lovelace <ada.lovelace@analytical-engine.example.com>, "
                         "finance-team-distribution-list@subsidiary.example.com";
    // A long token without a break cannot wrap at a space, so it would push the details panel
    // wider than the pane if nothing else limited it.
    m.headers += { { "Reply-To", "reply+AAAB7KQ3XZQH5V2LWM4RTYF6E3NJ2ZGUOCD7IPXK@reply.github.example.com" } };
    m.html = html;
    m.attachments = { { "Quarterly-report-final-version-with-comments-from-legal-and-finance.pdf", "application/pdf",
        QByteArray(48200, 'x'), {}, {} } };
    const QString subject = "Your invoice https://billing.example.com/invoices/2026/01/INV-000018273645-AB is ready";
    // An earlier message of the same sender stays collapsed: its line and snippet must fit too.
    FakeMailbox::Message earlier = ReadingRig::message("z", { "INBOX" }, from);
    earlier.text = "Reminder: https://console.cloud.example.com/billing/01A2B3-C4D5E6-F7A8B9/payment is overdue";
    const QString tid = rig.mailbox().addThread({ earlier, m });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }, subject), QSize(width, 640));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "z", "a" }), 5000);
    QVERIFY(!pane->card("z")->isExpanded());
    MessageView *card = pane->card("a");
    // a is the last message and therefore open from the start, so one click is enough to bring up
    // the details.
    clickHeader(card); // the details panel too
    QVERIFY(card->details());
    // The web view changes its height after measuring, which moves what lies below it. The
    // geometry is read only once that is over.
    QTRY_VERIFY_WITH_TIMEOUT(card->webView()->contentHeight() > 0, 10000);
    QTest::qWait(50);
    QScrollArea *scroll = pane->scrollArea();
    // An empty list means that nothing sticks out. The same list is joined for the failure
    // message, so the widgets concerned are named there.
    QVERIFY2(overflowing(scroll).isEmpty(), qPrintable(overflowing(scroll).join('\n')));
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    auto *date = card->findChild<QLabel *>("message-date");
    QVERIFY2(wholeAndInside(date, scroll), qPrintable(date->text()));
    // The first line stays one line, left of the date.
    auto *name = card->findChild<QLabel *>("message-from");
    auto *address = card->findChild<QLabel *>("message-address");
    QCOMPARE(name->y(), address->y());
    // The right edge of the address and the left edge of the date are both mapped to the card
    // before they are compared, since their own coordinates refer to their direct parents.
    QVERIFY(address->mapTo(card, QPoint(address->width(), 0)).x() <= date->mapTo(card, QPoint()).x());
    QVERIFY(card->webView()->width() <= scroll->viewport()->width());
    QCOMPARE(pane->findChild<SelectableText *>("thread-subject")->viewport()->x(), 40);
    // Only the row with its own HTML refers to a remote picture, so only that one is expected to
    // show the notice.
    QCOMPARE(card->noticeShown(), !html.isEmpty());
    // A wider pane gives the whole line back.
    pane->resize(1600, 640);
    // U+2026 is the ellipsis put in when a text is shortened. At 1600 px neither part may still
    // contain it, which shows that shortening starts from the full text and not from what was
    // shown before.
    QTRY_VERIFY(!name->text().contains(QChar(0x2026)) && !address->text().contains(QChar(0x2026)));
    QVERIFY(from.contains(name->text()));
    QTRY_VERIFY2(overflowing(scroll).isEmpty(), qPrintable(overflowing(scroll).join(QLatin1Char(10))));
    // Going back to the narrow width checks the other direction: labels that have grown to their
    // full text must be able to shrink again.
    pane->resize(width, 640);
    QTRY_VERIFY(overflowing(scroll).isEmpty());
    if (!html.isEmpty()) {
        // The wide body is scaled down to the pane, not cut.
        QString transform;
        // A factor below 1 begins with "0.", so this matches any reduction: 360 px for a table of
        // 1400 px is about 0.26. The value is assigned inside the condition so that a failure can
        // print the last one seen.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (transform = evaluate(card->webView()->page(), "document.getElementById('zorvel').style.transform")
                             .toString())
                .startsWith("scale(0."),
            qPrintable(transform), 10000);
    }
}

void TestReadingPane::senderLine_nameGivesWayFirst()
{
    // All limits below are computed from this font's own measurements, so the cases hold with
    // whatever font the machine puts in for Sans.
    const QFontMetrics fm(QFont("Sans", 10));
    const QString name = "Google Cloud Platform Notifications";
    // The two leading spaces are the gap after the name. They are part of the address text, so
    // they are measured and shortened with it.
    const QString address = "  <CloudPlatform-noreply@google.com>";
    const int nameWidth = fm.horizontalAdvance(name);
    const int addressWidth = fm.horizontalAdvance(address);
    const QString ellipsis(QChar(0x2026));

    // The exact sum of both widths is the edge case: it must still count as enough room, with
    // neither part touched.
    auto line = MessageView::fitSenderLine(name, address, fm, fm, nameWidth + addressWidth);
    QCOMPARE(line.name, name);
    QCOMPARE(line.address, address);
    // Short of room: only the name is shortened.
    line = MessageView::fitSenderLine(name, address, fm, fm, nameWidth / 2 + addressWidth);
    // The line has room for the whole address and half of the name, so the ellipsis has to stand
    // at the end of the name.
    QVERIFY(line.name.endsWith(ellipsis) && line.name.size() < name.size());
    QCOMPARE(line.address, address);
    // Shorter still: the name is down to a few letters and the address gives way in its middle.
    line = MessageView::fitSenderLine(name, address, fm, fm, addressWidth);
    // Here the width is just that of the address, so the few letters kept of the name have to be
    // paid for out of the address. It is cut in the middle because its start and its domain say
    // the most.
    QVERIFY2(line.name.startsWith("Goog") && line.name.endsWith(ellipsis), qPrintable(line.name));
    QVERIFY2(line.address.startsWith("  <Cloud") && line.address.endsWith("google.com>") && line.address.contains(ellipsis),
        qPrintable(line.address));
    QVERIFY(fm.horizontalAdvance(line.name) + fm.horizontalAdvance(line.address) <= addressWidth);
    // Too little room for a useful part of the address: the name takes the line.
    line = MessageView::fitSenderLine(name, address, fm, fm, fm.horizontalAdvance("Google Cloud"));
    QVERIFY2(line.name.startsWith("Google") && line.name.endsWith(ellipsis), qPrintable(line.name));
    // The address is dropped as a whole when it would be too short to be of use; the freed space
    // goes to the name.
    QVERIFY(line.address.isEmpty());
    // No room at all: nothing is drawn past the width.
    line = MessageView::fitSenderLine(name, address, fm, fm, 10);
    // 10 px may not even hold one letter and an ellipsis. The test leaves open what is shown and
    // fixes only that the sum stays within the width.
    QVERIFY(fm.horizontalAdvance(line.name) + fm.horizontalAdvance(line.address) <= 10);
}

void TestReadingPane::body_startsAt60AndKeepsItsHeight()
{
    ReadingRig rig;
    AppSettings settings = rig.store->settings();
    settings.askBeforeExternalImages = true;
    MailStoreTesting(*rig.store).setSettings(settings);
    MessageDetail m;
    m.id = "a";
    m.fromName = "Grace";
    m.fromEmail = "grace@example.org";
    m.isHTML = true;
    m.body = "<div style='height:300px'>Hi</div><img src='http://img.test/a.png'>";
    // The card is built directly, without a pane or a fetch, so the web view can be looked at
    // before the engine has measured anything.
    MessageView card(*rig.store, m, ThreadsRig::email);
    card.resize(700, 600);
    card.setExpanded(true);
    card.show();
    QVERIFY(card.webView());
    // A content height of 0 means not measured yet. Until then the size hint supplies 60 px, so
    // the card has a body of some height to lay out.
    QCOMPARE(card.webView()->contentHeight(), 0.0);
    QCOMPARE(card.webView()->sizeHint().height(), 60);
    QTRY_VERIFY_WITH_TIMEOUT(card.webView()->height() >= 300, 10000);
    const int measured = card.webView()->height();
    // Allowing images makes a new web view: it starts where the old one ended.
    card.showImages();
    QVERIFY(card.webView()->contentHeight() == 0.0);
    // The new view has not measured its page either, but asks for the old height and not for 60
    // again. Without that the content below would jump up and back down when the images are
    // allowed.
    QCOMPARE(card.webView()->sizeHint().height(), measured);
}

void TestReadingPane::attachmentChip_names_data()
{
    // The columns start and end hold what must survive at the wide size; at the narrow size the
    // test asks for only four characters of each.
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("start"); // what the shown name starts with
    QTest::addColumn<QString>("end"); // and ends with; both empty: the whole name
    QTest::newRow("short") << "language-notes.txt" << QString() << QString();
    QTest::newRow("medium") << "Q3-report-final.pdf" << QString() << QString();
    QTest::newRow("long pdf") << "Quarterly-report-final-version-with-comments-from-legal-and-finance.pdf"
                              << "Quarterly-rep" << "finance.pdf";
    // Both parts of the extension count. Keeping .gz alone would hide that the file is a tar
    // archive.
    QTest::newRow("double extension") << "nightly-backup-of-the-analytical-engine-project-repository.tar.gz"
                                      << "nightly-back" << "repository.tar.gz";
    QTest::newRow("no extension") << "README-for-the-analytical-engine-project-and-its-many-contributors"
                                  << "README-for" << "contributors";
    // The dot here ends a sentence, and what follows is no extension. The name is treated like one
    // without any and simply keeps its last words.
    QTest::newRow("dot in a sentence") << "Minutes of the meeting. Final version approved by the whole board"
                                       << "Minutes of" << "whole board";
}

void TestReadingPane::attachmentChip_names()
{
    QFETCH(QString, filename);
    QFETCH(QString, start);
    QFETCH(QString, end);
    ReadingRig rig;
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    // The first attachment is the one under test. The other three fill the row, so that in the
    // narrow pane the chips compete for room.
    m.attachments = { { filename, "application/octet-stream", QByteArray(2100, 'x'), {}, {} },
        { "a.txt", "text/plain", QByteArray("x"), {}, {} },
        { "IMG_20260101_101500_holiday.jpg", "image/jpeg", QByteArray(300000, 'x'), {}, {} },
        { "budget-2026.xlsx", "application/octet-stream", QByteArray(9000, 'x'), {}, {} } };
    const QString tid = rig.mailbox().addThread({ m });
    // At 820 px the cap on the name's width decides how much is shown, at 360 px the width of the
    // row does.
    for (const int width : { 820, 360 }) {
        auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }), QSize(width, 600));
        QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
        AttachmentChip *chip = pane->card("a")->chips().first();
        // A chip has no useful width until the layout has run, and the comparisons below would
        // otherwise look at its initial geometry.
        QTRY_VERIFY(chip->width() > 0);
        // Every chip at its full size: a row with more chips than room scrolls, it never squeezes them.
        for (AttachmentChip *c : pane->card("a")->chips())
            QCOMPARE(c->width(), c->sizeHint().width());
        const QString shown = chip->shownName();
        const QFontMetrics fm(chip->font());
        if (start.isEmpty()) {
            QCOMPARE(shown, filename); // the row has room: the whole name
            continue;
        }
        // Shortened in the middle, the start and the extension kept; at the narrow width less of both.
        const int keep = width == 820 ? int(start.size()) : 4;
        // For the long PDF this asks for "Quarterly-rep" and "finance.pdf" at 820 px, but just
        // "Quar" and ".pdf" at 360 px. The ellipsis between them shows that the middle was taken
        // out.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(start.left(keep))
                && shown.endsWith(end.right(width == 820 ? end.size() : 4)),
            qPrintable(shown));
        // Never a few letters: it uses the cap, or in a narrow pane nearly the row's width.
        QVERIFY2(fm.horizontalAdvance(shown) > (width == 820 ? AttachmentChip::maxNameWidth - 16 : 160),
            qPrintable(shown));
        // One chip never runs past the row.
        QWidget *row = pane->card("a")->findChild<QWidget *>("attachments");
        QVERIFY(chip->width() <= row->width());
    }
    // The checks after this do not depend on the row's data, so one row runs them and the others
    // stop here.
    if (QTest::currentDataTag() != QLatin1String("short"))
        return;
    // The full name in the tool tip, as text: a name that looks like markup is not read as markup.
    AttachmentInfo tagged;
    // Qt reads a tool tip as rich text when it looks like markup, so the name has to be escaped to
    // appear as written.
    tagged.filename = "<b>bold</b><img src=x>.pdf";
    const AttachmentChip markup(tagged, false);
    QVERIFY2(markup.toolTip().contains("&lt;b&gt;bold&lt;/b&gt;&lt;img src=x&gt;.pdf"), qPrintable(markup.toolTip()));
    const QFontMetrics fm(QFont("Sans", 10));
    // A width that fits the name exactly must leave it whole; a comparison that demanded one spare
    // pixel would shorten it.
    QCOMPARE(AttachmentChip::shownName("Q3-report-final.pdf", fm, fm.horizontalAdvance("Q3-report-final.pdf")),
        QStringLiteral("Q3-report-final.pdf"));
    // The room is that of a name six characters shorter. The ellipsis needs a place too, so more
    // than those six have to go while the extension stays.
    const QString cut = AttachmentChip::shownName("Q3-report-final.pdf", fm, fm.horizontalAdvance("Q3-report.pdf"));
    QVERIFY2(cut.endsWith(QChar(0x2026) + QStringLiteral("l.pdf")) || cut.endsWith(QStringLiteral("….pdf"))
            || cut.endsWith(".pdf"),
        qPrintable(cut));
    QVERIFY2(fm.horizontalAdvance(cut) <= fm.horizontalAdvance("Q3-report.pdf"),
        qPrintable(cut + " " + QString::number(fm.horizontalAdvance(cut)) + " "
            + QString::number(fm.horizontalAdvance("Q3-report.pdf"))));
}

void TestReadingPane::heldBackImages_data()
{
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QString>("html"); // empty: a plain-text message
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("blocked");
    const QString remote = "<p>Hi</p><img src=\"http://img.test:%1/a.png\">"; // %1: the image server's port
    QTest::newRow("ask, remote image") << true << remote << true << true;
    // The block follows the setting and the kind of message, while the notice follows the content.
    // A message with nothing remote is therefore blocked without saying so.
    QTest::newRow("ask, nothing remote") << true << "<p>Hi</p>" << false << true;
    // Plain text cannot load anything, so neither the block nor the notice applies even though the
    // setting is on.
    QTest::newRow("ask, plain text") << true << "" << false << false;
    QTest::newRow("don't ask") << false << remote << false << false;
}

void TestReadingPane::heldBackImages()
{
    QFETCH(bool, ask);
    QFETCH(QString, html);
    QFETCH(bool, notice);
    QFETCH(bool, blocked);
    ReadingRig rig;
    AppSettings settings = rig.store->settings();
    settings.askBeforeExternalImages = ask;
    MailStoreTesting(*rig.store).setSettings(settings);
    // The image is asked of this server only once it may load: held back, nothing reaches it;
    // allowed, in the same run, the request does.
    FakeHttpServer images;
    const auto imageRequests = [&] { return images.requests().size(); };
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    // Only a text with a %1 gets the port; calling arg() on the others would print a warning about
    // a missing place marker.
    m.html = html.contains(QLatin1String("%1")) ? html.arg(images.port()) : html;
    const QString tid = rig.mailbox().addThread({ m });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    MessageView *card = pane->card("a");
    QVERIFY(card->webView());
    QCOMPARE(card->webView()->blockRemoteImages(), blocked);
    auto *button = card->findChild<QPushButton *>("show-images");
    QCOMPARE(button != nullptr, notice);
    const bool remote = html.contains(QLatin1String("%1"));
    // The allowed row proves that the image server can be reached from the page. The silence in
    // the blocked row then has a meaning.
    if (remote && !blocked)
        QTRY_COMPARE_WITH_TIMEOUT(imageRequests(), qsizetype(1), 10000);
    if (!notice)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(card->webView()->contentHeight() > 0, 10000);
    // A request that must not happen gives no signal, so after the page has been measured a fixed
    // time is allowed for it to turn up.
    QTest::qWait(300);
    QCOMPARE(imageRequests(), qsizetype(0));
    QCOMPARE(button->text(), QStringLiteral("Images are hidden. Show images"));
    // A QPointer becomes null when its object is deleted. Comparing plain addresses could mislead,
    // as the new web view might be created at the place of the old one.
    const QPointer<MessageWebView> before = card->webView();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!before);
    QVERIFY(card->webView());
    QVERIFY(!card->webView()->blockRemoteImages());
    QVERIFY(!card->findChild<QPushButton *>("show-images"));
    QVERIFY(card->showsImages());
    // The count was 0 before the click, so one request now is the effect of allowing the images.
    QTRY_COMPARE_WITH_TIMEOUT(imageRequests(), qsizetype(1), 10000);
}

void TestReadingPane::attachment_opensOrShowsFolder_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("opens");
    // Only the first two rows are to open. In the others the file is saved all the same, but its
    // folder is shown instead of starting it.
    QTest::newRow("text") << "notes.txt"
                          << "text/plain" << QByteArray("just words\n") << true;
    QTest::newRow("pdf") << "report.pdf"
                         << "application/pdf" << QByteArray("%PDF-1.4\n%%EOF\n") << true;
    QTest::newRow("elf") << "tool"
                         << "application/octet-stream" << elf() << false;
    // Name and declared type both speak of a picture and only the bytes tell otherwise, so the
    // decision has to look into the content.
    QTest::newRow("elf named as a picture") << "holiday.jpg"
                                            << "image/jpeg" << elf() << false;
    QTest::newRow("shell script") << "install.sh"
                                  << "text/plain" << QByteArray("#!/bin/sh\necho hi\n") << false;
    // Neither the name nor the declared type gives this one away; the first line of the content is
    // the sole sign of a script.
    QTest::newRow("script without extension") << "install"
                                              << "text/plain" << QByteArray("#!/bin/sh\necho hi\n") << false;
    QTest::newRow("desktop entry") << "app.desktop"
                                   << "text/plain" << QByteArray("[Desktop Entry]\nType=Application\nName=x\nExec=x\n")
                                   << false;
    // The length is passed because the fourth byte is zero and would be lost from a C string.
    QTest::newRow("windows program") << "setup.exe"
                                     << "application/octet-stream" << QByteArray("MZ\x90\x00", 4) << false;
    // The data is three plain letters that identify nothing, so here the name has to decide. The
    // same holds for the shortcut below.
    QTest::newRow("windows installer") << "setup.msi"
                                       << "application/octet-stream" << QByteArray("abc") << false;
    QTest::newRow("windows shortcut") << "link.lnk"
                                      << "application/octet-stream" << QByteArray("abc") << false;
}

void TestReadingPane::attachment_opensOrShowsFolder()
{
    QFETCH(QString, filename);
    QFETCH(QString, mime);
    QFETCH(QByteArray, data);
    QFETCH(bool, opens);
    ReadingRig rig;
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    m.attachments = { { filename, mime, data, {}, {} } };
    const QString tid = rig.mailbox().addThread({ m });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    MessageView *card = pane->card("a");
    QCOMPARE(card->chips().size(), qsizetype(1));
    AttachmentChip *chip = card->chips().first();
    QCOMPARE(chip->info().filename, filename);
    QTest::mouseClick(chip, Qt::LeftButton);
    // The chip turns busy within the click itself, before the download could be answered, so this
    // is checked without waiting.
    QVERIFY(chip->isBusy());
    // Waits for the sum of both lists, so a file sent the wrong way ends the wait at once instead
    // of running into the time limit.
    QTRY_COMPARE_WITH_TIMEOUT(rig.attachments.opened.size() + rig.attachments.shown.size(), qsizetype(1), 5000);
    QVERIFY(!chip->isBusy());
    // value(0) on an empty list gives an empty address. If the file went to the other list, the
    // check for a local file fails here and nothing reads past the end.
    const QUrl file = opens ? rig.attachments.opened.value(0) : rig.attachments.shown.value(0);
    QVERIFY2(file.isLocalFile(), qPrintable(file.toString()));
    QFile saved(file.toLocalFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Compares all the bytes, since zeros or line ends could be damaged on the way from the host
    // to the disk.
    QCOMPARE(saved.readAll(), data);
    QCOMPARE(pane->preview(), std::optional<QUrl>(file));
}

void TestReadingPane::attachment_failureAndCardGone()
{
    ReadingRig rig;
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    m.attachments = { { "a.txt", "text/plain", "one", {}, {} } };
    const QString tid = rig.mailbox().addThread({ m });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    AttachmentChip *chip = pane->card("a")->chips().first();
    // The attachment's id becomes known only with the loaded message, so the path cannot be
    // prepared before the card exists.
    const QString path = FakeGmailServer::restPath("messages/a/attachments/" + chip->info().attachmentID);
    // The queued answer serves one request. The first click gets the 404, and the later click is
    // answered by the mailbox as usual.
    rig.gmail->enqueue("GET", path,
        FakeHttpServer::Answer::json(
            404, QJsonObject { { "error", QJsonObject { { "code", 404 }, { "message", "gone" } } } }));
    QTest::mouseClick(chip, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.store->errorMessage().has_value(), 5000);
    // A failed download has to free the chip again, otherwise the second click below could not
    // start another one.
    QTRY_VERIFY(!chip->isBusy());
    QVERIFY(rig.attachments.opened.isEmpty());

    // The card goes away while its download is still answering: nothing opens, nothing crashes.
    rig.gmail->answerDelayMs = 300;
    QTest::mouseClick(pane->card("a")->chips().first(), Qt::LeftButton);
    // 30 ms are enough for the request to leave but far less than the 300 ms delay, so the pane is
    // destroyed while the answer is outstanding.
    QTest::qWait(30);
    pane.reset();
    // Two in total: the failed request and the one whose card has gone. This shows that the second
    // click did start a download before the pane went away.
    QTRY_COMPARE_WITH_TIMEOUT(rig.gmail->requests("GET", path).size(), qsizetype(2), 5000);
    // Longer than the delay of the answer, so a late completion that still used the card would
    // happen within this time.
    QTest::qWait(500);
    QVERIFY(rig.attachments.opened.isEmpty() && rig.attachments.shown.isEmpty());
}

void TestReadingPane::details_rowsFromHeaders()
{
    // This locale may write digits and order dates differently, so a date row that used the
    // default locale would not match the expected text.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // the date row ignores it
    ReadingRig rig;
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    m.headers += { { "Cc", "Lin <lin@example.org>" }, { "Reply-To", "list@example.org" },
        { "Authentication-Results",
            "mx.google.com; spf=pass smtp.mailfrom=bounce@mail.example.org; "
            "dkim=pass header.i=@example.org header.s=k1" },
        { "Received", "from mail.example.org by mx.google.com with ESMTPS id x1; Thu, 1 Jan 2026 10:07:00 +0000" } };
    const QString tid = rig.mailbox().addThread({ m, ReadingRig::message("b", { "INBOX" }, "plain@example.org") });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a", "b" }), 5000);
    MessageView *card = pane->card("a");
    // a is not the last message and starts collapsed: the first click expands it and the second
    // opens the details.
    clickHeader(card);
    clickHeader(card);
    MessageDetailsView *details = card->details();
    QVERIFY(details);
    QStringList keys;
    // The captions are told from the values by their closing colon. Collecting them in child order
    // checks which rows exist and in which order they were added.
    for (QLabel *l : details->findChildren<QLabel *>()) {
        if (l->text().endsWith(':'))
            keys << l->text();
    }
    QCOMPARE(keys,
        QStringList(
            { "from:", "reply-to:", "to:", "cc:", "date:", "subject:", "mailed-by:", "signed-by:", "security:" }));
    QCOMPARE(labelText(details, "detail-from"), QStringLiteral("Grace <grace@example.org>"));
    QCOMPARE(labelText(details, "detail-mailed-by"), QStringLiteral("mail.example.org"));
    QCOMPARE(labelText(details, "detail-signed-by"), QStringLiteral("example.org"));
    // The moment is converted to local time here just as the row has to do it, so the test does
    // not depend on the time zone of the machine.
    const QString expected
        = QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ReadingRig::sentAt).toLocalTime(), "dd.MM.yyyy, HH:mm");
    QCOMPARE(labelText(details, "detail-date"), expected);
    // Checks the expected text itself: without the Unicode option \d matches ASCII digits only, so
    // a change of locale in the helper expression would be noticed too.
    QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d$").match(expected).hasMatch());
    // This message has no List-Unsubscribe header, so there is nothing to offer.
    QVERIFY(!details->findChild<QPushButton *>("unsubscribe-button"));

    // A sender without a name: the address alone, and only the rows that have values.
    MessageView *plain = pane->card("b");
    // b is the last message and already open, so a single click shows its details.
    clickHeader(plain);
    QCOMPARE(labelText(plain->details(), "detail-from"), QStringLiteral("plain@example.org"));
    QVERIFY(!plain->details()->findChild<QWidget *>("detail-cc"));
    // The default locale applies to the whole process and is set back for the tests that follow.
    QLocale::setDefault(QLocale::c());
}

void TestReadingPane::unsubscribe_oneClickAfterConfirmation()
{
    ReadingRig rig;
    // The answers are used up in order: the first attempt fails with 500 and the second succeeds,
    // both through the same button.
    rig.list.enqueue("POST", "/u/1", FakeHttpServer::Answer::empty(500));
    rig.list.enqueue("POST", "/u/1", FakeHttpServer::Answer::empty(200));
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    // The second header is what permits unsubscribing with a direct POST. With the link alone the
    // same button would open a page.
    m.headers += { { "List-Unsubscribe", "<" + rig.list.url("/u/1").toString() + ">" },
        { "List-Unsubscribe-Post", "List-Unsubscribe=One-Click" } };
    const QString tid = rig.mailbox().addThread({ m });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    clickHeader(pane->card("a"));
    MessageDetailsView *details = pane->card("a")->details();
    auto *button = details->findChild<QPushButton *>("unsubscribe-button");
    QVERIFY(button);

    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::mouseClick(button, Qt::LeftButton);
        // The dialog is looked up anew in each round, since the one from the first attempt is
        // closed by its confirm button.
        QTRY_VERIFY(details->confirmation() && details->confirmation()->isVisible());
        QCOMPARE(shownText(details->confirmation()), QStringLiteral("Unsubscribe from Grace?\n127.0.0.1"));
        // The sender's name comes from the message. As plain text, a name containing tags is shown
        // as written and cannot change how the question looks.
        QCOMPARE(details->confirmation()->textFormat(), Qt::PlainText);
        QCOMPARE(details->confirmation()->informativeText(), QStringLiteral("127.0.0.1"));
        // The number of requests equals the number of attempts already confirmed: 0 in the first
        // round and 1 in the second. An open dialog must not have sent anything.
        QVERIFY(rig.list.requests().size() == attempt); // nothing before the confirmation
        details->confirmation()->findChild<QPushButton *>("unsubscribe-confirm-button")->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.list.requests().size(), qsizetype(attempt + 1), 5000);
        if (attempt == 0) {
            // A failed request keeps the button and shows the store's message.
            QTRY_VERIFY_WITH_TIMEOUT(rig.store->errorMessage().has_value(), 5000);
            QVERIFY(!details->isUnsubscribed());
            QVERIFY(button->isVisible());
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(details->isUnsubscribed(), 5000);
    QVERIFY(!button->isVisible());
    QCOMPARE(labelText(details, "unsubscribed"), QStringLiteral("Unsubscribed"));
    // The body has to be exactly the value of the List-Unsubscribe-Post header, as the one-click
    // standard asks.
    QCOMPARE(rig.list.requests().last().body, QByteArray("List-Unsubscribe=One-Click"));
    QVERIFY(rig.links.opened.isEmpty());
}

void TestReadingPane::unsubscribe_linkGoesToOpener()
{
    ReadingRig rig;
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    // Without a List-Unsubscribe-Post header the address may not be called directly, so it has to
    // go to the link opener.
    m.headers += { { "List-Unsubscribe", "<https://lists.example.org/leave?u=7>" } };
    const QString tid = rig.mailbox().addThread({ m });
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_COMPARE_WITH_TIMEOUT(cardIDs(*pane), QStringList({ "a" }), 5000);
    clickHeader(pane->card("a"));
    MessageDetailsView *details = pane->card("a")->details();
    QTest::mouseClick(details->findChild<QPushButton *>("unsubscribe-button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(rig.links.opened, QList<QUrl>({ QUrl("https://lists.example.org/leave?u=7") }), 5000);
    // Opening a page proves nothing about the outcome, so the panel must not report success, and
    // the question asked before a direct request is left out.
    QVERIFY(!details->confirmation());
    QVERIFY(!details->isUnsubscribed());
    QVERIFY(rig.list.requests().isEmpty());
}

void TestReadingPane::hugeBody_windowKeepsTurning_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("asAttachment");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("firstLine");

    QString paragraphs;
    const QString paragraph = QStringLiteral("<p>Paragraph %1 of a very long message, with <b>some</b> words.</p>\n");
    for (int i = 0; paragraphs.size() < 30 * 1024 * 1024; ++i)
        paragraphs += paragraph.arg(i);
    const QString asText = QStringLiteral("This message is too large to show with its formatting; its text is shown instead.");
    const QString cut = asText + QStringLiteral(" Only its beginning is shown.");
    const QString first = QStringLiteral("Paragraph 0 of a very long message, with some words.");
    // The first three rows use the same source but bring it in by different ways: inside the
    // conversation, as a separately fetched body, and with an inline picture that has to be worked
    // in. Each way could hold up the window at a place of its own.
    QTest::newRow("30 MB of html in the conversation") << paragraphs << false << false << cut << first;
    QTest::newRow("30 MB of html fetched on its own") << paragraphs << true << false << cut << first;
    // The picture's data is written into the body.
    QTest::newRow("30 MB of html with a picture") << paragraphs << false << true << cut << first;
    // 46 KB of source: the parser rebuilds the 500 open formatting elements in each of the 5,000
    // paragraphs, two and a half million elements in all.
    QString formatting = QStringLiteral("<p>");
    // HTML parsers keep at most three identical formatting elements open and drop older ones. The
    // differing title values keep all 500 in the list.
    for (int i = 0; i < 500; ++i)
        formatting += QStringLiteral("<b title=%1>").arg(i);
    // The closing tag ends the paragraph but none of the b elements, so they count as still open
    // and are created again in the next paragraph that holds text.
    formatting += QStringLiteral("</p>") + QStringLiteral("<p>x</p>").repeated(5000);
    QTest::newRow("formatting elements rebuilt in every paragraph") << formatting << false << false << asText << "x";
}

void TestReadingPane::hugeBody_windowKeepsTurning()
{
    QFETCH(QString, html);
    QFETCH(bool, asAttachment);
    QFETCH(bool, withPicture);
    QFETCH(QString, note);
    QFETCH(QString, firstLine);
    // The callback is one complete attempt with its own rig. It returns whether the attempt went
    // well, because a failed check inside the helper returns from the helper only and would
    // otherwise go unnoticed here.
    const double longest = StretchWatch::leastLongestCpuMs([&](StretchWatch &watch) {
        showHugeBody(watch, html, asAttachment, withPicture, note, firstLine);
        return !QTest::currentTestFailed();
    });
    QVERIFY2(longest < StretchWatch::limitMs, qPrintable(QString::number(longest)));
}

// The web engine starts with the first message view of the process: not measured.
void TestReadingPane::showSmallMessage(ReadingRig &rig)
{
    const QString small = rig.mailbox().addThread({ ReadingRig::message("s", { "INBOX" }) });
    auto pane = rig.open(ReadingRig::row(small, { "INBOX" }));
    // A height above 0 means that the engine has started, loaded a page and measured it, so that
    // cost lies outside the watched time.
    QTRY_VERIFY_WITH_TIMEOUT(pane->card("s") && pane->card("s")->webView()
            && pane->card("s")->webView()->contentHeight() > 0,
        20000);
}

void TestReadingPane::showHugeBody(StretchWatch &watch, const QString &html, bool asAttachment, bool withPicture,
                                   const QString &note, const QString &firstLine)
{
    ReadingRig rig;
    showSmallMessage(rig);
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    // Leaves the HTML as the message's only body, so the pane cannot fall back on a short plain
    // text.
    m.text.clear();
    m.html = html;
    m.bodiesAsAttachments = asAttachment;
    if (withPicture) {
        // The cid: address refers to the attachment below by its content id, logo, so the picture
        // is found within the message and not loaded from a server.
        m.html.append(QStringLiteral("<img src=\"cid:logo\">"));
        m.attachments.append({ QString(), "image/png", QByteArray(64, 'x'), "logo", QString() });
    }
    const QString tid = rig.mailbox().addThread({ m });
    // The fake host answers on this thread too: its answers are made before the watch starts and
    // sent a piece at a time.
    const auto answer = [](const QJsonObject &record) {
        return FakeHttpServer::Answer::bytes(200, QJsonDocument(record).toJson(QJsonDocument::Compact), "application/json")
            .trickled(64, 0);
    };
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("threads/" + tid),
        answer(rig.mailbox().threadJson(tid, FakeMailbox::Format::Full)));
    if (asAttachment) {
        // The separately fetched body is encoded as the Gmail API sends it, in the URL-safe form
        // of base64 without padding. The size field counts the bytes before encoding, not the
        // length of the text.
        const QByteArray bytes = html.toUtf8();
        rig.gmail->enqueue("GET", FakeGmailServer::restPath("messages/a/attachments/a_body_html"),
            answer({ { "size", int(bytes.size()) },
                { "data", QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) } }));
    }

    // From here on only the pane's own work should run on this thread, so mailbox, prepared
    // answers and the first web view all have to be finished by now.
    watch.start();
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    // A large body is prepared away from this thread, and until then the web view has no page. All
    // three pointers are checked in turn, because each appears later than the one before.
    QTRY_VERIFY_WITH_TIMEOUT(pane->card("a") && pane->card("a")->webView() && pane->card("a")->webView()->page(), 60000);
    const QString shown = QStringLiteral("(function(){var p=document.querySelector('#zorvel p'),t=document.querySelector"
                                         "('pre.t');return p&&t?[p.textContent,t.textContent.split('\\n')[0]]:[]})()");
    // Comparing the note and the first line shows that the fallback text really arrived; an empty
    // page would also have kept the window responsive.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(pane->card("a")->webView()->page(), shown).toStringList(),
        (QStringList { note, firstLine }), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(pane->card("a")->webView()->contentHeight() > 0, 20000);
    // Stopped after the height has been measured, so loading the finished page and laying out the
    // card belong to the watched time as well.
    watch.stop();
}

void TestReadingPane::heldBack_longBlankRuns_windowKeepsTurning_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("notice");
    // A search that began again at each blank and ran to the end of the run would need about two
    // million times a million steps. A single pass needs two million.
    const QString blanks = QString(2 * 1024 * 1024, u' ');
    // What follows the blanks is a relative name and no remote address, so the whole run has to be
    // passed over and still give no notice.
    QTest::newRow("src= and 2 MB of blanks") << "<p>Hi</p><img src=" + blanks + "x>" << false;
    QTest::newRow("url( and 2 MB of blanks") << "<p style='background:url(" + blanks + "x)'>Hi</p>" << false;
    // The address behind the blanks must be found, so a search that gives up after some length
    // would fail this row.
    QTest::newRow("src= and 2 MB of blanks, then an address")
        << "<p>Hi</p><img src=\"" + blanks + "http://img.test/a.png\">" << true;
}

void TestReadingPane::heldBack_longBlankRuns_windowKeepsTurning()
{
    // Asking whether such a body refers to remote content must not stop the window: the question
    // is asked whenever remote content is held back.
    QFETCH(QString, html);
    QFETCH(bool, notice);
    // Works as in the test of huge bodies: each attempt builds everything anew and reports whether
    // its checks passed.
    const double longest = StretchWatch::leastLongestCpuMs([&](StretchWatch &watch) {
        showHeldBack(watch, html, notice);
        return !QTest::currentTestFailed();
    });
    QVERIFY2(longest < StretchWatch::limitMs, qPrintable(QString::number(longest)));
}

void TestReadingPane::showHeldBack(StretchWatch &watch, const QString &html, bool notice)
{
    ReadingRig rig;
    AppSettings settings = rig.store->settings();
    // Has to be set before the message is shown, because the body is examined for remote content
    // only while such content is held back.
    settings.askBeforeExternalImages = true;
    MailStoreTesting(*rig.store).setSettings(settings);
    // Comes after the setting and before the watch, so the first web view of the process is not
    // part of the measurement.
    showSmallMessage(rig);
    FakeMailbox::Message m = ReadingRig::message("a", { "INBOX" });
    m.text.clear();
    m.html = html;
    const QString tid = rig.mailbox().addThread({ m });
    // The answer is turned into bytes before the watch starts. Building two megabytes of JSON on
    // this thread would otherwise be counted against the pane.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("threads/" + tid),
        FakeHttpServer::Answer::bytes(200,
            QJsonDocument(rig.mailbox().threadJson(tid, FakeMailbox::Format::Full)).toJson(QJsonDocument::Compact),
            "application/json")
            .trickled(64, 0));

    watch.start();
    auto pane = rig.open(ReadingRig::row(tid, { "INBOX" }));
    QTRY_VERIFY_WITH_TIMEOUT(pane->card("a") && pane->card("a")->webView(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(pane->card("a")->webView()->contentHeight() > 0, 60000);
    // The answer of a large body arrives from a worker; the notice follows it.
    if (notice)
        QTRY_VERIFY_WITH_TIMEOUT(pane->card("a")->findChild<QPushButton *>("show-images"), 20000);
    // Asked again after the notice, since its arrival may change the card; the web view has to
    // have a measured height at the end.
    QTRY_VERIFY_WITH_TIMEOUT(pane->card("a")->webView()->contentHeight() > 0, 60000);
    watch.stop();
    QVERIFY(pane->card("a")->webView()->blockRemoteImages());
    // Compares in both directions: the notice has to be there for the row with an address and
    // missing for the other two, although remote content is blocked in all three.
    QCOMPARE(pane->card("a")->findChild<QPushButton *>("show-images") != nullptr, notice);
}

int main(int argc, char **argv)
{
    return runWebTest<TestReadingPane, QApplication>(argc, argv);
}

#include "tst_readingpane.moc"
