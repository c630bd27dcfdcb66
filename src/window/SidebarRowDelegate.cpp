/*
 * Draws each sidebar row from the model's roles and answers the geometry questions that go with
 * it. The row kind decides the path: a heading is plain text and returns early, while other rows
 * get a selection plate, an icon or account dot, then right-aligned items, and last the title in
 * the space that remains. chevronRect() is shared by painting, the tool tip and the sidebar's
 * click test, so all of them must pass it the full row rectangle.
 */
#include "window/SidebarRowDelegate.h"

#include "ui/AccountDot.h"
#include "ui/Colors.h"
#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/Selection.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowStyle.h"
#include "viewmodels/MailboxListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

namespace {

using Kind = MailboxListModel::Kind;

Kind kindOf(const QModelIndex &index)
{
    return Kind(index.data(MailboxListModel::KindRole).toInt());
}

QFont headingFont()
{
    QFont font = Fonts::system(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    return font;
}

// Digits of equal width keep the counts aligned from row to row.
QFont countFont()
{
    return Fonts::tabularDigits(Fonts::system(12, QFont::Medium));
}

QFont titleFont(bool selected)
{
    return Fonts::system(13, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

// Leaves 10 px free to the right of a 16 px square. For a row from 0 to 239 the left edge is 239 -
// 10 - 16 + 1 = 214, so the square ends at 229.
QRect SidebarRowDelegate::chevronRect(const QRect &row)
{
    return QRect(row.right() - 10 - 16 + 1, row.center().y() - 8, 16, 16);
}

// A colour text that is missing or does not parse falls through to the account's colour. Rows that
// are not labels get an invalid QColor, which paint() reads as a request for the row's tint.
QColor SidebarRowDelegate::ownIconColor(const QModelIndex &index)
{
    if (kindOf(index) != Kind::label)
        return {};
    const QVariant hex = index.data(MailboxListModel::ColorHexRole);
    if (hex.isValid()) {
        if (const std::optional<QColor> c = colorFromHex(hex.toString()))
            return *c;
    }
    return index.data(MailboxListModel::AccountColorRole).value<QColor>();
}

// Gives 38 for a heading and 34 for a row. paint() fills only the top 32 px of a row, so the other
// 2 become the gap to the next one. The heights must stay in step with the offsets used there.
QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    // The heading: 11 px text with 18 above and 6 below; rows are 32 high, 2 apart.
    return QSize(100, kindOf(index) == Kind::heading ? 18 + 14 + 6 : 32 + 2);
}

bool SidebarRowDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && kindOf(index) == Kind::accountHeader) {
        const QRect chevron = chevronRect(option.rect);
        if (chevron.contains(event->pos())) {
            const bool expanded = index.data(MailboxListModel::ExpandedRole).toBool();
            // Passing the chevron's rectangle makes the tool tip vanish as soon as the mouse
            // leaves it, rather than staying over the rest of the header.
            QToolTip::showText(
                event->globalPos(), expanded ? tr("Hide labels") : tr("Show labels"), view->viewport(), chevron);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    const WindowStyle style = WindowStyle::of(widget);
    const Kind kind = kindOf(index);
    // Every save() needs its restore(); the heading branch returns early and so restores by
    // itself.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // 10 px inset on both sides of the scroll content.
    const QRect row = option.rect.adjusted(10, 0, -10, 0);

    if (kind == Kind::heading) {
        painter->setFont(headingFont());
        painter->setPen(Palette::muted.resolve(widget));
        const QRect text = row.adjusted(12, 18, -12, -6);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->restore();
        return;
    }

    const QRect body(row.left(), row.top(), row.width(), 32);
    const bool selected = index.data(MailboxListModel::SelectedRole).toBool();
    const bool hover = option.state & QStyle::State_MouseOver;
    Selection { selected, true, hover }.paint(*painter, body, style, widget);

    const QColor tint = (selected ? Palette::accent : Palette::muted).resolve(widget);
    // A label starts 18 px in and moves 12 further per level: level 0 gives 18, level 1 gives 30.
    const int indent = kind == Kind::label ? 18 + 12 * index.data(MailboxListModel::IndentRole).toInt() : 0;
    int x = body.left() + 10 + indent;
    const QRect iconBox(x, body.top(), 18, body.height());

    if (kind == Kind::accountHeader) {
        const QColor color = index.data(MailboxListModel::AccountColorRole).value<QColor>();
        const bool warn = index.data(MailboxListModel::NeedsSignInRole).toBool();
        // The 8 px dot is centred in the 18 px box by an offset of 5. With a warning it moves to
        // the left edge to make room: the triangle then covers 12 to 24 from that edge, and the
        // title starts at 26.
        const QRectF dot(iconBox.left() + (warn ? 0 : 5), iconBox.center().y() - 3.5, 8, 8);
        AccountDot::paint(*painter, dot, 8, color);
        if (warn)
            drawSymbol(*painter, QRectF(dot.right() + 4, iconBox.center().y() - 6, 12, 12),
                QStringLiteral("exclamationmark.triangle.fill"), IconButton::symbolPixels(10),
                QColor(0xFF, 0x95, 0x00));
    } else {
        const QColor own = ownIconColor(index);
        const qreal size = kind == Kind::label ? 13 : 15;
        drawSymbol(*painter, iconBox, index.data(MailboxListModel::SymbolRole).toString(),
            IconButton::symbolPixels(size), own.isValid() ? own : tint);
    }
    x = iconBox.right() + 1 + 8;

    // From here right is the edge of the free space: the chevron and the count each move it left
    // before the title is measured.
    int right = body.right() - 10;
    if (kind == Kind::accountHeader) {
        // Takes the full option.rect, not the inset row, to match the area tested for clicks and
        // tool tips.
        const QRect chevron = chevronRect(option.rect);
        painter->save();
        // Moving the origin to the chevron's centre makes the rotation turn it in place, from
        // pointing right to pointing down.
        painter->translate(QRectF(chevron).center());
        if (index.data(MailboxListModel::ExpandedRole).toBool())
            painter->rotate(90);
        drawSymbol(*painter, QRectF(-8, -8, 16, 16), QStringLiteral("chevron.right"), IconButton::symbolPixels(10),
            Palette::muted.resolve(widget));
        painter->restore();
        right = chevron.left() - 8;
    }

    const qint64 unread = index.data(MailboxListModel::UnreadRole).toLongLong();
    // A count of zero or less is not drawn, and the title gets its room.
    if (unread > 0) {
        const QFont font = countFont();
        const QString count = QLocale().toString(unread);
        painter->setFont(font);
        painter->setPen(tint);
        const int w = QFontMetrics(font).horizontalAdvance(count);
        painter->drawText(QRect(right - w, body.top(), w, body.height()), Qt::AlignRight | Qt::AlignVCenter, count);
        right -= w + 4;
    } else {
        right -= 4;
    }

    const QFont title = titleFont(selected);
    painter->setFont(title);
    painter->setPen((selected ? Palette::accent : Palette::primary).resolve(widget));
    // In a very narrow row the count can end left of x; the width is then held at 0.
    const QRect titleBox(x, body.top(), qMax(0, right - x), body.height());
    const QString shown
        = QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideMiddle, titleBox.width());
    painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}
