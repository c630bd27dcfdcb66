/*
 * Turns the entries that threadMenuEntries computes for one conversation into menu actions, with a
 * submenu of labels for the move entry, and sends each choice to performThreadAction.
 */
#include "ThreadMenu.h"

#include "Palette.h"
#include "SymbolIcon.h"
#include "store/MailStore.h"
#include "viewmodels/ThreadAction.h"
#include "viewmodels/ThreadMenuModel.h"

#include <QMenu>
#include <QPointer>

void ThreadMenu::fill(QMenu *menu, MailStore &store, const ThreadSummary &thread)
{
    // The handlers run long after fill has returned, so they hold a guarded pointer: once the
    // store is destroyed it reads null and a late click does nothing.
    QPointer<MailStore> target(&store);
    for (const ThreadMenuEntry &entry : threadMenuEntries(store, thread)) {
        if (entry.action == ThreadAction::MoveTo) {
            QMenu *sub = menu->addMenu(tintedSymbolIcon(entry.icon, Palette::primary), entry.title);
            sub->setObjectName(entry.key);
            sub->menuAction()->setObjectName(entry.key);
            for (const MailLabel &label : entry.labels) {
                // Label names are shown as stored; "&" must not turn into a mnemonic.
                QAction *action = sub->addAction(QString(label.name).replace(u'&', QStringLiteral("&&")));
                action->setObjectName(QStringLiteral("move-to-") + label.id);
                // The thread and label id are captured by copy because the entries and the
                // caller's reference may be gone by the time of the click. Using the menu as
                // context drops the connection with the menu.
                QObject::connect(action, &QAction::triggered, menu, [target, thread, id = label.id] {
                    if (target)
                        performThreadAction(*target, ThreadAction::MoveToLabel, thread, id);
                });
            }
            continue;
        }
        QAction *action = menu->addAction(tintedSymbolIcon(entry.icon, Palette::primary), entry.title);
        action->setObjectName(entry.key);
        // QMenu has no destructive role; the entry says so to assistive technology at least.
        if (entry.destructive)
            action->setProperty("destructive", true);
        QObject::connect(action, &QAction::triggered, menu, [target, thread, what = entry.action] {
            if (target)
                performThreadAction(*target, what, thread);
        });
    }
}
