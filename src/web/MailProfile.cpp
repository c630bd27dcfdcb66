#include "MailProfile.h"

#include "MailScheme.h"
#include "MailSchemeHandler.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace MailProfile {

namespace {

struct Instance
{
    QWebEngineProfile *profile = nullptr;
    MailSchemeHandler *handler = nullptr;
};

Instance &instance()
{
    static Instance made = [] {
        Instance in;
        // Parented to the application so it goes before QtWebEngine shuts down.
        in.profile = new QWebEngineProfile(QCoreApplication::instance());
        in.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        in.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        in.profile->setSpellCheckEnabled(false);
        in.profile->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest &) { return false; });
        QObject::connect(in.profile, &QWebEngineProfile::downloadRequested, in.profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });

        QWebEngineSettings *s = in.profile->settings();
        using S = QWebEngineSettings;
        for (auto off : { S::JavascriptEnabled, S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard,
                          S::JavascriptCanPaste, S::LocalStorageEnabled, S::LocalContentCanAccessRemoteUrls,
                          S::LocalContentCanAccessFileUrls, S::HyperlinkAuditingEnabled, S::ErrorPageEnabled,
                          S::PluginsEnabled, S::FullScreenSupportEnabled, S::ScreenCaptureEnabled, S::WebGLEnabled,
                          S::AutoLoadIconsForPage, S::TouchIconsEnabled, S::FocusOnNavigationEnabled,
                          S::AllowRunningInsecureContent, S::AllowGeolocationOnInsecureOrigins,
                          S::AllowWindowActivationFromJavaScript, S::ShowScrollBars, S::DnsPrefetchEnabled,
                          S::PdfViewerEnabled, S::NavigateOnDropEnabled, S::ScrollAnimatorEnabled })
            s->setAttribute(off, false);
        s->setAttribute(S::AutoLoadImages, true);
        s->setAttribute(S::PlaybackRequiresUserGesture, true);
        // Chromium hands a click on a scheme it cannot load (mailto:, tel:, any custom one) to an
        // external-protocol path that asks acceptNavigationRequest only under this policy; with
        // schemes disallowed such a left click is dropped before the page hears of it. The page
        // refuses every link navigation and reports it, so nothing opens outside the link opener.
        s->setUnknownUrlSchemePolicy(S::AllowUnknownUrlSchemesFromUserInteraction);
        const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        s->setFontFamily(S::StandardFont, general);
        s->setFontFamily(S::SansSerifFont, general);

        in.handler = new MailSchemeHandler(in.profile);
        in.profile->installUrlSchemeHandler(MailScheme::name, in.handler);
        return in;
    }();
    return made;
}

} // namespace

QWebEngineProfile *profile()
{
    return instance().profile;
}

MailSchemeHandler *schemeHandler()
{
    return instance().handler;
}

} // namespace MailProfile
