/*
 * Recolours one role in a copy of the widget's palette and sets it back, leaving the other roles'
 * colours alone.
 */
#include "ErrorText.h"

#include <QWidget>

void ErrorText::apply(QWidget *widget, QPalette::ColorRole role)
{
    QPalette p = widget->palette();
    p.setColor(role, QColor(0xd7, 0x26, 0x1e));
    widget->setPalette(p);
}
