#include "MovableLabelsModel.h"

#include "Roles.h"
#include "ThreadMenuModel.h"
#include "store/MailStore.h"

#include <QSet>

MovableLabelsModel::MovableLabelsModel(MailStore &store, QString account, QObject *parent)
    : QAbstractListModel(parent), m_store(&store), m_account(std::move(account))
{
    m_rows = movableLabels(store.labels(), m_account);
    connect(&store, &MailStore::labelsChanged, this, &MovableLabelsModel::markDirty);
}

int MovableLabelsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MovableLabelsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MailLabel &label = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return label.name;
    case Roles::Id:
        return label.id;
    case Roles::ObjectName:
        return QStringLiteral("move-to-") + label.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> MovableLabelsModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(Roles::Id, "id");
    names.insert(Roles::ObjectName, "objectName");
    return names;
}

void MovableLabelsModel::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    QMetaObject::invokeMethod(this, &MovableLabelsModel::recompute, Qt::QueuedConnection);
}

void MovableLabelsModel::recompute()
{
    m_dirty = false;
    if (!m_store)
        return;
    const QList<MailLabel> fresh = movableLabels(m_store->labels(), m_account);
    // Keyed by id: rows that left go, then each fresh row is updated in place, moved up or inserted.
    QSet<QString> freshIds;
    for (const MailLabel &l : fresh)
        freshIds.insert(l.id);
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (freshIds.contains(m_rows.at(i).id))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    for (int i = 0; i < int(fresh.size()); ++i) {
        const MailLabel &want = fresh.at(i);
        if (i >= int(m_rows.size()) || m_rows.at(i).id != want.id) {
            int from = -1;
            for (int j = i + 1; j < int(m_rows.size()); ++j) {
                if (m_rows.at(j).id == want.id) {
                    from = j;
                    break;
                }
            }
            if (from < 0) {
                beginInsertRows({}, i, i);
                m_rows.insert(i, want);
                endInsertRows();
                continue;
            }
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
        }
        if (m_rows.at(i) != want) {
            m_rows[i] = want;
            emit dataChanged(index(i), index(i));
        }
    }
}
