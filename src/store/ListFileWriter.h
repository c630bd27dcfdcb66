#pragma once

#include "model/CacheFolder.h"
#include "model/Page.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Writes list cache files on a worker thread, so that storing a page costs the GUI thread
// nothing of the list's size. A file is due a short while after its page was stored; the page
// is taken only then, so a burst of pages is encoded once and no copy of the page is held while
// rows are still being appended to it. One write per file runs at a time; a page that comes due
// meanwhile waits, replacing any page waiting before it. Failures are logged by CacheFolder.
class ListFileWriter : public QObject
{
    Q_OBJECT
public:
    // The page to write when the file comes due; nothing: leave the file as it is.
    using Current = std::function<std::optional<Page>()>;

    explicit ListFileWriter(CacheFolder cache, QObject *parent = nullptr);
    // Waits for every write handed to a worker; call finish() first while `Current` still works.
    ~ListFileWriter() override;

    void write(const QString &key, Current current);
    // Drops the due and waiting pages of keys starting with `prefix` and waits for their running
    // writes, so that a purge afterwards is not undone by a late write.
    void cancel(const QString &prefix);
    // Takes every due page now and waits until all are on disk.
    void finish();

private:
    struct Shared
    {
        QMutex mutex;
        QHash<QString, Page> waiting;          // the latest page of each file not yet written
        QHash<QString, QFuture<void>> running; // the worker of each file with pages to write
    };
    static void drain(const std::shared_ptr<Shared> &shared, const CacheFolder &cache, const QString &key);
    void startDue();
    void hand(const QString &key, Page page);
    QList<QFuture<void>> runningOf(const QString &prefix);

    CacheFolder m_cache;
    QHash<QString, Current> m_due;
    QTimer m_delay;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QThreadPool m_pool;
};
