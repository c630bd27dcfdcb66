#pragma once

#include <QString>

// Ids of the Gmail system labels the client acts on. Ids are exact and case-sensitive.
namespace LabelID {
inline const QString inbox = QStringLiteral("INBOX");
inline const QString draft = QStringLiteral("DRAFT");
inline const QString sent = QStringLiteral("SENT");
inline const QString trash = QStringLiteral("TRASH");
inline const QString spam = QStringLiteral("SPAM");
inline const QString unread = QStringLiteral("UNREAD");
inline const QString starred = QStringLiteral("STARRED");
inline const QString important = QStringLiteral("IMPORTANT");
} // namespace LabelID
