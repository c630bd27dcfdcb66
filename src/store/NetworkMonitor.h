#pragma once

#include <QObject>

// Whether the network can be reached, reported on every update whether or not it changed. The
// application installs the real one; tests emit pathChanged themselves.
class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkMonitor() override;

    // Begins reporting; the current state is reported once at the start.
    virtual void start() = 0;

signals:
    void pathChanged(bool satisfied);
};
