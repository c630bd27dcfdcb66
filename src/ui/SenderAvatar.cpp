/*
 * Shows a sender as a logo or as an initial on a coloured disc, with an optional badge. Showing
 * the widget, or changing the address while it is visible, starts loadLogo(), which answers at
 * once from the cache or later through a future watcher; the result is stored and repainted.
 * paint() is static and takes all it needs as arguments, so list delegates and the widget draw the
 * same picture. Numbered loads keep an overtaken answer from replacing a newer one.
 */
#include "SenderAvatar.h"

#include "Colors.h"
#include "viewmodels/AvatarInitial.h"
#include "viewmodels/Avatars.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal badgeDiameter = 14;
constexpr qreal badgeOffset = 2;

// The sender's name is read out beside the avatar already; the picture itself says nothing more.
class HiddenAvatarAccessible : public QAccessibleWidget
{
public:
    explicit HiddenAvatarAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Together with the empty text below, this tells assistive tools to pass over the picture.
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *avatarAccessible(const QString &className, QObject *object)
{
    // Returning null for other classes leaves them to Qt's remaining factories.
    if (className == QLatin1String("SenderAvatar") && object && object->isWidgetType())
        return new HiddenAvatarAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

SenderAvatar::SenderAvatar(QString name, std::optional<QString> address, int size, std::optional<DynamicColor> badge,
                           QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_address(std::move(address)), m_size(size), m_badge(badge)
{
    // A static initialiser runs once per process, so the factory is installed with the first
    // avatar and not again for later ones.
    static const bool factoryInstalled = (QAccessible::installFactory(avatarAccessible), true);
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("sender-avatar"));
    setFocusPolicy(Qt::NoFocus);
    // The badge reaches 2 px past the disc on the right and at the bottom.
    setFixedSize(sizeHint());
}

QSize SenderAvatar::sizeHint() const
{
    // With a badge, an avatar of 44 makes a widget of 46 by 46; m_size stays the disc's diameter.
    const int extra = m_badge ? int(badgeOffset) : 0;
    return QSize(m_size + extra, m_size + extra);
}

void SenderAvatar::setSender(QString name, std::optional<QString> address)
{
    // Compared before the members are overwritten. A new name alone keeps the logo; a new address
    // drops it, and a hidden widget leaves the loading to showEvent().
    const bool addressChanged = address != m_address;
    m_name = std::move(name);
    m_address = std::move(address);
    if (addressChanged) {
        m_logo.reset();
        if (isVisible())
            startLoad();
    }
    update();
}

void SenderAvatar::setBadge(std::optional<DynamicColor> badge)
{
    m_badge = badge;
    setFixedSize(sizeHint());
    update();
}

void SenderAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startLoad();
}

void SenderAvatar::startLoad()
{
    // Counted up before the call, because loadLogo() may run the callback before it returns.
    const quint64 generation = ++m_loadGeneration;
    loadLogo(m_avatars ? *m_avatars : Avatars::shared(), m_address, this, [this, generation](std::optional<QImage> logo) {
        if (generation != m_loadGeneration) // the address changed meanwhile
            return;
        m_logo = std::move(logo);
        update();
        emit logoChanged();
    });
}

void SenderAvatar::loadLogo(Avatars &avatars, const std::optional<QString> &address, QObject *context,
                            std::function<void(std::optional<QImage>)> done)
{
    const std::optional<QString> domain = Avatars::domain(address);
    // Without a domain there is nothing to look up, and the caller gets its answer synchronously,
    // as it does for a cached logo below.
    if (!domain) {
        done(std::nullopt);
        return;
    }
    if (std::optional<QImage> cached = Avatars::cachedLogo(domain)) {
        done(std::move(cached));
        return;
    }
    // Owned by the context and connected through it: if the context is destroyed, the watcher goes
    // too and the callback is not run.
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>(context);
    // Connected before setFuture() so that a future that has already finished is not missed. The
    // domain is copied, since the caller's address may be gone by then.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, d = *domain, done = std::move(done)] {
        // Deferred, because the watcher is still emitting the signal that got us here.
        watcher->deleteLater();
        // A cancelled future can finish without a result, and reading one then would be invalid.
        const std::optional<QByteArray> bytes = watcher->future().resultCount() ? watcher->result() : std::nullopt;
        std::optional<QImage> logo;
        if (bytes) {
            QImage image = QImage::fromData(*bytes);
            // Bytes that do not decode count as no logo and are not put in the cache.
            if (!image.isNull()) {
                Avatars::storeDecodedLogo(d, image);
                logo = std::move(image);
            }
        }
        done(std::move(logo));
    });
    watcher->setFuture(avatars.logo(*domain));
}

void SenderAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_name, m_address, m_logo, m_badge, this);
}

void SenderAvatar::paint(QPainter &painter, const QRectF &frame, const QString &name,
                         const std::optional<QString> &address, const std::optional<QImage> &logo,
                         const std::optional<DynamicColor> &badge, const QWidget *widget)
{
    const qreal size = frame.width();
    const QRectF disc(frame.topLeft(), QSizeF(size, size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);

    // Lets a caller pass no logo and still get one that was cached meanwhile.
    const std::optional<QImage> shown = logo ? logo : Avatars::cachedLogo(Avatars::domain(address));
    if (shown && !shown->isNull()) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc);
        // Fitted inside an inset of 14 % of the size on every side, centred.
        const QRectF box = disc.adjusted(size * 0.14, size * 0.14, -size * 0.14, -size * 0.14);
        // Keeps the proportions: at 44 the box is 31.68 wide, so a 200 by 100 logo becomes 31.68
        // by 15.84.
        QSizeF fitted = QSizeF(shown->size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        QPainterPath clip;
        clip.addEllipse(disc);
        // The corners of a square logo lie about 0.51 of the size from the centre, just past the
        // disc's radius of 0.5, so they are trimmed.
        painter.setClipPath(clip);
        painter.drawImage(target, *shown);
        // The ring and the badge come next, and the badge reaches beyond the disc.
        painter.setClipping(false);
        // A 1 px ring inside the edge.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colors::primaryTextColor.withOpacity(0.08).resolve(widget), 1));
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        const Colors::AvatarColors &colors = Colors::avatarColors(Colors::avatarKey(name, address));
        painter.setBrush(colors.background.resolve(widget));
        painter.drawEllipse(disc);
        QFont font = widget ? widget->font() : QApplication::font();
        // Scales with the disc, 17 pixels at 44 and 12 at 32; the floor of 1 is there because a
        // font's pixel size must be above zero.
        font.setPixelSize(qMax(1, qRound(size * 17 / 44)));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colors.foreground.resolve(widget));
        painter.drawText(disc, Qt::AlignCenter, avatarInitial(name, address));
    }

    if (badge) {
        // For a disc of 44 at the origin the dot runs from 32 to 46, the extra 2 pixels that
        // sizeHint() adds.
        const QRectF dot(disc.right() - badgeDiameter + badgeOffset, disc.bottom() - badgeDiameter + badgeOffset,
                         badgeDiameter, badgeDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badge->resolve(widget));
        painter.drawEllipse(dot);
        // A 2 px ring inside the dot's edge, in the surface colour, sets it off the avatar.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colors::baseSurfaceColor.resolve(widget), 2));
        // Inset by half the pen's width, the ring covers the dot's outer 2 pixels and leaves 10 of
        // the 14 in the badge colour.
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }
    painter.restore();
}
