/*
 * Holds the fixed tables for system labels and account colours, and works out how user labels nest
 * by the slashes in their names. The label tables are built on first use and handed out by
 * reference; nesting is computed afresh from the labels passed in.
 */
#include "SystemLabels.h"

#include "MailLabel.h"

namespace {

struct SystemLabel
{
    const char *id;
    const char *name;
    const char *symbol;
};

constexpr SystemLabel systemLabels[] = {
    { "INBOX", "Inbox", "tray" },
    { "STARRED", "Starred", "star" },
    { "IMPORTANT", "Important", "flag" },
    { "SENT", "Sent", "paperplane" },
    { "DRAFT", "Drafts", "doc" },
    { "ALL", "All Mail", "archivebox" },
    { "SPAM", "Spam", "xmark.octagon" },
    { "TRASH", "Trash", "trash" },
    { "CATEGORY_SOCIAL", "Social", "person.2" },
    { "CATEGORY_UPDATES", "Updates", "info.circle" },
    { "CATEGORY_FORUMS", "Forums", "bubble.left.and.bubble.right" },
    { "CATEGORY_PROMOTIONS", "Promotions", "tag" },
};

// The member pointer picks the column, so both lookups come from the same rows.
QHash<QString, QString> buildTable(const char *SystemLabel::*column)
{
    QHash<QString, QString> table;
    for (const SystemLabel &l : systemLabels)
        table.insert(QString::fromLatin1(l.id), QString::fromLatin1(l.*column));
    return table;
}

} // namespace

const QHash<QString, QString> &systemLabelNames()
{
    static const QHash<QString, QString> table = buildTable(&SystemLabel::name);
    return table;
}

const QHash<QString, QString> &systemLabelSymbols()
{
    static const QHash<QString, QString> table = buildTable(&SystemLabel::symbol);
    return table;
}

const QList<quint32> &accountColors()
{
    static const QList<quint32> colors { 0x3a6ea5, 0xe07a1e, 0x2f8f5b, 0x8a4fb5, 0xc04b6e, 0x2a8f9e };
    return colors;
}

quint32 accountColor(qint64 colorIndex)
{
    const QList<quint32> &colors = accountColors();
    // The remainder keeps the sign of the index: with six colours -1 gives -1 and becomes 5, while
    // 7 gives 1.
    qint64 i = colorIndex % colors.size();
    if (i < 0)
        i += colors.size();
    return colors.at(i);
}

LabelLevel labelDepth(const QString &name, const QSet<QString> &known)
{
    // Walk up while the parent is a known label; the depth is the number of steps.
    LabelLevel result { name, 0 };
    QStringView current(name);
    while (true) {
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        const QStringView parent = current.left(slash);
        // An unknown parent ends the walk even if a label further up exists: "A/B/C" with only "A"
        // known stays whole at depth 0.
        if (!known.contains(parent.toString()))
            break;
        // Set on the first step only. With "A" and "A/B" known, "A/B/C" gives leaf "C" and depth
        // 2.
        if (result.depth == 0)
            result.leaf = current.mid(slash + 1).toString();
        ++result.depth;
        current = parent;
    }
    return result;
}

QHash<QString, LabelLevel> labelNesting(const QList<MailLabel> &labels)
{
    // All names are gathered first, so a child may precede its parent in the list.
    QSet<QString> known;
    for (const MailLabel &l : labels)
        known.insert(l.name);
    QHash<QString, LabelLevel> table;
    for (const MailLabel &l : labels)
        table.insert(l.id, labelDepth(l.name, known));
    return table;
}
