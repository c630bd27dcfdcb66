#include "ListFileWriter.h"

#include <QMutexLocker>
#include <QtConcurrent>

#include <utility>

namespace {

// Long enough to take a burst of pages in one write, short enough that a quit rarely loses one.
constexpr int dueAfterMs = 250;

} // namespace

ListFileWriter::ListFileWriter(CacheFolder cache, QObject *parent) : QObject(parent), m_cache(std::move(cache))
{
    m_pool.setMaxThreadCount(1); // list files are few and small; one worker keeps the machine free
    m_delay.setSingleShot(true);
    m_delay.setInterval(dueAfterMs);
    connect(&m_delay, &QTimer::timeout, this, &ListFileWriter::startDue);
}

ListFileWriter::~ListFileWriter()
{
    m_due.clear(); // their source may be gone by now
    finish();
}

void ListFileWriter::write(const QString &key, Current current)
{
    m_due.insert(key, std::move(current));
    if (!m_delay.isActive())
        m_delay.start();
}

void ListFileWriter::startDue()
{
    m_delay.stop();
    const QHash<QString, Current> due = std::exchange(m_due, {});
    for (auto it = due.cbegin(); it != due.cend(); ++it) {
        if (std::optional<Page> page = (*it)())
            hand(it.key(), std::move(*page));
    }
}

void ListFileWriter::drain(const std::shared_ptr<Shared> &shared, const CacheFolder &cache, const QString &key)
{
    for (;;) {
        Page page;
        {
            QMutexLocker lock(&shared->mutex);
            const auto it = shared->waiting.find(key);
            if (it == shared->waiting.end()) {
                // Under the lock: a page handed in from now on starts a new worker.
                shared->running.remove(key);
                return;
            }
            page = std::move(*it);
            shared->waiting.erase(it);
        }
        try {
            cache.writeCacheFile(page, key);
        } catch (...) {
            // The page in memory stays authoritative; the next page writes again.
        }
    }
}

void ListFileWriter::hand(const QString &key, Page page)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->waiting.insert(key, std::move(page));
    if (m_shared->running.contains(key))
        return; // the running worker picks the page up when its write ends
    const std::shared_ptr<Shared> shared = m_shared;
    const CacheFolder cache = m_cache;
    m_shared->running.insert(key, QtConcurrent::run(&m_pool, [shared, cache, key] { drain(shared, cache, key); }));
}

QList<QFuture<void>> ListFileWriter::runningOf(const QString &prefix)
{
    QList<QFuture<void>> futures;
    QMutexLocker lock(&m_shared->mutex);
    for (auto it = m_shared->running.cbegin(); it != m_shared->running.cend(); ++it) {
        if (it.key().startsWith(prefix))
            futures.append(*it);
    }
    return futures;
}

void ListFileWriter::cancel(const QString &prefix)
{
    m_due.removeIf([&](const auto it) { return it.key().startsWith(prefix); });
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->waiting.removeIf([&](const auto it) { return it.key().startsWith(prefix); });
    }
    for (QFuture<void> &f : runningOf(prefix))
        f.waitForFinished();
}

void ListFileWriter::finish()
{
    startDue();
    // Workers write everything waiting before they end; new pages only come from this thread.
    for (QFuture<void> &f : runningOf(QString()))
        f.waitForFinished();
}
