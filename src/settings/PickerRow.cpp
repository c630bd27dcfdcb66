/*
 * Wraps either a pop-up menu or a segmented control behind one index-based interface. Just one of
 * m_menu and m_segments is set, for the life of the row, and the other methods branch on that. A
 * choice goes to m_choose, then refresh() reads m_current back, so the control ends up showing
 * what is stored even if the choice was not taken.
 */
#include "PickerRow.h"

#include "SegmentedControl.h"
#include "ui/Fonts.h"
#include "ui/PopUpButton.h"

#include <QComboBox>

PickerRow::PickerRow(const QString &title, Style style, QWidget *parent)
    : SettingsRow(title, parent)
{
    if (style == Style::Menu) {
        m_menu = new PopUpButton(this);
        m_menu->setAccessibleName(title);
        m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        addTrailing(m_menu);
        connect(m_menu, &QComboBox::activated, this, [this](int i) {
            if (m_choose && i >= 0)
                m_choose(i);
            refresh();
        });
    } else {
        m_segments = new SegmentedControl(this);
        m_segments->setAccessibleName(title);
        addTrailing(m_segments);
        connect(m_segments, &SegmentedControl::activated, this, [this](int i) {
            if (m_choose && i >= 0)
                m_choose(i);
            refresh();
        });
    }
}

void PickerRow::bindIndex(const QStringList &titles, std::function<int()> current, std::function<void(int)> choose)
{
    m_current = std::move(current);
    m_choose = std::move(choose);
    if (m_menu) {
        // Refilling the menu moves its current index, which would otherwise be signalled as a
        // change.
        const QSignalBlocker quiet(m_menu);
        m_menu->clear();
        m_menu->addItems(titles);
    } else {
        m_segments->setOptions(titles);
    }
    refresh();
}

void PickerRow::refresh()
{
    // Nothing can be read until bindIndex() has supplied the callbacks.
    if (!m_current)
        return;
    // -1 clears the selection in both controls.
    const int i = m_current();
    if (m_menu) {
        const QSignalBlocker quiet(m_menu);
        m_menu->setCurrentIndex(i);
    } else {
        m_segments->setCurrentIndex(i);
    }
}

int PickerRow::currentIndex() const
{
    return m_menu ? m_menu->currentIndex() : m_segments->currentIndex();
}
