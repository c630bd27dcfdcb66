/*
 * Paints a row button by hand and answers pointer and busy changes with a repaint. The event
 * handlers and setBusy only change flags, run or stop the timer and call update(). paintEvent
 * reads those flags, along with the enabled, pressed and focus state that QAbstractButton keeps,
 * and draws from back to front. While busy, the timer advances m_spin, the index of the brightest
 * spoke, so the animation uses the same paint path.
 */
#include "AccountsSheetButton.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int padX = 14;
constexpr int padY = 9;
constexpr int symbolSize = 16;
constexpr int gap = 8;
constexpr int spinnerSize = 16;
constexpr int spokes = 12;

} // namespace

AccountsSheetButton::AccountsSheetButton(const QString &title, QString symbol, DynamicColor tint, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_tint(tint)
{
    setText(title);
    setAccessibleName(title);
    setFont(Fonts::system(13));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // Wraps at 12, so at 80 ms a step one full turn takes 960 ms.
        m_spin = (m_spin + 1) % spokes;
        update();
    });
}

void AccountsSheetButton::setBusy(bool busy)
{
    // A repeated call must not reach start(), which would restart the running interval and delay
    // the next step.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        m_spinner.start();
    else
        m_spinner.stop();
    update();
}

QSize AccountsSheetButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 2 * padX + fm.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        w += symbolSize + gap;
    const int h = qMax(fm.height(), symbolSize) + 2 * padY;
    return {w, h};
}

QSize AccountsSheetButton::minimumSizeHint() const
{
    // Only 28 + 16 = 44 pixels wide, so a layout may squeeze the button below its title, which is
    // then elided.
    return {2 * padX + symbolSize, sizeHint().height()};
}

void AccountsSheetButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AccountsSheetButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AccountsSheetButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
    if (isEnabled() && (isDown() || m_hovered)) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::divider.resolve(this));
        p.drawRoundedRect(box, 6, 6);
    }
    if (hasFocus()) {
        p.setPen(QPen(Palette::accent.resolve(this), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 6, 6);
    }

    QColor tint = m_tint.resolve(this);
    if (!isEnabled())
        tint.setAlphaF(tint.alphaF() * 0.45f);
    int x = padX;
    if (!m_symbol.isEmpty()) {
        drawSymbol(p, QRectF(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize), m_symbol, symbolSize, tint);
        x += symbolSize + gap;
    }
    // While busy the title gives up 24 pixels for the spinner and its gap. In a very narrow button
    // right - x can turn negative, hence the clamps to 0 below.
    const int right = width() - padX - (m_busy ? spinnerSize + gap : 0);
    p.setPen(tint);
    p.setFont(font());
    const QFontMetrics fm(font());
    p.drawText(QRect(x, 0, qMax(0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, qMax(0, right - x)));

    if (m_busy) {
        // An indeterminate indicator: spokes fading behind the leading one.
        const QPointF centre(width() - padX - spinnerSize / 2.0, height() / 2.0);
        const QColor ink = Palette::muted.resolve(this);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < spokes; ++i) {
            QColor c = ink;
            // Steps from the leading spoke back to spoke i; adding spokes keeps the operand
            // positive. With m_spin 2, spoke 11 gives (12 + 2 - 11) % 12 = 3.
            const int behind = (spokes + m_spin - i) % spokes;
            // Fades linearly from 1.0 at the leading spoke to 0.15 at the one 11 steps behind.
            c.setAlphaF(float(1.0 - 0.85 * behind / double(spokes - 1)));
            p.save();
            p.translate(centre);
            p.rotate(360.0 * i / spokes);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(-1, -spinnerSize / 2.0, 2, spinnerSize / 3.5), 1, 1);
            p.restore();
        }
    }
}
