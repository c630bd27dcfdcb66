#pragma once

#include "ChoiceRow.h"
#include "SettingsSection.h"
#include "viewmodels/SettingBinding.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// The rows of a single-choice list, placed in a section: one row per option in the given order,
// a checkmark on the bound value (none when it is not among the options). Choosing a row sets
// the binding, also when the row already carries the checkmark.
template<class T>
class ChoiceList
{
public:
    ChoiceList(SettingsSection *section, QList<T> options, SettingBinding<T> value,
               const std::function<QString(T)> &title, const std::function<QString(T)> &rowName)
        : m_options(std::move(options))
        , m_value(std::move(value))
    {
        for (const T &option : std::as_const(m_options)) {
            auto *row = new ChoiceRow(title(option), section);
            row->setObjectName(rowName(option));
            section->addRow(row);
            m_rows.append(row);
            // The rows belong to the section; the list only reads the binding it holds by value.
            QObject::connect(row, &ChoiceRow::activated, row, [binding = m_value, option] { binding.set(option); });
        }
        refresh();
    }

    void refresh()
    {
        const T current = m_value.get();
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_rows.at(i)->setChecked(m_options.at(i) == current);
    }

    const QList<ChoiceRow *> &rows() const { return m_rows; }

private:
    QList<T> m_options;
    SettingBinding<T> m_value;
    QList<ChoiceRow *> m_rows;
};

// A choice list of enum options in `section` of `page`, following the store as the page does;
// each row is named "choice-" and the option's case name.
template<class T, class Page>
std::shared_ptr<ChoiceList<T>> addChoiceList(Page *page, SettingsSection *section, QList<T> options, SettingBinding<T> value,
                                             const std::function<QString(T)> &title)
{
    auto list = std::make_shared<ChoiceList<T>>(section, std::move(options), std::move(value), title,
                                                [](T o) { return QStringLiteral("choice-") + rawValue(o); });
    page->track([list] { list->refresh(); });
    return list;
}
