/*
 * Fills the trailing side of a clickable row with marks, a value and a chevron. The marks and the
 * chevron are pixmaps with the colour drawn in, so they can't follow a theme change by themselves;
 * changeEvent() draws them again from m_markSymbols and the current palette.
 */
#include "NavigationRow.h"

#include "SettingsLabel.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

NavigationRow::NavigationRow(const QString &title, QWidget *parent)
    : ClickableRow(title, parent)
    , m_value(new SettingsLabel(QString(), SettingsLabel::Tone::Secondary, 13, this))
    , m_chevron(new QLabel(this))
{
    m_value->setObjectName(QStringLiteral("row-value"));
    m_value->hide();
    m_chevron->setFixedSize(12, 12);
    addTrailing(m_value);
    addTrailing(m_chevron);
    paintChevron();
}

void NavigationRow::setValue(const QString &value)
{
    m_value->setText(value);
    // An empty value hides its label instead of leaving a blank one in the row.
    m_value->setVisible(!value.isEmpty());
}

QString NavigationRow::value() const
{
    return m_value->text();
}

void NavigationRow::setMarks(const QStringList &symbols)
{
    if (symbols == m_markSymbols)
        return;
    m_markSymbols = symbols;
    // The container is made on first use, so rows without marks carry no extra widget. Inserting
    // it at the index of m_value puts it just before the value.
    if (!m_marks) {
        m_marks = new QWidget(this);
        auto *marks = new QHBoxLayout(m_marks);
        marks->setContentsMargins(0, 0, 0, 0);
        marks->setSpacing(6);
        layoutRow()->insertWidget(layoutRow()->indexOf(m_value), m_marks);
    }
    paintMarks();
}

void NavigationRow::paintMarks()
{
    // A palette change can arrive before setMarks() has ever made the container.
    if (!m_marks)
        return;
    QLayout *marks = m_marks->layout();
    // takeAt() hands over only the layout item, so the label and the item are deleted separately.
    while (QLayoutItem *item = marks->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &symbol : std::as_const(m_markSymbols)) {
        auto *mark = new QLabel(m_marks);
        mark->setObjectName(symbol);
        mark->setPixmap(symbolPixmap(symbol, 13, Palette::muted.resolve(this), devicePixelRatioF()));
        marks->addWidget(mark);
    }
}

void NavigationRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    {
        paintChevron();
        paintMarks();
    }
    ClickableRow::changeEvent(event);
}

void NavigationRow::paintChevron()
{
    m_chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.right"), 12, Palette::muted.resolve(this), devicePixelRatioF()));
}
