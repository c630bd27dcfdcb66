#pragma once

#include "store/WakeSource.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

// Wake and unlock on the Linux desktop: logind's PrepareForSleep(false) and this process's
// session's LockedHint turning false on the system bus, and the screen saver's
// ActiveChanged(false) (freedesktop or GNOME name) on the session bus.
class SessionMonitor : public WakeSource
{
    Q_OBJECT
public:
    SessionMonitor(QDBusConnection systemBus = QDBusConnection::systemBus(),
        QDBusConnection sessionBus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void start() override;

private:
    Q_SLOT void onPrepareForSleep(bool sleeping);
    Q_SLOT void onScreenSaverActiveChanged(bool active);
    Q_SLOT void onSessionPropertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void watchSession();

    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_started = false;
};
