#include "DefaultAppsView.h"

#include "ChoiceList.h"
#include "viewmodels/SettingTitles.h"

DefaultAppsView::DefaultAppsView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Default apps"), parent)
{
    setObjectName(QStringLiteral("default-apps-page"));
    using T = AppSettings::LinkOpening;
    SettingsSection *section
        = addSection(tr("Open web links in"), tr("Chrome falls back to the default browser if it isn't installed."));
    // There is no Safari here: the stored default (safari) opens in the default browser, so it
    // checks that row; choosing the row stores inApp.
    MailStore *s = &store;
    SettingBinding<T> binding {[s] {
                                   const T stored = s->settings().linkOpening;
                                   return stored == T::safari ? T::inApp : stored;
                               },
                               appSettingBinding(store, &AppSettings::linkOpening).set};
    addChoiceList<T>(this, section, {T::inApp, T::chrome}, binding, linkOpeningTitle);
}
