/*
 * Converts one row of a conversation list to and from JSON with strict readers, so a single bad
 * required key fails the whole row, and hashes rows consistently with their equality.
 */
#include "ThreadSummary.h"

#include "Json.h"
#include "SharedStrings.h"
#include "ValueHash.h"

ThreadSummary ThreadSummary::fromJson(const QJsonValue &v, const QString &path, SharedStrings *shared)
{
    const JsonObjectReader r(v, path);
    ThreadSummary t;
    t.account = r.string(u"account");
    t.threadID = r.string(u"threadID");
    t.historyID = r.string(u"historyID");
    t.subject = r.string(u"subject");
    t.snippet = r.string(u"snippet");
    t.participants = r.string(u"participants");
    t.date = r.date(u"date");
    t.labelIDs = r.stringList(u"labelIDs");
    t.messageCount = r.integer(u"messageCount");
    t.messageID = r.optionalString(u"messageID");
    t.sender = r.optionalString(u"sender");
    // Runs after the last read, so a row that throws adds nothing to the pool. Sharing changes
    // only which copy a field holds, never its text.
    if (shared) {
        t.account = shared->share(t.account);
        t.participants = shared->share(t.participants);
        t.labelIDs = shared->share(t.labelIDs);
        t.sender = shared->share(t.sender);
    }
    return t;
}

QJsonObject ThreadSummary::toJson() const
{
    QJsonObject o { { QStringLiteral("account"), account }, { QStringLiteral("threadID"), threadID },
        { QStringLiteral("historyID"), historyID.toString() }, { QStringLiteral("subject"), subject.toString() },
        { QStringLiteral("snippet"), snippet.toString() }, { QStringLiteral("participants"), participants },
        { QStringLiteral("date"), Json::fromDate(date) },
        { QStringLiteral("labelIDs"), Json::fromStringList(labelIDs) },
        { QStringLiteral("messageCount"), messageCount } };
    // The key must stay out when unset, because id() goes by presence: account "a" with thread "7"
    // gives "a/7", but with messageID "9" it gives "a/m/9".
    putOptional(o, QStringLiteral("messageID"), messageID);
    putOptional(o, QStringLiteral("sender"), sender);
    return o;
}

size_t qHash(const ThreadSummary &t, size_t seed) noexcept
{
    // Takes in the same fields as the defaulted ==, so equal rows hash alike; a field that ==
    // ignored would break that.
    return ValueHash::combine(seed, t.account, t.threadID, t.historyID, t.subject, t.snippet, t.participants, t.date,
        t.labelIDs, t.messageCount, t.messageID, t.sender);
}
