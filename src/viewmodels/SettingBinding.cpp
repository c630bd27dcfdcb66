/*
 * Builds the bindings whose control value differs in form from the stored setting: a switch over a
 * list of ids, or a slider position over a number of days. Each wraps another binding and converts
 * in both directions, reading the current value through it on every call. Writes therefore build
 * on what the store holds at that moment, not on what it held when the control was made.
 */
#include "SettingBinding.h"

#include "SettingRules.h"

#include <cmath>

SettingBinding<bool> categoryToggleBinding(const QString &category, SettingBinding<QStringList> list)
{
    return {[category, list] { return !list.get().contains(category); },
            [category, list](const bool &on) {
                const QStringList current = list.get();
                QStringList result;
                for (const QString &c : inboxCategories()) {
                    // The switched category is listed when turned off; the others keep their
                    // state. With A and C listed, turning B off writes A, B and C in the fixed
                    // order.
                    if (c == category ? !on : current.contains(c))
                        result.append(c);
                }
                list.set(result);
            }};
}

SettingBinding<bool> labelToggleBinding(const QString &labelID, SettingBinding<QStringList> list, bool onWhenAbsent)
{
    // Comparing with onWhenAbsent flips the meaning for such lists. There an absent id gives false
    // != true, so the switch is on, and turning it on asks toggledLabelList to remove the id.
    return {[labelID, list, onWhenAbsent] { return list.get().contains(labelID) != onWhenAbsent; },
            [labelID, list, onWhenAbsent](const bool &on) {
                list.set(toggledLabelList(list.get(), on != onWhenAbsent, labelID));
            }};
}

SettingBinding<double> syncDayIndex(MailStore &store, const QString &email)
{
    const SettingBinding<qint64> days = accountSettingBinding(store, email, &AccountSettings::syncDays);
    return {[days] {
                const qsizetype i = syncDayChoices().indexOf(days.get());
                // A stored number that is no stop shows as 30 days, position 4. Reading alone does
                // not change the setting.
                return double(i < 0 ? syncDayChoices().indexOf(30) : i);
            },
            [days](const double &x) {
                // The slider holds x within its stops; a stray value is clamped rather than trusted.
                const qsizetype last = syncDayChoices().size() - 1;
                // Rounds to the nearest stop before clamping: 3.6 becomes 4 and stores 30, while
                // 12 becomes 9 and stores 0, all mail.
                const qsizetype i = std::clamp<qsizetype>(qsizetype(std::round(x)), 0, last);
                days.set(syncDayChoices().at(i));
            }};
}
