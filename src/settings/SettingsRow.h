#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class SettingsLabel;

// One row of a settings section, at least 44 px tall: an optional symbol, the title with an
// optional caption under it, then the row's trailing controls.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsRow(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    SettingsLabel *titleLabel() const { return m_title; }
    void setCaption(const QString &caption);
    SettingsLabel *captionLabel() const { return m_caption; }
    // The symbol shown before the title.
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    // A drawn icon before the title in place of a symbol.
    void setIcon(const QPixmap &pixmap);
    void addTrailing(QWidget *widget, int stretch = 0);

protected:
    QHBoxLayout *layoutRow() const { return m_layout; }
    void changeEvent(QEvent *event) override;

private:
    void paintSymbol();

    QHBoxLayout *m_layout;
    QLabel *m_icon = nullptr;
    SettingsLabel *m_title;
    SettingsLabel *m_caption = nullptr;
    QString m_symbol;
};
