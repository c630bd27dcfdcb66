/*
 * Builds the header's widgets once and afterwards only changes their visibility, text and symbols
 * from one State value. The constructor wires the buttons to signals, and setState stores a new
 * State before applyState copies it onto the widgets. Presses change nothing here: the signal goes
 * out, and the look follows once the owner passes a new State back. Colors run on a separate path,
 * set at construction and again on palette changes.
 */
#include "ThreadListHeader.h"

#include "ComposeButton.h"
#include "model/UIStrings.h"
#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/ToolbarGroup.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>

ThreadListHeader::ThreadListHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("list-header"));
    setFixedHeight(52);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 14, 0);
    row->setSpacing(8);

    // Shown only while the sidebar is hidden, 72 from the edge.
    m_sidebarSlot = new QWidget(this);
    auto *slot = new QHBoxLayout(m_sidebarSlot);
    // The row's own left margin already gives 18, so the slot adds the remaining 54 to put the
    // button at 72.
    slot->setContentsMargins(72 - 18, 0, 0, 0);
    m_sidebarButton = new IconButton(
        QStringLiteral("sidebar.left"), tr("Show Sidebar (Ctrl+Alt+S)"), 15, Palette::muted, m_sidebarSlot);
    m_sidebarButton->setObjectName(QStringLiteral("show-sidebar"));
    connect(m_sidebarButton, &IconButton::clicked, this, &ThreadListHeader::toggleSidebar);
    slot->addWidget(m_sidebarButton);
    row->addWidget(m_sidebarSlot);
    m_sidebarSlot->setVisible(false);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("list-title"));
    // Plain text keeps QLabel from guessing at rich text, so a name containing markup shows
    // literally.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Fonts::system(20, QFont::Bold));
    m_title->setMinimumWidth(40);
    // Ignored makes the layout disregard the text's width: a long title is cut off rather than
    // widening the header, down to the minimum of 40.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_account = new QLabel(this);
    m_account->setObjectName(QStringLiteral("list-account"));
    m_account->setTextFormat(Qt::PlainText);
    m_account->setFont(Fonts::system(12));
    m_account->setMinimumWidth(40);
    m_account->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    // Equal stretches above and below center the labels, so the title sits in the middle by itself
    // when the account line is hidden.
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_account);
    titles->addStretch(1);
    row->addLayout(titles, 1);
    row->addSpacing(8);

    // Reads m_group when called, so the group must be created before the first button. The order
    // of the calls is the order in which buttons join the group.
    const auto button = [this](const char *symbol, const QString &help, const char *name) {
        auto *b = new IconButton(QString::fromLatin1(symbol), help, 17, Palette::muted);
        b->setObjectName(QString::fromLatin1(name));
        m_group->addWidget(b);
        return b;
    };
    m_group = new ToolbarGroup(this);
    m_filter = button("line.3.horizontal.decrease.circle", tr("Show unread only"), "filter-unread");
    connect(m_filter, &IconButton::clicked, this, &ThreadListHeader::toggleUnreadOnly);
    m_compose = new ComposeButton(ComposeButton::Kind::Toolbar);
    m_group->addWidget(m_compose);
    connect(m_compose, &ComposeButton::clicked, this, &ThreadListHeader::compose);
    m_archive = button("archivebox", UIStrings::archive(), "bulk-archive");
    connect(m_archive, &IconButton::clicked, this, [this] { emit bulkAction(MailStore::BulkAction::Archive); });
    m_read = button("envelope.open", UIStrings::markRead(), "bulk-read");
    // The action is chosen at the press from the same flag that picked the symbol: with one unread
    // row among five picked, it sends MarkRead; with none unread, MarkUnread.
    connect(m_read, &IconButton::clicked, this, [this] {
        emit bulkAction(m_state.anyUnread ? MailStore::BulkAction::MarkRead : MailStore::BulkAction::MarkUnread);
    });
    m_trash = button("trash", UIStrings::deleteAction(), "bulk-trash");
    connect(m_trash, &IconButton::clicked, this, [this] { emit bulkAction(MailStore::BulkAction::Trash); });
    m_pickAll = button("checkmark.circle", UIStrings::selectAll(), ""); // no identifier of its own
    connect(m_pickAll, &IconButton::clicked, this, &ThreadListHeader::togglePickAll);
    m_done = button("xmark", UIStrings::selectDone(), "select-done");
    connect(m_done, &IconButton::clicked, this, &ThreadListHeader::done);
    row->addWidget(m_group);

    // Both are called directly because setState would return early for a State equal to the
    // default, leaving the widgets unset.
    applyColors();
    applyState();
}

void ThreadListHeader::setState(const State &state)
{
    // Called on every change of the list: an unchanged header must not lay itself out again.
    if (state == m_state)
        return;
    m_state = state;
    applyState();
}

void ThreadListHeader::applyState()
{
    const State &state = m_state;
    m_sidebarSlot->setVisible(!state.sidebarShown);
    m_title->setText(state.title);
    // The account is a separate label, so it is joined to the title for screen readers: "Inbox"
    // with account "Work" reads "Inbox, Work".
    m_title->setAccessibleName(state.account.isEmpty() ? state.title : state.title + QStringLiteral(", ") + state.account);
    m_account->setText(state.account);
    m_account->setVisible(!state.account.isEmpty());

    m_filter->setVisible(!state.selecting);
    m_filter->setSymbol(state.unreadOnly ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                         : QStringLiteral("line.3.horizontal.decrease.circle"));
    m_filter->setHelp(state.unreadOnly ? tr("Show all mail") : tr("Show unread only"));
    m_filter->setActive(state.unreadOnly);
    // Taken as given, not combined with selecting: the caller must clear toolbarCompose in bulk
    // mode, or the button would stand beside the bulk bar.
    m_compose->setVisible(state.toolbarCompose);

    for (IconButton *b : { m_archive, m_read, m_trash, m_pickAll, m_done })
        b->setVisible(state.selecting);
    m_read->setSymbol(state.anyUnread ? QStringLiteral("envelope.open") : QStringLiteral("envelope.badge"));
    m_read->setHelp(state.anyUnread ? UIStrings::markRead() : UIStrings::markUnread());
    m_pickAll->setSymbol(state.allPicked ? QStringLiteral("circle.dashed") : QStringLiteral("checkmark.circle"));
    m_pickAll->setHelp(state.allPicked ? UIStrings::selectNone() : UIStrings::selectAll());
    // Buttons shown or hidden inside the group change its size: lay the header out anew.
    m_group->updateGeometry();
}

void ThreadListHeader::changeEvent(QEvent *event)
{
    // The labels hold resolved colors, which don't follow a theme switch by themselves. Setting a
    // label's palette notifies that label, not this widget, so this does not loop.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void ThreadListHeader::applyColors()
{
    // One palette copy serves both labels; only WindowText is replaced between the two calls, so
    // the title must get its palette before the muted color is set.
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, Palette::primary.resolve(this));
    m_title->setPalette(p);
    p.setColor(QPalette::WindowText, Palette::muted.resolve(this));
    m_account->setPalette(p);
}
