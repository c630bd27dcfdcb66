#include "ZorvelmailApp.h"
#include "window/RootView.h"

#include "AppGate.h"
#include "AppMainWindow.h"
#include "DeleteKeyFilter.h"
#include "StartupProbe.h"
#include "StdinKeys.h"
#include "settings/SettingsWindow.h"
#include "ui/AppStyle.h"
#include "ui/SymbolIcon.h"
#include "TerminationSignals.h"
#include "model/AppId.h"
#include "platform/Appearance.h"
#include "platform/Badge.h"
#include "platform/GoogleSignIn.h"
#include "platform/HostName.h"
#include "platform/NetworkReachability.h"
#include "platform/Notifier.h"
#include "platform/SessionMonitor.h"
#include "platform/UnifiedPushChannel.h"
#include "compose/ComposeView.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/QtKeychainBackend.h"
#include "gmail/NetworkAccessManager.h"
#include "reading/DesktopLinkOpener.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "store/MasterStore.h"
#include "ui/UpdateDialog.h"
#include "viewmodels/AppDelegate.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QImageReader>
#include <QSettings>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {

// Posted with low priority when the window is shown: handled on a later turn of the loop, after
// the events already queued (Qt does not order it against the first paint, which follows the
// window system's expose).
QEvent::Type startServicesEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

ZorvelmailApp::ZorvelmailApp(int &argc, char **argv, std::shared_ptr<InboxListReads> listReads)
    : QApplication(argc, argv)
    , m_listReads(std::move(listReads))
{
    setApplicationName(QStringLiteral("Zorvel Mail"));
    setApplicationDisplayName(QStringLiteral("Zorvel Mail"));
    setApplicationVersion(QStringLiteral(ZORVEL_VERSION));
    setOrganizationDomain(QStringLiteral("zorvelmail.app"));
    // The badge and the notification server find the application by its desktop entry.
    setDesktopFileName(appId());
    setStyle(new AppStyle);
    m_debugWindows = arguments().contains(debugWindowsArgument);
    if (m_debugWindows)
        installEventFilter(this);
    if (arguments().contains(StdinKeys::argument))
        m_stdinKeys = std::make_unique<StdinKeys>();
    if (arguments().contains(StartupProbe::argument))
        m_startupProbe = std::make_unique<StartupProbe>();
    // Installed before the stores exist: they take the backend when they are made.
    if (arguments().contains(memoryKeychainArgument))
        Keychain::installBackend(std::make_shared<MemoryKeychainBackend>());
    else
        Keychain::sharedBackend(); // its thread starts now and is ready by the first read
    // The buses are connected on a worker while the window is made: the services made before it
    // (badge, push channel, notifier, wake monitor) and, on X, the accessibility bridge as the loop
    // starts would each wait for the connection on this thread.
    QThreadPool::globalInstance()->start([] {
        QDBusConnection::sessionBus();
        QDBusConnection::systemBus();
    });
    // The font database (the system's font configuration and its font list), which the window's
    // first text would load on this thread; its functions are thread-safe, and this thread waits
    // for a load still running.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    // The symbols' drawings, which the window's first paint would parse.
    parseSymbolsAhead();
    // The keyring's library loads once those workers are made.
    QtKeychainBackend::loadLibrary();
    m_termination = std::make_unique<TerminationSignals>();
    if (m_startupProbe)
        m_startupProbe->mark("application made");
}

ZorvelmailApp::~ZorvelmailApp()
{
    UpdateDialog::setCheckHandler({});
    removeEventFilter(m_deleteKey.get());
    delete m_main;
    delete m_settings;
    delete m_updateDialog;
    if (m_master)
        MailStore::shared().setOwnAccountLink(nullptr);
}

AppMainWindow *ZorvelmailApp::mainWindow() const
{
    return m_main;
}

int ZorvelmailApp::run()
{
    // Started from the loop: a top-level coroutine finished before exec() would keep it from returning.
    QTimer::singleShot(0, this, &ZorvelmailApp::start);
    return exec();
}

void ZorvelmailApp::handleOpenURL(const QUrl &url)
{
    Q_UNUSED(url);
}

void ZorvelmailApp::start()
{
    if (m_startupProbe)
        m_startupProbe->mark("loop started");
    // The keyring is asked first: it answers on its own thread while the cache is read and the
    // window is made.
    MasterStore::Services services = MasterStore::Services::standard();
    // Read at sign-in; first asked on a worker once the window is up (startAppServices).
    services.deviceName = &HostName::deviceName;
    m_master = std::make_unique<MasterStore>(services);
    startInBackground(m_master->load(), QStringLiteral("own-account load"));
    QTimer::singleShot(0, this, &ZorvelmailApp::startStore);
}

void ZorvelmailApp::startStore()
{
    MailStore::Services services = MailStore::Services::standard();
    services.listReads = std::move(m_listReads);
    MailStore &store = MailStore::makeShared(std::move(services));
    if (m_startupProbe)
        m_startupProbe->mark("cache read");
    m_master->setMailStore(&store);
    store.setOwnAccountLink(m_master.get());
    installPlatformServices(store);
    if (m_startupProbe)
        m_startupProbe->mark("services made");
    // The window is made now and shown once the keyring has answered, so that it opens on the
    // right screen instead of painting the gate's empty page first; a keyring that asks for a
    // password does not hold it back long.
    makeMainWindow();
    if (m_master->loaded()) {
        startWindow();
        return;
    }
    connect(m_master.get(), &MasterStore::loadedChanged, this, &ZorvelmailApp::startWindow, Qt::SingleShotConnection);
    QTimer::singleShot(keyringWaitMs, this, &ZorvelmailApp::startWindow);
}

void ZorvelmailApp::startWindow()
{
    if (m_windowStarted)
        return;
    m_windowStarted = true;
    showMainWindow();
    if (m_startupProbe)
        m_startupProbe->mark("window shown");
    // Nothing the window shows at first needs the services: they start once the events queued by
    // now have been handled. Whether the first paint came before is up to the window system.
    QCoreApplication::postEvent(this, new QEvent(startServicesEvent()), Qt::LowEventPriority);
}

bool ZorvelmailApp::event(QEvent *event)
{
    if (event->type() != startServicesEvent())
        return QApplication::event(event);
    startAppServices();
    return true;
}

void ZorvelmailApp::startAppServices()
{
    MailStore &store = MailStore::shared();
    m_delegate = std::make_unique<AppDelegate>(store);
    connect(&m_delegate->push(), &PushDelegate::showNotice, this,
        [this](const PushDelegate::Notice &n) { m_notifier->show(n.summary, n.body, n.sound, n.payload); });
    connect(m_notifier.get(), &Notifier::activated, this, &ZorvelmailApp::openFromNotification);
    connect(m_updater.get(), &Updater::checked, this, [this](const Updater::Result &r, bool) { showUpdateResult(r); });
    const QStringList args = arguments();
    m_delegate->setUpAppServices(
        { m_push.get(), m_wake.get(), m_network.get(), [this, args] { m_updater->start(args); } });
    m_deleteKey = std::make_unique<DeleteKeyFilter>(store);
    m_deleteKey->setMailShown([this] { return m_main && m_main->gate()->showsContent(); });
    installEventFilter(m_deleteKey.get());
    // Read at sign-in; the first ask may wait for the system bus to start the host name service.
    QThreadPool::globalInstance()->start([] { HostName::deviceName(); });
    // The image decoders, which the first avatar or photo would otherwise load on this thread.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
    if (m_startupProbe)
        m_startupProbe->mark("app services set up");
}

void ZorvelmailApp::installPlatformServices(MailStore &store)
{
    m_signIn = std::make_unique<GoogleSignIn>(store.endpoints());
    store.setSignInClient(m_signIn.get());
    connect(m_signIn.get(), &GoogleSignIn::signInAddressChanged, &store, &MailStore::setSignInAddress);
    m_badge = std::make_unique<Badge>();
    store.setBadgeSink(m_badge.get());
    m_appearance = std::make_unique<Appearance>();
    store.setAppearanceSink(m_appearance.get());
    m_linkOpener = std::make_unique<DesktopLinkOpener>([&store] { return store.settings().linkOpening; });
    store.setLinkOpener(m_linkOpener.get());
    QSettings settings;
    m_push = std::make_unique<UnifiedPushChannel>(
        QDBusConnection::sessionBus(), appId(), UnifiedPushChannel::loadOrCreateToken(settings));
    store.setPushChannel(m_push.get());
    m_notifier = std::make_unique<Notifier>(QDBusConnection::sessionBus(), applicationDisplayName(), appId());
    m_wake = std::make_unique<SessionMonitor>();
    m_network = std::make_unique<NetworkReachability>();
    m_updater = std::make_unique<Updater>(
        QUrl(QStringLiteral(ZORVEL_UPDATE_FEED_URL)), applicationVersion(), store.network());
    UpdateDialog::setCheckHandler([this] { m_updater->checkForUpdates(); });
}

void ZorvelmailApp::makeMainWindow()
{
    if (m_main)
        return;
    MailStore &store = MailStore::shared();
    RootView::setComposeFactory([](MailStore &mail, const ComposeContext &context, QWidget *parent) -> QDialog * {
        return new ComposeView(mail, context, parent);
    });
    m_main = new AppMainWindow(store, *m_master);
    auto *root = new RootView(store);
    root->setOpenSettings([this] { showSettings(); });
    m_main->setContent(root);
    m_main->gate()->setGoogleSignIn(m_signIn.get());
    connect(m_main, &AppMainWindow::settingsRequested, this, &ZorvelmailApp::showSettings);
    connect(m_main, &AppMainWindow::updateCheckRequested, this, &ZorvelmailApp::checkForUpdates);
}

void ZorvelmailApp::showMainWindow()
{
    makeMainWindow();
    m_main->show();
}

void ZorvelmailApp::showSettings()
{
    if (!m_settings) {
        m_settings = new SettingsWindow(MailStore::shared(), *m_master);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void ZorvelmailApp::checkForUpdates()
{
    UpdateDialog::checkForUpdates();
}

void ZorvelmailApp::showUpdateResult(const Updater::Result &result)
{
    if (!m_updateDialog) {
        m_updateDialog = new UpdateDialog;
        m_updateDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    using Kind = Updater::Result::Kind;
    using Outcome = UpdateDialog::Outcome;
    const Outcome outcome = result.kind == Kind::UpToDate ? Outcome::UpToDate
        : result.kind == Kind::Available                  ? Outcome::Available
        : result.kind == Kind::NoFeed                     ? Outcome::NoFeed
                                                          : Outcome::Failed;
    m_updateDialog->showResult(outcome, result.version, result.notes, result.link);
}

void ZorvelmailApp::openFromNotification(const QJsonObject &payload, const QString &activationToken)
{
    // Wayland hands focus only with the server's activation token; X11 reads the startup id.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        qputenv("DESKTOP_STARTUP_ID", activationToken.toUtf8());
    }
    showMainWindow();
    // Behind the start gate a click only brings the window forward: opening the conversation
    // would read and mark mail the gate keeps closed.
    if (m_main->gate()->showsContent())
        m_delegate->push().openNotification(payload);
    m_main->raise();
    m_main->activateWindow();
}

bool ZorvelmailApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
        std::fprintf(stdout, "window shown: %s\n", qPrintable(watched->objectName()));
        std::fflush(stdout);
    }
    return QApplication::eventFilter(watched, event);
}
