/*
 * Holds the main window's state and connects it to the mail store. Layout values are read from
 * QSettings once at construction and written back on each change. Two store signals drive the
 * rest: a changed error message starts or stops the banner's wait, and a compose request becomes a
 * compose context here. The banner's end is measured on the store's clock, with the timer as a
 * mere wake-up. Selections, refreshes and error clearing go straight to the store.
 */
#include "viewmodels/RootViewModel.h"

#include "model/Clock.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"

#include <QSettings>

#include <cmath>

namespace {

const QString sidebarShownKey = QStringLiteral("mac.sidebarShown");
const QString sidebarWidthKey = QStringLiteral("mac.sidebarWidth");
const QString listWidthKey = QStringLiteral("mac.listWidth");

// QWIDGETSIZE_MAX without pulling in Widgets.
constexpr double largestWidgetSize = (1 << 24) - 1;

} // namespace

RootViewModel::RootViewModel(MailStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Reading happens before any signal is connected, so the window finds its stored layout as
    // soon as the object exists.
    QSettings settings;
    m_sidebarShown = settings.value(sidebarShownKey, true).toBool();
    m_sidebarWidth = storedWidth(settings.value(sidebarWidthKey), defaultSidebarWidth);
    m_listWidth = storedWidth(settings.value(listWidthKey), defaultListWidth);

    m_errorTimer.setSingleShot(true);
    connect(&m_errorTimer, &QTimer::timeout, this, &RootViewModel::expireError);
    connect(&store, &MailStore::errorMessageChanged, this, &RootViewModel::errorChanged);
    connect(&store, &MailStore::composeRequestedChanged, this, &RootViewModel::openRequestedCompose);
    // The store may already hold a message from before the connection; this call starts its wait
    // too.
    errorChanged();
}

double RootViewModel::storedWidth(const QVariant &value, double fallback)
{
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double width = value.toDouble(&ok);
    // NaN needs the isfinite test, since it compares false with both limits and would pass them.
    // The column minimum and maximum are not applied here: a stored 50 is returned as 50.
    if (!ok || !std::isfinite(width) || width < 0 || width > largestWidgetSize)
        return fallback;
    return width;
}

void RootViewModel::toggleSidebar()
{
    m_sidebarShown = !m_sidebarShown;
    QSettings().setValue(sidebarShownKey, m_sidebarShown);
    emit sidebarShownChanged(m_sidebarShown);
}

// No signal and no range check: the width is kept and stored as given, and storedWidth judges it
// at the next start.
void RootViewModel::setSidebarWidth(double width)
{
    m_sidebarWidth = width;
    QSettings().setValue(sidebarWidthKey, width);
}

void RootViewModel::setListWidth(double width)
{
    m_listWidth = width;
    QSettings().setValue(listWidthKey, width);
}

void RootViewModel::setShowAccounts(bool show)
{
    if (m_showAccounts == show)
        return;
    m_showAccounts = show;
    emit showAccountsChanged(show);
}

void RootViewModel::requestCompose(const ComposeContext &context)
{
    // Replacing an edited compose window would drop the user's unsent text without asking.
    if (m_compose && m_composeHasChanges) {
        emit raiseCompose();
        return;
    }
    setCompose(context);
}

void RootViewModel::setCompose(std::optional<ComposeContext> context)
{
    // Closing when nothing is open emits nothing, while replacing one context with another does
    // emit.
    if (!m_compose && !context)
        return;
    m_compose = std::move(context);
    // The flag belongs to the previous window. Left set, it would make requestCompose raise the
    // new, untouched window instead of replacing it.
    m_composeHasChanges = false;
    emit composeChanged();
}

// Takes up the store's compose request. With a label mailbox selected, the message starts from
// that mailbox's account; otherwise the context keeps its default account.
void RootViewModel::openRequestedCompose()
{
    if (!m_store.composeRequested())
        return;
    if (!m_store.accounts().isEmpty()) {
        ComposeContext context;
        const std::optional<Mailbox> &mailbox = m_store.selectedMailbox();
        if (mailbox && mailbox->kind() == Mailbox::Kind::label)
            context.account = mailbox->account();
        requestCompose(context);
    }
    // The request is used up in every case, also when there is no account or an edited window was
    // raised instead. Should clearing it signal a change again, the check at the top ends that
    // call.
    m_store.setComposeRequested(false);
}

void RootViewModel::selectUnified()
{
    m_store.setSelectedMailbox(Mailbox::unified());
}

void RootViewModel::selectAccountInbox(int index)
{
    const QList<MailAccount> &accounts = m_store.accounts();
    // Shortcuts reach the first eight accounts at most, indexes 0 to 7.
    if (index < 0 || index >= accounts.size() || index >= 8)
        return;
    m_store.setSelectedMailbox(Mailbox::label(accounts.at(index).email, QStringLiteral("INBOX")));
}

void RootViewModel::refreshAll()
{
    startInBackground(m_store.refreshAll(true), QStringLiteral("refresh from the keyboard"));
}

void RootViewModel::startup()
{
    if (m_store.accounts().isEmpty())
        setShowAccounts(true);
    else
        startInBackground(m_store.refreshAll(false), QStringLiteral("first refresh"));
}

void RootViewModel::clearError()
{
    m_store.setErrorMessage(std::nullopt);
}

// Brings the wait in line with the store's message: no message ends it, a hidden banner starts
// none, and a new text gets the full 6000 ms.
void RootViewModel::errorChanged()
{
    const std::optional<QString> &message = m_store.errorMessage();
    if (!message) {
        m_errorKey.reset();
        m_errorTimer.stop();
        return;
    }
    if (!m_errorShown)
        return;
    // The wait is keyed by the text: the same text again keeps the running wait.
    if (m_errorKey == message)
        return;
    m_errorKey = message;
    // The deadline uses the monotonic clock, so changing the system time neither shortens nor
    // extends the banner.
    m_errorDeadline = m_store.clock().monotonicMilliseconds() + qint64(errorSeconds * 1000);
    m_errorTimer.start(int(errorSeconds * 1000));
}

void RootViewModel::setErrorShown(bool shown)
{
    if (m_errorShown == shown)
        return;
    m_errorShown = shown;
    // Forgetting the key makes errorChanged treat the current message as new. Otherwise a banner
    // shown again would match its old key and never get a running timer.
    m_errorKey.reset();
    m_errorTimer.stop();
    errorChanged();
}

void RootViewModel::expireError()
{
    if (!m_store.errorMessage() || !m_errorKey)
        return;
    // The timer can fire a little early, as Qt's coarse timers allow. If it wakes at 5800 ms, 200
    // ms are left and it is started again for those.
    const qint64 left = m_errorDeadline - m_store.clock().monotonicMilliseconds();
    if (left > 0) {
        m_errorTimer.start(int(left));
        return;
    }
    m_store.setErrorMessage(std::nullopt);
}

void RootViewModel::enterBackground()
{
    m_backgroundedAt = m_store.clock().now();
}

void RootViewModel::becomeActive()
{
    // An open compose window keeps the selection as it is, however long the window was away.
    if (!m_backgroundedAt || m_compose)
        return;
    // An absence of exactly 600 seconds already resets; 599 does not.
    if (m_store.clock().now().secondsSince(*m_backgroundedAt) < resetSeconds)
        return;
    m_store.setSelectedThread(std::nullopt);
    m_store.setSelectedMailbox(Mailbox::unified());
}
