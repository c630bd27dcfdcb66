/*
 * Keeps a label's text colour in step with its tone and the theme. The constructor, setTone() and
 * palette changes all lead to applyTone(), which writes the resolved colour into the label's own
 * palette. That write causes a palette change itself, so applyTone() is entered again and must
 * stop there.
 */
#include "SettingsLabel.h"

#include "ui/Colors.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QEvent>

SettingsLabel::SettingsLabel(const QString &text, Tone tone, qreal pixelSize, QWidget *parent)
    : QLabel(parent)
    , m_tone(tone)
{
    // Set before the text, so that markup in it is shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(Fonts::system(pixelSize));
    applyTone();
}

void SettingsLabel::setTone(Tone tone)
{
    m_tone = tone;
    applyTone();
}

void SettingsLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTone();
    QLabel::changeEvent(event);
}

void SettingsLabel::applyTone()
{
    // Primary has no test of its own: it is the fallback.
    const DynamicColor &colour = m_tone == Tone::Secondary ? Palette::muted
        : m_tone == Tone::Accent                          ? Colors::accentColor
        : m_tone == Tone::Destructive                     ? Colors::destructiveColor
                                                          : Palette::primary;
    const QColor c = colour.resolve(this);
    QPalette p = palette();
    // Setting the same colour again would post another palette change.
    if (p.color(QPalette::WindowText) == c)
        return;
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}
