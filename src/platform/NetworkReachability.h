#pragma once

#include "store/NetworkMonitor.h"

#include <QNetworkInformation>

// Reachability from QNetworkInformation. Only Disconnected counts as offline: Unknown, and a
// machine with no backend at all, count as online.
class NetworkReachability : public NetworkMonitor
{
    Q_OBJECT
public:
    using NetworkMonitor::NetworkMonitor;

    void start() override;

    static bool isSatisfied(QNetworkInformation::Reachability reachability);
};
