/*
 * Formats the version and build number for display, with fallback macros so it compiles when the
 * build defines neither.
 */
#include "AppVersion.h"

#ifndef ZORVEL_VERSION
#define ZORVEL_VERSION ""
#endif
#ifndef ZORVEL_BUILD_NUMBER
#define ZORVEL_BUILD_NUMBER ""
#endif

QString versionText()
{
    return versionText(QStringLiteral(ZORVEL_VERSION), QStringLiteral(ZORVEL_BUILD_NUMBER));
}

QString versionText(const QString &shortVersion, const QString &build)
{
    return shortVersion + QStringLiteral(" (") + build + u')';
}
