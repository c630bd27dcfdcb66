#include "DesktopLinkOpener.h"

#include "DesktopEntry.h"
#include "LinkLauncher.h"

DesktopLinkOpener::DesktopLinkOpener(BrowserChoice browserChoice, LinkLauncher *launcher,
                                     QStringList applicationFolders)
    : m_browserChoice(std::move(browserChoice))
    , m_launcher(launcher ? launcher : &LinkLauncher::system())
    , m_applicationFolders(std::move(applicationFolders))
{
}

void DesktopLinkOpener::openLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const auto choice = m_browserChoice ? m_browserChoice() : AppSettings::LinkOpening::inApp;
        // There is no Safari here; that choice, and the in-app one, mean the default browser.
        if (choice == AppSettings::LinkOpening::chrome && startChrome(url))
            return;
        m_launcher->openWithDefaultHandler(url);
    } else if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) {
        m_launcher->openWithDefaultHandler(url);
    }
}

bool DesktopLinkOpener::startChrome(const QUrl &url)
{
    for (const char *name : { "google-chrome.desktop", "com.google.Chrome.desktop" }) {
        const DesktopEntry entry = DesktopEntry::find(QLatin1String(name), m_applicationFolders);
        if (!entry.isValid())
            continue;
        QStringList command = entry.commandFor(url.toString(QUrl::FullyEncoded));
        if (command.isEmpty())
            continue;
        const QString program = command.takeFirst();
        // Started failing counts as found: the link is not opened twice. A failure is not reported.
        m_launcher->startDetached(program, command);
        return true;
    }
    return false;
}
