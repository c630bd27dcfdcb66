/*
 * Offers the preview lengths as one choice list bound to AppSettings::preview, so a single value
 * serves every account; previewTitle supplies the text of each option.
 */
#include "PreviewView.h"

#include "ChoiceList.h"
#include "viewmodels/SettingTitles.h"

PreviewView::PreviewView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Message preview"), parent)
{
    setObjectName(QStringLiteral("preview-page"));
    using T = AppSettings::Preview;
    SettingsSection *section
        = addSection({}, tr("How much of each message shows under the subject in All Inboxes and every mailbox."));
    addChoiceList<T>(this, section, {T::subjectOnly, T::oneLine, T::twoLines}, appSettingBinding(store, &AppSettings::preview),
                     previewTitle);
}
