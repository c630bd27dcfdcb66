/*
 * Defines the shared logging category; by default, debug messages are off.
 */
#include "PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, ZORVEL_APP_ID ".platform", QtInfoMsg)
