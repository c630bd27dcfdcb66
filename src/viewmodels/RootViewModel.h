#pragma once

#include "model/Date.h"
#include "viewmodels/ComposeContext.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <optional>

class MailStore;

// The main window's state rules: the stored column layout, the accounts sheet and compose
// window it owns, the error banner's expiry, the keyboard shortcuts' actions, the start task
// and the reset after a long time in the background. The root window only lays out and forwards.
class RootViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr double defaultSidebarWidth = 232;
    static constexpr double defaultListWidth = 420;
    static constexpr double sidebarMinimum = 200, sidebarMaximum = 320;
    static constexpr double listMinimum = 340, listMaximum = 600;
    static constexpr double errorSeconds = 6;
    static constexpr double resetSeconds = 600;

    explicit RootViewModel(MailStore &store, QObject *parent = nullptr);

    // A stored width as the window uses it: anything that is not a finite number from 0 up to
    // Qt's largest widget size reads as the default; other values are used as they are.
    static double storedWidth(const QVariant &value, double fallback);

    bool sidebarShown() const { return m_sidebarShown; }
    double sidebarWidth() const { return m_sidebarWidth; }
    double listWidth() const { return m_listWidth; }
    void toggleSidebar();
    void setSidebarWidth(double width);
    void setListWidth(double width);

    bool showAccounts() const { return m_showAccounts; }
    void setShowAccounts(bool show);

    const std::optional<ComposeContext> &compose() const { return m_compose; }
    // A view asks for a compose window; an open one with changes is raised instead of replaced.
    void requestCompose(const ComposeContext &context);
    void setCompose(std::optional<ComposeContext> context);
    // The open compose window reports whether it holds unsent changes.
    void setComposeHasChanges(bool changes) { m_composeHasChanges = changes; }

    // Shortcuts.
    void selectUnified();
    void selectAccountInbox(int index); // index into the store's accounts; out of range does nothing
    void refreshAll();

    // The window was first shown: accounts sheet without accounts, else the first refresh.
    void startup();
    void clearError();
    // Clears the banner once its 6 seconds on the store's clock have passed.
    void expireError();
    // Whether the error banner is on screen; the root window reports it. A banner that goes away
    // (the start gate covers the window) cancels its wait and clears nothing; shown again, the
    // message gets its full time.
    void setErrorShown(bool shown);
    // Window phase: in the background (minimized or hidden), or active again.
    void enterBackground();
    void becomeActive();

signals:
    void sidebarShownChanged(bool shown);
    void showAccountsChanged(bool show);
    void composeChanged();
    // New Message while the open compose window holds changes: bring that window forward.
    void raiseCompose();

private:
    void openRequestedCompose();
    void errorChanged();

    MailStore &m_store;
    bool m_sidebarShown = true;
    double m_sidebarWidth = defaultSidebarWidth;
    double m_listWidth = defaultListWidth;
    bool m_showAccounts = false;
    std::optional<ComposeContext> m_compose;
    bool m_composeHasChanges = false;
    std::optional<Date> m_backgroundedAt;
    bool m_errorShown = true;
    std::optional<QString> m_errorKey;
    qint64 m_errorDeadline = 0;
    QTimer m_errorTimer;
};
