#pragma once

#include "Date.h"

#include <QJsonObject>
#include <QString>

// One address-book entry learnt from mail; suggestions rank by score, then by last.
struct Contact
{
    QString email;
    QString name;
    double score = 0;
    Date last;

    QString id() const { return email; }

    static Contact fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const Contact &, const Contact &) = default;
};

size_t qHash(const Contact &c, size_t seed = 0) noexcept;
