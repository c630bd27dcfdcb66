/*
 * Converts a send-as alias to and from JSON and hashes it. Both directions use the same five keys,
 * so a new field belongs in each.
 */
#include "SendAsAlias.h"

#include "Json.h"
#include "ValueHash.h"

SendAsAlias SendAsAlias::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    SendAsAlias a;
    a.account = r.string(u"account");
    a.email = r.string(u"email");
    a.displayName = r.string(u"displayName");
    a.signature = r.string(u"signature");
    a.isDefault = r.boolean(u"isDefault");
    return a;
}

QJsonObject SendAsAlias::toJson() const
{
    return QJsonObject { { QStringLiteral("account"), account }, { QStringLiteral("email"), email },
        { QStringLiteral("displayName"), displayName }, { QStringLiteral("signature"), signature },
        { QStringLiteral("isDefault"), isDefault } };
}

size_t qHash(const SendAsAlias &a, size_t seed) noexcept
{
    // Takes in all the fields that == compares, keeping equal aliases at equal hashes.
    return ValueHash::combine(seed, a.account, a.email, a.displayName, a.signature, a.isDefault);
}
