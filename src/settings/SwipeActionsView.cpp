/*
 * Offers the same six actions for each swipe direction, as two choice lists. Each list has its own
 * binding, so a choice on the right leaves the left setting alone.
 */
#include "SwipeActionsView.h"

#include "ChoiceList.h"
#include "viewmodels/SettingTitles.h"

SwipeActionsView::SwipeActionsView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Mail swipe actions"), parent)
{
    setObjectName(QStringLiteral("swipe-actions-page"));
    using T = AppSettings::SwipeAction;
    // Both sections take this one list, so an action added here is offered for both directions.
    const QList<T> actions {T::archive, T::trash, T::toggleRead, T::moveTo, T::snooze, T::none};
    SettingsSection *right = addSection(tr("Right swipe"));
    right->setObjectName(QStringLiteral("swipe-right"));
    addChoiceList<T>(this, right, actions, appSettingBinding(store, &AppSettings::swipeRight), swipeActionTitle);
    SettingsSection *left = addSection(tr("Left swipe"));
    left->setObjectName(QStringLiteral("swipe-left"));
    addChoiceList<T>(this, left, actions, appSettingBinding(store, &AppSettings::swipeLeft), swipeActionTitle);
}
