#pragma once

#include "CompactText.h"
#include "Date.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class SharedStrings;

// One row of a conversation list: a whole conversation, or one message when messageID is set.
struct ThreadSummary
{
    QString account;
    QString threadID;
    CompactText historyID;
    CompactText subject;
    CompactText snippet;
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

    // With `shared`, repeated texts (account, label ids, participants, sender) share one copy.
    static ThreadSummary fromJson(const QJsonValue &v, const QString &path = {}, SharedStrings *shared = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const ThreadSummary &, const ThreadSummary &) = default;
};
// Only implicitly shared values and plain numbers: a long list grows and shifts by moving its
// memory, not by moving each row.
Q_DECLARE_TYPEINFO(ThreadSummary, Q_RELOCATABLE_TYPE);

size_t qHash(const ThreadSummary &t, size_t seed = 0) noexcept;
