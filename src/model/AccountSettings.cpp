/*
 * Turns one account's settings into the lists and search text that depend on them, and to and from
 * JSON. Both category methods walk the fixed list from inboxCategories() and test its entries
 * against a stored list, so results follow that fixed order and stored names outside it have no
 * effect. fromJson and toJson must agree on the key names, or a saved value is not read back.
 */
#include "AccountSettings.h"

const QStringList &inboxCategories()
{
    static const QStringList categories { QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("CATEGORY_UPDATES"),
        QStringLiteral("CATEGORY_FORUMS"), QStringLiteral("CATEGORY_PROMOTIONS") };
    return categories;
}

// Muting only CATEGORY_UPDATES leaves social, forums and promotions, in that order.
QStringList AccountSettings::notifiedCategories() const
{
    QStringList out;
    for (const QString &c : inboxCategories()) {
        if (!mutedCategories.contains(c))
            out.append(c);
    }
    return out;
}

QString AccountSettings::hiddenCategoryQuery() const
{
    // Length of the part cut off below: "CATEGORY_SOCIAL" loses nine characters and is
    // lower-cased, giving "-category:social".
    static const qsizetype prefixLength = QStringLiteral("CATEGORY_").size();
    QStringList terms;
    for (const QString &c : inboxCategories()) {
        if (hiddenInboxCategories.contains(c))
            terms.append(QStringLiteral("-category:") + c.mid(prefixLength).toLower());
    }
    // Social and forums hidden give "-category:social -category:forums"; with none hidden the
    // result is empty.
    return terms.join(QLatin1Char(' '));
}

AccountSettings AccountSettings::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    AccountSettings s;
    s.notify = Json::toEnum<Notify>(r.required(u"notify"), r.pathOf(u"notify"));
    s.sound = r.boolean(u"sound");
    s.hiddenInboxCategories = r.stringList(u"hiddenInboxCategories");
    s.mutedCategories = r.stringList(u"mutedCategories");
    s.notifyLabels = r.stringList(u"notifyLabels");
    s.hiddenLabels = r.stringList(u"hiddenLabels");
    s.syncDays = r.integer(u"syncDays");
    s.useMobileSignature = r.boolean(u"useMobileSignature");
    s.mobileSignature = r.string(u"mobileSignature");
    return s;
}

QJsonObject AccountSettings::toJson() const
{
    return QJsonObject { { QStringLiteral("notify"), Json::fromEnum(notify) }, { QStringLiteral("sound"), sound },
        { QStringLiteral("hiddenInboxCategories"), Json::fromStringList(hiddenInboxCategories) },
        { QStringLiteral("mutedCategories"), Json::fromStringList(mutedCategories) },
        { QStringLiteral("notifyLabels"), Json::fromStringList(notifyLabels) },
        { QStringLiteral("hiddenLabels"), Json::fromStringList(hiddenLabels) },
        { QStringLiteral("syncDays"), syncDays }, { QStringLiteral("useMobileSignature"), useMobileSignature },
        { QStringLiteral("mobileSignature"), mobileSignature } };
}
