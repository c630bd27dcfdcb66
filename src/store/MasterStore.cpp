#include "MasterStore.h"

#include "gmail/AuthService.h"
#include "gmail/Endpoints.h"
#include "model/Json.h"
#include "gmail/Keychain.h"
#include "StoreLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

QJsonObject linkBody(const QString &idToken, const std::optional<QString> &serverAuthCode)
{
    QJsonObject body{{QStringLiteral("id_token"), idToken}};
    if (serverAuthCode)
        body.insert(QStringLiteral("server_auth_code"), *serverAuthCode);
    return body;
}

QJsonObject unlinkBody(const QString &email)
{
    return {{QStringLiteral("account"), email}};
}

// Answers on which the service did nothing: the removal must be tried again later.
bool serviceDidNotAct(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

} // namespace

MasterInfo MasterInfo::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return MasterInfo{r.string(u"master")};
}

MasterStore::Services MasterStore::Services::standard()
{
    Services s;
    s.serviceUrl = Endpoints::fromEnvironment().serviceUrl;
    return s;
}

MasterStore::MasterStore(Services services, QObject *parent)
    : QObject(parent),
      m_cache(services.cacheRoot.isEmpty() ? CacheFolder::standard().path() : services.cacheRoot),
      m_keychain(services.keychain ? services.keychain : Keychain::sharedBackend()),
      m_relay(services.serviceUrl, services.network ? services.network : AuthService::sharedNetwork())
{
}

MasterStore::~MasterStore() = default;

QCoro::Task<void> MasterStore::load()
{
    QPointer<MasterStore> self(this);
    const std::shared_ptr<KeychainBackend> keychain = m_keychain;
    std::optional<QString> session;
    try {
        session = co_await keychain->read(Keychain::masterService(), sessionAccount);
    } catch (const Keychain::Unavailable &e) {
        qCWarning(storeLog).noquote() << QStringLiteral("own-account session unreadable: ") + e.logText();
        co_return;
    }
    if (!self || !session)
        co_return;
    m_session = session;
    emit sessionChanged();

    std::optional<QString> email;
    if (const std::optional<QByteArray> bytes = m_cache.readBytes(savedKey)) {
        try {
            email = JsonObjectReader(Json::parse(*bytes), QString()).string(u"email");
        } catch (const DecodingError &) {
        }
    }
    if (email != m_email) {
        m_email = email;
        emit emailChanged();
    }
}

void MasterStore::save() const
{
    if (!m_email)
        return;
    const QJsonObject saved{{QStringLiteral("email"), *m_email}};
    m_cache.writeBytes(QJsonDocument(saved).toJson(QJsonDocument::Compact), savedKey);
}

QCoro::Task<bool> MasterStore::linkAccount(QString idToken, std::optional<QString> serverAuthCode)
{
    const std::optional<QString> session = m_session;
    if (!session)
        co_return false;
    QPointer<MasterStore> self(this);
    const RelayClient relay = m_relay;
    co_await relay.post<MasterInfo>(linkPath, linkBody(idToken, serverAuthCode), session);
    if (self)
        save(); // the reply's own-account e-mail does not replace the stored one
    co_return true;
}

QCoro::Task<bool> MasterStore::unlinkAccount(QString email)
{
    const std::optional<QString> session = m_session;
    if (!session)
        co_return true;
    const RelayClient relay = m_relay;
    int status = -1;
    try {
        co_await relay.post(unlinkPath, unlinkBody(email), session);
        co_return true;
    } catch (const RelayClient::Failure &f) {
        status = f.status();
    } catch (...) {
        qCWarning(storeLog).noquote() << QStringLiteral("unlink %1: %2").arg(email, errorText(std::current_exception()));
        co_return false;
    }
    co_return !serviceDidNotAct(status);
}
