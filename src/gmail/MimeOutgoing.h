#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace MIME {

struct Attachment
{
    QString filename;
    QString mimeType;
    QByteArray data;
};

// An image the HTML refers to as "cid:<cid>".
struct Inline
{
    QString cid; // without angle brackets
    QString filename;
    QString mimeType;
    QByteArray data;
};

// What compose hands to sending; a plain value, safe to copy into a worker thread.
struct Outgoing
{
    QString fromName;
    QString fromEmail;
    QString to;  // as typed: commas or semicolons between entries
    QString cc;
    QString subject;
    QString text;
    QString html;
    std::optional<QString> inReplyTo;
    std::optional<QString> references;
    QList<Attachment> attachments;
    QString bcc;
    QList<Inline> inlineImages; // `inline` is a keyword
};

} // namespace MIME
