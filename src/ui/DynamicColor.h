#pragma once

#include <QColor>
#include <QPalette>
#include <QRgb>

class QWidget;

// A colour with one value for the dark appearance and one for the light one. It is resolved
// each time it is painted, from the palette in effect, so a theme switch repaints without
// rebuilding anything.
struct DynamicColor
{
    QRgb dark = 0xFF000000;
    QRgb light = 0xFF000000;

    // The value for the appearance of `palette` (the application's palette by default).
    QColor resolve(const QPalette &palette) const;
    QColor resolve() const;
    QColor resolve(const QWidget *widget) const; // a palette set on it or an ancestor, else the application's
    QColor darkColor() const { return QColor::fromRgba(dark); }
    QColor lightColor() const { return QColor::fromRgba(light); }

    // Both values at `opacity` (0…1), as the hairlines and hover fills use them.
    constexpr DynamicColor withOpacity(double opacity) const
    {
        const QRgb alpha = QRgb(opacity * 255.0 + 0.5) << 24;
        return {(dark & 0x00FFFFFF) | alpha, (light & 0x00FFFFFF) | alpha};
    }

    constexpr bool operator==(const DynamicColor &) const = default;
};

// Two opaque sRGB colours given as 0xRRGGBB (dark, light).
constexpr DynamicColor hexColorProvider(quint32 dark, quint32 light)
{
    return {0xFF000000 | (dark & 0x00FFFFFF), 0xFF000000 | (light & 0x00FFFFFF)};
}

// Two sRGB colours given as 0xRRGGBB, each with its own opacity (0…1): the translucent fills of
// the glass look.
constexpr DynamicColor hexColorProvider(quint32 dark, double darkOpacity, quint32 light, double lightOpacity)
{
    return {(QRgb(darkOpacity * 255.0 + 0.5) << 24) | (dark & 0x00FFFFFF),
            (QRgb(lightOpacity * 255.0 + 0.5) << 24) | (light & 0x00FFFFFF)};
}

// Two colours (alpha kept).
inline DynamicColor dynamicColor(const QColor &dark, const QColor &light)
{
    return {dark.rgba(), light.rgba()};
}

// The appearance a palette stands for: dark when its window colour is dark, the same rule the
// application's appearance switch uses when it follows the desktop.
bool isDarkAppearance(const QPalette &palette);
