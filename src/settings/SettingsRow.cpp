/*
 * Lays a settings row out in one horizontal line: an icon slot that exists only after setSymbol or
 * setIcon, a column with the title and caption, then the trailing controls. Icon and caption are
 * made on first use, so the text column is item 0 or item 1 of the layout, and the code that looks
 * it up decides by m_icon. A symbol is kept by name and redrawn when the palette changes; a pixmap
 * from setIcon stays as given.
 */
#include "SettingsRow.h"

#include "SettingsLabel.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int minimumRowHeight = 44;
} // namespace

SettingsRow::SettingsRow(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_title(new SettingsLabel(title, SettingsLabel::Tone::Primary, 13, this))
{
    setMinimumHeight(minimumRowHeight);
    m_title->setObjectName(QStringLiteral("row-title"));
    m_title->setVisible(!title.isEmpty());
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    m_layout->setContentsMargins(14, 6, 14, 6);
    m_layout->setSpacing(10);
    m_layout->addLayout(texts, 1);
    setAccessibleName(title);
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setCaption(const QString &caption)
{
    if (!m_caption) {
        m_caption = new SettingsLabel(caption, SettingsLabel::Tone::Secondary, 11, this);
        m_caption->setObjectName(QStringLiteral("row-caption"));
        m_caption->setWordWrap(true);
        // An icon is inserted at index 0 and moves the text column to 1. The cast relies on the
        // constructor having put a QVBoxLayout there.
        static_cast<QVBoxLayout *>(m_layout->itemAt(m_icon ? 1 : 0)->layout())->addWidget(m_caption);
    }
    m_caption->setText(caption);
}

void SettingsRow::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    if (!m_icon) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(18, 18);
        m_layout->insertWidget(0, m_icon);
    }
    paintSymbol();
}

void SettingsRow::setIcon(const QPixmap &pixmap)
{
    // With the name empty, changeEvent skips paintSymbol, so a palette change can't replace this
    // pixmap with an earlier symbol.
    m_symbol.clear();
    if (!m_icon) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(18, 18);
        m_icon->setAlignment(Qt::AlignCenter);
        m_layout->insertWidget(0, m_icon);
    }
    m_icon->setPixmap(pixmap);
}

void SettingsRow::addTrailing(QWidget *widget, int stretch)
{
    // A stretching control takes the room the title would otherwise keep.
    if (stretch > 0)
        m_layout->setStretch(m_icon ? 1 : 0, 0);
    m_layout->addWidget(widget, stretch, Qt::AlignVCenter);
}

void SettingsRow::changeEvent(QEvent *event)
{
    if (m_icon && !m_symbol.isEmpty() && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
        paintSymbol();
    QWidget::changeEvent(event);
}

void SettingsRow::paintSymbol()
{
    m_icon->setPixmap(symbolPixmap(m_symbol, 16, Palette::accent.resolve(this), devicePixelRatioF()));
}
