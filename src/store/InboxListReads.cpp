/*
 * Reads the cached inbox lists ahead of their use. The static start finds the accounts on the
 * calling thread, the constructor queues one read per distinct address, and take later collects
 * each result.
 */
#include "InboxListReads.h"

#include "model/MailAccount.h"

#include <QtConcurrent/QtConcurrentRun>

QString InboxListReads::cacheKey(const QString &email)
{
    return email + QStringLiteral("/list-INBOX");
}

InboxListReads::InboxListReads(const CacheFolder &cache, const QList<QString> &emails)
    : m_root(cache.path())
{
    m_pool.setMaxThreadCount(2);
    for (const QString &email : emails) {
        if (m_reads.contains(email))
            continue;
        // The job holds its own copies of the cache folder and the key, so it does not depend on
        // the caller's arguments.
        m_reads.insert(email, QtConcurrent::run(&m_pool, [cache, key = cacheKey(email)] {
            return cache.readCacheFile<Page>(key);
        }));
    }
}

InboxListReads::~InboxListReads()
{
    m_pool.waitForDone();
}

bool InboxListReads::has(const QString &email) const
{
    return m_reads.contains(email);
}

std::optional<Page> InboxListReads::take(const QString &email)
{
    const auto read = m_reads.find(email);
    if (read == m_reads.end())
        return std::nullopt;
    // This blocks until the read is done and moves the page out, leaving the future spent. The
    // entry is therefore erased, and a second take for the same address returns nothing.
    std::optional<Page> page = read->takeResult();
    m_reads.erase(read);
    return page;
}

std::unique_ptr<InboxListReads> InboxListReads::start(const CacheFolder &cache)
{
    const std::optional<QList<MailAccount>> accounts = cache.readCacheFile<QList<MailAccount>>(QStringLiteral("accounts"));
    if (!accounts || accounts->isEmpty())
        return nullptr;
    QList<QString> emails;
    for (const MailAccount &account : *accounts)
        emails.append(account.email);
    return std::make_unique<InboxListReads>(cache, emails);
}
