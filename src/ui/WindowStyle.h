#pragma once

#include "model/AppSettings.h"

#include <QEvent>

class QWidget;

// Which look the main window's columns draw in: glass or material. The root window publishes it
// on its columns; every widget inside reads it from the nearest published value on its way up to
// its window, so sheets and other windows see the default, material.
struct WindowStyle
{
    bool glass = false;

    friend bool operator==(const WindowStyle &, const WindowStyle &) = default;

    // The look chosen by the setting; with nothing stored the window uses material (no desktop here
    // has the system look that made glass the default elsewhere).
    static WindowStyle chosen(const AppSettings &settings);

    static WindowStyle of(const QWidget *widget);

    // Publishes `style` on `widget` and tells it and every widget inside (an event of
    // changedEventType(), then a new layout and a repaint), so the controls follow without being
    // rebuilt.
    static void set(QWidget *widget, WindowStyle style);

    static QEvent::Type changedEventType();
};

// Whether focus given for `reason` came from the keyboard: only then do the controls draw a focus mark.
bool isKeyboardFocusReason(Qt::FocusReason reason);
