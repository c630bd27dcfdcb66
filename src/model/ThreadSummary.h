#pragma once

#include "Date.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One row of a conversation list: a whole conversation, or one message when messageID is set.
struct ThreadSummary
{
    QString account;
    QString threadID;
    QString historyID;
    QString subject;
    QString snippet;
    QString participants;
    Date date;
    QStringList labelIDs;
    qint64 messageCount = 0;
    std::optional<QString> messageID;
    std::optional<QString> sender;

    // Message rows get their own id space so they never collide with the conversation row.
    QString id() const
    {
        if (messageID)
            return account + QStringLiteral("/m/") + *messageID;
        return account + QLatin1Char('/') + threadID;
    }

    static ThreadSummary fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const ThreadSummary &, const ThreadSummary &) = default;
};

size_t qHash(const ThreadSummary &t, size_t seed = 0) noexcept;
