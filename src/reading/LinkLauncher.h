#pragma once

#include <QStringList>
#include <QUrl>

// What link opening asks of the desktop: the default handler for a URL, or a program started
// directly with its arguments (never through a shell). Tests install a recording one.
class LinkLauncher
{
public:
    virtual ~LinkLauncher() = default;
    virtual void openWithDefaultHandler(const QUrl &url) = 0;
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

    // QDesktopServices and QProcess.
    static LinkLauncher &system();
};
