#pragma once

#include "model/Logging.h"

#include <QString>

#include <exception>

// The store's one log channel ("<app id>.store"); the error sink and account removal write here.
inline const QLoggingCategory &storeLog()
{
    return lcStore();
}

// An error's plain description for the log (its type and values, never the user sentence,
// never a token): ZorvelError::logText, else what(), else a fixed text.
QString errorText(const std::exception_ptr &error);
QString errorText(const std::exception &error);

// An error's sentence for the user: ZorvelError::userText, else what(), else a fixed text.
QString userErrorText(const std::exception_ptr &error);
