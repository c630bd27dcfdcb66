/*
 * Draws one attachment as a capsule holding an icon, a name and a size, and works out how wide
 * that capsule wants to be. nameWidth() caps the name and feeds sizeHint(), from which the layout
 * sets the width; shownName() then shortens the name to whatever the actual width leaves. The same
 * paddings are summed in sizeHint(), nameWidth(), shownName() and paintEvent(), so a change to the
 * layout of the row must be made in all four. The busy state is kept only in the indicator.
 */
#include "AttachmentChip.h"

#include "PlainToolTip.h"
#include "ui/BusyIndicator.h"
#include "ui/Colors.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "viewmodels/ByteCount.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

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
    , m_busy(new BusyIndicator(this))
{
    setObjectName(QStringLiteral("attachment-chip"));
    setAccessibleName(m_info.filename);
    setToolTip(plainToolTip(m_info.filename));
    // Every width below is measured with font(), so the size hint and the painted text agree only
    // while both use this font.
    setFont(Fonts::system(12));
    setCursor(Qt::PointingHandCursor);
    // The chip is reached with Tab, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    // As wide as the name asks: the row scrolls rather than squeezing names to a few letters.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool AttachmentChip::isBusy() const
{
    return m_busy->isRunning();
}

void AttachmentChip::setBusy(bool busy)
{
    m_busy->setRunning(busy);
}

QString AttachmentChip::sizeText() const
{
    return ByteCount::text(m_info.size);
}

void AttachmentChip::setAvailableWidth(int width)
{
    if (width == m_available)
        return;
    m_available = width;
    // The size policy is Fixed, so the chip changes width only once the layout is told to ask for
    // sizeHint() again.
    updateGeometry();
    update();
}

QString AttachmentChip::shownName(const QString &filename, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(filename) <= width)
        return filename;
    // The extension: after the last dot, short and without spaces; ".tar" before it goes with it.
    qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    // The length counts the dot, so an extension has at most nine characters after it. A dot at
    // position 0, as in ".bashrc", starts no extension.
    if (dot > 0 && filename.size() - dot <= 10 && !filename.mid(dot).contains(QLatin1Char(' '))) {
        // For "backup.tar.gz" the last dot is at 10 and the four characters before it are ".tar",
        // so dot moves to 6 and ".tar.gz" is kept whole. The check for more than 4 leaves at least
        // one character in front.
        if (filename.mid(dot - 4, 4).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0 && dot > 4)
            dot -= 4;
        const QString extension = filename.mid(dot);
        const QString ellipsis(QChar(0x2026));
        // The narrowest base worth showing: three letters and an ellipsis. With a width of 120, an
        // extension 30 wide and a minBase of 40, the base is tried at 90, 88 and so on down to 40
        // before the plain cut takes over.
        const int minBase = metrics.horizontalAdvance(filename.left(3) + ellipsis);
        // Room for a few letters of the name besides the extension; otherwise the plain middle cut.
        // The joined text can measure a pixel or two wider than its parts: cut again until it fits.
        for (int baseWidth = width - metrics.horizontalAdvance(extension); baseWidth >= minBase; baseWidth -= 2) {
            QString base = metrics.elidedText(filename.left(dot), Qt::ElideMiddle, baseWidth);
            if (!base.contains(QChar(0x2026)))
                base += ellipsis; // the cut fell on the extension's dot itself
            if (metrics.horizontalAdvance(base + extension) <= width)
                return base + extension;
        }
    }
    return metrics.elidedText(filename, Qt::ElideMiddle, width);
}

QString AttachmentChip::shownName() const
{
    const QFontMetrics fm(font());
    const int sizeWidth = fm.horizontalAdvance(sizeText());
    // The fixed parts take 46 pixels, so a chip 200 wide with a size text of 40 leaves 114 for the
    // name.
    const int width = this->width() - hPad - kIcon - spacing - spacing - sizeWidth - hPad;
    return shownName(m_info.filename, fm, std::max(0, width));
}

int AttachmentChip::nameWidth() const
{
    const QFontMetrics fm(font());
    int name = std::min(fm.horizontalAdvance(m_info.filename), maxNameWidth);
    if (m_available > 0) {
        const int chrome = hPad + kIcon + spacing + spacing + fm.horizontalAdvance(sizeText()) + hPad;
        // The name gives way to the available width, but not below the room for three letters and
        // an ellipsis, even when the chip then asks for more than is available.
        name = std::min(name, std::max(fm.horizontalAdvance(QStringLiteral("abc…")), m_available - chrome));
    }
    return name;
}

QSize AttachmentChip::sizeHint() const
{
    const QFontMetrics fm(font());
    const int w = hPad + kIcon + spacing + nameWidth() + spacing + fm.horizontalAdvance(sizeText()) + hPad;
    return { w, std::max(kIcon, fm.height()) + 2 * vPad };
}

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the widget.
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
    if (isBusy()) {
        m_busy->paint(p, icon, Palette::muted.resolve(this));
    } else {
        drawSymbol(p, icon, QStringLiteral("paperclip"), kIcon, primary);
    }
    const QFontMetrics fm(font());
    const QString size = sizeText();
    const int sizeWidth = fm.horizontalAdvance(size);
    const qreal nameLeft = icon.right() + spacing;
    // This must come to the same width as in shownName(), or the shortened name would be clipped
    // or leave a gap before the size.
    const qreal nameWidth = std::max<qreal>(0, width() - nameLeft - spacing - sizeWidth - hPad);
    p.setPen(primary);
    p.drawText(QRectF(nameLeft, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, shownName());
    p.setPen(Palette::muted.resolve(this));
    p.drawText(QRectF(width() - hPad - sizeWidth, 0, sizeWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, size);
}
