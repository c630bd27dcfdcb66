/*
 * Puts a modal window around a compose session and lets the session decide what happens. The
 * constructor builds the widgets and connections, and the first show prepares the session and
 * copies its values into the form. Cancel and Send call the session directly; its signals come
 * back to swap the buttons, open the draft question or the alert, or close the window. The session
 * is created without a Qt parent and is held by a QPointer, because it can outlive the view, which
 * lets go of it through release.
 */
#include "ComposeView.h"
#include "ui/ConfirmationDialog.h"
#include "ui/DialogKeys.h"

#include "AddressFields.h"
#include "AttachmentsSection.h"
#include "FormSection.h"
#include "RecipientField.h"
#include "SignatureSection.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "viewmodels/ComposeSession.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Used twice: to cut the quote at line breaks, and to limit the height of the label where long
// lines wrap.
constexpr int quoteLines = 4;
// More than four wrapped lines of the window can hold: a quote of one long line is cut here.
constexpr qsizetype quotePreviewCharacters = 1000;

// The first lines of a quote, trimmed, found without copying or splitting the whole of it.
QString firstLines(const QString &quote)
{
    const QStringView text = QStringView(quote).trimmed();
    qsizetype end = -1;
    // Each pass moves end to the next line break, starting at 0 because end is -1. For
    // "a\nb\nc\nd\ne" it goes 1, 3, 5, 7 and left(7) keeps the first four lines. For "a\nb" the
    // second search fails, and the cut at 1000 characters keeps the whole text. A first line of
    // 1500 characters stops the loop at once and is cut to 1000.
    for (int line = 0; line < quoteLines; ++line) {
        end = text.indexOf(u'\n', end + 1);
        if (end < 0 || end > quotePreviewCharacters)
            break;
    }
    return text.left(end < 0 ? quotePreviewCharacters : std::min(end, quotePreviewCharacters)).toString();
}

// The lookup that runs when the window opens; its failure is not shown (Save and Send ask again).
QCoro::Task<void> lookUpDraftQuietly(QPointer<ComposeSession> session)
{
    if (!session)
        co_return;
    // An exception ends here, so none of them reaches the code that runs the background task.
    try {
        co_await session->resolveDraftID();
    } catch (...) { }
}

} // namespace

// The order matters: the session has to exist before buildForm, which dereferences it, and
// buildForm has to run before the form's widgets are connected, laid out and put in tab order.
ComposeView::ComposeView(MailStore &store, ComposeContext context, QWidget *parent)
    : QDialog(parent)
    , m_session(new ComposeSession(store, std::move(context)))
    , m_cancel(new PushButton(tr("Cancel"), this))
    , m_send(new PushButton(tr("Send"), PushButton::Kind::Prominent, this))
    , m_progress(new QProgressBar(this))
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("compose-view"));
    setWindowModality(Qt::WindowModal);
    // Return in an address field must not press an attachment button; Send is never the default.
    DialogKeys::keepReturnInFields(this);
    setMinimumSize(680, 620);
    setWindowTitle(m_session->title());
    setAccessibleName(m_session->title());

    // The toolbar: Cancel, the title, Send (or the progress of a save or send).
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 12, 16, 8);
    m_cancel->setObjectName(QStringLiteral("compose-cancel"));
    m_send->setObjectName(QStringLiteral("compose-send"));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Return would then
    // be able to press one of them.
    m_send->setDefault(false);
    m_send->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_progress->setObjectName(QStringLiteral("compose-progress"));
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    // As wide as Send, so the title does not shift when one takes the place of the other.
    m_progress->setFixedWidth(m_send->sizeHint().width());
    m_progress->setAccessibleName(tr("Sending"));
    m_progress->hide();
    m_title->setText(m_session->title());
    m_title->setFont(Fonts::system(15, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    toolbar->addWidget(m_cancel);
    toolbar->addWidget(m_title, 1);
    toolbar->addWidget(m_send);
    toolbar->addWidget(m_progress);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("compose-form"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas shows between the cards (a scroll area paints its viewport in the base colour).
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("compose-form-content"));
    scroll->setWidget(form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(scroll, 1);

    connect(m_cancel, &QPushButton::clicked, m_session, &ComposeSession::cancel);
    connect(m_send, &QPushButton::clicked, m_session, &ComposeSession::send);
    // The view is the context of every connection: a deleted view hears nothing more.
    connect(m_session, &ComposeSession::busyChanged, this, &ComposeView::updateButtons);
    connect(m_session, &ComposeSession::fieldsChanged, this, &ComposeView::updateButtons);
    // The root window reads this to raise a changed window instead of replacing it.
    const auto publishChanges = [this] {
        if (m_session)
            setProperty("hasChanges", m_session->isChanged());
    };
    connect(m_session, &ComposeSession::fieldsChanged, this, publishChanges);
    connect(m_session, &ComposeSession::attachmentsChanged, this, publishChanges);
    connect(m_session, &ComposeSession::useSignatureChanged, this, publishChanges);
    connect(m_session, &ComposeSession::fromChanged, this, &ComposeView::updateButtons);
    connect(m_session, &ComposeSession::confirmCloseChanged, this, &ComposeView::showDraftDialog);
    connect(m_session, &ComposeSession::failureChanged, this, &ComposeView::showAlert);
    connect(m_session, &ComposeSession::dismissRequested, this, &ComposeView::dismiss);
    connect(m_session, &ComposeSession::quoteChanged, this, &ComposeView::updateQuote);

    // Creates the widgets that the lines below use; m_fields, m_body, m_signature and the others
    // are null until this call.
    buildForm(store);
    // A mobile signature switched on or off in Settings changes what the signature section shows.
    connect(&store, &MailStore::accountSettingsChanged, m_signature, &SignatureSection::refresh);
    m_fields->setParent(form);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(14);
    auto *addresses = new FormSection(form);
    addresses->setObjectName(QStringLiteral("compose-addresses"));
    addresses->content()->addWidget(m_fields);
    column->addWidget(addresses);
    auto *body = new FormSection(form);
    body->setObjectName(QStringLiteral("compose-body-section"));
    body->content()->addWidget(m_body);
    column->addWidget(body);
    column->addWidget(m_attachments);
    column->addWidget(m_signature);
    column->addWidget(m_quoted);
    column->addStretch(1);

    // Each call places its second widget after its first, so the chain is built from the top of
    // the form downwards. Without a Bcc field, Subject follows Cc.
    setTabOrder(m_fields->fromPicker(), m_fields->toField());
    setTabOrder(m_fields->toField(), m_fields->ccField());
    setTabOrder(m_fields->bccField() ? m_fields->bccField() : m_fields->ccField(), m_fields->subjectField());
    setTabOrder(m_fields->subjectField(), m_body);
    applyColours();
    updateButtons();
}

ComposeView::~ComposeView()
{
    // The session may still be saving or sending: it deletes itself when that ends.
    if (m_session)
        m_session->release();
}

// Creates the parts of the form with the view as parent; the constructor then puts them into the
// scrolled column, which gives them their final parent. Needs a live session, since the sections
// keep a reference to it.
void ComposeView::buildForm(MailStore &store)
{
    m_fields = new AddressFields(store, *m_session, this);

    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("compose-body"));
    m_body->setAccessibleName(tr("Message"));
    m_body->setMinimumHeight(200);
    m_body->setFrameShape(QFrame::NoFrame);
    // Tab leaves the body instead of inserting a tab character, so the keyboard can get through
    // the whole form.
    m_body->setTabChangesFocus(true);
    // Unlike a line edit's textEdited, textChanged also fires when the program sets the text,
    // which is why loadFromSession blocks it.
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (m_session)
            m_session->setText(m_body->toPlainText());
    });

    m_attachments = new AttachmentsSection(*m_session, this);
    m_signature = new SignatureSection(*m_session, store.linkOpener(), this);

    auto *quoted = new FormSection(this);
    quoted->setObjectName(QStringLiteral("quoted-section"));
    m_quoteHeader = new QLabel(this);
    m_quoteHeader->setObjectName(QStringLiteral("quoted-header"));
    m_quoteHeader->setFont(Fonts::system(12, QFont::DemiBold));
    m_quoteText = new QLabel(this);
    m_quoteText->setObjectName(QStringLiteral("quoted-text"));
    m_quoteText->setTextFormat(Qt::PlainText);
    m_quoteText->setWordWrap(true);
    m_quoteText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    quoted->content()->addWidget(m_quoteHeader);
    quoted->content()->addWidget(m_quoteText);
    // Sets the label's font, so it has to come before the height limit below, which is measured
    // from that font. With a line spacing of 15, the limit is 60.
    quoted->addCaption(m_quoteText);
    // At most four lines of the quote show; the whole of it goes into the message.
    m_quoteText->setMaximumHeight(QFontMetrics(m_quoteText->font()).lineSpacing() * quoteLines);
    m_quoted = quoted;
    // Hidden until updateQuote finds a quote, or one still being built.
    m_quoted->hide();
}

// The switch has no default, so a compiler can warn when a new Field is left out. Null comes back
// only for a value outside the enumeration.
QWidget *ComposeView::fieldWidget(Field field) const
{
    switch (field) {
    case Field::to:
        return m_fields->toField();
    case Field::cc:
        return m_fields->ccField();
    case Field::subject:
        return m_fields->subjectField();
    case Field::body:
        return m_body;
    }
    return nullptr;
}

void ComposeView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Preparing and loading happen once. Showing the window again after it was hidden must not put
    // the session's prepared values over what the user has typed.
    if (m_shown || !m_session)
        return;
    m_shown = true;
    // Has to come before loadFromSession, which copies the values that the session holds at that
    // moment.
    m_session->prepare();
    loadFromSession();
    // The coroutine gets its own QPointer, so it does not depend on this view staying alive.
    startInBackground(lookUpDraftQuietly(m_session), QStringLiteral("draft lookup"));
}

void ComposeView::loadFromSession()
{
    m_fields->load();
    {
        // Without this, setPlainText would emit textChanged, and the text just read from the
        // session would be written back as if it had been typed.
        const QSignalBlocker quiet(m_body);
        m_body->setPlainText(m_session->text());
    }
    m_signature->refresh();
    updateQuote();
    updateButtons();
}

void ComposeView::updateQuote()
{
    // A quote still being built shows its header; its lines follow.
    m_quoted->setVisible(m_session->quotePending() || !m_session->quotePlain().isEmpty());
    // Everything but a forward, so replies and reopened drafts too, gets the "Quoted message"
    // header.
    m_quoteHeader->setText(
        m_session->context().kind == ComposeContext::Kind::forward ? tr("Forwarded message") : tr("Quoted message"));
    m_quoteText->setText(firstLines(m_session->quotePlain()));
}

// Send and the progress bar share one place in the toolbar, so exactly one of them is shown.
// Cancel is disabled while a save or send runs.
void ComposeView::updateButtons()
{
    if (!m_session)
        return;
    const bool busy = m_session->busy();
    m_cancel->setEnabled(!busy);
    m_send->setVisible(!busy);
    m_progress->setVisible(busy);
    m_send->setEnabled(m_session->canSend());
}

// QDialog brings both Esc and the close event here. Returning without calling the base leaves the
// window visible, and QDialog then ignores the close event.
void ComposeView::reject()
{
    // Esc and the close button: a changed or busy window closes only through its own buttons.
    if (!m_session || m_session->busy() || m_session->isChanged())
        return;
    QDialog::reject();
}

void ComposeView::dismiss()
{
    if (m_draftDialog)
        m_draftDialog->close();
    // Names the base class on purpose: the override above would refuse while the session still
    // counts as changed or busy, but here the session itself has asked for the window to close.
    QDialog::reject();
}

void ComposeView::showDraftDialog()
{
    // Checks the flag because the signal says only that it changed, not which way. The last test
    // keeps a second question from opening on top of the first; m_draftDialog becomes null again
    // when the box is deleted.
    if (!m_session || !m_session->confirmClose() || m_draftDialog)
        return;
    QMessageBox *box = ConfirmationDialog::create(this, QStringLiteral("draft-dialog"), tr("Save this message as a draft?"));
    QPushButton *save = box->addButton(tr("Save Draft"), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("save-draft"));
    // A message opened from a saved draft offers "Discard Changes"; the other kinds offer "Delete
    // Draft".
    const bool draft = m_session->context().kind == ComposeContext::Kind::draft;
    QPushButton *discard
        = box->addButton(draft ? tr("Discard Changes") : tr("Delete Draft"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discard-draft"));
    QPushButton *keep = box->addButton(tr("Keep Editing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keep-editing"));
    box->setDefaultButton(save);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::buttonClicked, this, [this, save, discard](QAbstractButton *button) {
        if (!m_session)
            return;
        // Lowered before the choice is carried out, so the session saves or discards with no
        // question pending. Keep Editing matches neither branch below, so this is all it does.
        m_session->setConfirmClose(false);
        if (button == save)
            m_session->saveDraft();
        else if (button == discard)
            m_session->discard();
    });
    // Covers a box that closes without a button press, which would otherwise leave the flag
    // raised.
    connect(box, &QDialog::finished, this, [this] {
        if (m_session)
            m_session->setConfirmClose(false);
    });
    m_draftDialog = box;
    box->open();
}

void ComposeView::showAlert()
{
    // The failure is checked here because it is dereferenced below. A failure reported while an
    // alert is open does not open a second one.
    if (!m_session || !m_session->failure() || m_alert)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("compose-alert"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // An error text can contain < or &, which plain text shows literally.
    box->setTextFormat(Qt::PlainText);
    box->setText(*m_session->failure());
    box->setWindowTitle(m_session->title());
    QPushButton *ok = box->addButton(tr("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("alert-ok"));
    // Clearing the failure may signal failureChanged and lead back into showAlert, which then
    // returns early because there is no failure left.
    connect(box, &QDialog::finished, this, [this] {
        if (m_session)
            m_session->setFailure(std::nullopt);
    });
    m_alert = box;
    box->open();
}

void ComposeView::changeEvent(QEvent *event)
{
    // applyColours sets this window's palette, which itself sends a PaletteChange, so this handler
    // is entered again from inside that call.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    QDialog::changeEvent(event);
}

void ComposeView::applyColours()
{
    // The canvas behind the cards, and the text inside them, from the appearance in effect.
    QPalette p = palette();
    // From the application's palette: this window's own palette would keep answering the old look.
    const QColor canvas = Palette::canvas.resolve();
    const QColor card = Palette::card.resolve();
    const QColor text = Palette::primary.resolve();
    // Ends that repetition: the nested call finds the three colours already in place and returns.
    // WindowText needs no test of its own, as it is set together with Text.
    if (p.color(QPalette::Window) == canvas && p.color(QPalette::Base) == card && p.color(QPalette::Text) == text)
        return;
    p.setColor(QPalette::Window, canvas);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    setPalette(p);
}
