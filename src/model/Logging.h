#pragma once

#include <QLoggingCategory>

// Each layer declares its own categories, named "<app id>.<area>" (gmail/GmailLog.h,
// store/StoreLog.h, platform/PlatformLog.h). Debug is off by default because debug lines may
// carry account addresses or search text; QT_LOGGING_RULES turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcModel)
