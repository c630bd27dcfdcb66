#pragma once

#include <QLoggingCategory>

// The Gmail layer's categories: requests, the token service, the keyring.
Q_DECLARE_LOGGING_CATEGORY(lcGmail)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcKeys)
