/*
 * Lays out the non-empty header fields of a message as grid rows, once, in the constructor; the
 * message is const, so later only colours and the unsubscribe state change. Labels coloured
 * through colorLabel are listed in m_colored and coloured again on a palette change. A click on
 * unsubscribe either goes straight to the store or opens a dialog whose confirm button starts a
 * coroutine, and success swaps the button for a label. Both coroutines hold guarded pointers and a
 * copy of the message, so they can finish after the view is closed.
 */
#include "MessageDetailsView.h"

#include "SelectableText.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "ui/ConfirmationDialog.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Without this format QLabel guesses, and sender-written text that looks like markup would be
    // rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(Fonts::system(11));
    return l;
}

} // namespace

MessageDetailsView::MessageDetailsView(MailStore &store, MessageDetail message, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("message-details"));
    setAccessibleName(tr("Message details"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);

    const MessageDetail &m = m_message;
    // The order of these calls is the order of the rows; a field that is empty takes no row.
    addTextRow(QStringLiteral("from"), fromText(m));
    addTextRow(QStringLiteral("reply-to"), m.replyTo);
    addTextRow(QStringLiteral("to"), m.to);
    addTextRow(QStringLiteral("cc"), m.cc);
    addTextRow(QStringLiteral("bcc"), m.bcc);
    addTextRow(QStringLiteral("date"), formatDate(m.date.toDateTime()));
    addTextRow(QStringLiteral("subject"), m.subject);
    addTextRow(QStringLiteral("mailed-by"), m.mailedBy);
    addTextRow(QStringLiteral("signed-by"), m.signedBy);
    if (m.unsubscribe) {
        auto *cell = new QWidget(this);
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        m_unsubscribeButton = new QPushButton(tr("Unsubscribe from this sender"), cell);
        m_unsubscribeButton->setObjectName(QStringLiteral("unsubscribe-button"));
        m_unsubscribeButton->setFlat(true);
        m_unsubscribeButton->setCursor(Qt::PointingHandCursor);
        m_unsubscribeButton->setFont(Fonts::system(11));
        m_unsubscribeButton->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        connect(m_unsubscribeButton, &QPushButton::clicked, this, &MessageDetailsView::unsubscribeClicked);
        // Button and label share one cell with the label hidden, so success swaps them in place
        // without touching the grid.
        m_unsubscribedLabel = plainLabel(tr("Unsubscribed"), cell);
        colorLabel(m_unsubscribedLabel, Palette::muted);
        m_unsubscribedLabel->setObjectName(QStringLiteral("unsubscribed"));
        m_unsubscribedLabel->hide();
        row->addWidget(m_unsubscribeButton);
        row->addWidget(m_unsubscribedLabel);
        row->addStretch(1);
        addRow(QStringLiteral("unsubscribe"), cell);
    }
    if (m.tls) {
        auto *cell = new QWidget(this);
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_lock = new QLabel(cell);
        row->addWidget(m_lock);
        QLabel *tls = plainLabel(tr("Standard encryption (TLS)"), cell);
        colorLabel(tls, Palette::primary);
        row->addWidget(tls);
        row->addStretch(1);
        addRow(QStringLiteral("security"), cell);
    }
    // Comes last because the button and the lock it colours exist only once their optional rows
    // are built.
    applyLook();
}

QString MessageDetailsView::senderName(const MessageDetail &message)
{
    // The comparison ignores case, so an address repeated with different capitals still counts as
    // no name.
    if (message.fromName.compare(message.fromEmail, Qt::CaseInsensitive) == 0)
        return {};
    return message.fromName;
}

QString MessageDetailsView::fromText(const MessageDetail &message)
{
    const QString name = senderName(message);
    return name.isEmpty() ? message.fromEmail : name + QStringLiteral(" <") + message.fromEmail + QLatin1Char('>');
}

QString MessageDetailsView::formatDate(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("dd.MM.yyyy, HH:mm"));
}

void MessageDetailsView::addTextRow(const QString &key, const QString &value)
{
    if (value.isEmpty())
        return;
    // Wraps inside a word too: a long address or link must not widen the panel past the card.
    auto *label = new SelectableText(value, this);
    label->setFont(Fonts::system(11));
    colorLabel(label, Palette::primary);
    label->setObjectName(QStringLiteral("detail-") + key);
    addRow(key, label);
}

void MessageDetailsView::addRow(const QString &key, QWidget *value)
{
    // The cast holds because the constructor installs the grid before it adds the first row.
    auto *grid = static_cast<QGridLayout *>(layout());
    // The keys are the header names as they stand, never translated.
    QLabel *label = plainLabel(key + QLatin1Char(':'), this);
    colorLabel(label, Palette::muted);
    grid->addWidget(label, m_rows, 0, Qt::AlignRight | Qt::AlignTop);
    // Text values take the whole column so they wrap at its width; other cells keep their size.
    grid->addWidget(value, m_rows, 1, qobject_cast<SelectableText *>(value) ? Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    // Counts only rows really added, so skipped fields leave no gap in the grid.
    ++m_rows;
}

// Reached only through the button, which exists only when the message has an unsubscribe address;
// that is why the dialog below can read its host without a test. A link that is not one-click
// needs no confirmation here and leaves the button as it is.
void MessageDetailsView::unsubscribeClicked()
{
    if (!m_message.unsubscribeOneClick) {
        startInBackground(
            unsubscribeByLink(QPointer<MailStore>(&m_store), m_message), QStringLiteral("unsubscribe link"));
        return;
    }
    const QString sender = senderName(m_message).isEmpty() ? m_message.fromEmail : senderName(m_message);
    QMessageBox *box = ConfirmationDialog::create(
        window(), QStringLiteral("unsubscribe-confirm"), tr("Unsubscribe from ") + sender + QLatin1Char('?'));
    // Where the request goes, as the sender wrote it: plain text.
    box->setInformativeText(m_message.unsubscribe->host());
    QPushButton *yes = box->addButton(tr("Unsubscribe"), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("unsubscribe-confirm-button"));
    box->addButton(QMessageBox::Cancel);
    connect(yes, &QPushButton::clicked, this, &MessageDetailsView::confirmed);
    // A guarded pointer, so confirmation() answers null once the dialog is deleted.
    m_confirm = box;
    // Returns at once; the answer arrives later through confirmed(), and cancelling has no handler
    // because nothing has been started.
    box->open();
}

void MessageDetailsView::confirmed()
{
    startInBackground(unsubscribeOneClick(QPointer<MessageDetailsView>(this), QPointer<MailStore>(&m_store), m_message),
        QStringLiteral("unsubscribe"));
}

QCoro::Task<void> MessageDetailsView::unsubscribeByLink(QPointer<MailStore> store, MessageDetail message)
{
    if (store)
        co_await store->unsubscribe(message); // opens the link and answers false
}

// Static, with everything it needs passed by value, because the view or the store may be deleted
// while the request is waiting. The store is tested before the call and the view after it; a false
// answer leaves the button in place for another try.
QCoro::Task<void> MessageDetailsView::unsubscribeOneClick(
    QPointer<MessageDetailsView> self, QPointer<MailStore> store, MessageDetail message)
{
    if (!store)
        co_return;
    const bool done = co_await store->unsubscribe(message);
    // A panel closed meanwhile is not shown again.
    if (done && self)
        self->setUnsubscribed();
}

void MessageDetailsView::setUnsubscribed()
{
    // Stays set for the life of the view; a new view for the same message starts with the button
    // again.
    m_unsubscribed = true;
    if (m_unsubscribeButton)
        m_unsubscribeButton->hide();
    if (m_unsubscribedLabel)
        m_unsubscribedLabel->show();
}

// Pixmaps and button text do not follow the entries in m_colored, so they are set here, at
// construction and on each palette change. Both members are null when their row was not built.
void MessageDetailsView::applyLook()
{
    if (m_unsubscribeButton) {
        QPalette p = m_unsubscribeButton->palette();
        p.setColor(QPalette::ButtonText, Palette::accent.resolve(this));
        m_unsubscribeButton->setPalette(p);
    }
    if (m_lock)
        m_lock->setPixmap(
            symbolPixmap(QStringLiteral("lock.fill"), 11, Palette::primary.resolve(this), devicePixelRatioF()));
}

// Sets both text roles, WindowText being the one a QLabel draws with, and records the widget so
// that event() can repeat the call with the same colour.
void MessageDetailsView::colorLabel(QWidget *label, const DynamicColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color.resolve(this));
    p.setColor(QPalette::Text, color.resolve(this));
    label->setPalette(p);
    m_colored.append({ QPointer<QWidget>(label), color });
}

bool MessageDetailsView::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        // colorLabel appends to m_colored, so the list is moved out first: looping over the member
        // itself would change it during the loop and double its entries. Labels deleted meanwhile
        // are null here and drop out of the new list.
        const auto colored = std::exchange(m_colored, {});
        for (const auto &[label, color] : colored) {
            if (label)
                colorLabel(label, color);
        }
        applyLook();
    }
    // The base class still handles the palette change; the code above only adds to it.
    return QWidget::event(event);
}

void MessageDetailsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, Palette::divider.resolve(this));
}
