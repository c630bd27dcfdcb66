#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

struct MailLabel;

// Shown names and symbol names of the standard Gmail labels (exact ids; "UNREAD" has none).
const QHash<QString, QString> &systemLabelNames();
const QHash<QString, QString> &systemLabelSymbols();

// The client's own Gmail user label for snoozed conversations; recognised by name, never by id.
inline QString snoozeLabelName()
{
    return QStringLiteral("Zorvelmail Snoozed");
}

// The six account colours as 0xRRGGBB, the same in light and dark appearance.
const QList<quint32> &accountColors();
// The colour for any index, negative or huge ones included (non-negative modulo).
quint32 accountColor(qint64 colorIndex);

// Leaf name and indent level of a "/"-nested label name.
struct LabelLevel
{
    QString leaf;
    int depth = 0;
    friend bool operator==(const LabelLevel &, const LabelLevel &) = default;
};

// A name nests only under a parent that is itself a known label name; otherwise it stays whole at depth 0.
LabelLevel labelDepth(const QString &name, const QSet<QString> &known);
// Label id -> leaf and depth for the labels of one account; a repeated id keeps the later label.
QHash<QString, LabelLevel> labelNesting(const QList<MailLabel> &labels);
