/*
 * Converts the app-wide settings to and from a JSON object, enums through Json::toEnum and
 * Json::fromEnum, flags and numbers directly. Reading starts from a default-constructed value and
 * overwrites its fields one by one. A new field or a renamed key has to be handled in both
 * directions to survive saving and loading.
 */
#include "AppSettings.h"

AppSettings AppSettings::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    AppSettings s;
    s.theme = Json::toEnum<Theme>(r.required(u"theme"), r.pathOf(u"theme"));
    // The style may be missing: the field then stays empty, which keeps the platform's default
    // look instead of fixing a particular style.
    if (r.has(u"appearanceStyle"))
        s.appearanceStyle = Json::toEnum<AppearanceStyle>(r.value(u"appearanceStyle"), r.pathOf(u"appearanceStyle"));
    s.inboxType = Json::toEnum<InboxType>(r.required(u"inboxType"), r.pathOf(u"inboxType"));
    s.preview = Json::toEnum<Preview>(r.required(u"preview"), r.pathOf(u"preview"));
    s.swipeRight = Json::toEnum<SwipeAction>(r.required(u"swipeRight"), r.pathOf(u"swipeRight"));
    s.swipeLeft = Json::toEnum<SwipeAction>(r.required(u"swipeLeft"), r.pathOf(u"swipeLeft"));
    s.linkOpening = Json::toEnum<LinkOpening>(r.required(u"linkOpening"), r.pathOf(u"linkOpening"));
    s.askBeforeExternalImages = r.boolean(u"askBeforeExternalImages");
    s.badge = r.boolean(u"badge");
    s.inboxTabs = r.boolean(u"inboxTabs");
    s.conversationView = r.boolean(u"conversationView");
    // Both snooze times count minutes after midnight: 480 is 08:00, 1080 is 18:00.
    s.snoozeMorning = r.integer(u"snoozeMorning");
    s.snoozeEvening = r.integer(u"snoozeEvening");
    s.weekendStart = r.integer(u"weekendStart");
    return s;
}

QJsonObject AppSettings::toJson() const
{
    QJsonObject o { { QStringLiteral("theme"), Json::fromEnum(theme) },
        { QStringLiteral("inboxType"), Json::fromEnum(inboxType) },
        { QStringLiteral("preview"), Json::fromEnum(preview) },
        { QStringLiteral("swipeRight"), Json::fromEnum(swipeRight) },
        { QStringLiteral("swipeLeft"), Json::fromEnum(swipeLeft) },
        { QStringLiteral("linkOpening"), Json::fromEnum(linkOpening) },
        { QStringLiteral("askBeforeExternalImages"), askBeforeExternalImages }, { QStringLiteral("badge"), badge },
        { QStringLiteral("inboxTabs"), inboxTabs }, { QStringLiteral("conversationView"), conversationView },
        { QStringLiteral("snoozeMorning"), snoozeMorning }, { QStringLiteral("snoozeEvening"), snoozeEvening },
        { QStringLiteral("weekendStart"), weekendStart } };
    // An unset style writes no key, so reading the object back leaves the field empty again.
    if (appearanceStyle)
        o.insert(QStringLiteral("appearanceStyle"), Json::fromEnum(*appearanceStyle));
    return o;
}
