#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// One signed-in Gmail account; identified by its (lower-cased) address everywhere.
struct MailAccount
{
    QString email;
    QString name;
    std::optional<QUrl> photoURL;
    qint64 colorIndex = 0;

    QString id() const { return email; }
    // 0xRRGGBB of the account's colour; safe for any colorIndex read from a file.
    quint32 color() const;

    static MailAccount fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const MailAccount &, const MailAccount &) = default;
};

size_t qHash(const MailAccount &a, size_t seed = 0) noexcept;
