#include "AttachmentChip.h"

#include "ui/Colors.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
constexpr int kIcon = 14;
constexpr int spacing = 6;
constexpr int hPad = 10;
constexpr int vPad = 6;
} // namespace

AttachmentChip::AttachmentChip(AttachmentInfo info, bool glass, QWidget *parent)
    : QAbstractButton(parent)
    , m_info(std::move(info))
    , m_glass(glass)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("attachment-chip"));
    setAccessibleName(m_info.filename);
    setToolTip(m_info.filename);
    setFont(Fonts::system(12));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void AttachmentChip::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

QString AttachmentChip::sizeText() const
{
    return QLocale().formattedDataSize(m_info.size, 1, QLocale::DataSizeSIFormat);
}

QSize AttachmentChip::sizeHint() const
{
    const QFontMetrics fm(font());
    const int name = std::min(fm.horizontalAdvance(m_info.filename), 260);
    const int w = hPad + kIcon + spacing + name + spacing + fm.horizontalAdvance(sizeText()) + hPad;
    return { w, std::max(kIcon, fm.height()) + 2 * vPad };
}

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    const DynamicColor &fill = m_glass ? Colors::baseSurfaceColor : Colors::textSurfaceColor;
    p.fillPath(capsule, fill.resolve(this));
    p.setPen(QPen(Palette::divider.resolve(this), 1));
    p.drawPath(capsule);
    if (hasFocus()) {
        p.setPen(QPen(Palette::accent.resolve(this), 2));
        p.drawPath(capsule);
    }

    const QColor primary = Palette::primary.resolve(this);
    const QRectF icon(hPad, (height() - kIcon) / 2.0, kIcon, kIcon);
    if (m_busy) {
        p.setPen(QPen(Palette::muted.resolve(this), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(icon.adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    } else {
        drawSymbol(p, icon, QStringLiteral("paperclip"), kIcon, primary);
    }
    const QFontMetrics fm(font());
    const QString size = sizeText();
    const int sizeWidth = fm.horizontalAdvance(size);
    const qreal nameLeft = icon.right() + spacing;
    const qreal nameWidth = std::max<qreal>(0, width() - nameLeft - spacing - sizeWidth - hPad);
    p.setPen(primary);
    p.drawText(QRectF(nameLeft, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
        fm.elidedText(m_info.filename, Qt::ElideMiddle, int(nameWidth)));
    p.setPen(Palette::muted.resolve(this));
    p.drawText(QRectF(width() - hPad - sizeWidth, 0, sizeWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, size);
}
