#pragma once

#include <QString>

// "<version> (<build>)": the project version and the build number the build was configured with.
QString versionText();
// The same text from its two parts; either may be empty.
QString versionText(const QString &shortVersion, const QString &build);
