/*
 * Converts a Gmail label to and from JSON, and picks its shown name and icon by testing for the
 * snooze label before looking its id up in the system tables.
 */
#include "MailLabel.h"

#include "Json.h"
#include "SystemLabels.h"
#include "ValueHash.h"

QString MailLabel::displayName() const
{
    // Snooze is matched by the label's name, not by its id, so it needs its own test ahead of the
    // id lookup.
    if (name == snoozeLabelName())
        return QStringLiteral("Snoozed");
    // An id absent from the table shows the stored name, including any "/" nesting.
    return systemLabelNames().value(id, name);
}

QString MailLabel::symbolName() const
{
    if (name == snoozeLabelName())
        return QStringLiteral("clock");
    return systemLabelSymbols().value(id, QStringLiteral("folder"));
}

MailLabel MailLabel::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    MailLabel l;
    l.id = r.string(u"id");
    l.name = r.string(u"name");
    l.type = r.string(u"type");
    l.hidden = r.boolean(u"hidden");
    l.unread = r.integer(u"unread");
    l.colorHex = r.optionalString(u"colorHex");
    return l;
}

QJsonObject MailLabel::toJson() const
{
    QJsonObject o { { QStringLiteral("id"), id }, { QStringLiteral("name"), name }, { QStringLiteral("type"), type },
        { QStringLiteral("hidden"), hidden }, { QStringLiteral("unread"), unread } };
    putOptional(o, QStringLiteral("colorHex"), colorHex);
    return o;
}

size_t qHash(const MailLabel &l, size_t seed) noexcept
{
    return ValueHash::combine(seed, l.id, l.name, l.type, l.hidden, l.unread, l.colorHex);
}
