#pragma once

#include "EnumNames.h"

#include <QJsonObject>
#include <QStringList>

// The four inbox categories in the order every derived list follows.
const QStringList &inboxCategories();

// Per-account settings; a default-constructed value carries the defaults.
struct AccountSettings
{
    enum class Notify { all, important, none };

    Notify notify = Notify::all;
    bool sound = true;
    QStringList hiddenInboxCategories;
    QStringList mutedCategories;
    QStringList notifyLabels;
    QStringList hiddenLabels;
    qint64 syncDays = 30; // 0: all mail
    bool useMobileSignature = false;
    QString mobileSignature;

    // Inbox categories whose mail still notifies, in inboxCategories() order.
    QStringList notifiedCategories() const;
    // Gmail search terms leaving the hidden categories out of an inbox, e.g. "-category:social".
    QString hiddenCategoryQuery() const;

    static AccountSettings fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const AccountSettings &, const AccountSettings &) = default;
};

template <> struct EnumNames<AccountSettings::Notify>
{
    static constexpr std::array names { "all", "important", "none" };
};
