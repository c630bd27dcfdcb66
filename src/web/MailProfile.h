#pragma once

class MailSchemeHandler;
class QWebEngineProfile;

// The one off-the-record profile used only for mail: page scripts, favicons, DNS prefetch, link
// pings, local files and local storage off; cookies refused; downloads cancelled; the private
// scheme's handler installed. Made on first use, so the start path never loads QtWebEngine.
namespace MailProfile {

QWebEngineProfile *profile();
MailSchemeHandler *schemeHandler();

} // namespace MailProfile
