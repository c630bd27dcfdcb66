#pragma once

#include "store/PushChannel.h"

#include <QDBusConnection>

class QSettings;
class UnifiedPushConnector;

// The push channel over UnifiedPush (D-Bus connector API, org.unifiedpush.Connector1 and
// Distributor1). The endpoint URL the distributor hands out is the device token, unchanged.
// Without a distributor on the bus the state is NoPushService; one that appears later is
// registered with then.
class UnifiedPushChannel : public PushChannel
{
    Q_OBJECT
public:
    static inline const QString distributorPrefix = QStringLiteral("org.unifiedpush.Distributor.");
    static inline const QString distributorPath = QStringLiteral("/org/unifiedpush/Distributor");
    static inline const QString distributorInterface = QStringLiteral("org.unifiedpush.Distributor1");
    static inline const QString connectorPath = QStringLiteral("/org/unifiedpush/Connector");
    static inline const QString connectorInterface = QStringLiteral("org.unifiedpush.Connector1");

    // `serviceName`: the application's well-known name the distributor calls back on.
    // `token`: identifies this application at the distributor; keep it across launches.
    UnifiedPushChannel(QDBusConnection bus, QString serviceName, QString token, QObject *parent = nullptr);
    ~UnifiedPushChannel() override;

    // The stored connector token, created on first use.
    static QString loadOrCreateToken(QSettings &settings);

    void start() override;
    State state() const override { return m_state; }
    QString deviceToken() const override { return m_endpoint; }
    QString deviceName() const override;
    void setMessageHandler(MessageHandler handler) override { m_handler = std::move(handler); }

    QString distributor() const { return m_distributor; }

private:
    friend class UnifiedPushConnector;

    void setState(State state);
    // Ends the registration; the application logs `error`.
    void fail(const QString &error);
    QString chooseDistributor();
    void registerWith(const QString &distributor, bool withDescription);
    bool isFromDistributor(const QString &sender, const QString &token);
    void onNewEndpoint(const QString &sender, const QString &token, const QString &endpoint);
    void onMessage(const QString &sender, const QString &token, const QByteArray &message);
    void onUnregistered(const QString &sender, const QString &token);
    Q_SLOT void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_token;
    UnifiedPushConnector *m_connector = nullptr;
    State m_state = State::Idle;
    QString m_distributor;
    QString m_endpoint;
    MessageHandler m_handler;
    bool m_exported = false;
};
