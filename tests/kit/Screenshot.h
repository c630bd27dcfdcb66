#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Saves a grab as <name>.png under $ZORVEL_SCREENSHOT_DIR (default <build>/screenshots), for a
// person to look at. Returns the file path, or an empty string when it could not be written.
inline QString saveScreenshot(const QImage &image, const QString &name)
{
    QString dir = qEnvironmentVariable("ZORVEL_SCREENSHOT_DIR");
#ifdef ZORVEL_DEFAULT_SCREENSHOT_DIR
    if (dir.isEmpty())
        dir = QStringLiteral(ZORVEL_DEFAULT_SCREENSHOT_DIR);
#endif
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}
