#include "PushButton.h"

#include "Fonts.h"
#include "Palette.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int padX = 14;
constexpr int rowPadX = 10;
constexpr int controlHeight = 26;
constexpr qreal radius = 7;

} // namespace

PushButton::PushButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setFont(Fonts::system(13));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void PushButton::setTextColor(std::optional<DynamicColor> color)
{
    m_textColor = color;
    update();
}

void PushButton::setProminent(bool prominent)
{
    m_prominent = prominent;
    update();
}

QSize PushButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    const int textWidth = qCeil(fm.horizontalAdvance(QString(text()).remove(u'&'))) + 2;
    QSize size(textWidth + 2 * (isFlat() ? rowPadX : padX), qMax(controlHeight, qCeil(fm.height()) + 8));
    if (layout())
        size = size.expandedTo(layout()->sizeHint());
    return size;
}

QSize PushButton::minimumSizeHint() const
{
    if (layout())
        return layout()->minimumSize().expandedTo(QSize(0, controlHeight));
    return {2 * padX, sizeHint().height()};
}

void PushButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool hover = enabled && underMouse();
    const bool down = enabled && isDown();
    const bool prominent = m_prominent && !isFlat();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    if (isFlat()) {
        if (down || hover)
            p.fillPath(shape, Palette::primary.withOpacity(down ? 0.12 : 0.08).resolve(this));
    } else {
        p.fillPath(shape, (prominent ? Palette::accent : Palette::searchFill(false)).resolve(this));
        if (down || hover)
            p.fillPath(shape, (prominent ? Palette::onAccent : Palette::primary).withOpacity(down ? 0.16 : 0.08).resolve(this));
        if (!prominent) {
            p.setPen(QPen(Palette::divider.resolve(this), 1));
            p.drawPath(shape);
        }
    }
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(Palette::accent.withOpacity(prominent ? 0.5 : 1.0).resolve(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    if (text().isEmpty())
        return;
    QColor ink = (m_textColor ? *m_textColor
                  : prominent ? Palette::onAccent
                  : isFlat()  ? Palette::accent
                              : Palette::primary)
                     .resolve(this);
    if (!enabled)
        ink.setAlphaF(ink.alphaF() * 0.4f);
    p.setPen(ink);
    p.setFont(font());
    const int pad = isFlat() ? rowPadX : padX;
    const QRect textBox = rect().adjusted(pad, 0, -pad, 0);
    // "&&" is a literal ampersand on a button; a single "&" marks the shortcut letter.
    QString shown = text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    shown = QFontMetrics(font()).elidedText(shown, Qt::ElideRight, textBox.width());
    p.drawText(textBox, Qt::AlignVCenter | (isFlat() ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::TextSingleLine, shown);
}

void PushButton::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}
