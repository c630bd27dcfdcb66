#pragma once

#include <QByteArray>
#include <QString>

// The multipart/related body of a Gmail media upload: the metadata JSON, then the raw message.
namespace GmailUpload {

// "zorvelup_" + a new UUID in upper case with its dashes.
QString newBoundary();
// The exact upload body; `raw` is carried unchanged.
QByteArray buildBody(const QString &boundary, const QByteArray &metadataJson, const QByteArray &raw);

} // namespace GmailUpload
