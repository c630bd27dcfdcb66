#include "Logging.h"

Q_LOGGING_CATEGORY(lcModel, ZORVEL_APP_ID ".model", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGmail, ZORVEL_APP_ID ".gmail", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, ZORVEL_APP_ID ".auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKeys, ZORVEL_APP_ID ".keys", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMime, ZORVEL_APP_ID ".mime", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, ZORVEL_APP_ID ".store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRelay, ZORVEL_APP_ID ".relay", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, ZORVEL_APP_ID ".platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, ZORVEL_APP_ID ".app", QtInfoMsg)
