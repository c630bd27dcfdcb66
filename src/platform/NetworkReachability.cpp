#include "NetworkReachability.h"

#include "PlatformLog.h"

bool NetworkReachability::isSatisfied(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void NetworkReachability::start()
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
