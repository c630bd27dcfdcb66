#pragma once

class QWidget;

// The title-bar steps of the main window. On this desktop the window keeps the decorations its
// window manager draws: there is no hidden title, no content under a transparent title bar and
// no unified toolbar to add, so both steps leave the window as it is. They stay as named steps so
// the root window reads the same on every platform.
struct WindowChrome
{
    static void configureWindow(QWidget *window) { (void)window; }
    static void extendUnderTitlebar(QWidget *window) { (void)window; }
};
