#pragma once

#include "DynamicColor.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Avatars;

// The circular picture beside a sender: the organisation's logo when the logo service has one,
// otherwise the sender's initial on a disc whose colours are fixed by the address. The widget
// loads the logo itself when shown or when the address changes; list delegates paint through
// paint() and ask for missing logos through loadLogo().
class SenderAvatar : public QWidget
{
    Q_OBJECT
public:
    SenderAvatar(QString name, std::optional<QString> address, int size, std::optional<DynamicColor> badge = {},
                 QWidget *parent = nullptr);

    void setSender(QString name, std::optional<QString> address);
    void setBadge(std::optional<DynamicColor> badge);
    // The logo cache to ask; Avatars::shared() unless set (tests).
    void setAvatars(Avatars *avatars) { m_avatars = avatars; }

    const QString &name() const { return m_name; }
    const std::optional<QString> &address() const { return m_address; }
    const std::optional<QImage> &logo() const { return m_logo; }
    int avatarSize() const { return m_size; }

    QSize sizeHint() const override;

    // Paints an avatar of frame.width() into `frame` (its top-left corner), colours resolved for
    // `widget`. `logo`: the decoded logo, else the one already cached for the address's domain.
    static void paint(QPainter &painter, const QRectF &frame, const QString &name, const std::optional<QString> &address,
                      const std::optional<QImage> &logo, const std::optional<DynamicColor> &badge, const QWidget *widget);

    // Fetches and decodes the logo of the address's domain unless it is cached, and calls `done`
    // on `context`'s thread with the result (none: show the initial). Never called once `context`
    // is gone.
    static void loadLogo(Avatars &avatars, const std::optional<QString> &address, QObject *context,
                         std::function<void(std::optional<QImage>)> done);

signals:
    void logoChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startLoad();

    QString m_name;
    std::optional<QString> m_address;
    int m_size;
    std::optional<DynamicColor> m_badge;
    std::optional<QImage> m_logo;
    Avatars *m_avatars = nullptr;
    quint64 m_loadGeneration = 0;
};
