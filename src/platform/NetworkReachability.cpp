#include "NetworkReachability.h"

#include "PlatformLog.h"

#include <QTimer>

bool NetworkReachability::isSatisfied(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void NetworkReachability::start()
{
    // Loading the backend reads plugins and may ask the system bus: on the next turn of the loop,
    // so the window that starts this paints first.
    QTimer::singleShot(0, this, &NetworkReachability::loadBackend);
}

void NetworkReachability::loadBackend()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcPlatform) << "network: no reachability backend; counted as online";
        emit pathChanged(true);
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability r) { emit pathChanged(isSatisfied(r)); });
    emit pathChanged(isSatisfied(info->reachability()));
}
