/*
 * Announces the count as a D-Bus signal that names the application by its desktop file.
 * setBadgeCount() derives the entry's path and URI from the desktop id fixed at construction, and
 * sends without waiting for an answer.
 */
#include "Badge.h"

#include "model/AppId.h"
#include "PlatformLog.h"

#include <QDBusMessage>
#include <QVariantMap>

Badge::Badge(QDBusConnection bus, QString desktopId)
    : m_bus(std::move(bus)), m_desktopId(desktopId.isEmpty() ? appId() : std::move(desktopId))
{
}

QString Badge::appUri() const
{
    return QStringLiteral("application://") + m_desktopId + QStringLiteral(".desktop");
}

QString Badge::objectPath() const
{
    // Any path is accepted; a stable one per application keeps repeated updates on one entry.
    return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(qChecksum(m_desktopId.toUtf8()));
}

void Badge::setBadgeCount(long long count)
{
    if (!m_bus.isConnected()) {
        qCDebug(lcPlatform) << "no session bus: badge not shown";
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(objectPath(), interface, QStringLiteral("Update"));
    // A count of -3 is sent as 0 with count-visible false, and 0 itself also hides the badge.
    const QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue<qint64>(qMax<long long>(0, count))},
        {QStringLiteral("count-visible"), count > 0},
    };
    update << appUri() << properties;
    if (!m_bus.send(update))
        qCDebug(lcPlatform) << "badge update not sent:" << m_bus.lastError().message();
}
