#pragma once

#include "model/AttachmentInfo.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

// One attachment of a compose window: the bytes of a picked file or photo (`data`), or an
// attachment of the quoted message (`remote`) whose bytes are fetched when the message is built.
struct ComposeAttachment
{
    QUuid id = QUuid::createUuid();
    QString filename;
    QString mimeType;
    qint64 size = 0; // counted against the attachment limit
    std::optional<QByteArray> data;
    std::optional<AttachmentInfo> remote;
};
