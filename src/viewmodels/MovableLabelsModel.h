#pragma once

#include "model/MailLabel.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class MailStore;

// The labels one account's conversation may be moved to, following the store's labels while it
// is shown. Rows: display = the label's name as stored, Roles::Id = its id.
class MovableLabelsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    MovableLabelsModel(MailStore &store, QString account, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const MailLabel &label(int row) const { return m_rows.at(row); }

private:
    void markDirty();
    void recompute();

    QPointer<MailStore> m_store;
    QString m_account;
    QList<MailLabel> m_rows;
    bool m_dirty = false;
};
