#pragma once

#include "PushDelegate.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class MailStore;
class NetworkMonitor;
class PushChannel;
class WakeSource;

// What lives for the whole process from launch: the push channel, the update check, the refresh
// triggers (activation, wake, unlock, a 300-second timer, the network) and what each asks of the
// store. None of them keeps state; each starts one store task and returns.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval { 300 * 1000 };

    // Platform pieces of the launch sequence (not owned; null: left out).
    struct Services
    {
        PushChannel *push = nullptr;
        WakeSource *wake = nullptr;
        NetworkMonitor *network = nullptr;
        std::function<void()> startUpdates; // creates and starts the update check
    };

    explicit AppDelegate(MailStore &store, QObject *parent = nullptr);

    // The launch sequence; runs once.
    void setUpAppServices(Services services);

    // The application became active or went to the background: activation refreshes, for the
    // scene and for the activation observer alike (the store throttles the second).
    void applicationStateChanged(Qt::ApplicationState state);
    void refreshAfterWake();
    void refreshTimerTick();
    void networkPathChanged(bool satisfied);
    void deviceTokenArrived(const QString &token);

    const QTimer &refreshTimer() const { return m_timer; }
    PushDelegate &push() { return m_push; }

private:
    void scenePhaseChanged(Qt::ApplicationState state);
    void refreshAll(const QString &why);

    MailStore &m_store;
    PushDelegate m_push;
    QTimer m_timer;
    Qt::ApplicationState m_phase;
    bool m_started = false;
};
