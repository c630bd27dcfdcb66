/*
 * Plays the desktop notification service for tests: it turns Notify calls into records a test can
 * read, and sends back the signals a desktop sends when the user acts. The constructor only keeps
 * the bus connection, so publish() has to succeed before clients can reach the object. From then
 * on handleMessage() answers calls and fills `shown`, whose ids a test passes to invoke(),
 * activationToken() or close().
 */
#pragma once

// Header-only: the test support library does not link Qt DBus; tests that include this do.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

// org.freedesktop.Notifications on a (private) bus: records every Notify call, answers
// GetCapabilities with `capabilities`, and sends the server's broadcast signals on demand.
class FakeNotificationServer : public QDBusVirtualObject
{
public:
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    struct Notification
    {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit FakeNotificationServer(QDBusConnection bus)
        : m_bus(std::move(bus))
    { }
    // The name is given up first, so it never stays on the bus with no object behind the path.
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(interface);
        m_bus.unregisterObject(path);
    }

    // The object comes first, so a client that reacts to the name appearing finds it ready. If
    // that fails, && stops there and the name is not requested.
    bool publish() { return m_bus.registerVirtualObject(path, this) && m_bus.registerService(interface); }

    QStringList capabilities { QStringLiteral("actions"), QStringLiteral("body") };
    QList<Notification> shown;
    int capabilityCalls = 0;

    // The server's signals, which reach every client of the bus.
    void invoke(uint id, const QString &action = QStringLiteral("default"))
    {
        emitSignal(QStringLiteral("ActionInvoked"), { id, action });
    }
    void activationToken(uint id, const QString &token)
    {
        emitSignal(QStringLiteral("ActivationToken"), { id, token });
    }
    void close(uint id, uint reason = 2) { emitSignal(QStringLiteral("NotificationClosed"), { id, reason }); }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" "
            "direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // A call that leaves out its interface is turned down too, since an absent one reads as
        // empty.
        if (message.interface() != interface)
            return false;
        if (message.member() == QLatin1String("GetCapabilities")) {
            ++capabilityCalls;
            connection.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            const QVariantList a = message.arguments();
            Notification n;
            // Argument 1, the id to replace, is not read: a replacing Notify also gets a fresh id
            // and its own entry in `shown`.
            n.id = m_nextId++;
            n.appName = a.value(0).toString();
            n.summary = a.value(3).toString();
            n.body = a.value(4).toString();
            n.actions = a.value(5).toStringList();
            // The a{sv} map arrives as a QDBusArgument that still has to be unpacked, which
            // toMap() would not do.
            n.hints = qdbus_cast<QVariantMap>(a.value(6));
            shown.append(n);
            connection.send(message.createReply(QVariant::fromValue(n.id)));
            return true;
        }
        return false;
    }

private:
    // Each argument's D-Bus type follows from its QVariant, so ids must stay uint to arrive as
    // `u`.
    void emitSignal(const QString &name, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createSignal(path, interface, name);
        m.setArguments(args);
        m_bus.send(m);
    }

    QDBusConnection m_bus;
    uint m_nextId = 7;
};
