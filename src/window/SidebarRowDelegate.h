#pragma once

#include <QStyledItemDelegate>

// Paints a sidebar row: the selection under it, the icon (its own colour or the row's tint), the
// title elided in the middle, the unread count and, on account headers, the chevron that opens
// the labels. The FOLDERS heading is plain text.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The chevron's tool tip says what a click on it does.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // Where an account header's chevron sits inside its row.
    static QRect chevronRect(const QRect &row);
    // The icon's colour when it has one of its own (a label's colour, else its account's).
    static QColor ownIconColor(const QModelIndex &index);
};
