#pragma once

#include <QJsonValue>
#include <QObject>

// The object behind the page's "h" handler: takes the heights the height script posts and keeps
// the last one applied. Numbers that move it by 1 px or less, and anything not a number, are ignored.
class HeightReceiver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    qreal height() const { return m_height; }
    void setHeight(qreal height) { m_height = height; }

    Q_INVOKABLE void post(const QJsonValue &message);

signals:
    void heightChanged(qreal height);

private:
    qreal m_height = 0;
};
