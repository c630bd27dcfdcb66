#pragma once

#include "platform/Updater.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>

#include <memory>

class AppDelegate;
class AppMainWindow;
class Appearance;
class Badge;
class DeleteKeyFilter;
class DesktopLinkOpener;
class GoogleSignIn;
class InboxListReads;
class MailStore;
class MasterStore;
class NetworkReachability;
class Notifier;
class SessionMonitor;
class SettingsWindow;
class StartupProbe;
class StdinKeys;
class TerminationSignals;
class UnifiedPushChannel;
class UpdateDialog;

// The application: the one place that creates the stores, installs the platform services, runs
// the launch sequence and builds the windows.
class ZorvelmailApp : public QApplication
{
    Q_OBJECT
public:
    // Prints a window's object name each time it is shown (for smoke tests).
    static inline const QString debugWindowsArgument = QStringLiteral("--debug-print-windows");
    // Keeps secrets in memory for this run only, never in the keyring (the demo run).
    static inline const QString memoryKeychainArgument = QStringLiteral("--memory-keychain");

    // `listReads`: the cached inbox lists already being read, for the store made at start.
    ZorvelmailApp(int &argc, char **argv, std::shared_ptr<InboxListReads> listReads = nullptr);
    ~ZorvelmailApp() override;

    // Starts everything on the first turn of the event loop and runs it.
    int run();
    // Asks the keyring for the own-account session, then on the next turns of the loop creates the
    // mail store, installs the platform services and shows the main window; run() calls it from
    // the loop, an in-process test directly (and waits for mainWindow()).
    void start();

    MasterStore &master() const { return *m_master; }
    AppMainWindow *mainWindow() const;
    // The Google sign-in client, once started (a test replaces its browser).
    GoogleSignIn *signIn() const { return m_signIn.get(); }

    // What the URL handler of the sign-in client would receive: the loopback sign-in takes its
    // answer on its own port, so there is nothing to hand over.
    static void handleOpenURL(const QUrl &url);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How long the window waits for the keyring's answer at start.
    static constexpr int keyringWaitMs = 250;
    void startStore();
    void startWindow();
    void startAppServices();
    void installPlatformServices(MailStore &store);
    void makeMainWindow();
    void showMainWindow();
    void showSettings();
    void checkForUpdates();
    void showUpdateResult(const Updater::Result &result);
    void openFromNotification(const QJsonObject &payload, const QString &activationToken);

    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<MasterStore> m_master;
    std::unique_ptr<GoogleSignIn> m_signIn;
    std::unique_ptr<Badge> m_badge;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<DesktopLinkOpener> m_linkOpener;
    std::unique_ptr<UnifiedPushChannel> m_push;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<SessionMonitor> m_wake;
    std::unique_ptr<NetworkReachability> m_network;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DeleteKeyFilter> m_deleteKey;
    std::unique_ptr<StartupProbe> m_startupProbe;
    std::unique_ptr<StdinKeys> m_stdinKeys;
    std::shared_ptr<InboxListReads> m_listReads; // until the store takes them
    QPointer<AppMainWindow> m_main;
    QPointer<SettingsWindow> m_settings;
    QPointer<UpdateDialog> m_updateDialog;
    bool m_debugWindows = false;
    bool m_windowStarted = false;
};
