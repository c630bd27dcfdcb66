#pragma once

#include "model/Mailbox.h"
#include "model/ThreadSummary.h"
#include "store/MailStore.h"
#include "ui/MoveToSheet.h"

#include "viewmodels/ComposeContext.h"
#include <QMenu>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class Avatars;
class ComposeButton;
class MoveToSheet;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class SearchField;
class ThreadListHeader;
class ThreadListModel;
class ThreadListView;
class ThreadRow;
struct SwipeButton;

// The middle column of the main window: the conversations of the mailbox chosen in the sidebar
// or of a search in it. A header (Show Sidebar while the sidebar is hidden, the title, the
// toolbar or, in bulk mode, the bulk bar), the search field, and the rows, ending in a progress
// row while lists load or a "Load older mail" row; an empty state over the list when there is
// nothing to show. Selecting a row only writes the store's selected conversation; every fetch
// and every change goes through the store. The root window keeps one list across mailbox
// changes, so the list resets its own state when the mailbox changes.
class ThreadList : public QWidget
{
    Q_OBJECT
public:
    ThreadList(MailStore &store, Mailbox mailbox, QWidget *parent = nullptr);
    ~ThreadList() override;

    const Mailbox &mailbox() const { return m_mailbox; }
    void setMailbox(const Mailbox &mailbox);
    bool isSidebarShown() const { return m_sidebarShown; }
    void setSidebarShown(bool shown);
    // The logo cache the rows ask for senders' logos; none: initials only.
    void setAvatars(Avatars *avatars);

    ThreadListModel *model() const { return m_model; }
    ThreadListView *view() const { return m_view; }
    SearchField *searchField() const { return m_search; }

    // View state (never stored).
    const QString &query() const { return m_query; }
    bool isSelecting() const { return m_selecting; }
    const QSet<QString> &picked() const { return m_picked; }
    bool unreadOnly() const { return m_unreadOnly; }
    const std::optional<ThreadSummary> &moving() const { return m_moving; }
    MoveToSheet *moveToSheet() const { return m_moveSheet; }
    // The rows as the list shows them now, in order.
    QList<ThreadSummary> shownThreads() const;
    bool loadingNow() const;

    void submitSearch();
    void newCompose();
    void toggleOrSelect(const ThreadSummary &thread);
    void setUnreadOnly(bool unreadOnly);
    void enterPicking(const ThreadSummary &thread);
    void togglePickAll();
    void endPicking();
    void runBulkAction(MailStore::BulkAction action);
    void deleteSelection();
    void focusSearch();
    void moveSelection(int offset);
    void loadOlder();
    // The context menu of a row: "Select" outside bulk mode, then the thread menu.
    QMenu *contextMenu(const ThreadSummary &thread, QWidget *parent);
    QMenu *openMenu() const { return m_menu; }

signals:
    void toggleSidebar();
    // The compose button asks the root window to open a compose window for this context.
    void composeRequested(const ComposeContext &context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildFooter();
    void buildEmptyState();
    QList<ListKey> loadingKeys() const;
    bool anyPickedUnread() const;
    bool allPicked() const;
    void refreshMailbox();
    void setQuery(const QString &query);
    void setPicked(QSet<QString> picked);
    void setSelecting(bool selecting);
    // The chrome follows a change; the rows are painted again only when what they show depends on
    // more than their own data (labels, accounts, settings, looks): a row edit repaints its row.
    void updateLater(bool repaintRows);
    void updateChrome(bool repaintRows = true);
    void updateEmptyState(bool empty);
    void applyColors();
    void syncSelection();
    void placeFloatingCompose();
    void checkLastRow();
    void checkLastRowLater();
    void runSwipe(const QModelIndex &index, const SwipeButton &button);
    void openMoveTo(const ThreadSummary &thread);
    void showContextMenu(const QPoint &pos);

    QPointer<MailStore> m_store;
    Mailbox m_mailbox;
    bool m_sidebarShown = true;
    bool m_shownOnce = false;

    // View-local state.
    QString m_query;
    bool m_selecting = false;
    QSet<QString> m_picked;
    bool m_unreadOnly = false;
    std::optional<ThreadSummary> m_moving;
    QString m_lastSeenId; // the last row while it is in sight, so it asks for more once per appearance

    ThreadListModel *m_model;
    ThreadRow *m_row;
    // Created in this order, which is also the keyboard focus order: header, search, rows.
    ThreadListHeader *m_header;
    SearchField *m_search;
    ThreadListView *m_view;
    ComposeButton *m_floatingCompose;

    QWidget *m_footer;
    QProgressBar *m_progress;
    QToolButton *m_loadOlder;

    QWidget *m_empty;
    QLabel *m_emptyIcon;
    QLabel *m_emptyTitle;
    QLabel *m_emptyDetail;

    QPointer<MoveToSheet> m_moveSheet;
    QPointer<QMenu> m_menu;
    bool m_updateQueued = false;
    bool m_repaintRowsQueued = false;
    bool m_pagingCheckQueued = false;
};
