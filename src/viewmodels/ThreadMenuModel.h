#pragma once

#include "ThreadAction.h"
#include "model/MailLabel.h"
#include "model/ThreadSummary.h"

#include <QHash>
#include <QList>
#include <QString>

class MailStore;

// Labels a conversation may be moved to: the account's own ("user") labels, not the snooze
// label, not hidden by Gmail; in the store's order. The Labels settings page uses the same rule.
bool isMovableLabel(const MailLabel &label);
QList<MailLabel> movableLabels(const QHash<QString, QList<MailLabel>> &labels, const QString &account);

// One entry of the thread menu. A MoveTo entry carries its submenu's labels.
struct ThreadMenuEntry
{
    ThreadAction action;
    QString key;   // the text's key ("action.markRead"), also the entry's object name
    QString title;
    QString icon; // symbol name
    bool destructive = false;
    QList<MailLabel> labels;

    friend bool operator==(const ThreadMenuEntry &, const ThreadMenuEntry &) = default;
};

// The thread menu's entries from the row's labels, the store's labels and snooze dates at this
// moment: read toggle, star toggle, Archive (in the inbox), Unsnooze or Snooze (not for a
// single-message row), Move to (with movable labels), Trash.
QList<ThreadMenuEntry> threadMenuEntries(const MailStore &store, const ThreadSummary &thread);
