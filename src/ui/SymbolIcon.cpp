/*
 * Turns a symbol name into an icon or a one-colour pixmap. symbolIcon looks the name up in a
 * table, tries the desktop theme and falls back to a bundled SVG, which BundledSymbolEngine
 * renders from a parsed drawing shared by the process. symbolPixmap takes that icon, replaces its
 * colours by one and caches the result; drawSymbol and TintedSymbolEngine build on it. The tinted
 * engine asks symbolIcon for the untinted icon, so the two do not recurse. parseSymbolsAhead fills
 * the shared drawings from a worker, which is why their map has a lock.
 */
#include "SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>
#include <QtMath>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(symbols); // a static library's resources are registered only when asked
}

namespace {

// Symbol name → freedesktop names to try in order; an empty list means the bundled drawing only.
const QHash<QString, QStringList> &themeNames()
{
    // The keys are also the set of names symbolIcon accepts and symbolNames lists. A drawing added
    // to the resources without an entry here can be reached through bundledSymbolIcon alone, and
    // is not parsed ahead.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("tray"), {QStringLiteral("mail-inbox"), QStringLiteral("folder-inbox")}},
        {QStringLiteral("star"), {QStringLiteral("starred"), QStringLiteral("emblem-favorite")}},
        {QStringLiteral("flag"), {QStringLiteral("flag"), QStringLiteral("mail-mark-important")}},
        {QStringLiteral("paperplane"), {QStringLiteral("mail-send")}},
        {QStringLiteral("doc"), {QStringLiteral("document-edit"), QStringLiteral("text-x-generic")}},
        {QStringLiteral("archivebox"), {QStringLiteral("mail-archive"), QStringLiteral("archive-insert")}},
        {QStringLiteral("xmark.octagon"), {QStringLiteral("mail-mark-junk")}},
        {QStringLiteral("trash"), {QStringLiteral("user-trash"), QStringLiteral("edit-delete")}},
        {QStringLiteral("person.2"), {QStringLiteral("system-users"), QStringLiteral("group")}},
        {QStringLiteral("info.circle"), {QStringLiteral("dialog-information"), QStringLiteral("help-about")}},
        {QStringLiteral("bubble.left.and.bubble.right"), {QStringLiteral("user-available"), QStringLiteral("im-user")}},
        {QStringLiteral("tag"), {QStringLiteral("tag")}},
        {QStringLiteral("clock"), {QStringLiteral("alarm"), QStringLiteral("appointment-soon")}},
        {QStringLiteral("folder"), {QStringLiteral("folder")}},
        {QStringLiteral("envelope"), {QStringLiteral("mail-unread"), QStringLiteral("mail-message")}},
        {QStringLiteral("envelope.open"), {QStringLiteral("mail-read"), QStringLiteral("mail-mark-read")}},
        {QStringLiteral("envelope.badge"), {QStringLiteral("mail-mark-unread"), QStringLiteral("mail-unread")}},
        {QStringLiteral("gearshape"), {QStringLiteral("emblem-system"), QStringLiteral("configure")}},
        {QStringLiteral("sidebar.left"), {QStringLiteral("sidebar-show"), QStringLiteral("view-left-pane")}},
        {QStringLiteral("exclamationmark.triangle.fill"), {QStringLiteral("dialog-warning")}},
        {QStringLiteral("chevron.right"), {QStringLiteral("pan-end"), QStringLiteral("go-next")}},
        {QStringLiteral("chevron.up"), {QStringLiteral("pan-up"), QStringLiteral("go-up")}},
        {QStringLiteral("chevron.down"), {QStringLiteral("pan-down"), QStringLiteral("go-down")}},
        {QStringLiteral("checkmark"), {QStringLiteral("object-select")}},
        {QStringLiteral("checkmark.circle"), {QStringLiteral("emblem-ok"), QStringLiteral("checkbox-checked")}},
        {QStringLiteral("checkmark.circle.fill"), {QStringLiteral("emblem-default")}},
        {QStringLiteral("circle"), {}},
        {QStringLiteral("circle.dashed"), {}},
        {QStringLiteral("clock.arrow.circlepath"), {QStringLiteral("document-open-recent"), QStringLiteral("view-history")}},
        {QStringLiteral("clock.badge.xmark"), {QStringLiteral("appointment-missed")}},
        {QStringLiteral("line.3.horizontal.decrease.circle"), {QStringLiteral("view-filter"), QStringLiteral("filter")}},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), {}},
        {QStringLiteral("pencil"), {QStringLiteral("document-edit"), QStringLiteral("edit")}},
        {QStringLiteral("square.and.pencil"), {QStringLiteral("mail-message-new")}},
        {QStringLiteral("xmark"), {QStringLiteral("window-close")}},
        {QStringLiteral("magnifyingglass"), {QStringLiteral("edit-find"), QStringLiteral("system-search")}},
        {QStringLiteral("xmark.circle.fill"), {QStringLiteral("edit-clear")}},
        {QStringLiteral("arrowshape.turn.up.left"), {QStringLiteral("mail-reply-sender")}},
        {QStringLiteral("arrowshape.turn.up.left.2"), {QStringLiteral("mail-reply-all")}},
        {QStringLiteral("arrowshape.turn.up.right"), {QStringLiteral("mail-forward")}},
        {QStringLiteral("ellipsis"), {QStringLiteral("view-more"), QStringLiteral("overflow-menu")}},
        {QStringLiteral("photo"), {QStringLiteral("image-x-generic")}},
        {QStringLiteral("photo.on.rectangle"), {QStringLiteral("insert-image")}},
        {QStringLiteral("paperclip"), {QStringLiteral("mail-attachment")}},
        {QStringLiteral("lock.fill"), {QStringLiteral("channel-secure"), QStringLiteral("changes-prevent")}},
        {QStringLiteral("plus.circle.fill"), {QStringLiteral("list-add")}},
        {QStringLiteral("bell"), {QStringLiteral("preferences-system-notifications"), QStringLiteral("notifications")}},
        {QStringLiteral("bell.fill"), {QStringLiteral("preferences-system-notifications"), QStringLiteral("notifications")}},
        {QStringLiteral("eye.slash"), {QStringLiteral("view-conceal"), QStringLiteral("view-hidden")}},
        {QStringLiteral("square.grid.2x2"), {QStringLiteral("view-grid"), QStringLiteral("view-app-grid")}},
        {QStringLiteral("signature"), {QStringLiteral("document-sign"), QStringLiteral("text-editor")}},
    };
    return names;
}

// One parsed drawing per bundled symbol for the process, whichever thread parsed it: every size
// and colour asked for renders it.
QSvgRenderer &drawing(const QString &path)
{
    // The lock guards the map, not the rendering. A stored renderer is not deleted or replaced
    // afterwards, so the references handed out stay valid.
    static QMutex lock;
    static QHash<QString, QSvgRenderer *> parsed;
    {
        QMutexLocker locked(&lock);
        if (QSvgRenderer *known = parsed.value(path))
            return *known;
    }
    // Parsed outside the lock: the window does not wait for the drawings a worker parses ahead.
    auto *fresh = new QSvgRenderer(path);
    // Another thread may have stored the same drawing since the first lookup, so the map is asked
    // again. operator[] creates a null slot for a new path; a filled slot wins over the fresh
    // copy, because callers may already hold a reference to it.
    QMutexLocker locked(&lock);
    QSvgRenderer *&slot = parsed[path];
    if (slot) {
        delete fresh; // the other thread parsed it meanwhile
        return *slot;
    }
    // Drawn on the GUI thread, whichever thread parsed it.
    if (QCoreApplication *app = QCoreApplication::instance())
        fresh->moveToThread(app->thread());
    slot = fresh;
    return *slot;
}

// Keeps the symbol's name and its tint rather than a finished picture. Each request resolves the
// colour against the current palette and goes through symbolPixmap, whose cache key contains that
// colour, so a palette change cannot bring back an old picture.
class TintedSymbolEngine : public QIconEngine
{
public:
    TintedSymbolEngine(QString symbol, DynamicColor tint) : m_symbol(std::move(symbol)), m_tint(tint) {}

    QColor color(QIcon::Mode mode) const
    {
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Active || mode == QIcon::Selected)
            return palette.color(QPalette::HighlightedText);
        QColor c = m_tint.resolve(palette);
        // Fading multiplies the tint's own alpha, so a tint at 0.8 drops to 0.28 and an opaque one
        // to 0.35.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.35f);
        return c;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Symbols are laid out as squares on the shorter side: 24 by 16 gives 16 by 16.
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels here.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1.0;
        // symbolPixmap takes logical pixels and multiplies by the ratio again, so the size is
        // divided here: 32 at scale 2 becomes 16. Rounding down keeps the result within the
        // request: 25 at 1.5 gives 16 logical and 24 device pixels. The lower bound of 1 avoids
        // the null pixmap that a size of 0 would return.
        const int logical = qMax(1, qFloor(qMin(size.width(), size.height()) / ratio));
        return symbolPixmap(m_symbol, logical, color(mode), ratio);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The rectangle is in logical pixels, so it goes to drawSymbol, which applies the device's
        // ratio itself and centres the square.
        drawSymbol(*painter, rect, m_symbol, qMin(rect.width(), rect.height()), color(mode));
    }

    // Looked up afresh instead of remembered, so the answer follows the current icon theme.
    bool isNull() override { return symbolIcon(m_symbol).isNull(); }
    QString key() const override { return QStringLiteral("zorvel-tinted-symbol"); }
    QIconEngine *clone() const override { return new TintedSymbolEngine(m_symbol, m_tint); }

private:
    QString m_symbol;
    DynamicColor m_tint;
};

// A bundled drawing rendered by Qt SVG itself: a QIcon made from an .svg file would first look
// for and load the SVG icon engine plugin, a cost paid while the first window is made.
class BundledSymbolEngine : public QIconEngine
{
public:
    explicit BundledSymbolEngine(QString path) : m_path(std::move(path)) {}

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // The drawing's proportions are kept: one of 24 by 12 asked for at 16 by 16 gives 16 by 8.
        // A drawing that did not load has no size, and the request is returned unchanged.
        const QSize drawing = renderer().defaultSize();
        return drawing.isEmpty() ? size : drawing.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels here.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty())
            return {};
        // The key holds device pixels but neither mode nor scale, so one normal rendering serves
        // them all; both are applied further down to this function's own copy.
        const QString key = QStringLiteral("zorvel-bundled:%1:%2x%3").arg(m_path).arg(actual.width()).arg(actual.height());
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            QImage image(actual, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and the SVG paints over just part of them.
            image.fill(Qt::transparent);
            {
                // The inner scope ends the painter before the image is moved into the pixmap.
                QPainter p(&image);
                renderer().render(&p, QRectF(QPointF(), QSizeF(actual)));
            }
            pixmap = QPixmap::fromImage(std::move(image));
            QPixmapCache::insert(key, pixmap);
        }
        // The other modes follow the current style and palette, so they are not kept.
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        // Set last and on the local copy, which detaches from the cached pixmap. With scale 2, 32
        // device pixels then draw as 16 logical ones.
        pixmap.setDevicePixelRatio(scale > 0 ? scale : 1.0);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Renders at the device's resolution to stay sharp on a scaled screen. The result can be
        // smaller than the rectangle in one direction, so it is centred: 16 by 8 in a 16 by 16
        // rectangle starts 4 pixels down.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        const QSizeF shown = pm.deviceIndependentSize();
        painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2), pm);
    }

    bool isNull() override { return !renderer().isValid(); }
    QString key() const override { return QStringLiteral("zorvel-bundled-symbol"); }
    QIconEngine *clone() const override { return new BundledSymbolEngine(m_path); }

private:
    QSvgRenderer &renderer() const { return drawing(m_path); }

    QString m_path;
};

// The resource holding the symbol's drawing; empty when there is none.
QString bundledPath(const QString &symbol)
{
    // The static makes the registration run once, before the first lookup of a resource. C++
    // guards its initialisation, so the worker and the GUI thread may both arrive here first.
    static const bool registered = (initSymbolResources(), true);
    Q_UNUSED(registered);
    const QString path = QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
    return !symbol.isEmpty() && QFile::exists(path) ? path : QString();
}

} // namespace

QIcon bundledSymbolIcon(const QString &symbol)
{
    const QString path = bundledPath(symbol);
    // The QIcon takes ownership of the engine.
    return path.isEmpty() ? QIcon() : QIcon(new BundledSymbolEngine(path));
}

void parseSymbolsAhead()
{
    const QStringList symbols = symbolNames();
    // The names are captured by value because the job runs on after this function returns. The
    // application object must exist already, or drawing() could not move the renderers to its
    // thread.
    QThreadPool::globalInstance()->start([symbols] {
        for (const QString &symbol : symbols) {
            if (const QString path = bundledPath(symbol); !path.isEmpty())
                drawing(path);
        }
    });
}

// The order is by name first, then by form: "tray" tries mail-inbox-symbolic, mail-inbox,
// folder-inbox-symbolic and folder-inbox, then the bundled drawing. An empty list, as for
// "circle", goes straight to the drawing.
QIcon symbolIcon(const QString &symbol)
{
    const auto names = themeNames().constFind(symbol);
    if (names == themeNames().constEnd())
        return {};
    for (const QString &name : *names) {
        for (const QString &themed : {name + QStringLiteral("-symbolic"), name}) {
            if (QIcon::hasThemeIcon(themed))
                return QIcon::fromTheme(themed);
        }
    }
    return bundledSymbolIcon(symbol);
}

QIcon tintedSymbolIcon(const QString &symbol, DynamicColor tint)
{
    // Checked up front so that an unknown name gives a plain empty icon instead of one whose
    // engine has nothing to draw.
    if (symbolIcon(symbol).isNull())
        return {};
    return QIcon(new TintedSymbolEngine(symbol, tint));
}

QStringList symbolNames()
{
    QStringList names = themeNames().keys();
    // QHash has no stable order, so the list is sorted to come out the same on each run.
    names.sort();
    return names;
}

QPixmap symbolPixmap(const QString &symbol, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    if (pixelSize <= 0)
        return {};
    // Whatever changes the pixels is in the key. The theme name makes a theme switch miss the old
    // entries, and the ratio separates 16 at 2.0 from 32 at 1.0, which have equal pixels but
    // different logical sizes.
    const QString key = QStringLiteral("zorvel-symbol:%1:%2:%3:%4:%5")
                            .arg(symbol, QIcon::themeName())
                            .arg(pixelSize)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QIcon icon = symbolIcon(symbol);
    if (icon.isNull())
        return {};
    // Rounded up so that a fractional ratio does not cut the symbol short: 15 at 1.5 is 22.5, so
    // 23 pixels.
    const int device = qCeil(pixelSize * devicePixelRatio);
    QImage image = icon.pixmap(QSize(device, device)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An icon can come back in another size than asked, for instance when a theme has just small
    // images. It is scaled to fit with its proportions kept, so 16 by 12 becomes 32 by 24 for a
    // request of 32.
    if (image.size() != QSize(device, device))
        image = image.scaled(device, device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    {
        QPainter tint(&image);
        // SourceIn keeps the shape's coverage and takes the colour from the fill, with the two
        // alphas multiplied. A half-covered edge pixel stays at 0.5 under an opaque colour and
        // becomes 0.175 under one at 0.35. The icon's own colours are lost, which gives theme
        // icons and bundled drawings the same look.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void drawSymbol(QPainter &painter, const QRectF &box, const QString &symbol, int pixelSize, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbolPixmap(symbol, pixelSize, color, ratio);
    if (pixmap.isNull())
        return;
    // Centred by the pixmap's real size, not by pixelSize: it may not be square, and 23 device
    // pixels at 1.5 span about 15.3 logical ones instead of 15.
    const QSizeF size = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), pixmap);
}
