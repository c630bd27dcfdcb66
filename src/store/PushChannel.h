#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// The device's push channel: hands over the device token of this launch and delivers
// notification payloads. Without a push service on the machine no token ever arrives.
class PushChannel : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle, // start() not called yet
        Registering, // waiting for the push service's answer or its endpoint
        Registered, // deviceToken() holds the token
        NoPushService, // nothing on this machine can deliver push messages
        Failed, // the push service refused or could not be reached
    };
    Q_ENUM(State)

    // A notification payload, e.g. {"account": ..., "thread": ..., "msg": ...}.
    using MessageHandler = std::function<void(const QJsonObject &payload)>;

    using QObject::QObject;
    ~PushChannel() override;

    virtual void start() = 0;
    virtual State state() const = 0;
    virtual QString deviceToken() const = 0; // empty until it arrived
    // The computer's name as the user knows it, for the relay's device list.
    virtual QString deviceName() const = 0;
    virtual void setMessageHandler(MessageHandler handler) = 0;

signals:
    void deviceTokenArrived(const QString &token);
    void stateChanged(PushChannel::State state);
    // Registration ended in Failed; `error` is the push service's own description, never a token.
    void registrationFailed(const QString &error);
};
