/*
 * Converts a cached thread list to and from JSON, running all rows of one read through a single
 * pool of shared texts.
 */
#include "Page.h"

#include "Json.h"
#include "SharedStrings.h"

Page Page::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    Page p;
    // A long list repeats its account, label sets and senders thousands of times.
    SharedStrings shared;
    p.threads = r.list<ThreadSummary>(u"threads", [&shared](const QJsonValue &item, const QString &itemPath) {
        return ThreadSummary::fromJson(item, itemPath, &shared);
    });
    p.nextPageToken = r.optionalString(u"nextPageToken");
    p.refreshed = r.optionalDate(u"refreshed");
    p.older = r.boolean(u"older");
    return p;
}

QJsonObject Page::toJson() const
{
    // These two keys are written whatever their values, because readCachedPage turns down a file
    // that lacks either one.
    QJsonObject o { { QStringLiteral("threads"), Json::fromList(threads) }, { QStringLiteral("older"), older } };
    putOptional(o, QStringLiteral("nextPageToken"), nextPageToken);
    putOptional(o, QStringLiteral("refreshed"), refreshed);
    return o;
}
