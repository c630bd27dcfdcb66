#pragma once

#include <QUrl>

#include <functional>

class MailStore;

// Pages of the application's own service that the settings link to, opened in the default browser.
namespace ServiceLinks {

// The service's root page and its privacy policy ("/policy" appended to the base path).
QUrl website(const MailStore &store);
QUrl privacyPolicy(const MailStore &store);

void open(const QUrl &url);
// Replaces the browser (tests record what would open); an empty function restores it.
void setOpener(std::function<void(const QUrl &)> opener);

} // namespace ServiceLinks
