/*
 * Turns the chosen mode and the desktop's colour-scheme preference into the application palette.
 * The preference arrives over D-Bus in two ways, a read at construction and a change signal
 * afterwards; both pass through colorSchemeFromPortal() into setSystemScheme(). That stores it and
 * calls apply() only while the mode is System, whereas setAppearance() calls apply() every time.
 * apply() picks the palette and reports a light/dark change to listeners.
 */
#include "Appearance.h"

#include "PlatformLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

Appearance::Appearance(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    // Without a bus the system scheme stays NoPreference, and setAppearance() still works.
    if (!m_bus.isConnected())
        return;
    // Subscribed before the read, so a change made while the reply is under way is not missed.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readSystemScheme(true);
}

Appearance::ColorScheme Appearance::colorSchemeFromPortal(const QVariant &value)
{
    // For the number 1 wrapped twice, the loop below runs twice and leaves the plain number, which
    // maps to Dark. It gives up after eight levels.
    QVariant v = value;
    // The older Read method wraps the value in one more variant; unwrap whatever arrives.
    for (int depth = 0; depth < 8 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    const uint n = v.toUInt(&ok);
    // toUInt() also converts text such as "1", so a string is refused by its type.
    if (!ok || v.metaType().id() == QMetaType::QString)
        return ColorScheme::NoPreference;
    switch (n) {
    case 1: return ColorScheme::Dark;
    case 2: return ColorScheme::Light;
    default: return ColorScheme::NoPreference;
    }
}

void Appearance::readSystemScheme(bool readOne)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // The call is asynchronous, so the constructor returns before an answer is known. As a child
    // of this object the watcher goes away with it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, readOne](QDBusPendingCallWatcher *w) {
        // Deferred, because the watcher is still emitting the signal that runs this lambda.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
            // An error or an empty answer to ReadOne leads to one retry with Read; that pass has
            // readOne false, so it cannot retry again and leaves the scheme as it was.
            if (readOne) {
                readSystemScheme(false); // portals before version 2 have only Read
                return;
            }
            qCDebug(lcPlatform) << "appearance: no colour-scheme preference from the portal:" << reply.errorName();
            return;
        }
        setSystemScheme(colorSchemeFromPortal(reply.arguments().first()));
    });
}

void Appearance::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // SettingChanged reports other settings too, hence the check on both names.
    if (ns == appearanceNamespace && key == colorSchemeKey)
        setSystemScheme(colorSchemeFromPortal(QVariant::fromValue(value)));
}

void Appearance::setSystemScheme(ColorScheme scheme)
{
    if (scheme == m_systemScheme)
        return;
    // Kept even while Light or Dark is forced, so a later switch to System uses the current
    // preference.
    m_systemScheme = scheme;
    emit systemSchemeChanged(scheme);
    if (m_mode == AppearanceMode::System)
        apply();
}

void Appearance::setAppearance(AppearanceMode mode)
{
    m_mode = mode;
    apply();
}

void Appearance::apply()
{
    ColorScheme scheme = m_systemScheme;
    if (m_mode == AppearanceMode::Light)
        scheme = ColorScheme::Light;
    else if (m_mode == AppearanceMode::Dark)
        scheme = ColorScheme::Dark;

    switch (scheme) {
    case ColorScheme::Dark: QGuiApplication::setPalette(darkPalette()); break;
    case ColorScheme::Light: QGuiApplication::setPalette(lightPalette()); break;
    case ColorScheme::NoPreference: QGuiApplication::setPalette(QPalette()); break; // the platform's own
    }
    // Read after setPalette(), so with no preference it judges the platform's own window colour: a
    // lightness of 240 is light, 30 is dark.
    const bool dark = scheme == ColorScheme::Dark
        || (scheme == ColorScheme::NoPreference && QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
    // m_applied makes the first call report its result even when it is light, which equals the
    // initial m_dark.
    if (dark != m_dark || !m_applied) {
        m_dark = dark;
        m_applied = true;
        emit darkChanged(dark);
    }
}

QPalette Appearance::lightPalette()
{
    // Positional order: window text, button, light, dark, mid, text, bright text, base, window.
    // These colours go to every colour group, so the Disabled ones below are set afterwards.
    QPalette p(QColor(0x1d, 0x1d, 0x1f), QColor(0xf0, 0xf0, 0xf0), QColor(Qt::white), QColor(0xa0, 0xa0, 0xa0),
               QColor(0xc8, 0xc8, 0xc8), QColor(0x1d, 0x1d, 0x1f), QColor(Qt::white), QColor(Qt::white), QColor(0xf5, 0xf5, 0xf7));
    p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf7));
    p.setColor(QPalette::Highlight, QColor(0x0a, 0x64, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x0a, 0x64, 0xd6));
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x85));
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe0));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xa0, 0xa0, 0xa5));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xa0, 0xa0, 0xa5));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa0, 0xa0, 0xa5));
    return p;
}

QPalette Appearance::darkPalette()
{
    // Same argument order as in lightPalette(), but with the base darker than the window instead
    // of lighter.
    QPalette p(QColor(0xe8, 0xe8, 0xea), QColor(0x3a, 0x3a, 0x3c), QColor(0x55, 0x55, 0x58), QColor(0x1c, 0x1c, 0x1e),
               QColor(0x2c, 0x2c, 0x2e), QColor(0xe8, 0xe8, 0xea), QColor(Qt::white), QColor(0x1e, 0x1e, 0x1e), QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2c));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7c, 0xf6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xa0, 0x8c, 0xff));
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6e, 0x6e, 0x73));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x6e, 0x73));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x6e, 0x73));
    return p;
}
