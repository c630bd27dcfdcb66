#pragma once

#include <QWidget>

class QVBoxLayout;
class SettingsLabel;

// One group of a settings form: an optional header, a rounded card holding rows with a thin line
// between each two shown rows, and an optional footer. A section without header or footer shows none.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSection(const QString &header = {}, QWidget *parent = nullptr);

    void addRow(QWidget *row);
    // Rows are any widgets; the card keeps them in order.
    QVBoxLayout *rows() const { return m_rows; }
    void clearRows();

    void setFooter(const QString &footer);
    QString footer() const;
    QString header() const;
    SettingsLabel *headerLabel() const { return m_header; }
    SettingsLabel *footerLabel() const { return m_footer; }
    // The card's rectangle in this widget.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsLabel *m_header;
    SettingsLabel *m_footer;
    QWidget *m_card;
    QVBoxLayout *m_rows;
};
