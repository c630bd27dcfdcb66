#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The top line of an account's card: the photo (or a circle in the account colour with the
// name's first letter), the name over the e-mail, and the account dot. Painted, so long names
// are elided and the colours follow the appearance.
class AccountRowHeader : public QWidget
{
    Q_OBJECT
public:
    explicit AccountRowHeader(QWidget *parent = nullptr);

    void setAccount(const QString &name, const QString &email, const QColor &color, const QString &initial);
    // A null image shows the placeholder.
    void setPhoto(const QImage &photo);

    QString name() const { return m_name; }
    QString email() const { return m_email; }
    QString initial() const { return m_initial; }
    QColor color() const { return m_color; }
    bool showsPhoto() const { return !m_photo.isNull(); }

    QSize sizeHint() const override;

    static constexpr int photoSize = 40;
    static constexpr int dotSize = 10;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_email;
    QColor m_color;
    QString m_initial;
    QImage m_photo;
};
