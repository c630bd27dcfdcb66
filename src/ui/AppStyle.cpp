/*
 * Answers requests for the two toolbar extension icons with chevrons tinted in the primary colour,
 * and leaves other icons to the base style.
 */
#include "AppStyle.h"

#include "Palette.h"
#include "SymbolIcon.h"

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        return tintedSymbolIcon(QStringLiteral("chevron.right"), Palette::primary);
    case SP_ToolBarVerticalExtensionButton:
        return tintedSymbolIcon(QStringLiteral("chevron.down"), Palette::primary);
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
