#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

// Where grabs for a person to look at go: $ZORVEL_SCREENSHOT_DIR, else <build>/screenshots.
inline QString screenshotPath(const QString &name)
{
    QString dir = qEnvironmentVariable("ZORVEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
#ifdef ZORVEL_DEFAULT_SCREENSHOT_DIR
        dir = QStringLiteral(ZORVEL_DEFAULT_SCREENSHOT_DIR);
#else
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
#endif
    QDir().mkpath(dir);
    return QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
}

// Saves a grab as <name>.png there; returns the path, or an empty string when it was not written.
inline QString saveScreenshot(const QImage &image, const QString &name)
{
    const QString path = screenshotPath(name);
    return image.save(path, "PNG") ? path : QString();
}
