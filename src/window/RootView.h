#pragma once

#include "model/ThreadSummary.h"
#include "viewmodels/ComposeContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class MailStore;
class QDialog;
class QLabel;
class ResizeHandle;
class RootViewModel;
class Sidebar;
class ThreadList;

// The main window's content: sidebar | conversation list | reading column with the two resize
// handles, the error banner, the keyboard shortcuts and the sheets the window owns. Its state
// rules live in RootViewModel; later windows plug in through the factories.
class RootView : public QWidget
{
    Q_OBJECT
public:
    using ReadingFactory = std::function<QWidget *(MailStore &, const ThreadSummary &, QWidget *parent)>;
    using ComposeFactory = std::function<QDialog *(MailStore &, const ComposeContext &, QWidget *parent)>;
    using AccountsFactory = std::function<QDialog *(MailStore &, QWidget *parent)>;

    explicit RootView(MailStore &store, QWidget *parent = nullptr);
    ~RootView() override;

    // The sidebar's gear button: the application opens its settings window.
    void setOpenSettings(std::function<void()> openSettings);
    // The seams: what fills the reading column, the compose window and the accounts sheet.
    static void setReadingFactory(ReadingFactory factory);
    static void setComposeFactory(ComposeFactory factory);
    static void setAccountsFactory(AccountsFactory factory);

    RootViewModel *model() const { return m_model; }
    Sidebar *sidebar() const { return m_sidebar; }
    ThreadList *threadList() const { return m_list; }
    QWidget *readingContent() const { return m_reading; }
    QDialog *composeDialog() const { return m_composeDialog; }
    QDialog *accountsDialog() const { return m_accountsDialog; }
    QDialog *snoozeDialog() const { return m_snoozeDialog; }
    QLabel *errorBanner() const { return m_banner; }
    ResizeHandle *sidebarHandle() const { return m_sidebarHandle; }
    ResizeHandle *listHandle() const { return m_listHandle; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildShortcuts();
    void updateSidebar();
    void updateList();
    void updateReading();
    void updateBanner();
    void updateCompose();
    void updateAccounts();
    void updateSnooze();
    void updateStyle();
    void layoutColumns();
    QRect readingRect() const;
    void watchTopLevel();
    void cameBack();

    MailStore &m_store;
    RootViewModel *m_model;
    std::function<void()> m_openSettings;
    Sidebar *m_sidebar = nullptr;
    ThreadList *m_list = nullptr;
    QWidget *m_listPlaceholder = nullptr;
    QWidget *m_readingColumn;
    QWidget *m_reading = nullptr;
    std::optional<QString> m_readingThread;
    ResizeHandle *m_sidebarHandle;
    ResizeHandle *m_listHandle;
    QLabel *m_banner;
    QPointer<QDialog> m_composeDialog;
    QPointer<QDialog> m_accountsDialog;
    QPointer<QDialog> m_snoozeDialog;
    std::optional<QUuid> m_composeID;
    QList<class QShortcut *> m_accountShortcuts;
    bool m_started = false;
    QPointer<QWidget> m_topLevel; // the window whose minimizing and hiding count as background
};
