#pragma once

#include "store/AppearanceSink.h"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

class QDBusVariant;

// Light, dark or the desktop's preference, applied as the application palette. The
// preference is the XDG desktop portal's org.freedesktop.appearance color-scheme, followed live.
class Appearance : public QObject, public AppearanceSink
{
    Q_OBJECT
public:
    enum class ColorScheme { NoPreference, Dark, Light };
    Q_ENUM(ColorScheme)

    explicit Appearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void setAppearance(AppearanceMode mode) override;
    AppearanceMode mode() const { return m_mode; }
    ColorScheme systemScheme() const { return m_systemScheme; }
    bool isDark() const { return m_dark; }

    // The portal's value with every variant level removed: 1 dark, 2 light, anything else none.
    static ColorScheme colorSchemeFromPortal(const QVariant &value);
    static QPalette lightPalette();
    static QPalette darkPalette();

signals:
    // For views that paint their own colours (message bodies).
    void darkChanged(bool dark);
    void systemSchemeChanged(Appearance::ColorScheme scheme);

private:
    void readSystemScheme(bool readOne);
    void setSystemScheme(ColorScheme scheme);
    void apply();
    Q_SLOT void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

    QDBusConnection m_bus;
    AppearanceMode m_mode = AppearanceMode::System;
    ColorScheme m_systemScheme = ColorScheme::NoPreference;
    bool m_dark = false;
    bool m_applied = false;
};
