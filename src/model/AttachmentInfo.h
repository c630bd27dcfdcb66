#pragma once

#include "ValueHash.h"

#include <QString>

// One attachment of a message as Gmail lists it; the bytes are fetched by attachmentID.
struct AttachmentInfo
{
    QString messageID;
    QString attachmentID;
    QString filename; // may be empty for unnamed parts
    QString mimeType;
    qint64 size = 0;

    QString id() const { return messageID + QLatin1Char('/') + attachmentID; }

    friend bool operator==(const AttachmentInfo &, const AttachmentInfo &) = default;
};

inline size_t qHash(const AttachmentInfo &a, size_t seed = 0) noexcept
{
    return ValueHash::combine(seed, a.messageID, a.attachmentID, a.filename, a.mimeType, a.size);
}
