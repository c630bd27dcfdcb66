#pragma once

#include <QObject>

// The desktop's wake and unlock events, which refresh mail. The application installs the real
// one; tests emit the signals themselves.
class WakeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~WakeSource() override;

    virtual void start() = 0;

signals:
    void woke(); // the machine came back from sleep
    void sessionUnlocked(); // the user's session became active again
};
