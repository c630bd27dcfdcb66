#pragma once

#include <QLoggingCategory>

// The desktop stand-ins' one category.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
