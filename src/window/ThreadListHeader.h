#pragma once

#include "store/MailStore.h"

#include <QWidget>

class ComposeButton;
class IconButton;
class QLabel;
class ToolbarGroup;

// The conversation list's header, 52 high: the Show Sidebar button while the sidebar is hidden,
// the title, and one toolbar group holding either the unread filter (and, in the glass look, the
// compose button) or, in bulk mode, the bulk bar. It shows what the list tells it and reports
// presses; the list owns the state.
class ThreadListHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ThreadListHeader(QWidget *parent = nullptr);

    struct State
    {
        QString title;
        // One account's label while several accounts exist: whose list it is, under the title.
        // The merged folder of the same name is told apart by having none.
        QString account;
        bool sidebarShown = true;
        bool selecting = false;
        bool unreadOnly = false;
        bool toolbarCompose = false; // glass look with accounts, outside bulk mode
        bool anyUnread = false; // a shown picked row is unread
        bool allPicked = false; // the picked ids are exactly the shown rows
        friend bool operator==(const State &, const State &) = default;
    };
    void setState(const State &state);
    const State &state() const { return m_state; }

signals:
    void toggleSidebar();
    void toggleUnreadOnly();
    void compose();
    void bulkAction(MailStore::BulkAction action);
    void togglePickAll();
    void done();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void applyState();

    State m_state;
    QWidget *m_sidebarSlot;
    IconButton *m_sidebarButton;
    QLabel *m_title;
    QLabel *m_account;
    ToolbarGroup *m_group;
    IconButton *m_filter;
    ComposeButton *m_compose;
    IconButton *m_archive;
    IconButton *m_read;
    IconButton *m_trash;
    IconButton *m_pickAll;
    IconButton *m_done;
};
