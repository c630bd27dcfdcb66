#pragma once

// Header-only: the test support library does not link Qt DBus; tests that include this do.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

// The XDG desktop portal's Settings interface with one value, org.freedesktop.appearance
// color-scheme. Without ReadOne it behaves like portals before version 2, whose Read wraps the
// value in an extra variant.
class FakeDesktopPortal : public QDBusVirtualObject
{
public:
    explicit FakeDesktopPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    bool publish()
    {
        return m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this)
            && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    QVariant colorScheme = QVariant::fromValue(uint(0));
    bool hasReadOne = true;
    int reads = 0;

    // Changes the value and emits SettingChanged as the portal does.
    void change(const QVariant &value)
    {
        colorScheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings"))
            return false;
        const bool readOne = message.member() == QLatin1String("ReadOne");
        if ((readOne && !hasReadOne) || (!readOne && message.member() != QLatin1String("Read"))) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            return true;
        }
        ++reads;
        const QVariantList args = message.arguments();
        if (args.value(0).toString() != QLatin1String("org.freedesktop.appearance")
            || args.value(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("not found")));
            return true;
        }
        const QVariant value = readOne ? colorScheme : QVariant::fromValue(QDBusVariant(colorScheme));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }

private:
    QDBusConnection m_bus;
};
