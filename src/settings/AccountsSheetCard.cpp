/*
 * Draws the card behind its rows and the dividers between them, working from the row layout at
 * each paint. Rows that are added, hidden or shown therefore need no separate divider widgets.
 */
#include "AccountsSheetCard.h"

#include "ui/Palette.h"
#include "ui/PushButton.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal radius = 10;
constexpr int dividerInset = 14;
} // namespace

AccountsSheetCard::AccountsSheetCard(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    // With no margins or spacing the rows touch, so a row's top edge is also the place for its
    // divider.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

PushButton *AccountsSheetCard::rowButton(const QString &title, const QString &symbol, DynamicColor tint, QWidget *parent)
{
    auto *button = new PushButton(title, PushButton::Kind::Row, parent);
    button->setControlSize(PushButton::ControlSize::Large);
    button->setSymbol(symbol);
    button->setTextColor(tint);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void AccountsSheetCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Palette::hairline.resolve(this), 1));
    p.setBrush(Palette::card.resolve(this));
    // The half-pixel inset centres the 1-pixel pen on whole pixels and keeps the edge inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Palette::divider.resolve(this), 1));
    bool first = true;
    for (int i = 0; i < m_rows->count(); ++i) {
        const QWidget *row = m_rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        // The line belongs to the later row: with the middle of three rows hidden, only the third
        // draws one.
        if (!first)
            p.drawLine(dividerInset, row->y(), width() - dividerInset, row->y());
        first = false;
    }
}
