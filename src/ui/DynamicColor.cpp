#include "DynamicColor.h"

#include <QGuiApplication>
#include <QWidget>

bool isDarkAppearance(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor DynamicColor::resolve(const QPalette &palette) const
{
    return QColor::fromRgba(isDarkAppearance(palette) ? dark : light);
}

QColor DynamicColor::resolve() const
{
    return resolve(QGuiApplication::palette());
}

QColor DynamicColor::resolve(const QWidget *widget) const
{
    // The application palette reaches widgets through a posted event; until then a widget without
    // a palette of its own still carries the old one, so read the application's directly.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetPalette))
            return resolve(widget->palette());
    }
    return resolve();
}
