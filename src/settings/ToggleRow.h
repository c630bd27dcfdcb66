#pragma once

#include "SettingsRow.h"
#include "viewmodels/SettingBinding.h"

class ToggleSwitch;

// A row with a switch. Bound to a setting, it shows the stored value and hands every flip to the
// binding; showing a new stored value never writes it back.
class ToggleRow : public SettingsRow
{
    Q_OBJECT
public:
    explicit ToggleRow(const QString &title, QWidget *parent = nullptr);

    ToggleSwitch *toggle() const { return m_switch; }
    void bind(SettingBinding<bool> binding);
    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ToggleSwitch *m_switch;
    SettingBinding<bool> m_binding;
};
