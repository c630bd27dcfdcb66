#pragma once

#include "model/AccountSettings.h"
#include "model/AppSettings.h"
#include "store/MailStore.h"

#include <QString>
#include <QStringList>

#include <functional>

// A two-way link between one control and one setting. It keeps no copy of the value: every get
// reads the store and every set hands the value to the store's update operation, also when it
// equals the stored one (the store decides whether anything changed).
template<class T>
struct SettingBinding
{
    std::function<T()> get;
    std::function<void(const T &)> set;
};

// One field of the app-wide settings.
template<class T>
SettingBinding<T> appSettingBinding(MailStore &store, T AppSettings::*field)
{
    MailStore *s = &store;
    return {[s, field] { return s->settings().*field; },
            [s, field](const T &value) { s->updateSettings([&](AppSettings &settings) { settings.*field = value; }); }};
}

// One field of an account's settings (the defaults while none are stored).
template<class T>
SettingBinding<T> accountSettingBinding(MailStore &store, const QString &email, T AccountSettings::*field)
{
    MailStore *s = &store;
    return {[s, email, field] { return s->accountSettings(email).*field; },
            [s, email, field](const T &value) {
                s->updateAccountSettings(email, [&](AccountSettings &settings) { settings.*field = value; });
            }};
}

// The switch of one inbox category over a list of category ids: on while the id is absent. A
// write rebuilds the list in the fixed category order, each category at most once, other ids dropped.
SettingBinding<bool> categoryToggleBinding(const QString &category, SettingBinding<QStringList> list);

// The switch of one label over a list of label ids: on while the id is in the list, or, with
// `onWhenAbsent`, while it is not. A write goes through toggledLabelList.
SettingBinding<bool> labelToggleBinding(const QString &labelID, SettingBinding<QStringList> list, bool onWhenAbsent);

// The sync-days slider's position (0...9 over syncDayChoices()) linked to the account's syncDays.
SettingBinding<double> syncDayIndex(MailStore &store, const QString &email);
