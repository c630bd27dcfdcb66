/*
 * Converts Gmail's label answers into the client's labels and pairs label ids with unread thread
 * counts. Labels are made with a count of zero, since counts are worked out separately.
 */
#include "LabelCounts.h"

#include "gmail/ApiTypes.h"
#include "model/LabelIDs.h"
#include "model/SystemLabels.h"

#include <QSet>

#include <algorithm>

namespace {

bool isKeptSystemLabel(const QString &id)
{
    static const QSet<QString> kept {
        LabelID::inbox,
        LabelID::starred,
        LabelID::important,
        LabelID::sent,
        LabelID::draft,
        QStringLiteral("ALL"),
        LabelID::spam,
        LabelID::trash,
        QStringLiteral("CATEGORY_SOCIAL"),
        QStringLiteral("CATEGORY_UPDATES"),
        QStringLiteral("CATEGORY_FORUMS"),
        QStringLiteral("CATEGORY_PROMOTIONS"),
    };
    return kept.contains(id);
}

} // namespace

std::optional<MailLabel> makeLabel(const APILabel &label)
{
    // A label without a type counts as a user label, so it is kept even when its id is not in the
    // set above.
    const QString type = label.type.value_or(QStringLiteral("user"));
    const bool kept = isKeptSystemLabel(label.id);
    if (type == u"system" && !kept)
        return std::nullopt;
    MailLabel made;
    made.id = label.id;
    made.name = label.name;
    made.type = type;
    // The client's own snooze label must stay reachable even when hidden in Gmail.
    made.hidden = label.labelListVisibility == QStringLiteral("labelHide") && !kept && label.name != snoozeLabelName();
    made.unread = 0;
    if (label.color)
        made.colorHex = label.color->backgroundColor;
    return made;
}

QList<QPair<QString, qint64>> applyUnreadCounts(
    const QStringList &ids, const QList<std::optional<APILabel>> &answers, const QHash<QString, qint64> &previous)
{
    QList<QPair<QString, qint64>> out;
    // Answers match ids by position, and the shorter list sets the length.
    const qsizetype n = std::min(ids.size(), answers.size());
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<APILabel> &answer = answers.at(i);
        // A missing answer or count falls back to the previous number, or 0 if there was none.
        // With ids A and B, answers 3 and nothing, and 5 known for B, the result is A 3, B 5.
        if (answer && answer->threadsUnread)
            out.append({ ids.at(i), *answer->threadsUnread });
        else
            out.append({ ids.at(i), previous.value(ids.at(i), 0) });
    }
    return out;
}
