#pragma once

#include "AttachmentInfo.h"
#include "Date.h"
#include "InlinePart.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One message parsed for reading, replying and forwarding; never written to disk.
struct MessageDetail
{
    QString id;
    QString threadID;
    QString fromName;
    QString fromEmail;
    QString replyTo;
    QString to;
    QString cc;
    QString deliveredTo;
    QString subject;
    Date date;
    QString body;
    bool isHTML = false;
    QList<AttachmentInfo> attachments;
    QString messageIDHeader;
    QString references;
    QString inReplyTo;
    QStringList labelIDs;
    QString snippet;
    QString bcc;
    QString mailedBy;
    QString signedBy;
    std::optional<QUrl> unsubscribe;
    bool unsubscribeOneClick = false;
    bool tls = false;
    // The HTML as received, still pointing at its inline images by "cid:" (used for quoting).
    std::optional<QString> cidBody;
    QList<InlinePart> inlineParts;

    friend bool operator==(const MessageDetail &, const MessageDetail &) = default;
};

size_t qHash(const MessageDetail &m, size_t seed = 0) noexcept;
