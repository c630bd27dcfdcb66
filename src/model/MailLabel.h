#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One Gmail label of one account; user labels nest by "/" in their names.
struct MailLabel
{
    QString id;
    QString name;
    QString type; // "system" or "user"
    bool hidden = false;
    qint64 unread = 0;
    std::optional<QString> colorHex; // "#rrggbb" as Gmail gives it

    QString displayName() const;
    QString symbolName() const;

    static MailLabel fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const MailLabel &, const MailLabel &) = default;
};

size_t qHash(const MailLabel &l, size_t seed = 0) noexcept;
