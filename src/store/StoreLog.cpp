/*
 * Defines the two log channels and turns caught errors into text. The exception_ptr overload for
 * the log unwraps the error and hands it to the reference overload; the user's sentence takes a
 * separate path.
 */
#include "StoreLog.h"

#include <QCoreApplication>

#include "model/ZorvelError.h"

#include <typeinfo>

// The QtInfoMsg threshold keeps debug messages off by default, among them the relay's answer
// statuses, until a logging rule enables them.
Q_LOGGING_CATEGORY(storeLog, ZORVEL_APP_ID ".store", QtInfoMsg)
Q_LOGGING_CATEGORY(relayLog, ZORVEL_APP_ID ".relay", QtInfoMsg)

QString errorText(const std::exception &error)
{
    if (const auto *z = dynamic_cast<const ZorvelError *>(&error))
        return z->logText();
    return QString::fromUtf8(typeid(error).name()) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    // Tested first because rethrow_exception must not be given a null pointer.
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QString userErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZorvelError &e) {
        return e.userText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QCoreApplication::translate("MailStore", "An unknown error occurred.");
}
