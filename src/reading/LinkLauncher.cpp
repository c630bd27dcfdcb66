/*
 * Backs the launcher interface with Qt through one stateless object, built on the first call to
 * system() and handed to every later caller.
 */
#include "LinkLauncher.h"

#include <QDesktopServices>
#include <QProcess>

namespace {

class SystemLauncher : public LinkLauncher
{
public:
    void openWithDefaultHandler(const QUrl &url) override { QDesktopServices::openUrl(url); }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

} // namespace

LinkLauncher &LinkLauncher::system()
{
    static SystemLauncher launcher;
    return launcher;
}
