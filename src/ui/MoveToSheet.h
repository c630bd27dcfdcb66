#pragma once

#include "model/ThreadSummary.h"

#include <QDialog>
#include <QPointer>

class MailStore;
class MovableLabelsModel;
class QListView;

// The sheet in which the user picks the label to move a conversation to: one row per movable
// label of the conversation's account (following label changes while open), and Cancel.
// Choosing a row starts the move and closes the sheet at once. Open it with open().
class MoveToSheet : public QDialog
{
    Q_OBJECT
public:
    MoveToSheet(MailStore &store, ThreadSummary thread, QWidget *parent = nullptr);

    const ThreadSummary &thread() const { return m_thread; }
    QListView *list() const { return m_list; }

private:
    void choose(const QModelIndex &index);

    QPointer<MailStore> m_store;
    ThreadSummary m_thread;
    MovableLabelsModel *m_model;
    QListView *m_list;
    bool m_chosen = false;
};
