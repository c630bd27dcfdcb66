// ctest-timeout: 300
// The compose window driven as a user would, against a real store and the fake Gmail host.
#include "compose/AddressFields.h"
#include "compose/ComposeView.h"
#include "compose/RecipientField.h"
#include "compose/SignatureSection.h"
#include "kit/DialogText.h"
#include "kit/Screenshot.h"
#include "kit/StretchWatch.h"
#include "kit/WebTestMain.h"
#include "support/MailStoreTesting.h"
#include "ui/Palette.h"
#include "ui/PopUpButton.h"
#include "ui/PushButton.h"
#include "ui/ViewRig.h"
#include "viewmodels/ComposeSession.h"
#include "viewmodels/ContactSuggestionModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ann = ViewRig::ann;

SendAsAlias annAlias(const QString &signature = QStringLiteral("<b>Ann</b> at Example"))
{
    return SendAsAlias { ann, ann, QStringLiteral("Ann"), signature, true };
}

// The message that replies, forwards and drafts start from. Its body has six lines on purpose: the
// quote label cuts at four, so the word "six" tells a shortened label from the full quote.
MessageDetail letter()
{
    MessageDetail m;
    m.id = QStringLiteral("m1");
    m.threadID = QStringLiteral("t1");
    m.fromName = QStringLiteral("Bob");
    m.fromEmail = QStringLiteral("bob@acme.com");
    m.to = ann;
    m.cc = QStringLiteral("Cy <cy@acme.com>");
    m.subject = QStringLiteral("Quarterly plans");
    // 15:07 UTC is 16:07 in the time zone main() sets, as summer time has not begun on March 4.
    // That is the "4:07 PM" in the huge-message rows.
    m.date = Date::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc()));
    m.body = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
    m.messageIDHeader = QStringLiteral("<m1@acme.com>");
    return m;
}

// The thread is filled in whenever a message is given, whatever the kind. A caller that resets the
// message afterwards, as the form test does for a new message, keeps the thread.
ComposeContext contextOf(ComposeContext::Kind kind, std::optional<MessageDetail> message = std::nullopt)
{
    ComposeContext c;
    c.kind = kind;
    c.account = ann;
    if (message) {
        ThreadSummary t;
        t.account = ann;
        t.threadID = message->threadID;
        t.messageCount = 2;
        c.thread = t;
    }
    // Moved last: the thread above still reads threadID from the message.
    c.message = std::move(message);
    return c;
}

// Searches the whole tree below root and gives null when no child has both this name and this
// type. The Bcc check relies on that null; elsewhere a renamed widget shows up as a null pointer.
// Names repeat across attachment rows, so there the row itself is passed as root.
template <class T> T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// Counts the Show events of a widget.
class ShowCounter : public QObject
{
public:
    explicit ShowCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // False passes the event on, so watching does not change how the widget behaves.
        return false;
    }
};

// A stand-in preview where Chromium cannot run (the sanitizer build).
void useStubPreviewWhenAsked()
{
    if (qEnvironmentVariableIsEmpty("ZORVEL_STUB_WEB"))
        return;
    SignatureSection::setPreviewFactory(
        [](LinkOpener *, const QString &signature, QWidget *parent, std::function<void(qreal)>) {
            auto *label = new QLabel(parent);
            // Plain text keeps the label from rendering the signature's HTML: its tags appear as
            // written.
            label->setTextFormat(Qt::PlainText);
            label->setText(signature);
            return static_cast<QWidget *>(label);
        });
}

} // namespace

class TestComposeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form_titleFieldsAndSections_data();
    void form_titleFieldsAndSections();
    void signature_toggleAndCaption();
    void sendButton_followsSenderAndTo();
    void returnInAField_pressesNoButton();
    void suggestions_popupNarrowsAndCompletes();
    void suggestions_escapeClosesUntilTextChanges();
    void escape_onlyWhileUnchangedAndIdle();
    void cancel_asksAndDiscardsWithoutGmail_data();
    void cancel_asksAndDiscardsWithoutGmail();
    void attachments_pickedRemovedByKeyAndFooter();
    void attachments_footerAroundTheLimit_data();
    void attachments_footerAroundTheLimit();
    void photos_sentUnderTheirFileNames();
    void alert_showsFailureAndClearsIt();
    void send_answeredAfterWindowDeleted();
    void hugeMessage_windowOpensAtOnce_data();
    void hugeMessage_windowOpensAtOnce();
    void forward_htmlQuoteKeepsItsLines();
    void screenshots_lightAndDark();

private:
    // One attempt: opens the compose window on a huge message, with the watch running.
    void openHugeMessage(StretchWatch &watch, int kind);
    std::unique_ptr<ViewRig> rig();
};

// A fresh store for each test, with one sender and three contacts chosen for the suggestion tests:
// "an" matches all three, "ann" matches Anna and Ann Lee, "and" matches Andy alone. Keep the rig
// declared before the views: locals are destroyed in reverse, and a view uses the rig's store and
// is a child of its window.
std::unique_ptr<ViewRig> TestComposeView::rig()
{
    auto r = std::make_unique<ViewRig>();
    MailStoreTesting t(*r->store);
    t.setAliases({ { ann, { annAlias() } } });
    t.setContacts({ { "anna@acme.com", Contact { "anna@acme.com", "Anna Berg", 5, r->clock.now() } },
        { "andy@acme.com", Contact { "andy@acme.com", "", 9, r->clock.now() } },
        { "ann.lee@acme.com", Contact { "ann.lee@acme.com", "Ann Lee", 3, r->clock.now() } } });
    return r;
}

// Qt Test calls this before the first test function, so the stub is in place before a compose
// window exists.
void TestComposeView::initTestCase()
{
    useStubPreviewWhenAsked();
}

// An empty quoteHeader means the quoted section must be hidden. The letter has a Bcc in each row
// that uses it, yet only the draft row expects the field: a reply or a forward must not take over
// hidden recipients.
void TestComposeView::form_titleFieldsAndSections_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("bcc");
    QTest::addColumn<QString>("quoteHeader");

    QTest::newRow("new") << int(ComposeContext::Kind::newMessage) << "New Message" << false << "";
    QTest::newRow("reply all") << int(ComposeContext::Kind::replyAll) << "Reply" << false << "Quoted message";
    QTest::newRow("forward") << int(ComposeContext::Kind::forward) << "Forward" << false << "Forwarded message";
    QTest::newRow("draft with bcc") << int(ComposeContext::Kind::draft) << "Draft" << true << "";
}

void TestComposeView::form_titleFieldsAndSections()
{
    QFETCH(int, kind);
    auto r = rig();
    MessageDetail m = letter();
    m.bcc = QStringLiteral("hidden@acme.com");
    ComposeContext c = contextOf(ComposeContext::Kind(kind), m);
    // contextOf() was given the letter for each kind; a new message has to start without it.
    if (c.kind == ComposeContext::Kind::newMessage)
        c.message.reset();
    ComposeView view(*r->store, c, r->window());
    QVERIFY(opened(view));
    // QTEST compares with the named column of the current data row, so title needs no QFETCH.
    QTEST(view.windowTitle(), "title");
    QVERIFY(view.windowModality() == Qt::WindowModal);
    QVERIFY(view.minimumSize() == QSize(680, 620));
    QFETCH(bool, bcc);
    // Without a Bcc the field is not created at all, rather than hidden, hence the check for null.
    QCOMPARE(child<QLineEdit>(&view, "compose-bcc") != nullptr, bcc);
    if (bcc) {
        // Emptied, the field stays for as long as the window is open.
        QLineEdit *field = child<QLineEdit>(&view, "compose-bcc");
        QCOMPARE(field->text(), QStringLiteral("hidden@acme.com"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(view.session()->bcc(), QString());
        QVERIFY(field->isVisible());
    }
    QFETCH(QString, quoteHeader);
    // Unlike the Bcc field, the section exists for each kind and is merely hidden when there is no
    // quote.
    QWidget *quoted = child<QWidget>(&view, "quoted-section");
    QCOMPARE(quoted->isVisible(), !quoteHeader.isEmpty());
    if (!quoteHeader.isEmpty()) {
        QCOMPARE(child<QLabel>(&view, "quoted-header")->text(), quoteHeader);
        // Four lines show; the message keeps the whole quote.
        const QString shown = child<QLabel>(&view, "quoted-text")->text();
        // Three line breaks make four lines.
        QCOMPARE(shown.count(u'\n'), 3);
        QVERIFY(view.session()->quotePlain().contains(QLatin1String("six")));
    }
    // Compared with the session rather than with fixed text: what matters here is that the widgets
    // show the session's values.
    QCOMPARE(child<QLineEdit>(&view, "compose-to")->text(), view.session()->to());
    QCOMPARE(child<QLineEdit>(&view, "compose-subject")->text(), view.session()->subject());
    QCOMPARE(child<QComboBox>(&view, "compose-from")->currentText(), QStringLiteral("Ann <ann@example.com>"));
}

void TestComposeView::signature_toggleAndCaption()
{
    auto r = rig();
    // Replaces the rig's aliases before the window opens: the first identity has a signature, the
    // second has neither a signature nor a display name.
    MailStoreTesting(*r->store).setAliases(
        { { ann, { annAlias(), SendAsAlias { ann, "team@example.com", "", "", false } } } });
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    QWidget *section = child<QWidget>(&view, "compose-signature-section");
    QVERIFY(section->isVisible());
    QCOMPARE(child<QLabel>(&view, "signature-caption")->text(),
        QStringLiteral("Synced from Gmail settings for ann@example.com."));
    QWidget *preview = child<QWidget>(&view, "signature-preview");
    QVERIFY(preview && preview->isVisible());

    QCheckBox *toggle = child<QCheckBox>(&view, "compose-signature");
    toggle->click();
    QVERIFY(!view.session()->useSignature());
    // isVisibleTo() asks whether the preview itself is hidden within the view. A plain
    // !isVisible() would also hold if the whole window were off screen.
    QVERIFY(!preview->isVisibleTo(&view));
    QVERIFY(toggle->isVisible());
    QVERIFY(child<QLabel>(&view, "signature-caption")->isVisible());
    QVERIFY(!view.session()->isChanged()); // the switch is not an edit

    // An identity without a signature (and no mobile signature) has no section at all.
    QComboBox *from = child<QComboBox>(&view, "compose-from");
    QCOMPARE(from->itemText(1), QStringLiteral("team@example.com"));
    from->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by the
    // user, so the test emits it to act as one.
    emit from->activated(1);
    QCOMPARE(view.session()->from()->email, QStringLiteral("team@example.com"));
    QVERIFY(!section->isVisible());

    // A usable mobile signature is in effect for every identity of the account.
    MailStoreTesting(*r->store).mutateAccountSettings([](QHash<QString, AccountSettings> &s) {
        s[ann].useMobileSignature = true;
        s[ann].mobileSignature = QStringLiteral("Sent from my desk");
    });
    QTRY_VERIFY(section->isVisible());
    QCOMPARE(child<QLabel>(&view, "signature-caption")->text(), QStringLiteral("Mobile signature from Settings."));
}

// Send needs two things: a sender and something other than blanks in To. The first window has a
// sender and lacks the recipient, the second has it the other way round.
void TestComposeView::sendButton_followsSenderAndTo()
{
    auto r = rig();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    QPushButton *send = child<QPushButton>(&view, "compose-send");
    QLineEdit *to = child<QLineEdit>(&view, "compose-to");
    QVERIFY(!send->isEnabled());
    to->setFocus();
    QTest::keyClicks(to, QStringLiteral(" \t "));
    QVERIFY(!send->isEnabled());
    // One letter is enough although it is no address: the button does not check the form of what
    // is typed.
    QTest::keyClicks(to, QStringLiteral("x"));
    QVERIFY(send->isEnabled());

    // The second window is made after the aliases are gone, so a complete address in To still
    // leaves Send disabled.
    MailStoreTesting(*r->store).setAliases({});
    ComposeView none(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(none));
    QTest::keyClicks(child<QLineEdit>(&none, "compose-to"), QStringLiteral("bob@acme.com"));
    QVERIFY(!child<QPushButton>(&none, "compose-send")->isEnabled());
}

// Return in a field never presses a button (the first push button would be Qt's default); on a
// focused button it presses that button.
void TestComposeView::returnInAField_pressesNoButton()
{
    auto r = rig();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    QSignalSpy finished(&view, &QDialog::finished);
    // Looks through the top-level widgets of the application, so a file dialog is found whatever
    // its name or parent. Both returns are cast to the same pointer type because the lambda's
    // return type is deduced from them.
    const auto fileDialog = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QFileDialog *>(w) && w->isVisible())
                return static_cast<QFileDialog *>(w);
        }
        return static_cast<QFileDialog *>(nullptr);
    };
    for (const char *name : { "compose-to", "compose-cc", "compose-subject" }) {
        QLineEdit *field = child<QLineEdit>(&view, name);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("zed@example.org")); // no suggestion
        QTest::keyClick(field, Qt::Key_Return);
        // The keypad's Enter is a key of its own, apart from Return, and a dialog treats both as a
        // press of its default button.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        // Lets queued events run, so that a dialog about to open would be seen by the next check.
        QCoreApplication::processEvents();
        QVERIFY2(!fileDialog(), name);
        QVERIFY(field->hasFocus());
    }
    // QDialog clicks its default button on Return. With none marked as default, a button added
    // later cannot quietly take that role without failing here.
    for (QPushButton *b : view.findChildren<QPushButton *>())
        QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
    QCOMPARE(finished.count(), 0);
    QVERIFY(r->gmail.requests("POST", QStringLiteral("/gmail/v1/users/me/messages/send")).isEmpty());

    // The other half of the rule: with the focus on the button itself, Return has to work, or the
    // keyboard could not open the picker.
    auto *attach = child<QPushButton>(&view, "add-file");
    attach->setFocus();
    QTRY_VERIFY(attach->hasFocus());
    QTest::keyClick(attach, Qt::Key_Return);
    QTRY_VERIFY(fileDialog());
    fileDialog()->reject();
}

void TestComposeView::suggestions_popupNarrowsAndCompletes()
{
    auto r = rig();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    // The lookup is by QLineEdit and the cast is unchecked: it relies on both address fields being
    // RecipientField objects, whose completer() is used below.
    auto *to = static_cast<RecipientField *>(child<QLineEdit>(&view, "compose-to"));
    auto *cc = static_cast<RecipientField *>(child<QLineEdit>(&view, "compose-cc"));
    QAbstractItemView *popup = to->completer()->popup();

    to->setFocus();
    QTRY_VERIFY(to->hasFocus());
    // Only the part after the last comma is looked up. Here that is "an", which matches all three
    // contacts of the rig, while the finished address before it plays no part.
    QTest::keyClicks(to, QStringLiteral("bob@acme.com, an"));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 3);
    // The part is now "ann": Anna Berg and Ann Lee stay, Andy goes.
    QTest::keyClicks(to, QStringLiteral("n"));
    QTRY_COMPARE(popup->model()->rowCount(), 2);
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("Anna Berg"));
    // The field's height, mapped to the screen, is the first pixel row below it; one pixel of
    // overlap is allowed.
    QVERIFY(popup->geometry().top() >= to->mapToGlobal(QPoint(0, to->height())).y() - 1); // under the field

    // Keyboard: down to the first row, Return.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());
    // The choice replaces "ann" alone, keeps the earlier recipient, and ends with a comma and a
    // blank so that the next address can be typed at once.
    QCOMPARE(to->text(), QStringLiteral("bob@acme.com, Anna Berg <anna@acme.com>, "));
    QCOMPARE(view.session()->to(), to->text());

    // Cc has its own rows; the Subject field none.
    cc->setFocus();
    QTRY_VERIFY(cc->hasFocus());
    // "and" matches Andy alone, so a count of one shows that Cc filters by its own text and not by
    // the To field's.
    QTest::keyClicks(cc, QStringLiteral("and"));
    QTRY_VERIFY(cc->completer()->popup()->isVisible());
    QCOMPARE(cc->completer()->popup()->model()->rowCount(), 1);
    QLineEdit *subject = child<QLineEdit>(&view, "compose-subject");
    // Leaving the field closes its rows; neither popup may stay open over the Subject field.
    subject->setFocus();
    QTRY_VERIFY(!cc->completer()->popup()->isVisible());
    QVERIFY(!popup->isVisible());
}

// Esc closes the rows until the text changes: the focus coming back from the popup, leaving the
// field and coming back, or new contacts do not open them again; the window and the text stay.
void TestComposeView::suggestions_escapeClosesUntilTextChanges()
{
    auto r = rig();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    auto *to = static_cast<RecipientField *>(child<QLineEdit>(&view, "compose-to"));
    QAbstractItemView *popup = to->completer()->popup();
    // Owned by the popup, so it needs no delete.
    auto *counter = new ShowCounter(popup);

    to->setFocus();
    QTRY_VERIFY(to->hasFocus());
    QTest::keyClicks(to, QStringLiteral("an"));
    QTRY_VERIFY(popup->isVisible());
    // Taken once the rows are up, so later checks count from here and do not depend on how many
    // Show events the first opening took.
    const int shown = counter->shows;
    // The second Esc comes when the rows are already closed. It must neither bring them back nor
    // close the window, which is checked after the loop.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        // Long enough for a delayed reopening to happen; the counter would also notice one that
        // had closed again by then.
        QTest::qWait(600);
        QVERIFY(!popup->isVisible());
        QCOMPARE(counter->shows, shown);
    }
    QVERIFY(view.isVisible());
    QTRY_VERIFY(to->hasFocus());
    QCOMPARE(to->text(), QStringLiteral("an"));

    // Away and back, and a contact learnt meanwhile: still closed.
    child<QLineEdit>(&view, "compose-subject")->setFocus();
    // Both new contacts match "an", so there would be rows to show if the field opened them on new
    // contacts or on getting the focus back.
    MailStoreTesting(*r->store).setContacts({ { "anders@acme.com", Contact { "anders@acme.com", "Anders", 1, r->clock.now() } },
        { "anna@acme.com", Contact { "anna@acme.com", "Anna Berg", 5, r->clock.now() } } });
    to->setFocus();
    QTRY_VERIFY(to->hasFocus());
    QTest::qWait(300);
    QCOMPARE(counter->shows, shown);

    // Typing opens them again.
    QTest::keyClicks(to, QStringLiteral("n"));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(counter->shows, shown + 1);
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("Anna Berg"));
}

void TestComposeView::escape_onlyWhileUnchangedAndIdle()
{
    auto r = rig();
    {
        ComposeView view(*r->store, contextOf(ComposeContext::Kind::reply, letter()), r->window());
        QSignalSpy finished(&view, &QDialog::finished);
        QVERIFY(opened(view));
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1); // unchanged: closes
    }
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::reply, letter()), r->window());
    QSignalSpy finished(&view, &QDialog::finished);
    QVERIFY(opened(view));
    // The property is read before and after typing, so it has to follow the session's isChanged()
    // and not be fixed at opening.
    QVERIFY(!view.property("hasChanges").toBool());
    QTest::keyClicks(child<QPlainTextEdit>(&view, "compose-body"), QStringLiteral("Thanks"));
    QVERIFY(view.session()->isChanged());
    QVERIFY(view.property("hasChanges").toBool()); // what the root window reads
    QTest::keyClick(&view, Qt::Key_Escape);
    // Calls reject() directly because the dialog's close event ends there too: ignoring the Esc
    // key alone would not protect the text.
    view.reject(); // the close button
    QCOMPARE(finished.count(), 0);
    QVERIFY(view.isVisible());
    QVERIFY(!view.draftDialog()); // no question either: Cancel asks
}

// The discard button names what is lost: the whole text for a new reply, but only the latest edits
// for a draft that already exists.
void TestComposeView::cancel_asksAndDiscardsWithoutGmail_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("discard");
    QTest::newRow("reply") << int(ComposeContext::Kind::reply) << "Delete Draft";
    QTest::newRow("draft") << int(ComposeContext::Kind::draft) << "Discard Changes";
}

void TestComposeView::cancel_asksAndDiscardsWithoutGmail()
{
    QFETCH(int, kind);
    QFETCH(QString, discard);
    auto r = rig();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind(kind), letter()), r->window());
    QSignalSpy finished(&view, &QDialog::finished);
    QVERIFY(opened(view));
    // One character makes the message changed; without an edit Cancel would have nothing to ask
    // about.
    QTest::keyClicks(child<QLineEdit>(&view, "compose-subject"), QStringLiteral("!"));
    // Cleared after opening, so the request check at the end sees only what came after the edit.
    r->gmail.clearLog();

    QTest::mouseClick(child<QPushButton>(&view, "compose-cancel"), Qt::LeftButton);
    QTRY_VERIFY(view.draftDialog() && view.draftDialog()->isVisible());
    // The question is in the dialog itself: a window manager may cut or hide its title.
    QCOMPARE(shownText(view.draftDialog()), QStringLiteral("Save this message as a draft?"));
    QCOMPARE(child<QPushButton>(view.draftDialog(), "discard-draft")->text(), discard);
    // Keep Editing has to take back the session's confirmClose() as well as close the question, so
    // that the next Cancel can ask again.
    child<QPushButton>(view.draftDialog(), "keep-editing")->click();
    QTRY_VERIFY(!view.draftDialog());
    QVERIFY(view.isVisible());
    QVERIFY(!view.session()->confirmClose());

    child<QPushButton>(&view, "compose-cancel")->click();
    QTRY_VERIFY(view.draftDialog());
    // Discarding closes the window by itself: finished() must come once, with no further click.
    child<QPushButton>(view.draftDialog(), "discard-draft")->click();
    QTRY_COMPARE(finished.count(), 1);
    // A new reply's changes go without a word to Gmail (a draft's own lookup may still run).
    if (ComposeContext::Kind(kind) == ComposeContext::Kind::reply)
        QVERIFY(r->gmail.requests().isEmpty());
}

void TestComposeView::attachments_pickedRemovedByKeyAndFooter()
{
    auto r = rig();
    QTemporaryDir dir;
    const QString a = dir.filePath("notes.txt"), b = dir.filePath("plan.pdf");
    // Each file is closed when its QFile leaves the loop body, so all 1500 bytes are on disk
    // before the dialog names the path.
    for (const QString &path : { a, b }) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1500, 'x'));
    }
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    QLabel *footer = child<QLabel>(&view, "attachments-footer");
    QVERIFY(!footer->isVisible());

    child<QPushButton>(&view, "add-file")->click();
    QFileDialog *picker = nullptr;
    // The assignment is inside the retried condition, so the picker is looked up again until it
    // exists. The extra parentheses mark it as intended.
    QTRY_VERIFY((picker = view.findChild<QFileDialog *>("file-picker")));
    QCOMPARE(picker->fileMode(), QFileDialog::ExistingFiles);
    QVERIFY(picker->windowModality() == Qt::WindowModal);
    // The dialog's answer, as the desktop's own file chooser would give it.
    emit picker->filesSelected({ a, b });
    // The answer was given by hand above, so the dialog is closed with reject(), which does not
    // emit filesSelected() a second time.
    picker->reject();
    QTRY_COMPARE(view.findChildren<QWidget *>("compose-attachment").size(), 2);
    QTRY_VERIFY(footer->isVisible());
    // Twice 1500 bytes is 3000, which is 3 kB in units of 1000; in units of 1024 it would be 2.9.
    QCOMPARE(footer->text(), QStringLiteral("3 kB of 25 MB."));

    QList<QWidget *> rows = view.findChildren<QWidget *>("compose-attachment");
    view.activateWindow();
    // Delete acts on the row that has the focus, and the window has to be active again after the
    // picker for focus to work.
    rows.first()->setFocus();
    QTest::keyClick(rows.first(), Qt::Key_Delete);
    QCOMPARE(view.session()->attachments().size(), 1);
    // The session drops the file at once, while its row may go a little later, so the rows are
    // waited for.
    QTRY_COMPARE(view.findChildren<QWidget *>("compose-attachment").size(), 1);
    // Looked up again because the row pointers gathered above may belong to deleted widgets.
    QWidget *last = view.findChildren<QWidget *>("compose-attachment").first();
    child<QAbstractButton>(last, "remove-attachment")->click();
    QVERIFY(view.session()->attachments().isEmpty());
    QTRY_VERIFY(!footer->isVisible());
}

// The limit applies to the sum of carried and picked bytes. An empty footer means the label must
// be hidden; accepted matters only in rows that pick a file.
void TestComposeView::attachments_footerAroundTheLimit_data()
{
    // A binary megabyte, so 5 and 20 of them add up to the limit exactly: 25 * 1048576 = 26214400
    // bytes, which the footer shows as 26.2 MB in decimal units.
    const qint64 mb = 1024 * 1024;
    const qint64 limit = ComposeSession::attachmentLimit;
    QTest::addColumn<qint64>("carried"); // a forwarded message's attachment, 0 for a new message
    QTest::addColumn<qint64>("picked");  // a file picked in the file dialog, 0 for none
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("footer");

    QTest::newRow("small") << 0ll << 1536ll << true << "1.5 kB of 25 MB.";
    QTest::newRow("one byte under the limit") << 0ll << limit - 1 << true << "26.2 MB of 25 MB.";
    QTest::newRow("at the limit") << 0ll << limit << true << "26.2 MB of 25 MB.";
    QTest::newRow("one byte over the limit") << 0ll << limit + 1 << false << "";
    QTest::newRow("carried and picked up to the limit") << 5 * mb << 20 * mb << true << "26.2 MB of 25 MB.";
    // The picked file is refused as a whole and the carried one stays: 5 * 1048576 = 5242880
    // bytes, shown as 5.2 MB.
    QTest::newRow("carried and picked one byte over") << 5 * mb << 20 * mb + 1 << false << "5.2 MB of 25 MB.";
    // Over the limit before anything is picked: an attachment that comes with a forwarded message
    // is kept and counted, not refused.
    QTest::newRow("carried, one byte over") << limit + 1 << 0ll << true << "26.2 MB of 25 MB.";
}

// The footer around the limit (25 MiB, named "25 MB"), counted in decimal units as every size is.
void TestComposeView::attachments_footerAroundTheLimit()
{
    QFETCH(qint64, carried);
    QFETCH(qint64, picked);
    QFETCH(bool, accepted);
    QFETCH(QString, footer);
    auto r = rig();
    std::optional<MessageDetail> message;
    // A carried size turns the case into a forward. The size is just stated in the attachment's
    // details, so no such data has to be made.
    if (carried) {
        message = letter();
        message->attachments = { AttachmentInfo { "m1", "a1", "big.iso", "application/octet-stream", carried } };
    }
    ComposeView view(*r->store, contextOf(message ? ComposeContext::Kind::forward : ComposeContext::Kind::newMessage, message),
        r->window());
    QVERIFY(opened(view));
    // One for a forward with its carried attachment, otherwise zero, so the check below counts
    // just the picked file.
    const int before = view.session()->attachments().size();
    if (picked) {
        QTemporaryDir dir;
        const QString path = dir.filePath("picked.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Gives the file its length without writing 25 MB of content.
        QVERIFY(f.resize(picked));
        f.close();
        child<QPushButton>(&view, "add-file")->click();
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = view.findChild<QFileDialog *>("file-picker")));
        emit picker->filesSelected({ path });
        picker->reject();
        // Checked straight after the signal, with no waiting: the session has to decide on the
        // file at once. The folder and its file are deleted when this block ends.
        QCOMPARE(view.session()->attachments().size(), before + (accepted ? 1 : 0));
        if (!accepted) {
            QTRY_VERIFY(view.alert() && view.alert()->isVisible());
            QCOMPARE(view.alert()->text(), QStringLiteral("Attachments are limited to 25 MB per message."));
        }
    }
    QLabel *label = child<QLabel>(&view, "attachments-footer");
    // The label exists even when there is nothing to show, so its own visibility inside the window
    // is what counts.
    QTRY_COMPARE(label->isVisibleTo(&view), !footer.isEmpty());
    if (!footer.isEmpty())
        QCOMPARE(label->text(), footer);
}

// Photos picked in the photo dialog keep the names they have on disk, a converted HEIC photo its
// base name; the rows show them and the sent message names its parts so.
void TestComposeView::photos_sentUnderTheirFileNames()
{
    auto r = rig();
    QTemporaryDir dir;
    // Blanks and a letter outside ASCII make the name one that a mail header cannot carry as plain
    // text.
    const QString png = dir.filePath(QStringLiteral("photo of the café.png"));
    QImage image(24, 16, QImage::Format_RGB888);
    image.fill(Qt::red);
    QVERIFY(image.save(png, "PNG"));
    // Two dots in the name: the conversion may replace the last suffix alone, giving "IMG
    // 0042.edited.jpg" and not "IMG 0042.jpg".
    const QString heic = dir.filePath(QStringLiteral("IMG 0042.edited.HEIC"));
    // If the tool is not installed, findExecutable() gives an empty path, execute() returns a
    // value other than 0, and the message names the package that is needed.
    QVERIFY2(QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("heif-enc")),
                 { QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), heic, png })
            == 0,
        "heif-enc (libheif-examples) makes the fixture photo");

    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    child<QPushButton>(&view, "add-photo")->click();
    QFileDialog *picker = nullptr;
    QTRY_VERIFY((picker = view.findChild<QFileDialog *>("photo-picker")));
    emit picker->filesSelected({ png, heic });
    picker->reject();
    QTRY_COMPARE(view.findChildren<QWidget *>("compose-attachment").size(), 2);
    QStringList names;
    for (QWidget *row : view.findChildren<QWidget *>("compose-attachment"))
        names.append(child<QLabel>(row, "attachment-name")->text());
    QCOMPARE(names, QStringList({ "photo of the café.png", "IMG 0042.edited.jpg" }));

    QTest::keyClicks(child<QLineEdit>(&view, "compose-to"), QStringLiteral("bob@acme.com"));
    QTest::keyClicks(child<QLineEdit>(&view, "compose-subject"), QStringLiteral("Photos"));
    child<QPushButton>(&view, "compose-send")->click();
    QTRY_COMPARE_WITH_TIMEOUT(r->gmail.uploads.size(), 1, 5000);
    QByteArray raw = r->gmail.uploads.first().raw;
    // Long mail headers are folded: a line break followed by a blank or a tab continues the line.
    // Joining them lets the patterns below match a header as one line.
    raw.replace("\r\n ", " ").replace("\r\n\t", " ");
    QStringList sent;
    const QRegularExpression disposition(QStringLiteral("Content-Disposition: attachment; filename=\"([^\"]*)\""));
    // Latin-1 maps each byte to one character, so no byte of the message is lost or merged before
    // the search.
    for (auto m = disposition.globalMatch(QString::fromLatin1(raw)); m.hasNext();) {
        const QString name = m.next().captured(1);
        // A name outside ASCII travels as an encoded word, =?UTF-8?B?...?= with Base64 inside. The
        // pattern expects the whole name in a single such word; a name that does not match is
        // taken as it stands.
        const QRegularExpression word(QStringLiteral("^=\\?UTF-8\\?B\\?([^?]*)\\?=$"));
        const QRegularExpressionMatch encoded = word.match(name);
        sent.append(encoded.hasMatch() ? QString::fromUtf8(QByteArray::fromBase64(encoded.captured(1).toLatin1())) : name);
    }
    // Same names in the same order as the rows, so a swap between the two files would fail as
    // well.
    QCOMPARE(sent, names);
    QVERIFY(raw.contains("Content-Type: image/png; name="));
    // The HEIC photo leaves as a JPEG: its type and its name have to change together.
    QVERIFY(raw.contains("Content-Type: image/jpeg; name=\"IMG 0042.edited.jpg\""));
}

void TestComposeView::alert_showsFailureAndClearsIt()
{
    auto r = rig();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(view));
    // Goes to the session directly, without the file dialog: the window has to show a failure it
    // did not cause itself. The data is one byte over the limit.
    view.session()->addAttachment(
        "big.bin", "application/octet-stream", QByteArray(ComposeSession::attachmentLimit + 1, 'b'));
    QTRY_VERIFY(view.alert() && view.alert()->isVisible());
    QCOMPARE(view.alert()->text(), QStringLiteral("Attachments are limited to 25 MB per message."));
    // OK has to clear the failure in the session too, not just close the alert.
    child<QPushButton>(view.alert(), "alert-ok")->click();
    QTRY_VERIFY(!view.alert());
    QVERIFY(!view.session()->failure());
    QVERIFY(view.isVisible());
}

// The upload answers only after the window was closed and deleted: the send still finishes,
// busy is cleared, and nothing touches the deleted widgets.
void TestComposeView::send_answeredAfterWindowDeleted()
{
    auto r = rig();
    // The 400 ms leave time to delete the window between the arrival of the request and its
    // answer. Queued before Send is clicked, so the answer is ready for that request.
    r->gmail.enqueue("POST", FakeGmailHost::uploadPath("messages/send"),
        FakeHttpServer::Answer::json(200, QJsonObject { { "id", "s1" }, { "threadId", "t9" } }).delayed(400));
    // On the heap because the test deletes it halfway through, while the send is running.
    auto *view = new ComposeView(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
    QVERIFY(opened(*view));
    QTest::keyClicks(child<QLineEdit>(view, "compose-to"), QStringLiteral("bob@acme.com"));
    QTest::keyClicks(child<QLineEdit>(view, "compose-subject"), QStringLiteral("Late"));
    // A QPointer turns null when the session is destroyed, so the test can see both that it
    // outlives the window and that it goes away in the end.
    QPointer<ComposeSession> session = view->session();
    // Starts as true, so the final check also fails if busyChanged() is not emitted at all. The
    // session is the connection's context, which ends the connection along with it.
    bool busyWhenIdle = true;
    connect(session, &ComposeSession::busyChanged, session, [&] { busyWhenIdle = session->busy(); });

    child<QPushButton>(view, "compose-send")->click();
    QVERIFY(session->busy());
    // While sending, the progress bar shows and Send is hidden; Cancel stays in place but
    // disabled.
    QVERIFY(!child<QPushButton>(view, "compose-send")->isVisible());
    QVERIFY(child<QProgressBar>(view, "compose-progress")->isVisible());
    QVERIFY(!child<QPushButton>(view, "compose-cancel")->isEnabled());
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(view->isVisible()); // busy: no dismissal
    // The window is deleted only once the host has the request; earlier, the test would not cover
    // a send under way.
    QTRY_COMPARE(r->gmail.requests("POST", FakeGmailHost::uploadPath("messages/send")).size(), 1);
    delete view;
    QVERIFY(session); // still sending
    // Nobody deletes the session here: it has to end by itself after the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!session, 5000);
    QVERIFY(!busyWhenIdle);
}

// The quote label has room for four lines. In a reply these are the attribution and the first
// three paragraphs; in a forward the four header lines fill it and no paragraph shows.
void TestComposeView::hugeMessage_windowOpensAtOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("firstLines");
    const QString date = QStringLiteral("Wednesday, March 4, 2026 at 4:07 PM");
    QTest::newRow("reply") << int(ComposeContext::Kind::reply) << "Quoted message"
                           << "On " + date + ", Bob <bob@acme.com> wrote:\n> Paragraph 0 of a long message.\n> Paragraph 1 of a long message.\n> Paragraph 2 of a long message.";
    QTest::newRow("forward") << int(ComposeContext::Kind::forward) << "Forwarded message"
                             << "---------- Forwarded message ---------\nFrom: Bob <bob@acme.com>\nDate: " + date
            + "\nSubject: Quarterly plans";
}

// Measures the longest stretch of work while the window opens, over attempts that each build a new
// rig and window.
void TestComposeView::hugeMessage_windowOpensAtOnce()
{
    QFETCH(int, kind);
    const double longest = StretchWatch::leastLongestCpuMs([&](StretchWatch &watch) {
        openHugeMessage(watch, kind);
        // A failed check in openHugeMessage() leaves only that function, so the result is handed
        // on here.
        return !QTest::currentTestFailed();
    });
    QVERIFY2(longest < StretchWatch::limitMs, qPrintable(QString::number(longest)));
}

// Called from a test function, so the QTEST checks in it read the header and firstLines columns of
// the current row.
void TestComposeView::openHugeMessage(StretchWatch &watch, int kind)
{
    auto r = rig();
    {
        // The web engine starts with the first signature preview of the process: not measured.
        ComposeView warm(*r->store, contextOf(ComposeContext::Kind::newMessage), r->window());
        QVERIFY(opened(warm));
        // Gives the first preview time to start up before the measurement.
        QTest::qWait(200);
    }
    MessageDetail m = letter();
    m.isHTML = true;
    m.body.clear();
    // Until the text has 30 * 1048576 characters. At up to 49 characters each that takes about
    // 640,000 paragraphs.
    for (int i = 0; m.body.size() < 30 * 1024 * 1024; ++i)
        m.body += QStringLiteral("<p>Paragraph %1 of a <b>long</b> message.</p>").arg(i);

    // Started after the text is built, so the fixture's own cost is left out, and before the
    // constructor, whose work must count.
    watch.start();
    ComposeView view(*r->store, contextOf(ComposeContext::Kind(kind), m), r->window());
    QVERIFY(opened(view));
    // Open with its fields, the quote's header showing while its text is made.
    QCOMPARE(child<QLineEdit>(&view, "compose-subject")->text(), view.session()->subject());
    QVERIFY(child<QWidget>(&view, "quoted-section")->isVisible());
    QTEST(child<QLabel>(&view, "quoted-header")->text(), "header");
    QTRY_VERIFY_WITH_TIMEOUT(!view.session()->quotePending(), 60000);
    QTEST(child<QLabel>(&view, "quoted-text")->text(), "firstLines");
    // The label shows the start; this checks that the end of the last paragraph is in the quote
    // too, so the text was not cut.
    QVERIFY(view.session()->quotePlain().endsWith(QLatin1String("long message.")));
    // Work that follows the finished quote, such as laying out the label, still falls within the
    // measurement.
    QTest::qWait(100);
    watch.stop();
}

void TestComposeView::forward_htmlQuoteKeepsItsLines()
{
    // An attribution above a quote, and a heading, each end a line of the text part.
    auto r = rig();
    MessageDetail m = letter();
    m.isHTML = true;
    // There is no line break in the source, so the breaks expected below have to come from the
    // tags: one after the attribution, a blank line before the heading and one after it.
    m.body = QStringLiteral("<div>On Mon, Alice Lindqvist wrote:</div><blockquote type=cite>Can you double-check the "
                            "figures?</blockquote><h2>Totals</h2>All fine.");
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::forward, m), r->window());
    QVERIFY(opened(view));
    // An HTML quote is made after the window opens; quotePlain() is complete once quotePending()
    // is false.
    QTRY_VERIFY_WITH_TIMEOUT(!view.session()->quotePending(), 5000);
    const QString quote = view.session()->quotePlain();
    QVERIFY2(quote.contains(QLatin1String("Alice Lindqvist wrote:\nCan you double-check the figures?\n\nTotals\nAll fine.")),
             qPrintable(quote));
}

void TestComposeView::screenshots_lightAndDark()
{
    auto r = rig();
    MessageDetail m = letter();
    m.attachments = { AttachmentInfo { "m1", "a1", "quarterly-report-final.pdf", "application/pdf", 482'113 } };
    ComposeView view(*r->store, contextOf(ComposeContext::Kind::forward, m), r->window());
    // Sized before it is shown, so both pictures have the same layout.
    view.resize(720, 900);
    QVERIFY(opened(view));
    QTest::keyClicks(child<QLineEdit>(&view, "compose-to"), QStringLiteral("Dana <dana@acme.com>"));
    QPlainTextEdit *body = child<QPlainTextEdit>(&view, "compose-body");
    QTest::keyClicks(body, QStringLiteral("Dana, see below."));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, QStringLiteral("Ann"));
    QWidget *preview = child<QWidget>(&view, "signature-preview");
    QVERIFY(preview);
    QCOMPARE(view.findChildren<QWidget *>("compose-attachment").size(), 1); // the carried one
    // 482113 bytes in units of 1000, rounded to one decimal.
    QCOMPARE(child<QLabel>(&view, "attachments-footer")->text(), QStringLiteral("482.1 kB of 25 MB."));
    // The web view reports the signature's height; a stand-in keeps the starting 40.
    if (qEnvironmentVariableIsEmpty("ZORVEL_STUB_WEB"))
        QTRY_VERIFY_WITH_TIMEOUT(preview->height() != 40, 15000);
    // Time for the last repaint after the preview has changed its height.
    QTest::qWait(300);

    // The palette belongs to the whole application, so it is kept here and put back after both
    // themes.
    const QPalette original = QApplication::palette();
    for (const bool dark : { false, true }) {
        QApplication::setPalette(testPalette(dark));
        // The palette change reaches the widgets and the web preview through events, which have to
        // run before the picture is taken.
        QTest::qWait(300);
        const QImage image = view.grab().toImage();
        QVERIFY(
            !saveScreenshot(image, dark ? QStringLiteral("compose-dark") : QStringLiteral("compose-light")).isEmpty());
        // The canvas beside the cards, and a card under the To field, in this theme's colours.
        const QColor canvas = image.pixelColor(4, image.height() / 2);
        QCOMPARE(canvas, Palette::canvas.resolve(testPalette(dark)));
        QWidget *to = child<QWidget>(&view, "compose-to");
        // Four pixels left of the To field, so on the card around it and not on the field.
        const QPoint beside = to->mapTo(&view, QPoint(-4, to->height() / 2));
        QVERIFY(!(image.pixelColor(beside) == canvas));
        // The window's own controls, not the desktop style's grey: Cancel on the field fill, Send
        // on the accent, the From picker on the field fill.
        const auto fillOf = [&](const char *name) {
            QWidget *w = child<QWidget>(&view, name);
            return image.pixelColor(w->mapTo(&view, QPoint(4, w->height() / 2)));
        };
        // Each lookup is by QWidget and then cast, so a plain Qt control under the same name gives
        // null and fails here, even if its colour happened to match.
        QVERIFY(qobject_cast<PushButton *>(child<QWidget>(&view, "compose-cancel")));
        QVERIFY(qobject_cast<PushButton *>(child<QWidget>(&view, "compose-send")));
        QVERIFY(qobject_cast<PopUpButton *>(child<QWidget>(&view, "compose-from")));
        const QColor field = Palette::searchFill(false).resolve(testPalette(dark));
        QCOMPARE(fillOf("compose-cancel"), field);
        QCOMPARE(fillOf("compose-send"), Palette::accent.resolve(testPalette(dark)));
        QCOMPARE(fillOf("compose-from"), field);
    }
    QApplication::setPalette(original);
}

int main(int argc, char **argv)
{
    // Set before the application exists and before a time is converted, so the dates in the quotes
    // do not depend on the machine.
    qputenv("TZ", "Europe/Berlin");
    // The expected dates and sizes are in US English, such as "March 4, 2026 at 4:07 PM" and "26.2
    // MB" with a decimal point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return runWebTest<TestComposeView, QApplication>(argc, argv);
}

#include "tst_composeview.moc"
