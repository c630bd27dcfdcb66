/*
 * Draws the accounts button by hand from three texts that its owner pushes in through setTexts().
 * Each change of text schedules a repaint, and paintEvent() derives the whole layout from the
 * current widget rectangle and font metrics, so no geometry is stored.
 */
#include "window/SidebarAccountButton.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QPainter>

SidebarAccountButton::SidebarAccountButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("account-button"));
    setToolTip(tr("Accounts"));
    setAccessibleName(tr("Accounts"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarAccountButton::setTexts(const QString &initial, const QString &name, const QString &status)
{
    // Unchanged texts end here, so callers may call this on each model signal without causing a
    // repaint.
    if (initial == m_initial && name == m_name && status == m_status)
        return;
    m_initial = initial;
    m_name = name;
    m_status = status;
    setAccessibleDescription(name + u'\n' + status);
    update();
}

QSize SidebarAccountButton::sizeHint() const
{
    // 28 px circle + 10 px above and below, 8 px under the button.
    return QSize(200, 28 + 20 + 8);
}

void SidebarAccountButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom 8 px stay empty, matching the last term of sizeHint().
    const QRect box = rect().adjusted(10, 0, -10, -8);
    p.fillRect(QRect(box.left() + 10, box.top(), box.width() - 20, 1), Palette::divider.resolve(this));

    const QRect circle(box.left() + 12, box.top() + 10, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::accent.resolve(this));
    p.drawEllipse(circle);
    p.setFont(Fonts::system(12, QFont::Bold));
    p.setPen(Palette::onAccent.resolve(this));
    p.drawText(circle, Qt::AlignCenter, m_initial);

    // QRect::right() is the last pixel inside, hence the + 1 before the 10 px gap. At a width of
    // 200, box spans 10 to 189 and the circle 22 to 49, so x is 60 and w is 189 - 12 - 60 = 117. A
    // very narrow button gives 0, not a negative width.
    const int x = circle.right() + 1 + 10;
    const int w = qMax(0, box.right() - 12 - x);
    const QFont nameFont = Fonts::system(13, QFont::DemiBold);
    const QFont statusFont = Fonts::system(12);
    const int nameH = QFontMetrics(nameFont).height();
    const int statusH = QFontMetrics(statusFont).height();
    // Centres the two lines, with 1 px between them, on the circle's middle whatever the font
    // heights are.
    const int top = circle.center().y() - (nameH + 1 + statusH) / 2;
    p.setFont(nameFont);
    p.setPen(Palette::primary.resolve(this));
    p.drawText(QRect(x, top, w, nameH), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, w));
    p.setFont(statusFont);
    p.setPen(Palette::muted.resolve(this));
    p.drawText(QRect(x, top + nameH + 1, w, statusH), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(statusFont).elidedText(m_status, Qt::ElideRight, w));
    if (hasFocus()) {
        p.setPen(QPen(Palette::accent.resolve(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(1, 2, -1, -1), 8, 8);
    }
}
