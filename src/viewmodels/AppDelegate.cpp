/*
 * Connects outside events to background work on the mail store. setUpAppServices wires the
 * optional services, connecting each one before starting it so that nothing it reports during
 * start is missed. From then on activation, wake, unlock and the timer all end in refreshAll,
 * while network changes and device tokens have store tasks of their own. The one state compared
 * between events is m_phase, which tells a real activation from a repeated one.
 */
#include "AppDelegate.h"

#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "store/NetworkMonitor.h"
#include "store/PushChannel.h"
#include "store/WakeSource.h"

#include <QGuiApplication>

AppDelegate::AppDelegate(MailStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_push(store)
    , m_phase(QGuiApplication::applicationState())
{
    // Qt's default coarse timer may be off by 5 percent, which is 15 seconds on a 300-second
    // interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &AppDelegate::refreshTimerTick);
}

void AppDelegate::setUpAppServices(Services services)
{
    // A second run would double the connections, and with them each refresh.
    if (m_started)
        return;
    m_started = true;

    // 1-2. Notifications and the push channel: the token and the messages come back here.
    if (PushChannel *push = services.push) {
        push->setMessageHandler([this](const QJsonObject &payload) { m_push.handleRemoteNotification(payload); });
        connect(push, &PushChannel::deviceTokenArrived, this, &AppDelegate::deviceTokenArrived);
        connect(push, &PushChannel::registrationFailed, this, &PushDelegate::logPushRegistrationFailure);
        push->start();
    }
    // 3. The update check.
    if (services.startUpdates)
        services.startUpdates();
    // 4. Activation, wake and unlock.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppDelegate::applicationStateChanged);
    if (WakeSource *wake = services.wake) {
        connect(wake, &WakeSource::woke, this, &AppDelegate::refreshAfterWake);
        connect(wake, &WakeSource::sessionUnlocked, this, &AppDelegate::refreshAfterWake);
        wake->start();
    }
    // 5. The timer.
    m_timer.start();
    // 6. The network.
    if (NetworkMonitor *network = services.network) {
        connect(network, &NetworkMonitor::pathChanged, this, &AppDelegate::networkPathChanged);
        network->start();
    }
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    // Going from inactive to active asks for two refreshes, one here and one from
    // refreshAfterWake. If the state was already active, only the second is asked for.
    scenePhaseChanged(state);
    if (state == Qt::ApplicationActive)
        refreshAfterWake();
}

void AppDelegate::scenePhaseChanged(Qt::ApplicationState state)
{
    // m_phase starts as the state at construction, so a process that is active by then does not
    // count its first active report as a change.
    const Qt::ApplicationState old = m_phase;
    m_phase = state;
    if (state != old && state == Qt::ApplicationActive)
        refreshAll(QStringLiteral("refresh on activation"));
}

void AppDelegate::refreshAfterWake()
{
    refreshAll(QStringLiteral("refresh after wake"));
}

void AppDelegate::refreshTimerTick()
{
    refreshAll(QStringLiteral("timer refresh"));
}

void AppDelegate::networkPathChanged(bool satisfied)
{
    startInBackground(m_store.setOnline(satisfied), QStringLiteral("network change"));
}

void AppDelegate::deviceTokenArrived(const QString &token)
{
    startInBackground(m_store.deviceTokenArrived(token), QStringLiteral("device token"));
}

void AppDelegate::refreshAll(const QString &why)
{
    startInBackground(m_store.refreshAll(false), why);
}
