#pragma once

#include "SettingsRow.h"
#include "viewmodels/SettingBinding.h"

#include <functional>

class QComboBox;
class SegmentedControl;

// A row choosing one of a few options, in a pop-up menu or as segments. Bound to a setting, it
// shows the stored option (none when the stored value is not among them) and hands every choice
// to the binding; showing a stored value never writes it back.
class PickerRow : public SettingsRow
{
    Q_OBJECT
public:
    enum class Style { Menu, Segmented };

    PickerRow(const QString &title, Style style, QWidget *parent = nullptr);

    QComboBox *menu() const { return m_menu; }
    SegmentedControl *segments() const { return m_segments; }

    template<class T>
    void bind(const QList<T> &options, SettingBinding<T> binding, const std::function<QString(T)> &title)
    {
        QStringList titles;
        for (const T &o : options)
            titles.append(title(o));
        bindIndex(
            titles, [options, binding] { return int(options.indexOf(binding.get())); },
            [options, binding](int i) { binding.set(options.at(i)); });
    }
    // The same with the reading and writing of the chosen index given directly.
    void bindIndex(const QStringList &titles, std::function<int()> current, std::function<void(int)> choose);
    void refresh();
    int currentIndex() const;

private:
    QComboBox *m_menu = nullptr;
    SegmentedControl *m_segments = nullptr;
    std::function<int()> m_current;
    std::function<void(int)> m_choose;
};
