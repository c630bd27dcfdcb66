#pragma once

#include <QAbstractButton>

// The sidebar's bottom button that opens the accounts sheet: the first account's initial on an
// accent circle, its name and the status line, under a divider.
class SidebarAccountButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SidebarAccountButton(QWidget *parent = nullptr);

    void setTexts(const QString &initial, const QString &name, const QString &status);
    const QString &initial() const { return m_initial; }
    const QString &name() const { return m_name; }
    const QString &status() const { return m_status; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initial;
    QString m_name;
    QString m_status;
};
