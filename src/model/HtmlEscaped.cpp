/*
 * Escapes a copy of the text in four whole-string passes, leaving the argument unchanged.
 */
#include "HtmlEscaped.h"

QString htmlEscaped(const QString &text)
{
    QString s = text;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}
