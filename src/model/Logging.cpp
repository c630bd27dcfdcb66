/*
 * Defines the lcModel category with info as its lowest enabled level.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcModel, ZORVEL_APP_ID ".model", QtInfoMsg)
