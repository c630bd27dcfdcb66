#pragma once

#include <QList>
#include <QSslCertificate>

#include <chrono>

// How the one-click unsubscribe POST is made. Tests trust their own certificate through it;
// the application leaves it out and gets the system's authorities and a 30 s time-out.
struct UnsubscribeOptions
{
    QList<QSslCertificate> extraCaCertificates;
    std::chrono::milliseconds timeout{30000};
};
