// Out-of-line parts of the interfaces through which the store reaches platform services.
#include "AppearanceSink.h"
#include "BadgeSink.h"
#include "GoogleSignInClient.h"
#include "LinkOpener.h"
#include "NetworkMonitor.h"
#include "OwnAccountLink.h"
#include "PushChannel.h"
#include "WakeSource.h"

// Anchors the virtual destructors of the platform interfaces in one source file, so the headers
// only declare them, and supplies the texts and constructor of the Google sign-in error types.
AppearanceSink::~AppearanceSink() = default;
BadgeSink::~BadgeSink() = default;
GoogleSignInClient::~GoogleSignInClient() = default;
LinkOpener::~LinkOpener() = default;
NetworkMonitor::~NetworkMonitor() = default;
OwnAccountLink::~OwnAccountLink() = default;
PushChannel::~PushChannel() = default;
WakeSource::~WakeSource() = default;

QString GoogleSignInCancelled::logText() const
{
    // There is no default label, so a compiler can warn when a Reason lacks a case; a value that
    // matches none falls through to the user's sentence.
    switch (m_reason) {
    case Reason::UserCancelled: return QStringLiteral("sign-in cancelled by the user");
    case Reason::AccessDenied: return QStringLiteral("sign-in declined at Google (access_denied)");
    case Reason::TimedOut: return QStringLiteral("sign-in timed out waiting for the browser");
    }
    return userText();
}

GoogleSignInError::GoogleSignInError(QString userText, QString logText)
    : m_userText(std::move(userText)), m_logText(std::move(logText))
{
}
