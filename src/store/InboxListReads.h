#pragma once

#include "model/CacheFolder.h"
#include "model/Page.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

// Each account's cached inbox list, read on workers while the caller goes on with other start-up
// work. At most two files are read at a time, so that the files held in memory at once stay few.
class InboxListReads
{
public:
    InboxListReads(const CacheFolder &cache, const QList<QString> &emails);
    ~InboxListReads(); // waits for reads still running
    InboxListReads(const InboxListReads &) = delete;
    InboxListReads &operator=(const InboxListReads &) = delete;

    // The cache file an account's inbox list is kept in.
    static QString cacheKey(const QString &email);

    const QString &cacheRoot() const { return m_root; }
    bool has(const QString &email) const;
    // Waits for the list of `email` and hands it over: nothing when it is unreadable, missing or
    // was not asked for.
    std::optional<Page> take(const QString &email);

    // Starts reading the lists of the accounts `cache` holds, for a store made later from that
    // folder (MailStore::Services::listReads); null when there are no accounts.
    static std::unique_ptr<InboxListReads> start(const CacheFolder &cache);

private:
    QString m_root;
    QThreadPool m_pool;
    QHash<QString, QFuture<std::optional<Page>>> m_reads;
};
