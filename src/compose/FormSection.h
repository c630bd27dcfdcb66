#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// One group of the compose form: a rounded card in the window's card colour with a hairline,
// resolved from the appearance each time it is painted. Secondary texts inside it (captions,
// footers) are registered with addCaption so they follow the theme too.
class FormSection : public QFrame
{
    Q_OBJECT
public:
    explicit FormSection(QWidget *parent = nullptr);

    QVBoxLayout *content() const { return m_content; }
    // A caption under the card (footer text), in the secondary colour; plain text.
    QLabel *addFooter(const QString &objectName);
    // Gives `label` the caption font and the secondary colour, now and after each theme change.
    void addCaption(QLabel *label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyCaptionColours();

    QVBoxLayout *m_content;
    QVBoxLayout *m_outer;
    QList<QLabel *> m_captions;
};
