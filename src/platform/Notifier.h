#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

// Desktop notifications through org.freedesktop.Notifications. Mail text never becomes markup:
// servers never read markup in the summary, and the body is escaped when the server says
// it reads markup. ActionInvoked and NotificationClosed reach every client of the bus, so only
// ids this client posted are acted on.
class Notifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString defaultAction = QStringLiteral("default");

    // `desktopEntry`: the .desktop id without its suffix, for the server's icon and grouping.
    Notifier(QDBusConnection bus, QString appName, QString desktopEntry, QObject *parent = nullptr);

    // Posts one notification; `payload` comes back with a click. `sound` false asks for silence.
    void show(const QString &summary, const QString &body, bool sound, const QJsonObject &payload);

    // &, < and > as entities; nothing else changes.
    static QString escapeMarkup(const QString &text);

    // Ids posted by this client and not yet closed.
    QList<uint> postedIds() const { return m_posted.keys(); }

signals:
    // The default action of one of our notifications; `activationToken` may be empty.
    void activated(const QJsonObject &payload, const QString &activationToken);

private:
    struct Queued
    {
        QString summary;
        QString body;
        bool sound;
        QJsonObject payload;
    };
    void askCapabilities();
    void post(const Queued &notice);
    Q_SLOT void onActionInvoked(uint id, const QString &action);
    Q_SLOT void onActivationToken(uint id, const QString &token);
    Q_SLOT void onClosed(uint id, uint reason);

    QDBusConnection m_bus;
    QString m_appName;
    QString m_desktopEntry;
    std::optional<QStringList> m_capabilities;
    bool m_asking = false;
    QList<Queued> m_queue;
    QHash<uint, QJsonObject> m_posted;
    QHash<uint, QString> m_tokens;
};
