#pragma once

#include <QJsonValue>
#include <QString>

// Google's partial-response "fields" parameter ("threads(id,historyId),nextPageToken",
// "messages/id"), applied to an answer as the real host does: only the named members stay.
namespace GmailFieldMask {

// The value cut down to `mask`; an empty mask keeps everything. A mask that does not parse sets
// `error` and gives the value unchanged.
QJsonValue apply(const QJsonValue &value, const QString &mask, QString *error = nullptr);

} // namespace GmailFieldMask
