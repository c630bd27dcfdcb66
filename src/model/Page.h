#pragma once

#include "Date.h"
#include "ThreadSummary.h"

#include <QList>

#include <optional>

// One cached thread list. Deliberately without ==: the store notifies on every page assignment.
struct Page
{
    QList<ThreadSummary> threads;
    std::optional<QString> nextPageToken;
    std::optional<Date> refreshed;
    bool older = false; // filled while paging into older mail

    static Page fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;
};
