/*
 * Lays out the mailbox column and keeps its list in step with the store's selected mailbox.
 * Control goes round in a circle: eventFilter() turns presses and keys into select() or
 * toggleExpanded() on the model, the model signals its changes, and mirrorSelection() copies the
 * row flagged as selected into the view. The view therefore does not choose the selection itself.
 * The button at the bottom takes its texts from the same model through updateAccountButton(),
 * while the buttons pass their clicks on as signals or, for Settings, through a stored callback.
 */
#include "window/Sidebar.h"

#include "store/MailStore.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/WindowDrag.h"
#include "viewmodels/MailboxListModel.h"
#include "window/SidebarAccountButton.h"
#include "window/SidebarRowDelegate.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The selected row is the store's selected mailbox: the view mirrors it, so assistive technology
// reports that row as selected, while clicks and arrow keys move only the current row.
class SidebarListView : public QListView
{
public:
    using QListView::QListView;

protected:
    // Qt asks this which selection change a click or key should cause; NoUpdate leaves the
    // selection as it is while the current index can still move. mirrorSelection() is unaffected
    // because it calls the selection model directly.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &, const QEvent *) const override
    {
        return QItemSelectionModel::NoUpdate;
    }
};

} // namespace

Sidebar::Sidebar(MailStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_model(new MailboxListModel(store, this))
    , m_view(new SidebarListView(this))
    , m_accountButton(new SidebarAccountButton(this))
{
    setObjectName(QStringLiteral("sidebar"));

    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 10, 0);
    barLayout->setSpacing(2);
    barLayout->addStretch(1);
    auto *settings = new IconButton(QStringLiteral("gearshape"), tr("Settings"), 15, Palette::muted, bar);
    settings->setObjectName(QStringLiteral("settings-button"));
    auto *hide
        = new IconButton(QStringLiteral("sidebar.left"), tr("Hide Sidebar (Ctrl+Alt+S)"), 15, Palette::muted, bar);
    hide->setObjectName(QStringLiteral("hide-sidebar-button"));
    barLayout->addWidget(settings);
    barLayout->addWidget(hide);
    WindowDrag::apply(bar);
    // The callback is read at click time, so setOpenSettings() may be called after construction;
    // until then a click does nothing.
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    connect(hide, &QAbstractButton::clicked, this, &Sidebar::toggleSidebar);

    m_view->setObjectName(QStringLiteral("sidebar-list"));
    m_view->setAccessibleName(tr("Mailboxes"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new SidebarRowDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setMouseTracking(true);
    m_view->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    // Both objects need the filter: mouse presses are delivered to the viewport, key presses to
    // the view that holds the focus.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);

    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &Sidebar::mirrorSelection);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &Sidebar::mirrorSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &Sidebar::mirrorSelection);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &Sidebar::mirrorSelection);
    // The connections above cover later changes only, so the state the model already has is
    // mirrored once here.
    mirrorSelection();

    connect(m_accountButton, &QAbstractButton::clicked, this, &Sidebar::showAccounts);
    connect(m_model, &MailboxListModel::accountChanged, this, &Sidebar::updateAccountButton);
    updateAccountButton();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    layout->addSpacing(12);
    layout->addWidget(m_accountButton);
}

void Sidebar::updateAccountButton()
{
    m_accountButton->setTexts(m_model->accountInitial(), m_model->accountName(), m_model->accountStatus());
}

void Sidebar::mirrorSelection()
{
    // The first row flagged as selected wins. A selection that is already right is left alone, so
    // a change to some other data of the rows does not touch it; the size test also replaces a
    // selection that holds further rows.
    QItemSelectionModel *selection = m_view->selectionModel();
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->row(i).selected) {
            const QModelIndex index = m_model->index(i);
            if (!selection->isSelected(index) || selection->selectedIndexes().size() != 1)
                selection->select(index, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    // No row is flagged, for example because the selected mailbox is not in the list, so the view
    // must not keep an old highlight.
    if (selection->hasSelection())
        selection->clearSelection();
}

bool Sidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Returning false hands other buttons to the view's normal handling; a left press is
        // consumed here even when it lands on empty space.
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return true;
        const auto kind = MailboxListModel::Kind(index.data(MailboxListModel::KindRole).toInt());
        // The chevron only opens or closes the labels; the rest of the header selects the inbox.
        if (kind == MailboxListModel::Kind::accountHeader
            && SidebarRowDelegate::chevronRect(m_view->visualRect(index)).contains(mouse->position().toPoint()))
            m_model->toggleExpanded(index.data(MailboxListModel::AccountRole).toString());
        else
            m_model->select(index.row());
        return true;
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        // Return or Space chooses the current row; Right/Left open and close an account's labels.
        auto *key = static_cast<QKeyEvent *>(event);
        // Without a current row the key goes on to the view, so its own navigation can still pick
        // one.
        const QModelIndex index = m_view->currentIndex();
        if (!index.isValid())
            return false;
        const auto kind = MailboxListModel::Kind(index.data(MailboxListModel::KindRole).toInt());
        const QString account = index.data(MailboxListModel::AccountRole).toString();
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_model->select(index.row());
            return true;
        case Qt::Key_Right:
        case Qt::Key_Left:
            // Toggles only when the state differs from what the key asks for. Right on a closed
            // header compares false with true and opens it; Right on an open one compares true
            // with true and does nothing. Both keys are consumed on other rows too.
            if (kind == MailboxListModel::Kind::accountHeader
                && m_model->isExpanded(account) != (key->key() == Qt::Key_Right))
                m_model->toggleExpanded(account);
            return true;
        default:
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}
