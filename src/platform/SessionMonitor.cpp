/*
 * Turns D-Bus signals into two events, waking from sleep and unlocking the session. The system bus
 * supplies the sleep signal and, after an asynchronous lookup of this process's session, its lock
 * state; the session bus supplies the screen saver's signal. The two buses are handled
 * independently, so either can be absent. An unlock may be reported by more than one source, so
 * receivers must tolerate repeats.
 */
#include "SessionMonitor.h"

#include "PlatformLog.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
} // namespace

SessionMonitor::SessionMonitor(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent)
    : WakeSource(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
{ }

void SessionMonitor::start()
{
    // A second round of connections could deliver each signal twice.
    if (m_started)
        return;
    m_started = true;
    // When this connection fails, the session lookup is skipped too, and unlocking is then noticed
    // only through the screen saver.
    if (!m_system.isConnected()
        || !m_system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(onPrepareForSleep(bool))))
        qCInfo(lcPlatform) << "wake: no logind on the system bus; waking from sleep refreshes nothing";
    else
        watchSession();
    if (!m_session.isConnected())
        return;
    // Any path: desktops emit the signal on different object paths.
    for (const QString &interface :
        { QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver") })
        m_session.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
            SLOT(onScreenSaverActiveChanged(bool)));
}

// The logind session this process runs in, then its LockedHint changes.
void SessionMonitor::watchSession()
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    // The method takes a 32-bit unsigned number, while applicationPid() returns 64 bits; D-Bus
    // matches argument types exactly, so the cast is needed.
    call << uint(QCoreApplication::applicationPid());
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcPlatform).noquote() << "unlock: no logind session:" << reply.error().message();
            return;
        }
        // The session's object path is known only from the reply, so lock changes before this
        // point go unseen.
        m_system.connect(login1, reply.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), this,
            SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    });
}

void SessionMonitor::onSessionPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    Q_UNUSED(invalidated);
    // The signal lists only properties that changed, so a missing hint must not read as false:
    // {LockedHint: false} emits, {Active: true} does not.
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (interface == QLatin1String("org.freedesktop.login1.Session") && hint != changed.cend() && !hint->toBool())
        emit sessionUnlocked();
}

void SessionMonitor::onPrepareForSleep(bool sleeping)
{
    // The signal comes twice per sleep, with true before it and false after it; only the second is
    // a wake.
    if (!sleeping)
        emit woke();
}

void SessionMonitor::onScreenSaverActiveChanged(bool active)
{
    if (!active)
        emit sessionUnlocked();
}
