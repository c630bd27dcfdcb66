#include "SessionMonitor.h"

#include "PlatformLog.h"

SessionMonitor::SessionMonitor(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent)
    : WakeSource(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
{ }

void SessionMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_system.isConnected()
        || !m_system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(onPrepareForSleep(bool))))
        qCInfo(lcPlatform) << "wake: no logind on the system bus; waking from sleep refreshes nothing";
    if (!m_session.isConnected())
        return;
    // Any path: desktops emit the signal on different object paths.
    for (const QString interface :
        { QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver") })
        m_session.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
            SLOT(onScreenSaverActiveChanged(bool)));
}

void SessionMonitor::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit woke();
}

void SessionMonitor::onScreenSaverActiveChanged(bool active)
{
    if (!active)
        emit sessionUnlocked();
}
