/*
 * Converts a contact to and from a JSON object in which all four keys are required, and hashes the
 * same four fields that equality compares.
 */
#include "Contact.h"

#include "Json.h"
#include "ValueHash.h"

Contact Contact::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    Contact c;
    c.email = r.string(u"email");
    c.name = r.string(u"name");
    c.score = r.number(u"score");
    c.last = r.date(u"last");
    return c;
}

QJsonObject Contact::toJson() const
{
    // Json::fromDate writes last as plain seconds, the form r.date reads back.
    return QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("name"), name },
        { QStringLiteral("score"), score }, { QStringLiteral("last"), Json::fromDate(last) } };
}

size_t qHash(const Contact &c, size_t seed) noexcept
{
    return ValueHash::combine(seed, c.email, c.name, c.score, c.last);
}
