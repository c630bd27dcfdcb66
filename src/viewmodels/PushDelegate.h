#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class MailStore;

// What the client does with a push message and with a click on the notification it showed for
// one. A message is the relay's JSON payload: "account", "thread", "msg" (each read only when it
// is a string) and an "aps" object whose "alert" is a string or {"title", "body"}.
class PushDelegate : public QObject
{
    Q_OBJECT
public:
    // A desktop notification to show for a message.
    struct Notice
    {
        QString summary; // plain text
        QString body; // plain text; the notifier escapes it where the server reads markup
        bool sound = true;
        QJsonObject payload; // handed back on a click
        friend bool operator==(const Notice &, const Notice &) = default;
    };

    explicit PushDelegate(MailStore &store, QObject *parent = nullptr);

    // A message arrived: refreshes the named account and, when it is one of ours, asks for a
    // notification (showNotice).
    void handleRemoteNotification(const QJsonObject &payload);
    // The user clicked the notification: opens the named conversation.
    void openNotification(const QJsonObject &payload);
    // The push channel failed to register: one line in the process log.
    static void logPushRegistrationFailure(const QString &reason);

    // The notification for a payload, or nothing when it names no account of ours.
    std::optional<Notice> notice(const QJsonObject &payload) const;
    // The value of `key` when it is a string.
    static std::optional<QString> stringValue(const QJsonObject &payload, const QString &key);

signals:
    void showNotice(const PushDelegate::Notice &notice);

private:
    MailStore &m_store;
};
