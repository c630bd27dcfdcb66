#pragma once

#include "EnumNames.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include <optional>

struct SnoozeOption
{
    QString title;
    QDateTime date;
    friend bool operator==(const SnoozeOption &, const SnoozeOption &) = default;
};

// App-wide settings; the member initialisers are the defaults used when nothing is stored.
struct AppSettings
{
    enum class Theme { system, light, dark };
    enum class AppearanceStyle { liquidGlass, material };
    enum class InboxType { standard, importantFirst, unreadFirst, starredFirst, priority };
    enum class Preview { subjectOnly, oneLine, twoLines };
    enum class SwipeAction { archive, trash, toggleRead, moveTo, snooze, none };
    enum class LinkOpening { inApp, safari, chrome };

    Theme theme = Theme::system;
    std::optional<AppearanceStyle> appearanceStyle; // absent: the platform's default look
    InboxType inboxType = InboxType::standard;
    Preview preview = Preview::oneLine;
    SwipeAction swipeRight = SwipeAction::toggleRead;
    SwipeAction swipeLeft = SwipeAction::trash;
    LinkOpening linkOpening = LinkOpening::safari;
    bool askBeforeExternalImages = false;
    bool badge = true;
    bool inboxTabs = false;
    bool conversationView = true;
    qint64 snoozeMorning = 480; // minutes after midnight
    qint64 snoozeEvening = 1080; // minutes after midnight
    qint64 weekendStart = 7; // weekday, 1 = Sunday ... 7 = Saturday

    static AppSettings fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    // Ready-made snooze times later than now, in the order later today, tomorrow, this weekend, next week.
    QList<SnoozeOption> snoozeOptions(const QDateTime &now, const QTimeZone &timeZone) const;
    // The time atMinutes after midnight on the day of `day` in timeZone: a skipped time moves to the
    // end of the gap, a repeated one takes its first occurrence; minutes that name no time of day give `day`.
    static QDateTime date(const QDateTime &day, qint64 atMinutes, const QTimeZone &timeZone);

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

template <> struct EnumNames<AppSettings::Theme>
{
    static constexpr std::array names { "system", "light", "dark" };
};
template <> struct EnumNames<AppSettings::AppearanceStyle>
{
    static constexpr std::array names { "liquidGlass", "material" };
};
template <> struct EnumNames<AppSettings::InboxType>
{
    static constexpr std::array names { "standard", "importantFirst", "unreadFirst", "starredFirst", "priority" };
};
template <> struct EnumNames<AppSettings::Preview>
{
    static constexpr std::array names { "subjectOnly", "oneLine", "twoLines" };
};
template <> struct EnumNames<AppSettings::SwipeAction>
{
    static constexpr std::array names { "archive", "trash", "toggleRead", "moveTo", "snooze", "none" };
};
template <> struct EnumNames<AppSettings::LinkOpening>
{
    static constexpr std::array names { "inApp", "safari", "chrome" };
};
