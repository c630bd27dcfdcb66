/*
 * Couples a slider to a numeric binding, with a text beside it. A move by the user goes through
 * the setter and then back through refresh, so slider and text end at what the getter reports.
 */
#include "StepperRow.h"

#include "SettingsLabel.h"
#include "ui/Fonts.h"

#include <QSlider>

#include <cmath>

StepperRow::StepperRow(int stops, QWidget *parent)
    : SettingsRow(QString(), parent)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_value(new SettingsLabel(QString(), SettingsLabel::Tone::Primary, 13, this))
{
    // Positions count from zero: 10 stops give 0 to 9. With no stops the range is 0 to 0 rather
    // than ending at -1.
    m_slider->setRange(0, qMax(0, stops - 1));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_value->setFont(Fonts::tabularDigits(m_value->font()));
    m_value->setMinimumWidth(70);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setObjectName(QStringLiteral("row-value"));
    addTrailing(m_slider, 1);
    addTrailing(m_value);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_position.set)
            m_position.set(double(v));
        refresh();
    });
}

void StepperRow::bind(SettingBinding<double> position, std::function<QString()> valueText)
{
    m_position = std::move(position);
    m_valueText = std::move(valueText);
    refresh();
}

void StepperRow::refresh()
{
    if (!m_position.get)
        return;
    {
        // Without the blocker, setValue would emit valueChanged and write the stored value back.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(m_position.get())));
    }
    if (m_valueText)
        m_value->setText(m_valueText());
}
