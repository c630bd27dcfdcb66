#pragma once

#include "model/AppSettings.h"
#include "store/LinkOpener.h"

#include <QStringList>

#include <functional>

class LinkLauncher;

// The one link policy for URLs from mail content. Web links (http, https) follow the browser
// setting, read at each call: Chrome is started from its installed desktop entry with the URL as
// one argument; without it, and for the other settings, the default browser opens the link. Mail
// and telephone links go to the desktop's handlers; every other scheme is dropped.
class DesktopLinkOpener : public LinkOpener
{
public:
    using BrowserChoice = std::function<AppSettings::LinkOpening()>;

    explicit DesktopLinkOpener(BrowserChoice browserChoice, LinkLauncher *launcher = nullptr,
                               QStringList applicationFolders = {});

    void openLink(const QUrl &url) override;

private:
    bool startChrome(const QUrl &url);

    BrowserChoice m_browserChoice;
    LinkLauncher *m_launcher;
    QStringList m_applicationFolders;
};
