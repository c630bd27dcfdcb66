#pragma once

class QWidget;

// Makes a bar drag the window. The desktop's own title bar moves the window here, so bars are
// left as they are.
struct WindowDrag
{
    static void apply(QWidget *bar) { (void)bar; }
};
