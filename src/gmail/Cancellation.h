#pragma once

#include <QObject>

// A caller's request to stop: aborts the requests and ends the waits that watch it, which then
// throw CancellationError. Kept apart from time-outs, which are transport errors.
class Cancellation : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};
