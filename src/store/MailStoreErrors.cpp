#include "MailStore.h"

#include "gmail/AuthError.h"
#include "gmail/Keychain.h"
#include "StoreLog.h"
#include "gmail/TransportError.h"

namespace {

enum class Route { MarkSignIn, Drop, DropWhenQuiet, Show };

Route routeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &e) {
        switch (e.kind()) {
        case AuthError::Kind::SignInAgain:
        case AuthError::Kind::NoToken:
            return Route::MarkSignIn;
        case AuthError::Kind::KeychainUnavailable:
            return Route::DropWhenQuiet;
        case AuthError::Kind::RefreshFailed:
            return Route::Show;
        }
    } catch (const CancellationError &) {
        return Route::Drop;
    } catch (const TransportError &e) {
        if (e.code() == QNetworkReply::OperationCanceledError)
            return Route::Drop;
        return isTransient(e) ? Route::DropWhenQuiet : Route::Show;
    } catch (const Keychain::Unavailable &) {
        // The store's own keychain calls fail this way; same meaning as the token service's case.
        return Route::DropWhenQuiet;
    } catch (...) {
    }
    return Route::Show;
}

} // namespace

void MailStore::reportError(std::exception_ptr error, const QString &account, bool quiet)
{
    if (!error)
        return;
    qCCritical(storeLog).noquote() << account + QStringLiteral(": ") + errorText(error);

    // The account was removed while its request ran: "sign in again" or any other text about it
    // would be about an account the user no longer has.
    if (!account.isEmpty() && !hasAccount(account))
        return;

    switch (routeOf(error)) {
    case Route::MarkSignIn:
        if (account.isEmpty())
            break;
        if (!m_needsSignIn.contains(account)) {
            mutateNeedsSignIn([&](QSet<QString> &s) { s.insert(account); });
            setErrorMessage(userErrorText(error));
        }
        return;
    case Route::Drop:
        return;
    case Route::DropWhenQuiet:
        if (quiet)
            return;
        break;
    case Route::Show:
        break;
    }
    setErrorMessage(userErrorText(error));
}
