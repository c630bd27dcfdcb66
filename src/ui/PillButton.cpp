/*
 * Draws a text button in one of four kinds, which is fixed at construction and decides font,
 * padding and fills. Pointer events keep the hover flag, the base class keeps the pressed state,
 * and paintEvent combines both with the enabled state and the palette. Size hints and painting
 * must use the same padding, or text would be shortened at the hinted width.
 */
#include "PillButton.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padX = 16;
constexpr int buttonHeight = 32;

} // namespace

PillButton::PillButton(const QString &text, Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = Fonts::system(kind == Kind::Link ? 12 : 13, kind == Kind::Prominent ? QFont::Bold : QFont::Normal);
    f.setUnderline(kind == Kind::Link);
    setFont(f);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PillButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int pad = m_kind == Kind::Link ? 4 : padX;
    // The 6 extra pixels are slack beyond the padding. Text 60 pixels wide gives 60 + 32 + 6 = 98,
    // or 60 + 8 + 6 = 74 for a Link, whose height follows the font instead of the fixed 32.
    return { fm.horizontalAdvance(text()) + 2 * pad + 6, m_kind == Kind::Link ? fm.height() + 8 : buttonHeight };
}

QSize PillButton::minimumSizeHint() const
{
    // The minimum covers the padding alone, so a tight layout may squeeze the text, which is then
    // elided. The height does not shrink.
    return { m_kind == Kind::Link ? 8 : 2 * padX, sizeHint().height() };
}

void PillButton::enterEvent(QEnterEvent *event)
{
    // Set even while disabled; paintEvent checks isEnabled() before it shows hover, so enabling
    // under the pointer needs no further event.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PillButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->modifiers()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height caps the radius, so a very low button gets round ends; at the usual 32
    // pixels the box is 30 high and the radius stays 8.
    const qreal radius = qMin<qreal>(8, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    // This opacity covers fill, border and text until it is reset ahead of the focus ring.
    if (!isEnabled())
        p.setOpacity(0.45);
    // Plain and Link keep this accent ink; the two filled kinds replace it with one that suits
    // their fill.
    QColor ink = Palette::accent.resolve(this);
    switch (m_kind) {
    case Kind::Prominent: {
        QColor fill = Palette::accent.resolve(this);
        // Pressed is tested first, since the pointer is normally over the button while it is held
        // down.
        if (isDown())
            fill = fill.darker(115);
        else if (m_hovered && isEnabled())
            fill = fill.lighter(112);
        p.fillPath(shape, fill);
        ink = Palette::onAccent.resolve(this);
        break;
    }
    case Kind::Bordered: {
        QColor fill = Palette::card.resolve(this);
        if (isDown() || (m_hovered && isEnabled()))
            fill = Palette::accentSoft.resolve(this);
        p.fillPath(shape, fill);
        p.setPen(QPen(Palette::muted.withOpacity(0.35).resolve(this), 1));
        p.drawPath(shape);
        ink = Palette::primary.resolve(this);
        break;
    }
    case Kind::Plain:
        if (isDown() || (m_hovered && isEnabled()))
            p.fillPath(shape, Palette::accentSoft.resolve(this));
        break;
    case Kind::Link:
        break;
    }
    p.setPen(ink);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int pad = m_kind == Kind::Link ? 4 : padX;
    p.drawText(rect().adjusted(pad, 0, -pad, 0), Qt::AlignCenter, fm.elidedText(text(), Qt::ElideRight, width() - 2 * pad));
    p.setOpacity(1);
    if (hasFocus()) {
        p.setPen(QPen(Palette::accent.resolve(this), 2));
        p.setBrush(Qt::NoBrush);
        // The box is already inset by 1; the further half pixel puts the 2-pixel pen between 0.5
        // and 2.5 pixels from the edge, so it is not clipped.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}
