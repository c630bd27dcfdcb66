#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The own-account store as the mail store uses it: linking each added Gmail account and
// unlinking each removed one. The application installs the real one; without it the store
// behaves as with no own-account session (link gives false, unlink gives true, nothing sent).
class OwnAccountLink
{
public:
    virtual ~OwnAccountLink();
    // True when the own account took the link. Throws RelayClient::Failure, a transport or a
    // decoding error.
    virtual QCoro::Task<bool> linkAccount(QString idToken, std::optional<QString> serverAuthCode) = 0;
    // Never throws.
    virtual QCoro::Task<bool> unlinkAccount(QString email) = 0;
};
