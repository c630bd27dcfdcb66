/*
 * Keeps the checkmark as a pixmap in a trailing label and redraws it when the checked state or the
 * palette changes.
 */
#include "ChoiceRow.h"

#include "ui/Colors.h"
#include "ui/SymbolIcon.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>

ChoiceRow::ChoiceRow(const QString &title, QWidget *parent)
    : ClickableRow(title, parent)
    , m_check(new QLabel(this))
{
    // The fixed size reserves the checkmark's space, so checking a row does not shift its layout.
    m_check->setFixedSize(16, 16);
    addTrailing(m_check);
}

void ChoiceRow::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    paintCheck();
    setAccessibleDescription(checked ? tr("Selected") : QString());
}

void ChoiceRow::changeEvent(QEvent *event)
{
    // The pixmap has the accent colour baked in, so a palette change must render it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        paintCheck();
    ClickableRow::changeEvent(event);
}

void ChoiceRow::paintCheck()
{
    m_check->setPixmap(m_checked ? symbolPixmap(QStringLiteral("checkmark"), 14, Colors::accentColor.resolve(this), devicePixelRatioF())
                                 : QPixmap());
}
