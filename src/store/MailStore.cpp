#include "MailStore.h"

#include "gmail/AuthService.h"
#include "model/Clock.h"
#include "gmail/Keychain.h"
#include "InboxListReads.h"
#include "ListFileWriter.h"
#include "PushChannel.h"
#include "StoreLog.h"
#include "model/LabelIDs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// The settings file `key` laid over `defaults` key by key; anything unreadable gives defaults.
template<class S>
S loadSettingsMergingDefaults(const CacheFolder &cache, const QString &key, const S &defaults)
{
    const std::optional<QByteArray> bytes = cache.readBytes(key);
    if (!bytes)
        return defaults;
    const QJsonDocument stored = QJsonDocument::fromJson(*bytes);
    if (!stored.isObject())
        return defaults;
    // Top level only: a stored key replaces the default whole, arrays included.
    QJsonObject merged = defaults.toJson();
    const QJsonObject storedObject = stored.object();
    for (auto it = storedObject.begin(); it != storedObject.end(); ++it)
        merged.insert(it.key(), it.value());
    try {
        return S::fromJson(merged);
    } catch (const DecodingError &) {
        return defaults;
    }
}

} // namespace

MailStore::Services MailStore::Services::standard()
{
    Services s;
    s.auth = &AuthService::shared();
    s.endpoints = s.auth->endpoints();
    return s;
}

MailStore::MailStore(Services services, QObject *parent)
    : QObject(parent),
      m_cache(services.cacheRoot.isEmpty() ? CacheFolder::standard().path() : services.cacheRoot),
      m_listFiles(std::make_unique<ListFileWriter>(m_cache)),
      m_endpoints(services.endpoints),
      m_clock(services.clock ? services.clock : &Clock::system()),
      m_keychain(services.keychain ? services.keychain : Keychain::sharedBackend()),
      m_network(services.network ? services.network : AuthService::sharedNetwork()),
      m_auth(services.auth ? services.auth
                           : new AuthService(m_endpoints, *m_clock, m_keychain, m_network, this)),
      m_relay(m_endpoints.serviceUrl, m_network),
      m_badge(services.badge),
      m_unsubscribeOptions(services.unsubscribe)
{
    // Start-up reads only the cache; nobody observes yet, so fields are set directly.
    m_accounts = loadJSON<QList<MailAccount>>(QStringLiteral("accounts")).value_or(QList<MailAccount>{});
    m_settings = loadSettingsMergingDefaults(m_cache, QStringLiteral("settings"), AppSettings{});
    m_contacts = loadJSON<QHash<QString, Contact>>(QStringLiteral("contacts")).value_or(QHash<QString, Contact>{});
    if (const auto pending = loadJSON<QList<QString>>(QStringLiteral("pending-unregister")))
        m_pendingUnregister = QSet<QString>(pending->cbegin(), pending->cend());
    if (const auto tokens = loadJSON<QList<QString>>(QStringLiteral("pending-token-delete")))
        m_pendingTokenDeletes = QSet<QString>(tokens->cbegin(), tokens->cend());

    // The inbox lists are most of a long cache: the application starts reading them before it
    // makes the store; otherwise, past a few megabytes, they are read on workers while this thread
    // reads the rest.
    std::shared_ptr<InboxListReads> reads = std::move(services.listReads);
    if (reads && reads->cacheRoot() != m_cache.path())
        reads.reset();
    if (!reads) {
        qint64 listBytes = 0;
        QList<QString> emails;
        for (const MailAccount &account : std::as_const(m_accounts)) {
            listBytes += QFileInfo(m_cache.cacheFileURL(InboxListReads::cacheKey(account.email))).size();
            emails.append(account.email);
        }
        if (listBytes > 4 * 1024 * 1024)
            reads = std::make_unique<InboxListReads>(m_cache, emails);
    }

    QHash<ListKey, Page> pages;
    for (const MailAccount &account : std::as_const(m_accounts)) {
        const QString &e = account.email;
        if (auto labels = loadJSON<QList<MailLabel>>(e + QStringLiteral("/labels")))
            m_labels.insert(e, std::move(*labels));
        if (auto aliases = loadJSON<QList<SendAsAlias>>(e + QStringLiteral("/aliases")))
            m_aliases.insert(e, std::move(*aliases));
        m_accountSettings.insert(e, loadSettingsMergingDefaults(m_cache, e + QStringLiteral("/settings"), AccountSettings{}));
        std::optional<Page> page
            = reads && reads->has(e) ? reads->take(e) : loadJSON<Page>(InboxListReads::cacheKey(e));
        if (page)
            pages.insert(ListKey{e, LabelID::inbox}, std::move(*page));
    }
    m_lists.setPages(std::move(pages));
    connect(&m_lists, &ListCache::pagesChanged, this, &MailStore::pagesChanged);
    connect(&m_lists, &ListCache::listChanged, this, &MailStore::listChanged);
    connect(&m_lists, &ListCache::listGrew, this, &MailStore::listGrew);
    connect(&m_lists, &ListCache::loadingChanged, this, &MailStore::loadingChanged);
    connect(&m_lists, &ListCache::reloadQueuedChanged, this, &MailStore::reloadQueuedChanged);
    connect(&m_lists, &ListCache::listGenerationChanged, this, &MailStore::listGenerationChanged);
    // The shared store is never destroyed: list files still due are written when the application quits.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_listFiles->finish(); });
    qCDebug(storeLog) << "store started with" << m_accounts.size() << "accounts";
}

MailStore::~MailStore()
{
    m_listFiles->finish(); // while the pages it writes are still here
}

namespace {

// Never destroyed: views and pending tasks may still hold it while the process ends.
MailStore *sharedStore = nullptr;

} // namespace

MailStore &MailStore::shared()
{
    return sharedStore ? *sharedStore : makeShared(Services::standard());
}

MailStore &MailStore::makeShared(Services services)
{
    if (!sharedStore)
        sharedStore = new MailStore(std::move(services));
    return *sharedStore;
}

void MailStore::setPushChannel(PushChannel *channel)
{
    m_push = channel;
}

PushChannel *MailStore::pushChannel() const
{
    return m_push.data();
}
