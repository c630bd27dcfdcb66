/*
 * Picks one display name for this computer from two candidates, the bus answer first and the
 * machine host name second. A lookup that fails yields an empty string, which the choice skips
 * like any other unusable candidate.
 */
#include "HostName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>

namespace {

QString prettyHostName()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.hostname1"),
                                                       QStringLiteral("/org/freedesktop/hostname1"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    // Blocks the caller, so the wait is capped at 1000 ms; a timeout comes back as an error
    // message and ends in the empty result below.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
}

} // namespace

QString HostName::choose(const QString &prettyName, const QString &machineName)
{
    // A blank name and "localhost.localdomain" are both passed over and give "Linux", while
    // "localhost-7" is kept.
    for (const QString &candidate : {prettyName.trimmed(), machineName.trimmed()})
        if (!candidate.isEmpty() && candidate.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
            && !candidate.startsWith(QLatin1String("localhost."), Qt::CaseInsensitive))
            return candidate;
    return QStringLiteral("Linux");
}

QString HostName::deviceName()
{
    // The static keeps the blocking bus call to the first use; a later rename shows only after a
    // restart.
    static const QString name = choose(prettyHostName(), QSysInfo::machineHostName());
    return name;
}
