/*
 * Sizes and paints a push button by hand: the setters store a kind, size, colour or symbol, then
 * ask for a repaint and, where the measure can change, a new layout. The size hints and
 * paintEvent() rely on the same padding(), symbol constants and widget font, so a change to one of
 * these must suit them all. Painting goes from back to front: shape, hover or press tint, focus
 * ring, spinner, then symbol and text.
 */
#include "PushButton.h"

#include "BusyIndicator.h"
#include "Fonts.h"
#include "Palette.h"
#include "SymbolIcon.h"
#include "WindowStyle.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int symbolSize = 16;
constexpr int symbolGap = 6;
constexpr int spinnerSize = 16;

// "&&" is a literal ampersand on a button; a single "&" marks the shortcut letter.
QString shownText(QString text)
{
    // The pairs are parked as \x01 before the single marks go, or both halves of "&&" would be
    // removed too: "Save && &Quit" becomes "Save & Quit".
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

} // namespace

PushButton::PushButton(const QString &text, QWidget *parent)
    : PushButton(text, Kind::Bordered, parent)
{
}

PushButton::PushButton(const QString &text, Kind kind, QWidget *parent)
    : QPushButton(text, parent)
    , m_kind(kind)
    , m_busy(new BusyIndicator(this))
{
    // Has Qt repaint the button when the pointer enters or leaves; paintEvent() reads underMouse()
    // for its tint.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    applyFont();
}

void PushButton::setKind(Kind kind)
{
    m_kind = kind;
    applyFont();
    updateGeometry();
    update();
}

void PushButton::setControlSize(ControlSize size)
{
    m_size = size;
    applyFont();
    updateGeometry();
    update();
}

void PushButton::applyFont()
{
    // Bold needs both the kind and the size, so setKind() and setControlSize() must each come back
    // through here.
    const bool bold = m_kind == Kind::Prominent && m_size == ControlSize::Large;
    QFont f = Fonts::system(m_kind == Kind::Link ? 12 : 13, bold ? QFont::Bold : QFont::Normal);
    f.setUnderline(m_kind == Kind::Link);
    setFont(f);
    setCursor(m_kind == Kind::Link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PushButton::setTextColor(std::optional<DynamicColor> color)
{
    m_textColor = color;
    update();
}

void PushButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

bool PushButton::isBusy() const
{
    // The indicator holds the busy state; there is no second flag to keep in step with it.
    return m_busy->isRunning();
}

void PushButton::setBusy(bool busy)
{
    m_busy->setRunning(busy);
}

int PushButton::padding() const
{
    switch (m_kind) {
    case Kind::Link:
        return 4;
    case Kind::Row:
        return m_size == ControlSize::Large ? 14 : 10;
    default:
        return m_size == ControlSize::Large ? 16 : 14;
    }
}

int PushButton::controlHeight() const
{
    const int text = qCeil(QFontMetricsF(font()).height());
    if (m_kind == Kind::Link)
        return text + 8;
    // 8 pixels go around the taller of text and symbol, with 26 or 32 as the floor: a regular
    // button with 17-pixel text gets max(26, 25) = 26, with 30-pixel text 38.
    return qMax(m_size == ControlSize::Large ? 32 : 26, qMax(text, m_symbol.isEmpty() ? 0 : symbolSize) + 8);
}

QSize PushButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Measured without the shortcut marks, as the text is painted. A regular bordered button whose
    // text is 40.3 wide asks for 41 + 2 + 28 = 71, and 93 with a symbol. The 2 spare pixels give
    // slack against the integer metrics that paintEvent() elides with.
    int width = qCeil(fm.horizontalAdvance(shownText(text()))) + 2 + 2 * padding();
    if (!m_symbol.isEmpty())
        width += symbolSize + symbolGap;
    QSize size(width, controlHeight());
    if (layout())
        size = size.expandedTo(layout()->sizeHint());
    return size;
}

QSize PushButton::minimumSizeHint() const
{
    if (layout())
        return layout()->minimumSize().expandedTo(QSize(0, controlHeight()));
    // The text is left out, so a layout may squeeze the button until its text is elided; only the
    // padding and the symbol are held.
    return {2 * padding() + (m_symbol.isEmpty() ? 0 : symbolSize), controlHeight()};
}

void PushButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool hover = enabled && underMouse();
    // Masked by the enabled state, so a disabled button shows neither tint. Where both apply, the
    // press strength wins over the hover one.
    const bool down = enabled && isDown();
    const qreal radius = m_size == ControlSize::Large ? 8 : 7;
    // A row's hover fill stays clear of the card or list edge it sits on.
    const QRectF box = m_kind == Kind::Row ? QRectF(rect()).adjusted(4, 2, -4, -2) : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    switch (m_kind) {
    case Kind::Row:
        if (down || hover)
            p.fillPath(shape, Palette::primary.withOpacity(down ? 0.12 : 0.08).resolve(this));
        break;
    case Kind::Link:
        break;
    case Kind::Bordered:
    case Kind::Prominent: {
        const bool prominent = m_kind == Kind::Prominent;
        QColor fill = (prominent ? Palette::accent : Palette::searchFill(false)).resolve(this);
        // Scales the alpha the colour already has instead of replacing it, so a translucent fill
        // stays in proportion.
        if (!enabled)
            fill.setAlphaF(fill.alphaF() * (prominent ? 0.45f : 0.7f));
        p.fillPath(shape, fill);
        if (down || hover)
            p.fillPath(shape, (prominent ? Palette::onAccent : Palette::primary).withOpacity(down ? 0.16 : 0.08).resolve(this));
        if (!prominent) {
            // The box was inset by half a pixel, which puts this 1-pixel line on whole pixels
            // inside the widget.
            p.setPen(QPen(Palette::divider.resolve(this), 1));
            p.drawPath(shape);
        }
        break;
    }
    }
    // m_keyboardFocus keeps its last value after the focus leaves, so hasFocus() must be tested
    // with it.
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(Palette::accent.withOpacity(m_kind == Kind::Prominent ? 0.5 : 1.0).resolve(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const bool busy = isBusy();
    if (busy)
        m_busy->paint(p, QRectF(width() - padding() - spinnerSize, (height() - spinnerSize) / 2.0, spinnerSize, spinnerSize),
            Palette::muted.resolve(this));
    // The shape, ring and spinner are already painted, so a button whose content is child labels
    // in a layout still gets them.
    if (text().isEmpty() && m_symbol.isEmpty())
        return;
    // A set text colour wins over the kind's; the last branch serves both Row and Link.
    QColor ink = (m_textColor                    ? *m_textColor
                  : m_kind == Kind::Prominent    ? Palette::onAccent
                  : m_kind == Kind::Bordered     ? Palette::primary
                                                 : Palette::accent)
                     .resolve(this);
    if (!enabled)
        ink.setAlphaF(ink.alphaF() * 0.4f);
    const int pad = padding();
    const int trailing = busy ? spinnerSize + symbolGap : 0;
    const QFontMetrics fm(font());
    // The spinner takes its room from the text, not from the size hint: 100 wide, padding 14, busy
    // and without a symbol leaves 100 - 28 - 22 = 50. In a very narrow button the sum can go below
    // zero, hence the floor.
    const int room = qMax(0, width() - 2 * pad - trailing - (m_symbol.isEmpty() ? 0 : symbolSize + symbolGap));
    const QString shown = fm.elidedText(shownText(text()), Qt::ElideRight, room);
    // A row starts at its leading edge; the other kinds centre the symbol and the text together.
    const int content = (m_symbol.isEmpty() ? 0 : symbolSize + (shown.isEmpty() ? 0 : symbolGap))
        + fm.horizontalAdvance(shown);
    // The gap counts only if some text is left, so a lone symbol is truly centred. 120 wide with a
    // symbol and 40 pixels of text: content 62, symbol at 29, text at 51.
    int x = m_kind == Kind::Row ? pad : qMax(pad, (width() - content) / 2);
    if (!m_symbol.isEmpty()) {
        drawSymbol(p, QRectF(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize), m_symbol, symbolSize, ink);
        x += symbolSize + symbolGap;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRect(x, 0, qMax(0, width() - pad - trailing - x), height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void PushButton::focusInEvent(QFocusEvent *event)
{
    // The reason is known only during this event, so it is kept for later repaints.
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QPushButton::focusInEvent(event);
}

void PushButton::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric pad carries the keypad modifier, which must not count; with Ctrl, Shift
    // or Alt the key goes on to QPushButton.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
