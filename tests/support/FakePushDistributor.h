/*
 * Plays the distributor side of UnifiedPush on D-Bus as a virtual object, so handleMessage()
 * receives the raw calls sent to its path. A Register call with the right number of arguments is
 * recorded, then answered as the public fields direct, and a success is followed at once by a call
 * back to the connector. The last registration supplies the target service and the default token
 * of outgoing calls, so deliver() has a destination only after a Register. Nothing is reachable on
 * the bus until publish() has succeeded.
 */
#pragma once

// Header-only: the test support library does not link Qt DBus; tests that include this do.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

// A UnifiedPush distributor (org.unifiedpush.Distributor1) on its own bus connection. Register
// answers success and then calls the connector's NewEndpoint with `endpoint`; deliver() calls
// the connector's Message.
class FakePushDistributor : public QDBusVirtualObject
{
public:
    // Recorded before the answer is chosen, so refused and failed registrations are listed as
    // well.
    struct Registration
    {
        QString serviceName, token, description;
        int argumentCount = 0;
    };

    FakePushDistributor(QDBusConnection bus, QString name = QStringLiteral("org.unifiedpush.Distributor.fake"))
        : m_bus(std::move(bus)), m_name(std::move(name))
    {
    }

    // Owns the distributor name: from now on the distributor exists.
    bool publish()
    {
        // The object goes first, so a client that sees the name appear already finds the path
        // served. If the path cannot be registered, the name is not requested.
        return m_bus.registerVirtualObject(QStringLiteral("/org/unifiedpush/Distributor"), this) && m_bus.registerService(m_name);
    }

    QString endpoint = QStringLiteral("https://push.example.net/up/AbC123?x=1");
    QString refuseWith; // non-empty: answer REGISTRATION_FAILED with this reason
    // Tested before refuseWith, so with both set the D-Bus error wins.
    QString errorName, errorMessage; // errorName non-empty: answer Register with this D-Bus error
    // Register must carry exactly 2 arguments when true and exactly 3 when false; another count
    // gets InvalidArgs and is not recorded.
    bool firstRevision = false; // Register takes no description
    QList<Registration> registrations;

    void deliver(const QByteArray &payload, const QString &token = {})
    {
        callConnector(QStringLiteral("Message"), {token.isEmpty() ? lastToken() : token, payload, QStringLiteral("m-1")});
    }
    void announceEndpoint(const QString &url, const QString &token = {})
    {
        callConnector(QStringLiteral("NewEndpoint"), {token.isEmpty() ? lastToken() : token, url});
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.unifiedpush.Distributor1\">"
            "<method name=\"Register\"><arg name=\"serviceName\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"token\" type=\"s\" direction=\"in\"/><arg name=\"description\" type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/></method>"
            "<method name=\"Unregister\"><arg name=\"token\" type=\"s\" direction=\"in\"/></method></interface>");
    }

    // False tells Qt DBus that the message was not handled here; true means that a reply has
    // already been sent.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.unifiedpush.Distributor1") || message.member() != QLatin1String("Register"))
            return false;
        const QVariantList args = message.arguments();
        const int wanted = firstRevision ? 2 : 3;
        if (args.size() != wanted) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("wrong arguments")));
            return true;
        }
        // With two arguments, value(2) is past the end and yields an invalid QVariant, so
        // description becomes an empty string.
        Registration r{args.value(0).toString(), args.value(1).toString(), args.value(2).toString(), int(args.size())};
        registrations.append(r);
        m_connector = message.service();
        if (!errorName.isEmpty()) {
            connection.send(message.createErrorReply(errorName, errorMessage));
            return true;
        }
        if (!refuseWith.isEmpty()) {
            connection.send(message.createReply(QVariantList{QStringLiteral("REGISTRATION_FAILED"), refuseWith}));
            return true;
        }
        // The reply is sent before NewEndpoint, so the connector learns the result of Register
        // before it is given an endpoint.
        connection.send(message.createReply(QVariantList{QStringLiteral("REGISTRATION_SUCCEEDED"), QString()}));
        announceEndpoint(endpoint, r.token);
        return true;
    }

private:
    QString lastToken() const { return registrations.isEmpty() ? QString() : registrations.last().token; }

    // The destination is the service of the last registration, even when the caller passes the
    // token of an earlier one.
    void callConnector(const QString &method, const QVariantList &args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(registrations.isEmpty() ? QString() : registrations.last().serviceName,
                                                           QStringLiteral("/org/unifiedpush/Connector"),
                                                           QStringLiteral("org.unifiedpush.Connector1"), method);
        call.setArguments(args);
        // Keeps the bus from launching an activatable connector that is not running.
        call.setAutoStartService(false);
        m_bus.send(call); // callers of the connector never wait for an answer
    }

    QDBusConnection m_bus;
    QString m_name;
    QString m_connector;
};
