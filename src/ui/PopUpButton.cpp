/*
 * Keeps QComboBox's model, current index and key handling but replaces both its drawing and its
 * list. showPopup builds a fresh QMenu from the items each time, and a chosen entry is written
 * back as the current index and announced through the combo box signals. m_popup is a guarded
 * pointer to that menu: it prevents a second one, drives the open fill and empties itself when the
 * menu is deleted. The size hint and paintEvent share the same padding, gap and chevron constants.
 */
#include "PopUpButton.h"

#include "Fonts.h"
#include "Palette.h"
#include "SymbolIcon.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// These measures make up both the width hint and the painted layout, so changing one moves both
// together.
constexpr int padX = 10;
constexpr int chevron = 10;
constexpr int gap = 8;
constexpr int controlHeight = 26;
constexpr qreal radius = 7;

} // namespace

PopUpButton::PopUpButton(QWidget *parent)
    : QComboBox(parent)
{
    setFont(Fonts::system(13));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The width follows the longest item.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &QWidget::updateGeometry);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &QWidget::updateGeometry);
    connect(model(), &QAbstractItemModel::dataChanged, this, &QWidget::updateGeometry);
}

QSize PopUpButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    qreal widest = fm.horizontalAdvance(placeholderText());
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(itemText(i)));
    // The 2 spare pixels keep the longest item from being elided by rounding. If it measures 60.2,
    // the width is 20 + 61 + 2 + 8 + 10 = 101, which leaves 63 for the text. The height is 26
    // unless the font needs more.
    return {2 * padX + qCeil(widest) + 2 + gap + chevron, qMax(controlHeight, qCeil(fm.height()) + 8)};
}

QSize PopUpButton::minimumSizeHint() const
{
    // Leaves room for about three letters; longer text is elided when painted.
    return {2 * padX + gap + chevron + QFontMetrics(font()).horizontalAdvance(QStringLiteral("Www")), sizeHint().height()};
}

void PopUpButton::showPopup()
{
    // An empty list opens nothing, and an open one is not opened twice.
    if (m_popup || count() == 0)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(objectName() + QStringLiteral("-menu"));
    // Closing deletes the menu, which clears m_popup and lets the next call build a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(font());
    for (int i = 0; i < count(); ++i) {
        // Item texts are shown as they are; "&" must not become a shortcut marker.
        QAction *action = menu->addAction(QString(itemText(i)).replace(u'&', QStringLiteral("&&")));
        action->setCheckable(true);
        action->setChecked(i == currentIndex());
        // setCurrentIndex does not emit the activated signals, which stand for a choice by the
        // user, so they are sent by hand. They also fire when the current item is picked again.
        connect(action, &QAction::triggered, this, [this, i] {
            setCurrentIndex(i);
            emit activated(i);
            emit textActivated(itemText(i));
        });
        if (i == currentIndex())
            menu->setActiveAction(action);
    }
    m_popup = menu;
    connect(menu, &QMenu::aboutToHide, this, qOverload<>(&QWidget::update));
    menu->setMinimumWidth(width());
    // The current item opens over the button, as a pop-up button's list does.
    QPoint at = mapToGlobal(QPoint(0, 0));
    // Moves the menu up by the current item's offset: an item 52 pixels down opens the menu 52
    // pixels above the button's top, so the two line up. Without a current item the menu starts at
    // the button's top.
    if (QAction *current = menu->activeAction())
        at.ry() -= menu->actionGeometry(current).top();
    menu->popup(at);
    update();
}

void PopUpButton::hidePopup()
{
    if (m_popup)
        m_popup->close();
}

void PopUpButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, Palette::searchFill(false).resolve(this));
    // A translucent layer over the field fill, stronger while the list is open than under the
    // pointer; a disabled button gets none.
    if (enabled && (underMouse() || m_popup))
        p.fillPath(shape, Palette::primary.withOpacity(m_popup ? 0.12 : 0.06).resolve(this));
    p.setPen(QPen(Palette::divider.resolve(this), 1));
    p.drawPath(shape);
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(Palette::accent.resolve(this), 2));
        p.setBrush(Qt::NoBrush);
        // One pixel further in, so the radius drops by one as well and the ring stays concentric
        // with the border.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    QColor ink = Palette::primary.resolve(this);
    QColor muted = Palette::muted.resolve(this);
    if (!enabled) {
        ink.setAlphaF(ink.alphaF() * 0.4f);
        muted.setAlphaF(muted.alphaF() * 0.4f);
    }
    const QRect chevronBox(width() - padX - chevron, 0, chevron, height());
    drawSymbol(p, chevronBox, QStringLiteral("chevron.down"), chevron, muted);
    // Text takes what the chevron leaves: at width 120 the chevron starts at 100 and the text runs
    // from 10 to 92. A very narrow button gets width 0, not a negative one.
    const QRect textBox(padX, 0, qMax(0, chevronBox.left() - gap - padX), height());
    // Index -1 means nothing is chosen; the placeholder then appears in the muted colour.
    const bool none = currentIndex() < 0;
    p.setPen(none ? muted : ink);
    p.setFont(font());
    const QString text = QFontMetrics(font()).elidedText(none ? placeholderText() : currentText(), Qt::ElideRight, textBox.width());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

void PopUpButton::focusInEvent(QFocusEvent *event)
{
    // Focus from a click or from the window becoming active draws no ring; Tab, Backtab and
    // shortcuts do.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QComboBox::focusInEvent(event);
}
