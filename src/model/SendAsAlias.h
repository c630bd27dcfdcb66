#pragma once

#include <QJsonObject>
#include <QString>

// One send-as identity of an account; the same address in two accounts is two aliases.
struct SendAsAlias
{
    QString account;
    QString email;
    QString displayName;
    QString signature; // HTML
    bool isDefault = false;

    QString id() const { return account + QLatin1Char('|') + email; }

    static SendAsAlias fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SendAsAlias &, const SendAsAlias &) = default;
};

size_t qHash(const SendAsAlias &a, size_t seed = 0) noexcept;
