/*
 * Converts a list key to and from JSON with both strings required; a search label keeps its
 * leading "?" as stored.
 */
#include "ListKey.h"

#include "Json.h"
#include "ValueHash.h"

ListKey ListKey::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return ListKey { r.string(u"account"), r.string(u"label") };
}

QJsonObject ListKey::toJson() const
{
    return QJsonObject { { QStringLiteral("account"), account }, { QStringLiteral("label"), label } };
}

size_t qHash(const ListKey &k, size_t seed) noexcept
{
    return ValueHash::combine(seed, k.account, k.label);
}
