#pragma once

#include <QString>

// A tool tip that shows `text` as it stands: Qt reads a tool tip that looks like markup as rich
// text, and names, addresses and file names from mail must never be read as markup.
inline QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
