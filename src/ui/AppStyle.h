#pragma once

#include <QProxyStyle>

// The desktop's style, with the application's own symbols for the overflow buttons of the menu
// bar: the style's bitmaps would load every image decoder while the first window is made.
class AppStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
