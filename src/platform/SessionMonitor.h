#pragma once

#include "store/WakeSource.h"

#include <QDBusConnection>

// Wake and unlock on the Linux desktop: logind's PrepareForSleep(false) on the system bus, and
// the screen saver's ActiveChanged(false) (freedesktop or GNOME name) on the session bus.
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

    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_started = false;
};
