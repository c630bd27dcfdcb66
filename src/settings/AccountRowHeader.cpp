/*
 * Paints one account line by hand: a picture at the left, two lines of text beside it and a dot
 * near the right edge. The setters store values and ask for a repaint, and paintEvent works out
 * the positions from the current size. sizeHint relies on the same fonts and spacings, so the two
 * have to be changed together.
 */
#include "AccountRowHeader.h"

#include "ui/AccountDot.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padX = 14;
constexpr int padY = 10;
constexpr int spacing = 12;
constexpr int lineGap = 2;

QFont nameFont()
{
    return Fonts::system(13, QFont::DemiBold);
}

QFont emailFont()
{
    return Fonts::system(11);
}

} // namespace

AccountRowHeader::AccountRowHeader(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AccountRowHeader::setAccount(const QString &name, const QString &email, const QColor &color, const QString &initial)
{
    m_name = name;
    m_email = email;
    m_color = color;
    m_initial = initial;
    setAccessibleName(name.isEmpty() ? email : name + QStringLiteral(", ") + email);
    updateGeometry();
    update();
}

void AccountRowHeader::setPhoto(const QImage &photo)
{
    m_photo = photo;
    update();
}

// Allows 120 for the text, so the width is 28 + 40 + 24 + 10 + 120 = 222. The height is 60 as long
// as the two text lines need no more than the picture's 40.
QSize AccountRowHeader::sizeHint() const
{
    const int text = QFontMetrics(nameFont()).height() + lineGap + QFontMetrics(emailFont()).height();
    return {2 * padX + photoSize + 2 * spacing + dotSize + 120, qMax(photoSize, text) + 2 * padY};
}

void AccountRowHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF photo(padX, (height() - photoSize) / 2.0, photoSize, photoSize);
    if (!m_photo.isNull()) {
        // Stretched to the square, as the account's picture is meant to fill it.
        QPainterPath circle;
        circle.addEllipse(photo);
        // The matching restore drops the circular clip, which would otherwise cut off the dot and
        // the text painted later.
        p.save();
        p.setClipPath(circle);
        p.drawImage(photo, m_photo);
        p.restore();
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(photo);
        if (!m_initial.isEmpty()) {
            p.setPen(Qt::white);
            p.setFont(Fonts::system(17, QFont::DemiBold));
            p.drawText(photo, Qt::AlignCenter, m_initial);
        }
    }

    const int dotLeft = width() - padX - dotSize;
    AccountDot::paint(p, QRectF(dotLeft, 0, dotSize, height()), dotSize, m_color);

    const int textLeft = padX + photoSize + spacing;
    // At a width of 222 the dot starts at 198 and the text at 66, which leaves 120 after the gap.
    // In a very narrow widget the difference turns negative, hence the floor of 0.
    const int textWidth = qMax(0, dotLeft - spacing - textLeft);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics emailMetrics(emailFont());
    const int block = nameMetrics.height() + lineGap + emailMetrics.height();
    const int top = (height() - block) / 2;
    p.setFont(nameFont());
    p.setPen(Palette::primary.resolve(this));
    p.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    p.setFont(emailFont());
    p.setPen(Palette::muted.resolve(this));
    // Eliding in the middle keeps both the start of the address and the end of its domain
    // readable.
    p.drawText(QRect(textLeft, top + nameMetrics.height() + lineGap, textWidth, emailMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, emailMetrics.elidedText(m_email, Qt::ElideMiddle, textWidth));
}
