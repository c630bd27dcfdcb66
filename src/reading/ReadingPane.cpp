/*
 * Builds the view of one conversation: a toolbar above a scrolling column that holds the subject,
 * a spinner, a failure text and one MessageView card per message. The conversation's state stays
 * in ThreadDetail, whose signals make the pane sync its cards, their expansion and the failure
 * text. Clicks travel the other way: a card's toggle and the archive and delete buttons call
 * ThreadDetail, while replies, forwards and draft edits leave through composeRequested. Signals
 * have to be connected and widgets built before ThreadDetail is started, since its handlers use
 * both.
 */
#include "ReadingPane.h"

#include "DesktopAttachmentOpener.h"
#include "MessageView.h"
#include "SelectableText.h"
#include "model/UIStrings.h"
#include "store/MailStore.h"
#include "ui/ErrorText.h"
#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/ThreadMenu.h"
#include "ui/ToolbarGroup.h"
#include "viewmodels/ThreadDetail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The 1-pixel line between two cards.
class Separator : public QWidget
{
public:
    explicit Separator(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("card-separator"));
        // Nine pixels leave four empty rows on either side of the line, which is drawn at y = 4.
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The line is inset by 40 on both sides, level with the subject's padding: in a pane 600
        // wide it runs from x = 40 up to 560.
        p.fillRect(QRect(40, 4, width() - 80, 1), Palette::divider.resolve(this));
    }
};

} // namespace

// The thread is moved into ThreadDetail here, so the body reads it back through m_detail and must
// not touch the parameter again.
ReadingPane::ReadingPane(MailStore &store, ThreadSummary thread, AttachmentOpener *attachments, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_detail(new ThreadDetail(store, std::move(thread), this))
    , m_attachments(attachments)
{
    setObjectName(QStringLiteral("reading-pane"));
    // paintEvent covers every pixel: what lies behind is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An opener that was passed in stays the caller's and has to outlive the pane. Without one the
    // pane makes its own; either way m_attachments is set from here on, which openPreview relies
    // on.
    if (!m_attachments) {
        m_ownAttachments = std::make_unique<DesktopAttachmentOpener>();
        m_attachments = m_ownAttachments.get();
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("message-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so text wraps to the pane; with the horizontal bar
    // off there is no bar to reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("message-column"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    const QString subject = m_detail->thread().subject.isEmpty() ? UIStrings::noSubject() : m_detail->thread().subject.toString();
    m_subject = new SelectableText(subject, m_column);
    m_subject->setObjectName(QStringLiteral("thread-subject"));
    m_subject->setFont(Fonts::system(22, QFont::Bold));
    m_subject->setPadding(QMargins(40, 0, 40, 18));
    column->addWidget(m_subject);

    m_spinner = new QProgressBar(m_column);
    m_spinner->setObjectName(QStringLiteral("thread-loading"));
    // An empty range turns the bar into a busy indicator, as there is no progress to measure.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(80, 6);
    m_spinner->setAccessibleName(tr("Loading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(0);

    m_failure = new QLabel(m_column);
    m_failure->setObjectName(QStringLiteral("thread-failure"));
    // Otherwise the label would guess the format, and an error text that looks like markup would
    // be rendered as such.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(40, 0, 40, 8);
    m_failure->hide();
    column->addWidget(m_failure);

    // The cards get a nested layout of their own, so showMessages can empty and refill it without
    // disturbing the subject, spinner and failure text above.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(0);
    column->addLayout(m_cardsLayout);
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    layout->addWidget(m_scroll, 1);

    connect(m_detail, &ThreadDetail::messagesChanged, this, &ReadingPane::showMessages);
    connect(m_detail, &ThreadDetail::expandedChanged, this, &ReadingPane::showExpansion);
    connect(m_detail, &ThreadDetail::failedChanged, this, &ReadingPane::showFailure);
    connect(&m_store, &MailStore::pagesChanged, this, &ReadingPane::updateToolbar);
    applyColors();
    updateToolbar();
    // Comes last, so that a signal sent while starting already finds its handler connected and the
    // widgets in place.
    m_detail->start();
}

ReadingPane::~ReadingPane() = default;

// Also sets m_replyGroup, m_archive and m_more, so it has to run before updateToolbar or
// showMoreMenu.
QWidget *ReadingPane::buildToolbar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("reading-toolbar"));
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    row->addStretch(1);

    const auto button = [this](const QString &symbol, const QString &help, const QString &name) {
        auto *b = new IconButton(symbol, help, 17, Palette::muted);
        b->setObjectName(name);
        return b;
    };
    auto *compose = new ToolbarGroup(bar);
    compose->setObjectName(QStringLiteral("compose-group"));
    IconButton *reply = button(QStringLiteral("arrowshape.turn.up.left"), tr("Reply"), QStringLiteral("reply-button"));
    IconButton *replyAll
        = button(QStringLiteral("arrowshape.turn.up.left.2"), tr("Reply All"), QStringLiteral("reply-all-button"));
    IconButton *forward
        = button(QStringLiteral("arrowshape.turn.up.right"), tr("Forward"), QStringLiteral("forward-button"));
    connect(reply, &QAbstractButton::clicked, this, [this] { startCompose(ComposeContext::Kind::reply); });
    connect(replyAll, &QAbstractButton::clicked, this, [this] { startCompose(ComposeContext::Kind::replyAll); });
    connect(forward, &QAbstractButton::clicked, this, [this] { startCompose(ComposeContext::Kind::forward); });
    compose->addWidget(reply);
    compose->addWidget(replyAll);
    compose->addWidget(forward);
    m_replyGroup = compose;
    row->addWidget(compose);

    auto *actions = new ToolbarGroup(bar);
    m_archive = button(QStringLiteral("archivebox"), UIStrings::archive(), QStringLiteral("archive-button"));
    IconButton *trash = button(QStringLiteral("trash"), UIStrings::deleteAction(), QStringLiteral("delete-button"));
    m_more = button(QStringLiteral("ellipsis"), tr("More"), QStringLiteral("thread-menu"));
    connect(m_archive, &QAbstractButton::clicked, this, [this] { m_detail->archive(); });
    connect(trash, &QAbstractButton::clicked, this, [this] { m_detail->trash(); });
    connect(m_more, &QAbstractButton::clicked, this, &ReadingPane::showMoreMenu);
    actions->addWidget(m_archive);
    actions->addWidget(trash);
    actions->addWidget(m_more);
    row->addWidget(actions);
    return bar;
}

// Follows the order of the messages rather than that of the m_cards container, and skips a message
// that has no card yet.
QList<MessageView *> ReadingPane::cards() const
{
    QList<MessageView *> out;
    for (const MessageDetail &m : m_detail->messages()) {
        if (MessageView *card = m_cards.value(m.id))
            out << card;
    }
    return out;
}

void ReadingPane::startCompose(ComposeContext::Kind kind)
{
    // No context means there is nothing to compose from, and the click is dropped.
    if (const auto context = m_detail->composeContext(kind))
        emit composeRequested(*context);
}

// Brings the cards in line with the message list. With cards A, B, C and messages B, C, D, card A
// is deleted, B and C are updated in place, D is created, and two new separators go between the
// three.
void ReadingPane::showMessages()
{
    const QList<MessageDetail> &messages = m_detail->messages();
    QSet<QString> ids;
    for (const MessageDetail &m : messages)
        ids.insert(m.id);
    // A card lives as long as its message is shown, keeping its own state.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!ids.contains(it.key())) {
            delete it.value();
            // erase already returns the next entry, so only the other branch advances the
            // iterator.
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    qDeleteAll(m_separators);
    m_separators.clear();
    // Deletes only the layout items, not the card widgets they refer to; the loop below adds the
    // kept cards again in message order.
    while (m_cardsLayout->count() > 0)
        delete m_cardsLayout->takeAt(0);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MessageDetail &m = messages[i];
        MessageView *card = m_cards.value(m.id);
        if (!card) {
            card = new MessageView(m_store, m, m_detail->thread().account, m_column);
            // The card does not expand itself: the request changes ThreadDetail's set, and
            // showExpansion applies that set to the cards.
            connect(card, &MessageView::toggleRequested, m_detail, &ThreadDetail::toggleExpanded);
            connect(card, &MessageView::editRequested, this,
                [this](const MessageDetail &draft) { emit composeRequested(m_detail->editDraftContext(draft)); });
            connect(card, &MessageView::previewRequested, this, &ReadingPane::openPreview);
            m_cards.insert(m.id, card);
        } else {
            card->setMessage(m);
        }
        // Applied to new and kept cards alike, because a new card starts collapsed even if its
        // message is in the expanded set.
        card->setExpanded(m_detail->expanded().contains(m.id));
        m_cardsLayout->addWidget(card);
        card->show();
        if (i + 1 < messages.size()) {
            auto *separator = new Separator(m_column);
            m_separators << separator;
            m_cardsLayout->addWidget(separator);
        }
    }
    m_spinner->setVisible(m_detail->isLoading());
    updateToolbar();
}

void ReadingPane::showExpansion()
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setExpanded(m_detail->expanded().contains(it.key()));
}

void ReadingPane::showFailure()
{
    const auto &failed = m_detail->failed();
    // With no failure the text is cleared as well as hidden, so an old message cannot linger.
    m_failure->setText(failed.value_or(QString()));
    m_failure->setVisible(failed.has_value());
    m_spinner->setVisible(m_detail->isLoading());
}

void ReadingPane::updateToolbar()
{
    // A conversation made up only of drafts has no message to answer or forward, so the three
    // buttons are disabled together.
    m_replyGroup->setEnabled(m_detail->lastNonDraftMessage().has_value());
    // Archiving is offered only while the thread carries the INBOX label.
    m_archive->setEnabled(m_detail->currentThread().labelIDs.contains(QLatin1String("INBOX")));
}

void ReadingPane::openPreview(const QUrl &file)
{
    m_preview = file;
    m_attachments->open(file);
}

void ReadingPane::showMoreMenu()
{
    // Built anew for each click, so its entries match the thread's current state. popup returns at
    // once, which is why the menu deletes itself on closing.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("thread-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ThreadMenu::fill(menu, m_store, m_detail->currentThread());
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

// Must run after setWidget in the constructor: QScrollArea turns on background filling for the
// widget it is given, which would hide the canvas colour painted by the pane.
void ReadingPane::applyColors()
{
    // No palette of its own: the colours inside resolve from the application's look.
    m_column->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_subject->setTextColor(Palette::primary.resolve(this));
    ErrorText::apply(m_failure);
}

void ReadingPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the whole rectangle, as WA_OpaquePaintEvent promises; a gap would show stale pixels.
    p.fillRect(rect(), Palette::canvas.resolve(this));
}

bool ReadingPane::event(QEvent *event)
{
    // The subject was given an already resolved colour, so it has to be resolved again when the
    // look changes.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyColors();
    return QWidget::event(event);
}
