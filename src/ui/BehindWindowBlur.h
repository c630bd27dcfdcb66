#pragma once

class QWidget;

// The blur of what lies behind the window in the glass look. Qt has no portable behind-window
// blur, so the glass look is drawn flat on its opaque canvas and this step does nothing.
struct BehindWindowBlur
{
    static void apply(QWidget *window) { (void)window; }
};
