#pragma once

#include "ClickableRow.h"

class SettingsLabel;

// A row that opens another page: its title, an optional trailing value shown as given, a chevron.
class NavigationRow : public ClickableRow
{
    Q_OBJECT
public:
    explicit NavigationRow(const QString &title, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    SettingsLabel *valueLabel() const { return m_value; }
    // Small symbols shown before the value, in the secondary colour.
    void setMarks(const QStringList &symbols);
    QStringList marks() const { return m_markSymbols; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintChevron();
    void paintMarks();

    SettingsLabel *m_value;
    class QLabel *m_chevron;
    QWidget *m_marks = nullptr;
    QStringList m_markSymbols;
};
