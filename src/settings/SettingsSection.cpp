/*
 * Stacks a header, a card and a footer, and paints the card's background and dividers in the
 * section's own paintEvent, beneath the child widgets. The rows live in m_rows, the card's layout;
 * each paint reads their visibility and positions again, so hidden rows count neither for the card
 * nor for its lines.
 */
#include "SettingsSection.h"

#include "SettingsLabel.h"
#include "ui/Palette.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal radius = 10;
constexpr int inset = 14;
} // namespace

SettingsSection::SettingsSection(const QString &header, QWidget *parent)
    : QWidget(parent)
    , m_header(new SettingsLabel(header, SettingsLabel::Tone::Primary, 13, this))
    , m_footer(new SettingsLabel(QString(), SettingsLabel::Tone::Secondary, 11, this))
    , m_card(new QWidget(this))
    , m_rows(new QVBoxLayout(m_card))
{
    QFont bold = m_header->font();
    bold.setWeight(QFont::DemiBold);
    m_header->setFont(bold);
    m_header->setObjectName(QStringLiteral("section-header"));
    m_header->setContentsMargins(inset, 0, inset, 0);
    m_header->setVisible(!header.isEmpty());
    m_footer->setObjectName(QStringLiteral("section-footer"));
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(inset, 0, inset, 0);
    m_footer->hide();
    m_card->setObjectName(QStringLiteral("section-card"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_header);
    layout->addWidget(m_card);
    layout->addWidget(m_footer);
}

void SettingsSection::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

void SettingsSection::clearRows()
{
    // takeAt hands over the layout item, so it is deleted here. The row itself is hidden at once
    // but freed only later by the event loop, which lets a row's own signal handler lead to this
    // call.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void SettingsSection::setFooter(const QString &footer)
{
    m_footer->setText(footer);
    m_footer->setVisible(!footer.isEmpty());
}

QString SettingsSection::footer() const
{
    // isVisibleTo asks whether the label would show if the section did, so the text is right even
    // before the window is first shown.
    return m_footer->isVisibleTo(this) ? m_footer->text() : QString();
}

QString SettingsSection::header() const
{
    return m_header->isVisibleTo(this) ? m_header->text() : QString();
}

QRect SettingsSection::cardRect() const
{
    return m_card->geometry();
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    bool anyRow = false;
    for (int i = 0; i < m_rows->count() && !anyRow; ++i) {
        const QWidget *row = m_rows->itemAt(i)->widget();
        anyRow = row && row->isVisibleTo(m_card);
    }
    // A section without rows shows its header and footer only.
    if (!anyRow)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen straddles the path, so half a pixel comes off each side: a card from 0 to 100 is
    // stroked along 0.5 and 99.5 and keeps its border within its own edges.
    const QRectF card = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Palette::divider.resolve(this), 1));
    p.setBrush(Palette::card.resolve(this));
    p.drawRoundedRect(card, radius, radius);
    // A line between each two shown rows, inset from the leading edge.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Palette::divider.resolve(this), 1));
    bool first = true;
    for (int i = 0; i < m_rows->count(); ++i) {
        const QWidget *row = m_rows->itemAt(i)->widget();
        if (!row || !row->isVisibleTo(m_card))
            continue;
        if (!first) {
            // A row's y is relative to the card, while the painter works in the section: a card at
            // 22 with a row at 44 gets its line at 66.
            const int y = m_card->y() + row->y();
            p.drawLine(m_card->x() + inset, y, m_card->geometry().right() - inset, y);
        }
        first = false;
    }
}
