/*
 * Derives a single screen value from the two stores and announces it only when it differs from the
 * last one. Store signals run update(), which recomputes the screen from current state instead of
 * patching it, so the order in which those signals arrive does not matter. Sign-in failures take a
 * separate path: storeErrorChange() captures a store error while the master store is busy,
 * busyChange() drops it when the next step begins, and message() falls back to it.
 */
#include "GateModel.h"

#include "store/MailStore.h"
#include "store/MasterStore.h"

#include <QCoreApplication>

GateModel::GateModel(MailStore &store, MasterStore &master, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_master(master)
    , m_screen(screen())
{
    connect(&master, &MasterStore::loadedChanged, this, &GateModel::update);
    connect(&master, &MasterStore::pendingChanged, this, &GateModel::update);
    // Passed on separately because a new pending e-mail can leave the screen at Code, where
    // update() stays silent although codePrompt() has changed.
    connect(&master, &MasterStore::pendingChanged, this, &GateModel::pendingChanged);
    connect(&master, &MasterStore::sessionChanged, this, &GateModel::update);
    connect(&store, &MailStore::accountsChanged, this, &GateModel::update);
    connect(&master, &MasterStore::messageChanged, this, &GateModel::messageChanged);
    connect(&store, &MailStore::errorMessageChanged, this, &GateModel::storeErrorChange);
    connect(&master, &MasterStore::busyChanged, this, &GateModel::busyChange);
}

void GateModel::busyChange()
{
    // A new step starts without the last one's failure, as the own-account message does.
    if (m_master.busy() && m_signInError) {
        m_signInError.reset();
        emit messageChanged();
    }
    emit busyChanged();
}

void GateModel::storeErrorChange()
{
    // A cleared store error also clears the captured one; an error arriving while nothing runs
    // leaves the captured one as it was.
    const std::optional<QString> &error = m_store.errorMessage();
    if (!error || error->isEmpty()) {
        if (!m_signInError)
            return;
        m_signInError.reset();
    } else if (m_master.busy()) {
        m_signInError = error;
    } else {
        return;
    }
    emit messageChanged();
}

GateModel::Screen GateModel::choose(bool loaded, bool pending, bool session, bool hasAccounts)
{
    // The order is the priority: with loaded, pending and session all true the result is Code, not
    // Content.
    if (!loaded)
        return Screen::Loading;
    if (pending)
        return Screen::Code;
    if (session)
        return Screen::Content;
    return hasAccounts ? Screen::PickAccount : Screen::Welcome;
}

GateModel::Screen GateModel::screen() const
{
    return choose(m_master.loaded(), m_master.pending().has_value(), m_master.session().has_value(),
        !m_store.accounts().isEmpty());
}

void GateModel::update()
{
    const Screen now = screen();
    if (now == m_screen)
        return;
    m_screen = now;
    emit screenChanged();
}

std::optional<QString> GateModel::message() const
{
    if (m_master.message() && !m_master.message()->isEmpty())
        return m_master.message();
    return m_signInError;
}

bool GateModel::busy() const
{
    return m_master.busy();
}

QString GateModel::codePrompt() const
{
    const QString who
        = m_master.pending() ? m_master.pending()->email : QCoreApplication::translate("GateModel", "your account");
    return QCoreApplication::translate("GateModel", "We emailed a 6-digit code to %1.").arg(who);
}

bool GateModel::canVerify(const QString &code, bool busy)
{
    return !busy && MasterStore::trimmedCode(code).size() == 6;
}

QUrl GateModel::termsUrl() const
{
    QUrl u = m_master.relay().serviceBaseURL();
    // Appended to keep the base's own path: a base path of /api gives /api/terms.
    u.setPath(u.path() + QStringLiteral("/terms"));
    return u;
}

QUrl GateModel::privacyUrl() const
{
    QUrl u = m_master.relay().serviceBaseURL();
    u.setPath(u.path() + QStringLiteral("/policy"));
    return u;
}
