/*
 * Wraps a frameless line edit and a clear button in a painted, rounded field. The edit owns the
 * text and the focus; the wrapper forwards its text, Return and focus changes as its own signals.
 * Typing, setText() and the clear button all end in the edit's textChanged, which shows or hides
 * the button before listeners hear of the change. The magnifying glass is painted, not a child, so
 * the layout's left margin and paintEvent() must agree on its place.
 */
#include "SearchField.h"

#include "Fonts.h"
#include "IconButton.h"
#include "Palette.h"
#include "SymbolIcon.h"
#include "WindowStyle.h"
#include "model/UIStrings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int fieldHeight = 36;
constexpr int padding = 12;
constexpr int spacing = 8;
constexpr int glassSize = 14; // the magnifying glass's font size
} // namespace

SearchField::SearchField(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new IconButton(QStringLiteral("xmark.circle.fill"), UIStrings::searchClear(), 12, Palette::muted, this))
{
    m_edit->setObjectName(QStringLiteral("inbox-search"));
    m_edit->setAccessibleName(UIStrings::searchPlaceholder());
    m_edit->setPlaceholderText(UIStrings::searchPlaceholder());
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::system(13));
    // The focus lands on the edit, not on this widget, so eventFilter() is how the field learns of
    // it.
    m_edit->installEventFilter(this);
    m_clear->setObjectName(QStringLiteral("inbox-search-clear"));
    m_clear->setFixedSize(22, 22);
    // The edit starts empty, and textChanged will not fire until that changes.
    m_clear->hide();

    auto *layout = new QHBoxLayout(this);
    // The left margin keeps the text clear of the painted glass: padding, the glyph's width, then
    // the gap.
    layout->setContentsMargins(padding + IconButton::symbolPixels(glassSize) + spacing, 0, padding - 4, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    setFixedHeight(fieldHeight);
    // Giving focus to the field puts it in the edit.
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &SearchField::submitted);
    connect(m_clear, &IconButton::clicked, this, [this] {
        // Must be read before clear(): that call runs the textChanged handler at once, which hides
        // the button and so takes its focus away.
        const bool hadFocus = m_clear->hasFocus();
        m_edit->clear();
        if (hadFocus)
            m_edit->setFocus(Qt::OtherFocusReason); // the button is gone; keep the focus in the field
    });
    applyColors();
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    m_edit->setText(text);
}

bool SearchField::isFocused() const
{
    return m_edit->hasFocus();
}

void SearchField::setFocused(bool focused)
{
    // Unfocusing acts only when the edit holds the focus, so focus elsewhere is left alone.
    if (focused)
        m_edit->setFocus(Qt::OtherFocusReason);
    else if (m_edit->hasFocus())
        m_edit->clearFocus();
}

QSize SearchField::sizeHint() const
{
    return { 240, fieldHeight };
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool glass = WindowStyle::of(this).glass;
    // 18 is half the fixed height of 36, which makes the ends full half circles.
    const qreal radius = glass ? 11 : 18;
    const QRectF frame = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, Palette::searchFill(glass).resolve(this));
    if (glass) {
        painter.setPen(QPen(Palette::hairline.resolve(this), 1));
        // Half a pixel in, with the radius reduced to match, so the line lies inside the fill's
        // edge.
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    const int glyph = IconButton::symbolPixels(glassSize);
    drawSymbol(painter, QRectF(padding, 0, glyph, frame.height()), QStringLiteral("magnifyingglass"), glyph,
        Palette::muted.resolve(this));
}

void SearchField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
    // applyColors() sets the palette of the edit, not of this widget, so it does not bring this
    // handler round again.
    QWidget::changeEvent(event);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        emit focusedChanged(event->type() == QEvent::FocusIn);
    // The base result lets the edit go on to handle its own focus event.
    return QWidget::eventFilter(watched, event);
}

// The field's text follows the theme: its palette is set again from the window's colours whenever
// the application's palette changes.
void SearchField::applyColors()
{
    QPalette p = m_edit->palette();
    // Without a transparent base the edit would paint a rectangle over the rounded fill. Roles not
    // set here keep their values.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Palette::primary.resolve(this));
    p.setColor(QPalette::PlaceholderText, Palette::muted.resolve(this));
    m_edit->setPalette(p);
}
