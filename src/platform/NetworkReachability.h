#pragma once

#include "store/NetworkMonitor.h"

#include <QNetworkInformation>

// Reachability from QNetworkInformation. Only Disconnected counts as offline: Unknown, and a
// machine with no backend at all, count as online. The first report comes a turn of the event
// loop after start().
class NetworkReachability : public NetworkMonitor
{
    Q_OBJECT
public:
    using NetworkMonitor::NetworkMonitor;

    void start() override;

    static bool isSatisfied(QNetworkInformation::Reachability reachability);

private:
    void loadBackend();
};
