#pragma once

#include "model/Date.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// JSON records exchanged with the Gmail REST API. Field names are Gmail's own JSON keys.
// Read records: static fromJson(value, path) throwing DecodingError (strict: a required
// field missing, null or mistyped fails the record and everything that holds it; an
// optional one may be absent or null; unknown keys are ignored). Written records: toJson().

struct APIHeader
{
    QString name;
    QString value;

    static APIHeader fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIBody
{
    std::optional<qint64> size;
    std::optional<QString> data; // base64url
    std::optional<QString> attachmentId;

    static APIBody fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIPart
{
    std::optional<QString> partId;
    std::optional<QString> mimeType;
    std::optional<QString> filename;
    QList<APIHeader> headers; // empty when absent
    std::optional<APIBody> body;
    QList<APIPart> parts; // empty when absent

    // Value of the first own header whose name equals `name` ignoring case; no trimming.
    std::optional<QString> headerValue(QStringView name) const;

    static APIPart fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIMessage
{
    QString id;
    QString threadId;
    std::optional<QStringList> labelIds;
    std::optional<QString> snippet;
    std::optional<QString> internalDate; // decimal milliseconds since 1970, as text
    std::optional<APIPart> payload;

    // internalDate as a point in time; absent or unreadable gives 1 January 1970.
    Date date() const;

    static APIMessage fromJson(const QJsonValue &v, const QString &path = {});
};

// The one reader of Gmail's internalDate: a plain decimal number of milliseconds since
// 1970 (digits, an optional leading "-", an optional fraction) divided by 1000. Anything
// else, absent included, reads as 0 — never NaN or infinity.
double internalDateUnixSeconds(const std::optional<QString> &internalDate);

struct APIThread
{
    QString id;
    std::optional<QString> historyId;
    std::optional<QString> snippet;
    QList<APIMessage> messages; // empty when absent

    static APIThread fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIThreadList
{
    QList<APIThread> threads; // empty when absent
    std::optional<QString> nextPageToken;

    static APIThreadList fromJson(const QJsonValue &v, const QString &path = {});
};

struct APILabel
{
    struct Color
    {
        std::optional<QString> backgroundColor;
        static Color fromJson(const QJsonValue &v, const QString &path = {});
    };

    QString id;
    QString name;
    std::optional<QString> type;
    std::optional<QString> labelListVisibility;
    std::optional<qint64> threadsUnread;
    std::optional<Color> color;

    static APILabel fromJson(const QJsonValue &v, const QString &path = {});
};

struct APISendAs
{
    QString sendAsEmail;
    std::optional<QString> displayName;
    std::optional<QString> signature;
    std::optional<bool> isDefault;
    std::optional<QString> verificationStatus;

    static APISendAs fromJson(const QJsonValue &v, const QString &path = {});
};

// Google's error body {"error": {"message": "..."}}; other keys are ignored.
struct APIErrorRecord
{
    QString message;

    static APIErrorRecord fromJson(const QJsonValue &v, const QString &path = {});
    // The message of a failed answer's body, or nothing when the body does not decode.
    static std::optional<QString> messageOf(const QByteArray &body);
};

// ---- Small answer envelopes. Absent lists read as empty.

struct APIMessageRef
{
    QString id;
    static APIMessageRef fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIDraftRef
{
    QString id;
    APIMessageRef message;
    static APIDraftRef fromJson(const QJsonValue &v, const QString &path = {});
};

struct APILabelsAnswer // "labels"
{
    QList<APILabel> labels;
    static APILabelsAnswer fromJson(const QJsonValue &v, const QString &path = {});
};

struct APISendAsAnswer // "sendAs"
{
    QList<APISendAs> sendAs;
    static APISendAsAnswer fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIMessageListAnswer // "messages", "nextPageToken"
{
    QList<APIMessageRef> messages;
    std::optional<QString> nextPageToken;
    static APIMessageListAnswer fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIDraftListAnswer // "drafts", "nextPageToken"
{
    QList<APIDraftRef> drafts;
    std::optional<QString> nextPageToken;
    static APIDraftListAnswer fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIIdAnswer // "id", required
{
    QString id;
    static APIIdAnswer fromJson(const QJsonValue &v, const QString &path = {});
};

struct APIDataAnswer // "data", required (base64url)
{
    QString data;
    static APIDataAnswer fromJson(const QJsonValue &v, const QString &path = {});
};

// ---- Records written to Gmail (compact JSON).

// Label change of threads and messages: both lists always written, empty as [].
struct APILabelChange
{
    QStringList addLabelIds;
    QStringList removeLabelIds;
    QJsonObject toJson() const;
};

// Metadata of a message upload; threadId only when present.
struct APIMessageMeta
{
    std::optional<QString> threadId;
    QJsonObject toJson() const;
};

// Metadata of a draft upload; the thread id travels nested under "message".
struct APIDraftMeta
{
    std::optional<QString> id;
    std::optional<APIMessageMeta> message;
    QJsonObject toJson() const;
};

// base64url with or without padding (Gmail's part data and attachment answers).
// Returns nothing when the text holds characters outside the alphabet.
std::optional<QByteArray> decodeBase64Url(QStringView text);
// Gmail's data fields: base64url, also read when a sender used the standard alphabet.
std::optional<QByteArray> decodeGmailBase64(QStringView text);
