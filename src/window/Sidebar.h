#pragma once

#include <QWidget>

#include <functional>

class IconButton;
class MailStore;
class MailboxListModel;
class QListView;
class SidebarAccountButton;

// The main window's left column: Settings and Hide Sidebar at the top, the mailboxes (All Inboxes,
// each account with its labels on request, the shared folders) and the accounts button.
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    explicit Sidebar(MailStore &store, QWidget *parent = nullptr);

    // What the gear button does: the application opens its settings window.
    void setOpenSettings(std::function<void()> openSettings) { m_openSettings = std::move(openSettings); }

    MailboxListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    SidebarAccountButton *accountButton() const { return m_accountButton; }

signals:
    void toggleSidebar();
    void showAccounts();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateAccountButton();
    void mirrorSelection();

    MailStore &m_store;
    MailboxListModel *m_model;
    QListView *m_view;
    SidebarAccountButton *m_accountButton;
    std::function<void()> m_openSettings;
};
