/*
 * Converts an account to and from JSON, hashes its stored fields, and derives its colour from
 * colorIndex on demand.
 */
#include "MailAccount.h"

#include "Json.h"
#include "SystemLabels.h"
#include "ValueHash.h"

quint32 MailAccount::color() const
{
    return accountColor(colorIndex);
}

MailAccount MailAccount::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    MailAccount a;
    a.email = r.string(u"email");
    a.name = r.string(u"name");
    // Missing and null both mean no photo, but a present, invalid URL fails the whole account.
    a.photoURL = r.optionalUrl(u"photoURL");
    // Any integer is kept as read; no range is checked here.
    a.colorIndex = r.integer(u"colorIndex");
    return a;
}

QJsonObject MailAccount::toJson() const
{
    QJsonObject o { { QStringLiteral("email"), email }, { QStringLiteral("name"), name },
        { QStringLiteral("colorIndex"), colorIndex } };
    putOptional(o, QStringLiteral("photoURL"), photoURL);
    return o;
}

size_t qHash(const MailAccount &a, size_t seed) noexcept
{
    return ValueHash::combine(seed, a.email, a.name, a.photoURL, a.colorIndex);
}
