#pragma once

#include <QPalette>

class QWidget;

// The red of failure texts and destructive buttons outside the main window's columns (the gate,
// the settings window, the placeholder), readable on the light and the dark window colour.
namespace ErrorText {
// Gives `widget` the red for `role` (the text of a label, or of a button with ButtonText).
void apply(QWidget *widget, QPalette::ColorRole role = QPalette::WindowText);
} // namespace ErrorText
