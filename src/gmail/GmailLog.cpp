/*
 * Defines three logging categories whose debug output is off by default.
 */
#include "GmailLog.h"

Q_LOGGING_CATEGORY(lcGmail, ZORVEL_APP_ID ".gmail", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, ZORVEL_APP_ID ".auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKeys, ZORVEL_APP_ID ".keys", QtInfoMsg)
