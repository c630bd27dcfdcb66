/*
 * Draws one card of the form and keeps the small texts that belong to it in the secondary colour.
 * An inner widget holds the content layout, an outer layout stacks the footers below it, and the
 * frame paints the rounded shape behind the inner widget. Painting looks the colours up afresh,
 * but labels store theirs in a palette, so a theme change has to go through them again.
 */
#include "FormSection.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int radius = 10;
} // namespace

FormSection::FormSection(QWidget *parent)
    : QFrame(parent)
    , m_content(new QVBoxLayout)
    , m_outer(new QVBoxLayout(this))
{
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("card"));
    card->setLayout(m_content);
    m_content->setContentsMargins(14, 10, 14, 10);
    m_content->setSpacing(8);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(4);
    m_outer->addWidget(card);
}

QLabel *FormSection::addFooter(const QString &objectName)
{
    auto *footer = new QLabel(this);
    footer->setObjectName(objectName);
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setContentsMargins(14, 0, 14, 0);
    m_outer->addWidget(footer);
    addCaption(footer);
    return footer;
}

void FormSection::addCaption(QLabel *label)
{
    label->setFont(Fonts::system(12));
    // The list holds plain pointers and nothing takes them out, so a registered label has to live
    // as long as this section.
    m_captions.append(label);
    applyCaptionColours();
}

void FormSection::paintEvent(QPaintEvent *)
{
    // Relies on the card being the first item of the outer layout; the constructor adds it before
    // a footer can be added.
    const QWidget *card = m_outer->itemAt(0)->widget();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Palette::hairline.resolve(this), 1));
    p.setBrush(Palette::card.resolve(this));
    // A pen of width 1 is centred on its path. Moving a left edge from 0 to 0.5 makes the line
    // cover the pixel from 0 to 1 instead of blurring over two.
    p.drawRoundedRect(QRectF(card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void FormSection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyCaptionColours();
    QFrame::changeEvent(event);
}

void FormSection::applyCaptionColours()
{
    const QColor muted = Palette::muted.resolve(this);
    for (QLabel *label : std::as_const(m_captions)) {
        QPalette p = label->palette();
        // Labels that already have the colour are skipped, which saves them a needless palette
        // change.
        if (p.color(QPalette::WindowText) == muted)
            continue;
        p.setColor(QPalette::WindowText, muted);
        label->setPalette(p);
    }
}
