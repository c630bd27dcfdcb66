/*
 * Stores a mailbox as a JSON object with one case key, whose value is an object holding that
 * case's fields. Reading turns the position of the key found into a Kind, which selects the
 * factory to call; writing and hashing switch on the same kind. A label carries an account and a
 * label id, a folder only a label id, and unified carries nothing.
 */
#include "Mailbox.h"

#include "Json.h"
#include "ValueHash.h"

Mailbox Mailbox::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    // The order must match the values of Kind, because the index found is cast to Kind below.
    static const QString cases[] = { QStringLiteral("unified"), QStringLiteral("label"), QStringLiteral("folder") };
    int found = -1;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (r.object().contains(cases[i])) {
            found = i;
            ++count;
        }
    }
    // Only the three known keys are counted: an extra unknown key is ignored, while no case or two
    // cases fail.
    if (count != 1)
        throw DecodingError(path, QStringLiteral("Invalid number of keys found, expected one."));

    const QString &key = cases[found];
    switch (Kind(found)) {
    case Kind::unified:
        Json::toObject(r.object().value(key), r.pathOf(key)); // content ignored, but it must be an object
        return unified();
    case Kind::label: {
        const JsonObjectReader payload(r.object().value(key), r.pathOf(key));
        return label(payload.string(u"account"), payload.string(u"labelID"));
    }
    case Kind::folder: {
        const JsonObjectReader payload(r.object().value(key), r.pathOf(key));
        return folder(payload.string(u"labelID"));
    }
    }
    Q_UNREACHABLE();
}

QJsonObject Mailbox::toJson() const
{
    switch (m_kind) {
    case Kind::unified:
        return QJsonObject { { QStringLiteral("unified"), QJsonObject {} } };
    case Kind::label:
        return QJsonObject { { QStringLiteral("label"),
            QJsonObject { { QStringLiteral("account"), m_account }, { QStringLiteral("labelID"), m_labelID } } } };
    case Kind::folder:
        return QJsonObject { { QStringLiteral("folder"), QJsonObject { { QStringLiteral("labelID"), m_labelID } } } };
    }
    Q_UNREACHABLE();
}

size_t qHash(const Mailbox &m, size_t seed) noexcept
{
    switch (m.kind()) {
    case Mailbox::Kind::unified:
        // The leading 0, 1 or 2 puts the kind into the hash along with the fields.
        return ValueHash::combine(seed, 0);
    case Mailbox::Kind::label:
        return ValueHash::combine(seed, 1, m.account(), m.labelID());
    case Mailbox::Kind::folder:
        return ValueHash::combine(seed, 2, m.labelID());
    }
    return seed;
}
