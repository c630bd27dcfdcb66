#pragma once

#include <QString>

// The reverse-DNS application id, fixed at build time (CMake ZORVEL_APP_ID).
// It names the data folders, the keyring services, the log categories and the .desktop file.
inline QString appId()
{
    return QStringLiteral(ZORVEL_APP_ID);
}
