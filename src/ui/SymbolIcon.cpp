#include "SymbolIcon.h"

#include <QHash>
#include <QStringList>

namespace {

const QHash<QString, QStringList> &themeNames()
{
    static const QHash<QString, QStringList> names{
        {QStringLiteral("archivebox"), {QStringLiteral("mail-archive"), QStringLiteral("archive-insert"), QStringLiteral("folder-downloads")}},
        {QStringLiteral("trash"), {QStringLiteral("user-trash"), QStringLiteral("edit-delete")}},
        {QStringLiteral("envelope.open"), {QStringLiteral("mail-mark-read"), QStringLiteral("mail-read")}},
        {QStringLiteral("envelope.badge"), {QStringLiteral("mail-mark-unread"), QStringLiteral("mail-unread")}},
        {QStringLiteral("star"), {QStringLiteral("starred"), QStringLiteral("mail-mark-important"), QStringLiteral("emblem-favorite")}},
        {QStringLiteral("folder"), {QStringLiteral("folder")}},
        {QStringLiteral("clock"), {QStringLiteral("appointment-soon"), QStringLiteral("alarm-symbolic"), QStringLiteral("chronometer")}},
        {QStringLiteral("clock.badge.xmark"), {QStringLiteral("appointment-missed"), QStringLiteral("alarm-symbolic")}},
        {QStringLiteral("checkmark.circle"), {QStringLiteral("object-select"), QStringLiteral("checkbox-checked")}},
    };
    return names;
}

} // namespace

QIcon symbolIcon(const QString &symbol)
{
    for (const QString &name : themeNames().value(symbol)) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}
