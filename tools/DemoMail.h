#pragma once

#include "support/FakeMailbox.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// The sample mail a newcomer sees in the demo: three generated mailboxes, and on top of them a
// welcome message, HTML newsletters whose pictures the stand-in serves, a message with an inline
// photo and attachments, and drafts.
namespace DemoMail {

inline constexpr int accountCount = 3;

// The sample accounts' mailboxes; `imageBase` is where the newsletters' remote pictures are
// served ("<imageBase>/<name>"). The newest mail is a few minutes before `now`.
QList<std::shared_ptr<FakeMailbox>> mailboxes(const QUrl &imageBase, const QDateTime &now);

// The account's display name ("Ada Lovelace").
QString displayName(const QString &email);

// A remote picture of the newsletters by file name, with its content type.
struct Image
{
    QByteArray bytes;
    QByteArray contentType;
};
std::optional<Image> image(const QString &name);

// Sender logos (PNG) by domain.
QHash<QString, QByteArray> logos();

} // namespace DemoMail
