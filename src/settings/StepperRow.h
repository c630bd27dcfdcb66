#pragma once

#include "SettingsRow.h"
#include "viewmodels/SettingBinding.h"

#include <functional>

class QSlider;
class SettingsLabel;

// A slider over a fixed number of stops with the shown value beside it. Bound to a position
// binding, each step the user makes is handed over at once; a stored change moves the slider
// without writing back.
class StepperRow : public SettingsRow
{
    Q_OBJECT
public:
    StepperRow(int stops, QWidget *parent = nullptr);

    QSlider *slider() const { return m_slider; }
    SettingsLabel *valueLabel() const { return m_value; }
    void bind(SettingBinding<double> position, std::function<QString()> valueText);
    void refresh();

private:
    QSlider *m_slider;
    SettingsLabel *m_value;
    SettingBinding<double> m_position;
    std::function<QString()> m_valueText;
};
