#pragma once

// Gmail's labels as the client keeps them: which ones it shows, and their unread counts.
#include "model/MailLabel.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct APILabel;

// Nothing for a system label the client does not show.
std::optional<MailLabel> makeLabel(const APILabel &label);
// (id, unread) for the ids paired with their answers; a missing count keeps the previous one.
QList<QPair<QString, qint64>> applyUnreadCounts(
    const QStringList &ids, const QList<std::optional<APILabel>> &answers, const QHash<QString, qint64> &previous);
