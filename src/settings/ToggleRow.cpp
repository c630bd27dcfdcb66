#include "ToggleRow.h"

#include "SettingsLabel.h"
#include "ToggleSwitch.h"

#include <QMouseEvent>

ToggleRow::ToggleRow(const QString &title, QWidget *parent)
    : SettingsRow(title, parent)
    , m_switch(new ToggleSwitch(this))
{
    m_switch->setAccessibleName(title);
    addTrailing(m_switch);
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        if (m_binding.set)
            m_binding.set(on);
        // A store that refused the value leaves the switch where the stored value is.
        refresh();
    });
}

void ToggleRow::bind(SettingBinding<bool> binding)
{
    m_binding = std::move(binding);
    refresh();
}

void ToggleRow::refresh()
{
    if (!m_binding.get)
        return;
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_binding.get());
    m_switch->update();
}

void ToggleRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The title is part of the switch's target, as a label beside a check box is.
    if (event->button() == Qt::LeftButton && m_switch->isEnabled() && rect().contains(event->position().toPoint()))
        m_switch->click();
    SettingsRow::mouseReleaseEvent(event);
}
