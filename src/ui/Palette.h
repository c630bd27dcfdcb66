#pragma once

#include "Colors.h"

#include <QColor>

// The main window's colours under the names its views use. Every name is an entry of the one
// colour table in Colors.h; only the fills that differ between the glass and the material look
// are chosen here, from the look.
namespace Palette {

inline constexpr const DynamicColor &canvas = Colors::baseSurfaceColor;
inline constexpr const DynamicColor &card = Colors::cardSurfaceColor;
inline constexpr const DynamicColor &primary = Colors::primaryTextColor;
inline constexpr const DynamicColor &muted = Colors::secondaryTextColor;
inline constexpr const DynamicColor &accent = Colors::accentColor;
inline constexpr const DynamicColor &onAccent = Colors::onAccentColor;
inline constexpr const DynamicColor &accentSoft = Colors::selectionColor;
inline constexpr const DynamicColor &highlight = Colors::snoozeMarkColor;
inline constexpr const DynamicColor &composeFill = Colors::composeFillColor;
inline constexpr const DynamicColor &onCompose = Colors::onComposeFillColor;

inline constexpr const DynamicColor &groupFill = Colors::groupFillColor;
inline constexpr const DynamicColor &hairline = Colors::hairlineColor;
inline constexpr const DynamicColor &divider = Colors::dividerColor;
inline constexpr const DynamicColor &glassCard = Colors::glassCardColor;
inline constexpr const DynamicColor &windowBackground = Colors::listSurfaceColor;
inline constexpr const DynamicColor &sidebarBackground = Colors::sidebarSurfaceColor;

constexpr const DynamicColor &searchFill(bool glass)
{
    return glass ? Colors::glassFieldFillColor : Colors::fieldFillColor;
}
constexpr const DynamicColor &sidebarSelectionFill(bool glass)
{
    return glass ? Colors::glassSelectionColor : Colors::sidebarSelectionColor;
}
constexpr const DynamicColor &rowSelectionFill(bool glass)
{
    return glass ? Colors::glassSelectionColor : Colors::selectionColor;
}

// The fixed shadow colour of the glass look's raised shapes, at the given opacity.
inline QColor shadow(double opacity)
{
    QColor c(0x0D, 0x1B, 0x2A);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace Palette
