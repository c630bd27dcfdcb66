/*
 * Runs the conversation column: header, search field, list, footer, empty state and the floating
 * compose button. User input goes to the store or the model, and their signals come back to
 * refresh the view. syncSelection() copies the selection, updateChrome() recomputes the rest from
 * current state, and checkLastRow() asks for more mail. Bursts of signals are merged by
 * updateLater() and checkLastRowLater(), which queue one run each. Bulk mode rests on m_selecting
 * and m_picked, and switches the list from showing the open conversation to showing the picked
 * ones.
 */
#include "ThreadList.h"

#include "ComposeButton.h"
#include "ThreadListHeader.h"
#include "ThreadListView.h"
#include "ThreadRow.h"
#include "model/UIStrings.h"
#include "store/BackgroundTask.h"
#include "ui/Fonts.h"
#include "ui/MoveToSheet.h"
#include "ui/Palette.h"
#include "ui/SearchField.h"
#include "ui/SymbolIcon.h"
#include "ui/ThreadMenu.h"
#include "ui/WindowStyle.h"
#include "viewmodels/ListLoading.h"
#include "viewmodels/Roles.h"
#include "viewmodels/SwipeButton.h"
#include "viewmodels/ThreadAction.h"
#include "viewmodels/ThreadListModel.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gap in pixels between the floating button's visible plate and the column's right and bottom
// edges.
constexpr int floatingPadding = 20;

// Spaces and tabs (every Unicode space separator) off both ends; line breaks stay.
QString trimHorizontal(const QString &text)
{
    const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    // The second loop stops at begin, so a text of nothing but spaces ends with both equal and
    // gives an empty string.
    qsizetype begin = 0, end = text.size();
    while (begin < end && horizontal(text[begin]))
        ++begin;
    while (end > begin && horizontal(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

ThreadList::ThreadList(MailStore &store, Mailbox mailbox, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_mailbox(std::move(mailbox))
    , m_model(new ThreadListModel(store, this))
    , m_row(new ThreadRow(this))
    , m_header(new ThreadListHeader(this))
    , m_search(new SearchField(this))
    , m_view(new ThreadListView(this))
{
    setObjectName(QStringLiteral("thread-list"));
    // paintEvent covers every pixel: what lies behind is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_model->setMailbox(m_mailbox);
    m_view->setObjectName(QStringLiteral("thread-list-view"));
    m_view->setItemDelegate(m_row);
    m_view->setModel(m_model);
    m_view->setRowLookup([this](const QString &id) { return m_model->findRow(id); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setAccessibleName(tr("Conversations"));

    connect(m_header, &ThreadListHeader::toggleSidebar, this, &ThreadList::toggleSidebar);
    connect(m_header, &ThreadListHeader::toggleUnreadOnly, this, [this] { setUnreadOnly(!m_unreadOnly); });
    connect(m_header, &ThreadListHeader::compose, this, &ThreadList::newCompose);
    connect(m_header, &ThreadListHeader::bulkAction, this, &ThreadList::runBulkAction);
    connect(m_header, &ThreadListHeader::togglePickAll, this, &ThreadList::togglePickAll);
    connect(m_header, &ThreadListHeader::done, this, &ThreadList::endPicking);
    // The footer and empty state must exist before applyColors() and updateChrome() run at the
    // end, because both use their widgets without a null check.
    buildFooter();
    buildEmptyState();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    column->addWidget(m_view, 1);

    m_floatingCompose = new ComposeButton(ComposeButton::Kind::Floating, this);
    connect(m_floatingCompose, &ComposeButton::clicked, this, &ThreadList::newCompose);

    // Search: Return submits; an emptied field returns to the mailbox at once.
    connect(m_search, &SearchField::submitted, this, &ThreadList::submitSearch);
    // Only an emptied field acts here; other edits wait for submitSearch(). If no search was
    // active, setQuery() sees no change and returns.
    connect(m_search, &SearchField::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            setQuery(QString());
    });

    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const ThreadSummary *t = m_model->thread(index.row()))
            toggleOrSelect(*t);
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, &ThreadList::showContextMenu);
    connect(m_view, &ThreadListView::swipeTriggered, this, &ThreadList::runSwipe);
    // Asked per row, so a changed swipe setting applies to the next swipe without any update here.
    // Either side may be empty, and a row without a conversation offers no buttons.
    m_view->setSwipeButtons([this](const QModelIndex &index) {
        std::pair<std::optional<SwipeButton>, std::optional<SwipeButton>> buttons;
        const ThreadSummary *t = m_model->thread(index.row());
        if (!t || !m_store)
            return buttons;
        buttons.first = swipeButton(m_store->settings().swipeRight, *t);
        buttons.second = swipeButton(m_store->settings().swipeLeft, *t);
        return buttons;
    });

    // The model changes the rows; the list follows with its selection, paging and chrome.
    const auto rowsChanged = [this] {
        updateLater(false);
        checkLastRowLater();
    };
    // Inserted, removed or moved rows can change which conversation is last, so they also trigger
    // the paging check; changed data alone does not.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { updateLater(false); });
    // A model reset also empties the view's selection model, so the selection has to be put back.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        syncSelection();
        updateLater(false);
        checkLastRowLater();
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ThreadList::checkLastRowLater);

    // Loading and paging affect the footer and empty state only. Accounts, labels and settings can
    // change how rows look, so those signals also ask for a repaint of the rows.
    for (auto signal : { &MailStore::loadingChanged, &MailStore::pagesChanged })
        connect(&store, signal, this, [this] { updateLater(false); });
    for (auto signal : { &MailStore::accountsChanged, &MailStore::labelsChanged, &MailStore::settingsChanged })
        connect(&store, signal, this, [this] { updateLater(true); });
    connect(&store, &MailStore::selectedThreadChanged, this, &ThreadList::syncSelection);
    connect(&store, &MailStore::deleteRequestsChanged, this, &ThreadList::deleteSelection);

    // Keys of the column: Ctrl+F from anywhere in the window, the arrows while the focus is in
    // the column (the reading pane keeps its own arrows for scrolling).
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, this, &ThreadList::focusSearch);
    find->setContext(Qt::WindowShortcut);
    auto *down = new QShortcut(QKeySequence(Qt::Key_Down), this, this, [this] { moveSelection(1); });
    down->setContext(Qt::WidgetWithChildrenShortcut);
    auto *up = new QShortcut(QKeySequence(Qt::Key_Up), this, this, [this] { moveSelection(-1); });
    up->setContext(Qt::WidgetWithChildrenShortcut);

    applyColors();
    updateChrome();
    syncSelection();
}

ThreadList::~ThreadList()
{
    // The sheet's parent is the window, not this column, so it would not be deleted along with the
    // list's children.
    delete m_moveSheet;
}

void ThreadList::buildFooter()
{
    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("list-tail"));
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(0, 8, 0, 8);
    row->addStretch(1);
    m_progress = new QProgressBar(m_footer);
    m_progress->setObjectName(QStringLiteral("list-progress"));
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(96, 6);
    m_progress->setAccessibleName(tr("Loading"));
    row->addWidget(m_progress);
    m_loadOlder = new QToolButton(m_footer);
    m_loadOlder->setObjectName(QStringLiteral("load-older"));
    m_loadOlder->setText(UIStrings::loadOlder());
    m_loadOlder->setAccessibleName(UIStrings::loadOlder());
    m_loadOlder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_loadOlder->setAutoRaise(true);
    m_loadOlder->setFont(Fonts::system(12));
    m_loadOlder->setCursor(Qt::PointingHandCursor);
    connect(m_loadOlder, &QToolButton::clicked, this, &ThreadList::loadOlder);
    row->addWidget(m_loadOlder);
    row->addStretch(1);
    m_view->setFooter(m_footer);
}

void ThreadList::buildEmptyState()
{
    // A child of the viewport, outside any layout, so its geometry is set by hand in
    // updateEmptyState() and resizeEvent().
    m_empty = new QWidget(m_view->viewport());
    m_empty->setObjectName(QStringLiteral("empty-state"));
    // Mouse events pass through the overlay to the list below it.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *box = new QVBoxLayout(m_empty);
    box->setAlignment(Qt::AlignCenter);
    box->setSpacing(8);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("empty-title"));
    // The title repeats the user's search text, which must appear as typed and not be read as rich
    // text.
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(Fonts::system(17, QFont::DemiBold));
    m_emptyTitle->setWordWrap(true);
    m_emptyDetail = new QLabel(m_empty);
    m_emptyDetail->setObjectName(QStringLiteral("empty-detail"));
    m_emptyDetail->setTextFormat(Qt::PlainText);
    m_emptyDetail->setAlignment(Qt::AlignCenter);
    m_emptyDetail->setFont(Fonts::system(13));
    m_emptyDetail->setWordWrap(true);
    box->addWidget(m_emptyIcon);
    box->addWidget(m_emptyTitle);
    box->addWidget(m_emptyDetail);
    m_empty->hide();
}

void ThreadList::setMailbox(const Mailbox &mailbox)
{
    // Choosing the mailbox already shown keeps its search, picks and scroll position.
    if (mailbox == m_mailbox)
        return;
    m_mailbox = mailbox;
    // A new mailbox starts the view state afresh; the moving sheet stays as it is.
    m_search->setText(QString());
    m_query.clear();
    // Set directly, without setSelecting(); updateChrome() below notices that the row delegate
    // still has the old mode, corrects it and repaints.
    m_selecting = false;
    m_picked.clear();
    m_unreadOnly = false;
    m_lastSeenId.clear();
    m_view->closeSwipe();
    m_model->setMailbox(mailbox);
    m_view->scrollToTop();
    // Before the column is first shown nothing is fetched; showEvent() does the first refresh for
    // whichever mailbox is set by then.
    if (m_shownOnce)
        refreshMailbox();
    updateChrome();
    syncSelection();
}

void ThreadList::setSidebarShown(bool shown)
{
    m_sidebarShown = shown;
    updateChrome();
}

void ThreadList::setAvatars(Avatars *avatars)
{
    m_row->setAvatars(avatars);
}

QList<ThreadSummary> ThreadList::shownThreads() const
{
    // Holds copies, so the result does not depend on later model changes. Rows without a
    // conversation are skipped.
    QList<ThreadSummary> out;
    for (int i = 0, n = m_model->rowCount(); i < n; ++i) {
        if (const ThreadSummary *t = m_model->thread(i))
            out.append(*t);
    }
    return out;
}

// The header's facts come from the picked ids and the model's count, never from walking the rows.
bool ThreadList::anyPickedUnread() const
{
    // A picked id may no longer have a row in the list; the null test leaves it out.
    for (const QString &id : m_picked) {
        const ThreadSummary *t = m_model->thread(m_model->rowOf(id));
        if (t && t->labelIDs.contains(QStringLiteral("UNREAD")))
            return true;
    }
    return false;
}

bool ThreadList::allPicked() const
{
    // Equal counts alone are not enough, since a picked conversation may have left the list while
    // another came in. With 3 picked and 3 listed, one missing pick makes this false. An empty
    // list with nothing picked counts as all picked.
    if (m_picked.size() != m_model->threadCount())
        return false;
    for (const QString &id : m_picked) {
        if (!m_model->thread(m_model->rowOf(id)))
            return false;
    }
    return true;
}

QList<ListKey> ThreadList::loadingKeys() const
{
    if (!m_store)
        return {};
    // A search pages through its own keys, so loading of the plain mailbox does not show as
    // progress there.
    return m_query.isEmpty() ? m_store->loadKeys(m_mailbox) : m_model->pagingKeys();
}

bool ThreadList::loadingNow() const
{
    if (!m_store)
        return false;
    for (const ListKey &key : loadingKeys()) {
        if (m_store->loading().contains(key))
            return true;
    }
    return false;
}

void ThreadList::refreshMailbox()
{
    // The work holds only the store: a later mailbox change leaves it running through its keys.
    if (m_store)
        ListLoading::refreshMailbox(*m_store, m_mailbox, m_store->loadKeys(m_mailbox));
}

void ThreadList::submitSearch()
{
    const QString query = trimHorizontal(m_search->text());
    // A blank query is ignored here and does not end a running search; emptying the field does
    // that through textChanged.
    if (query.isEmpty())
        return;
    // The query is set before the reload, so the model already shows the search when results
    // arrive. Submitting the same text again changes nothing in setQuery() but still reloads.
    setQuery(query);
    if (m_store)
        ListLoading::reload(*m_store, m_store->searchKeys(m_mailbox, query));
}

void ThreadList::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_picked.clear(); // a new query starts with nothing picked, bulk mode stays
    // Forgetting the last seen conversation lets checkLastRow() ask for a page again even if the
    // new list ends with the same one.
    m_lastSeenId.clear();
    m_model->setQuery(query);
    updateChrome();
    syncSelection();
}

void ThreadList::newCompose()
{
    ComposeContext context;
    context.kind = ComposeContext::Kind::newMessage;
    // Only a label mailbox fixes the sending account; for other kinds the context keeps its
    // default.
    if (m_mailbox.kind() == Mailbox::Kind::label)
        context.account = m_mailbox.account();
    emit composeRequested(context);
}

void ThreadList::toggleOrSelect(const ThreadSummary &thread)
{
    const QString id = thread.id();
    if (m_selecting) {
        QSet<QString> picked = m_picked;
        // remove() returns false when the id was not in the set, which is the case for adding it.
        // The work is done on a copy, so setPicked() takes over the finished set and refreshes
        // once.
        if (!picked.remove(id))
            picked.insert(id);
        setPicked(std::move(picked));
    } else if (m_store) {
        m_store->setSelectedThread(id);
    }
    // The search field gives up the focus and the list takes it, so following keys act on the
    // conversations.
    m_search->setFocused(false);
    if (!m_view->hasFocus())
        m_view->setFocus(Qt::OtherFocusReason);
}

void ThreadList::setUnreadOnly(bool unreadOnly)
{
    if (unreadOnly == m_unreadOnly)
        return;
    // The picks stay when the filter changes, even those it hides; runBulkAction() leaves the
    // hidden ones out later.
    m_unreadOnly = unreadOnly;
    m_model->setUnreadOnly(unreadOnly);
    updateChrome();
}

void ThreadList::setPicked(QSet<QString> picked)
{
    // Header and selection both depend on the picks and are refreshed here at once. setMailbox()
    // and setQuery() clear m_picked directly and make the same two calls themselves.
    m_picked = std::move(picked);
    updateChrome();
    syncSelection();
}

void ThreadList::setSelecting(bool selecting)
{
    // Changes the mode and the rows' look but not the header or selection. Callers follow it with
    // setPicked(), which brings those up to date.
    m_selecting = selecting;
    m_row->setPicking(selecting);
    m_view->viewport()->update();
}

void ThreadList::enterPicking(const ThreadSummary &thread)
{
    // The open conversation is closed before bulk mode starts. The mode must then be set before
    // the pick, because setPicked() ends in syncSelection(), which reads m_selecting to decide
    // what to highlight.
    if (m_store)
        m_store->setSelectedThread(std::nullopt);
    setSelecting(true);
    setPicked({ thread.id() });
}

void ThreadList::togglePickAll()
{
    // With everything already picked the button clears instead. Otherwise the set is built anew
    // from the rows, which also drops picks that are no longer listed.
    if (allPicked()) {
        setPicked({});
        return;
    }
    QSet<QString> all;
    all.reserve(m_model->threadCount());
    for (int i = 0, n = m_model->rowCount(); i < n; ++i) {
        if (const ThreadSummary *t = m_model->thread(i))
            all.insert(t->id());
    }
    setPicked(std::move(all));
}

void ThreadList::endPicking()
{
    // Leaving the mode first lets the sync inside setPicked() highlight the store's open
    // conversation again.
    setSelecting(false);
    setPicked({});
}

void ThreadList::runBulkAction(MailStore::BulkAction action)
{
    // Only what the list shows now: picked rows hidden by the filter or gone are left alone.
    QSet<QString> ids;
    for (const QString &id : std::as_const(m_picked)) {
        if (m_model->thread(m_model->rowOf(id)))
            ids.insert(id);
    }
    // Archive and Trash end bulk mode, while other actions keep the picks so that another can
    // follow. The ids were collected above because setPicked() empties m_picked here.
    if (action == MailStore::BulkAction::Archive || action == MailStore::BulkAction::Trash) {
        setSelecting(false);
        setPicked({});
    }
    if (m_store)
        startInBackground(m_store->applyBulkAction(ids, action), QStringLiteral("bulk action"));
}

void ThreadList::deleteSelection()
{
    if (!m_store)
        return;
    // In bulk mode a delete request means the picked rows; with none picked it does nothing rather
    // than trash the open conversation.
    if (m_selecting) {
        if (!m_picked.isEmpty())
            runBulkAction(MailStore::BulkAction::Trash);
        return;
    }
    const std::optional<QString> &selected = m_store->selectedThread();
    // Nothing open, or an open conversation that this list does not show, gives no thread, and the
    // request ends below.
    const int row = selected ? m_model->rowOf(*selected) : -1;
    const ThreadSummary *thread = m_model->thread(row);
    if (!thread)
        return;
    // A copy is needed: the pointer leads into the model, and the selection change below runs
    // other code before the conversation is trashed.
    const ThreadSummary trashed = *thread;
    // The next row, else the previous one, else none.
    int next = m_model->stepThread(row, 1);
    // An unchanged row means there is no conversation in that direction. With conversations in
    // rows 0 to 2 and row 2 open, the step down stays at 2, the step up gives 1, and row 1 is
    // opened. With a single row both steps stay, and neighbour remains empty.
    if (next == row)
        next = m_model->stepThread(row, -1);
    std::optional<QString> neighbour;
    if (next != row && next >= 0)
        neighbour = m_model->thread(next)->id();
    // The neighbour is selected first, so the store's clearing of a trashed selection misses it.
    m_store->setSelectedThread(neighbour);
    startInBackground(m_store->trashThread(trashed), QStringLiteral("trash"));
}

void ThreadList::focusSearch()
{
    m_search->setFocused(true);
}

void ThreadList::moveSelection(int offset)
{
    // The arrows do nothing in bulk mode, where the highlight shows picks and not an open
    // conversation.
    if (m_selecting || !m_store)
        return;
    if (m_model->threadCount() == 0)
        return;
    m_search->setFocused(false);
    if (!m_view->hasFocus())
        m_view->setFocus(Qt::OtherFocusReason);
    const std::optional<QString> &selected = m_store->selectedThread();
    // Starts from -1 when nothing is open or the open conversation is not in this list;
    // stepThread() then chooses the row to begin with.
    const int row = m_model->stepThread(selected ? m_model->rowOf(*selected) : -1, offset);
    if (row < 0)
        return;
    m_store->setSelectedThread(m_model->thread(row)->id());
    m_view->scrollTo(m_model->index(row));
}

void ThreadList::loadOlder()
{
    if (m_store)
        ListLoading::loadOlder(*m_store, m_model->pagingKeys());
}

QMenu *ThreadList::contextMenu(const ThreadSummary &thread, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("thread-context-menu"));
    if (!m_selecting) {
        QAction *select = menu->addAction(tintedSymbolIcon(QStringLiteral("checkmark.circle"), Palette::primary), UIStrings::select());
        select->setObjectName(QStringLiteral("select-button"));
        QPointer<ThreadList> self(this);
        // The action can fire well after the menu was built, so it holds its own copy of the
        // conversation, and the list is reached through a pointer that turns null when the list is
        // destroyed.
        connect(select, &QAction::triggered, this, [self, thread] {
            if (self)
                self->enterPicking(thread);
        });
        menu->addSeparator();
    }
    if (m_store)
        ThreadMenu::fill(menu, *m_store, thread);
    return menu;
}

void ThreadList::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    const ThreadSummary *t = index.isValid() ? m_model->thread(index.row()) : nullptr;
    if (!t)
        return;
    // popup() returns at once, so the menu is kept in a member and deletes itself on closing. One
    // that is still there from an earlier request is removed first.
    delete m_menu;
    m_menu = contextMenu(*t, this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

void ThreadList::runSwipe(const QModelIndex &index, const SwipeButton &button)
{
    const ThreadSummary *t = m_model->thread(index.row());
    if (!t || !m_store)
        return;
    // Moving needs a target chosen in a sheet, so it is opened here; the other actions run
    // straight on the store.
    if (button.action == ThreadAction::MoveTo) {
        openMoveTo(*t);
        return;
    }
    performThreadAction(*m_store, button.action, *t);
}

void ThreadList::openMoveTo(const ThreadSummary &thread)
{
    // Asking again for the conversation whose sheet is already open keeps that sheet and whatever
    // was done in it. A different conversation replaces it.
    if (!m_store || (m_moving && m_moving->id() == thread.id() && m_moveSheet))
        return;
    delete m_moveSheet;
    m_moving = thread;
    auto *sheet = new MoveToSheet(*m_store, thread, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_moveSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the current sheet may clear m_moving; an older one that finishes late must not wipe
        // the conversation of its successor.
        if (m_moveSheet == sheet)
            m_moving.reset();
    });
    sheet->open();
}

void ThreadList::syncSelection()
{
    // Bulk mode shows the picked rows as selected, otherwise the store's open conversation.
    QItemSelection selection;
    QModelIndex current;
    if (m_selecting) {
        for (const QString &id : m_picked) {
            const int row = m_model->rowOf(id);
            // Picked ids without a row are skipped but stay in m_picked, so they are highlighted
            // again if their rows return and a sync follows.
            if (row >= 0)
                selection.select(m_model->index(row), m_model->index(row));
        }
    } else if (m_store && m_store->selectedThread()) {
        const int row = m_model->rowOf(*m_store->selectedThread());
        if (row >= 0) {
            current = m_model->index(row);
            selection.select(current, current);
        }
    }
    // One call replaces the old selection with the whole new one; an empty selection simply clears
    // it.
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current index follows the open conversation, which gives keyboard navigation its place.
    // NoUpdate keeps this from altering the selection just made.
    if (current.isValid())
        m_view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void ThreadList::updateLater(bool repaintRows)
{
    // Requests are merged until the event loop runs: three row insertions and one account change
    // lead to a single updateChrome(true). The repaint wish is combined by or, so a later call
    // with false cannot cancel it.
    m_repaintRowsQueued = m_repaintRowsQueued || repaintRows;
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update runs, so a change signalled during it queues another run
            // instead of being lost.
            m_updateQueued = false;
            updateChrome(std::exchange(m_repaintRowsQueued, false));
        },
        Qt::QueuedConnection);
}

void ThreadList::updateChrome(bool repaintRows)
{
    if (!m_store)
        return;
    const MailStore &store = *m_store;
    const bool glass = WindowStyle::of(this).glass;
    const bool hasAccounts = !store.accounts().isEmpty();

    ThreadListHeader::State header;
    // Outside bulk mode the title is the mailbox's; in it, a general prompt until something is
    // picked and then the number of picks, which includes those hidden by the filter.
    header.title = !m_selecting ? store.mailboxTitle(m_mailbox)
        : m_picked.isEmpty()    ? UIStrings::select()
                                : UIStrings::selectedCount(m_picked.size());
    // The account is named only for a label and only with several accounts, where the label's
    // title alone could be ambiguous.
    if (!m_selecting && m_mailbox.kind() == Mailbox::Kind::label && store.accounts().size() > 1)
        header.account = m_mailbox.account();
    header.sidebarShown = m_sidebarShown;
    header.selecting = m_selecting;
    header.unreadOnly = m_unreadOnly;
    header.toolbarCompose = !m_selecting && glass && hasAccounts;
    header.anyUnread = anyPickedUnread();
    header.allPicked = allPicked();
    m_header->setState(header);

    // Complements toolbarCompose above: with glass the button sits in the header, without it
    // floats over the list. Neither appears in bulk mode or without an account.
    m_floatingCompose->setVisible(!glass && !m_selecting && hasAccounts);
    placeFloatingCompose();

    // Tail: progress while any list of the mailbox loads, else older mail when some key can.
    const bool loading = loadingNow();
    bool canLoadOlder = false;
    for (const ListKey &key : m_model->pagingKeys())
        canLoadOlder = canLoadOlder || store.canLoadOlder(key);
    m_progress->setVisible(loading);
    // The button is for browsing a mailbox only; a search gets further pages through
    // checkLastRow().
    m_loadOlder->setVisible(!loading && m_query.isEmpty() && canLoadOlder);
    // isVisibleTo() asks whether a child would show if the footer did. Plain isVisible() is false
    // for children of a hidden footer, so the footer could never come back.
    m_footer->setVisible(m_progress->isVisibleTo(m_footer) || m_loadOlder->isVisibleTo(m_footer));
    // Without glass the list ends with a larger margin, so the last rows can be scrolled clear of
    // the floating button.
    m_view->setBottomMargin(glass ? 12 : 88);

    // The delegate's own state is compared, so rows are repainted only on a real change, including
    // when m_selecting was set without setSelecting().
    if (m_row->picking() != m_selecting) {
        m_row->setPicking(m_selecting);
        repaintRows = true;
    }
    if (store.settings().preview != m_row->preview()) {
        // Every row's height follows the setting: lay them out again now, not on their next change.
        m_row->setPreview(store.settings().preview);
        m_view->relayout();
    }
    const bool showAccount = store.accounts().size() > 1;
    if (m_row->showAccount() != showAccount) {
        m_row->setShowAccount(showAccount);
        repaintRows = true;
    }
    if (repaintRows)
        m_view->viewport()->update();

    // The list counts as empty only when nothing is loading and no older mail can be fetched;
    // otherwise the footer shows that more may come.
    updateEmptyState(m_model->threadCount() == 0 && !loading && !canLoadOlder);
}

void ThreadList::updateEmptyState(bool empty)
{
    m_empty->setVisible(empty);
    if (!empty)
        return;
    const QColor muted = Palette::muted.resolve(this);
    if (!m_query.isEmpty()) {
        // The pixmap has its colour and scale fixed when drawn. After a palette change it is
        // redrawn because changeEvent() queues an updateChrome(), which ends here.
        m_emptyIcon->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), 40, muted, devicePixelRatioF()));
        m_emptyTitle->setText(tr("No Results for “%1”").arg(m_query));
        m_emptyDetail->setText(tr("Check the spelling or try a new search."));
        m_emptyDetail->show();
    } else {
        m_emptyIcon->setPixmap(symbolPixmap(QStringLiteral("tray"), 40, muted, devicePixelRatioF()));
        m_emptyTitle->setText(
            m_store && !m_store->accounts().isEmpty() ? UIStrings::empty() : UIStrings::emptyAddAccount());
        m_emptyDetail->hide();
    }
    // Sized on showing, since the viewport may have another size by now.
    m_empty->setGeometry(m_view->viewport()->rect());
}

void ThreadList::applyColors()
{
    const QColor muted = Palette::muted.resolve(this);
    auto setText = [](QWidget *w, const QColor &c) {
        QPalette p = w->palette();
        // Labels and tool buttons read different palette roles for their text, so all are set and
        // one helper serves both.
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::ButtonText, c);
        p.setColor(QPalette::Text, c);
        w->setPalette(p);
    };
    setText(m_emptyTitle, muted);
    setText(m_emptyDetail, muted);
    setText(m_loadOlder, Palette::accent.resolve(this));
    m_loadOlder->setIcon(QIcon(symbolPixmap(
        QStringLiteral("clock.arrow.circlepath"), 14, Palette::accent.resolve(this), devicePixelRatioF())));
    QPalette list = m_view->palette();
    // The list leaves its background unpainted, so the colour filled by paintEvent() shows through
    // behind the rows.
    list.setColor(QPalette::Base, Qt::transparent);
    m_view->setPalette(list);
    m_view->viewport()->setAutoFillBackground(false);
    update();
}

void ThreadList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(
        rect(), WindowStyle::of(this).glass ? Palette::canvas.resolve(this) : Palette::windowBackground.resolve(this));
}

void ThreadList::placeFloatingCompose()
{
    const QRectF plate = m_floatingCompose->plateRect();
    // Places the visible plate, not the widget around it. With a width of 400 and a plate ending
    // at 70 inside the button, x is 400 - 20 - 70 = 310, which puts the plate's edge at 380.
    const int x = width() - floatingPadding - int(plate.right());
    const int y = height() - floatingPadding - int(plate.bottom());
    m_floatingCompose->move(x, y);
    // Raising repaints the button and all beneath it: only when something came over it.
    const QObjectList &siblings = children();
    // Qt keeps child widgets in stacking order with the topmost last, so the first ordinary widget
    // found from the end is the one on top. Separate windows such as menus do not count. raise()
    // reorders this very list, so the loop must stop right after it.
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        const auto *sibling = qobject_cast<QWidget *>(*it);
        if (!sibling || sibling->isWindow())
            continue;
        if (sibling != m_floatingCompose)
            m_floatingCompose->raise();
        break;
    }
}

void ThreadList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingCompose();
    m_empty->setGeometry(m_view->viewport()->rect());
    // A taller column can bring the last conversation into sight without any scrolling, so the
    // scroll bar's signal is not enough.
    checkLastRowLater();
}

void ThreadList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing fetches the mailbox. Later ones just bring the chrome up to date and
    // repeat the paging check, which checkLastRow() skips while the column is hidden.
    if (!m_shownOnce) {
        m_shownOnce = true;
        refreshMailbox();
    }
    updateChrome();
    checkLastRowLater();
}

void ThreadList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // Row sizes depend on the font, so the delegate drops its old ones before the view
        // measures the rows again.
        m_row->invalidateSizes();
        m_view->relayout();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        applyColors();
        updateLater(true);
    }
    QWidget::changeEvent(event);
}

bool ThreadList::event(QEvent *event)
{
    // A new window style can switch glass on or off, which moves the compose button and changes
    // the margin and background, so everything is updated with the rows.
    if (event->type() == WindowStyle::changedEventType())
        updateLater(true);
    return QWidget::event(event);
}

void ThreadList::checkLastRowLater()
{
    if (m_pagingCheckQueued)
        return;
    // Scrolling sends many value changes; they are merged into one check, which runs once control
    // is back in the event loop and the current round of changes is done.
    m_pagingCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pagingCheckQueued = false;
            checkLastRow();
        },
        Qt::QueuedConnection);
}

void ThreadList::checkLastRow()
{
    // Each time the last conversation comes into sight, every paging key is asked for its next
    // page; the store drops asks for keys without one or already loading.
    if (!m_store || !isVisible())
        return;
    int last = m_model->rowCount() - 1;
    // Trailing rows that hold no conversation are passed over, so the test uses the last real one.
    while (last >= 0 && !m_model->thread(last))
        --last;
    if (last < 0) {
        m_lastSeenId.clear();
        return;
    }
    const QModelIndex index = m_model->index(last);
    const bool inSight = m_view->visualRect(index).intersects(m_view->viewport()->rect());
    const QString id = index.data(Roles::Id).toString();
    if (!inSight) {
        // Forgetting the id once the row is out of sight arms the check again: scrolling away and
        // back asks anew, while staying at the end asks only once.
        m_lastSeenId.clear();
        return;
    }
    if (id == m_lastSeenId)
        return;
    // A page that arrives gives the list a new last id. If that conversation is in sight too, as
    // in a tall window, the next check asks again, until the list reaches past the visible area or
    // ends with the same conversation.
    m_lastSeenId = id;
    ListLoading::loadMore(*m_store, m_model->pagingKeys());
}
