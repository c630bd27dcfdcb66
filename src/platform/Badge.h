#pragma once

#include "store/BadgeSink.h"

#include <QDBusConnection>
#include <QString>

// The unread count on the launcher icon through the com.canonical.Unity.LauncherEntry "Update"
// signal, which KDE's task manager and the GNOME dock extensions show. Best effort: without a
// session bus, or on a desktop that ignores the signal, nothing happens and nothing is reported.
// The desktop matches the signal to the installed "<app id>.desktop" file.
class Badge : public BadgeSink
{
public:
    explicit Badge(QDBusConnection bus = QDBusConnection::sessionBus(), QString desktopId = {});

    void setBadgeCount(long long count) override;

    QString appUri() const;     // "application://<app id>.desktop"
    QString objectPath() const; // "/com/canonical/unity/launcherentry/<n>", n fixed per app id

    static inline const QString interface = QStringLiteral("com.canonical.Unity.LauncherEntry");

private:
    QDBusConnection m_bus;
    QString m_desktopId;
};
