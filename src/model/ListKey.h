#pragma once

#include <QJsonObject>
#include <QString>

// Account and label of one cached thread list; a label starting with "?" is a Gmail search query.
struct ListKey
{
    QString account;
    QString label;

    bool isSearch() const { return label.startsWith(QLatin1Char('?')); }

    static ListKey fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const ListKey &, const ListKey &) = default;
};

size_t qHash(const ListKey &k, size_t seed = 0) noexcept;
