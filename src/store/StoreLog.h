#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

// The store's log channel ("<app id>.store"): the error sink, account removal, the own account.
Q_DECLARE_LOGGING_CATEGORY(storeLog)
// Answers of the relay and own-account service ("<app id>.relay").
Q_DECLARE_LOGGING_CATEGORY(relayLog)

// An error's plain description for the log (its type and values, never the user sentence,
// never a token): ZorvelError::logText, else what(), else a fixed text.
QString errorText(const std::exception_ptr &error);
QString errorText(const std::exception &error);

// An error's sentence for the user: ZorvelError::userText, else what(), else a fixed text.
QString userErrorText(const std::exception_ptr &error);
