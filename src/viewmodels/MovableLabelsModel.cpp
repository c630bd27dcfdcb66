/*
 * Shows the result of movableLabels() for one account and keeps it current without resetting the
 * view. A labelsChanged signal marks the model dirty and queues one recompute(), which compares
 * fresh labels with m_rows by id and applies the differences through callbacks.
 */
#include "MovableLabelsModel.h"

#include "KeyedDiff.h"
#include "Roles.h"
#include "ThreadMenuModel.h"
#include "store/MailStore.h"

MovableLabelsModel::MovableLabelsModel(MailStore &store, QString account, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(&store)
    , m_account(std::move(account))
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
    // Besides invalid indexes, this turns away child indexes and rows past the end, so at() below
    // stays in range.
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
    // Further signals before the queued call runs are covered by it, since it reads the labels
    // only then.
    if (m_dirty)
        return;
    m_dirty = true;
    QMetaObject::invokeMethod(this, &MovableLabelsModel::recompute, Qt::QueuedConnection);
}

void MovableLabelsModel::recompute()
{
    m_dirty = false;
    // The store may have been destroyed while the call was queued; the rows then stay as they are.
    if (!m_store)
        return;
    const QList<MailLabel> fresh = movableLabels(m_store->labels(), m_account);
    // m_rows is passed by reference and read again after each callback, so every callback must
    // change it before returning.
    applyKeyedDiff(
        m_rows, fresh, [](const MailLabel &l) { return l.id; },
        [this](int i) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        },
        [this](int i, const MailLabel &l) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, l);
            endInsertRows();
        },
        [this](int from, int to) {
            // Rows only move up here, so the target needs no adjustment: from 4 to 1 means "before
            // row 1" to Qt and index 1 to QList::move(). A downward move would need to + 1 in
            // beginMoveRows().
            beginMoveRows({}, from, from, {}, to);
            m_rows.move(from, to);
            endMoveRows();
        },
        [this](int i, const MailLabel &l) {
            m_rows[i] = l;
            emit dataChanged(index(i), index(i));
        });
}
