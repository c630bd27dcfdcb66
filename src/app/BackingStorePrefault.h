#pragma once

#include <QFuture>
#include <QList>

#include <atomic>

class QWidget;

// Makes a hidden window's backing store at the window's size and touches its pages on workers,
// so that the window's first paint does not take a fault on every page of a full-window image; on
// X the server gets the store's requests at once.
// Until wait() has returned, the window stays hidden and its size unchanged: the workers write
// into the image. wait() stops them at their next slice; the paint faults in what is left.
class BackingStorePrefault
{
public:
    BackingStorePrefault() = default;
    BackingStorePrefault(const BackingStorePrefault &) = delete;
    BackingStorePrefault &operator=(const BackingStorePrefault &) = delete;
    ~BackingStorePrefault();

    void start(QWidget *window);
    void wait();

private:
    QList<QFuture<void>> m_touch;
    std::atomic_bool m_stop = false;
};
