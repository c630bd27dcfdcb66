/*
 * Reduces HTML to plain text by pattern replacement, without parsing it. htmlToText first cuts off
 * the Gmail quote and signature by their class names, then gives what is left to plainText, which
 * relies on the order of its replacements.
 */
#include "PlainText.h"

#include <QRegularExpression>

// The order matters: "&amp;" comes last, so "&amp;lt;" ends as the literal "&lt;" and is not
// decoded a second time to "<".
const QList<std::pair<QString, QString>> htmlEntityTable = {
    {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
    {QStringLiteral("&#39;"), QStringLiteral("'")},
    {QStringLiteral("&quot;"), QStringLiteral("\"")},
    {QStringLiteral("&lt;"), QStringLiteral("<")},
    {QStringLiteral("&gt;"), QStringLiteral(">")},
    {QStringLiteral("&amp;"), QStringLiteral("&")},
};

QString applyHtmlEntities(QString text)
{
    for (const auto &[entity, replacement] : htmlEntityTable)
        text.replace(entity, replacement);
    return text;
}

QString plainText(const QString &fromHTML)
{
    static const QRegularExpression style(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression block(QStringLiteral("(<(div|p|tr|li)[\\s>])"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blankRun(QStringLiteral("\n{3,}"));

    QString s = fromHTML;
    // Style elements go with their content; removing only the tags later would leave the CSS in
    // the text.
    s.remove(style);
    s.replace(br, QStringLiteral("\n"));
    // Qt has no "$0": the outer group stands for the whole match.
    s.replace(block, QStringLiteral("\n\\1"));
    s.remove(tag);
    // Entities are decoded after the tags are gone, so a written "&lt;b&gt;" survives as "<b>"
    // instead of being removed as a tag.
    s = applyHtmlEntities(std::move(s));
    s.replace(blankRun, QStringLiteral("\n\n"));
    return s.trimmed();
}

namespace MIME {

namespace {

// Cuts at the "<" that opens the element carrying `marker`; returns the cut point or -1.
qsizetype cutPoint(const QString &body, QLatin1StringView marker)
{
    const qsizetype at = body.indexOf(marker);
    if (at < 0)
        return -1;
    // A marker at position 0 is handled apart because lastIndexOf takes -1 as "start from the last
    // character".
    const qsizetype lt = at > 0 ? body.lastIndexOf(u'<', at - 1) : -1;
    return lt >= 0 ? lt : at;
}

} // namespace

HtmlSplit htmlToText(const QString &body, bool isHTML)
{
    if (!isHTML)
        return {body, {}, false};
    HtmlSplit out;
    QString rest = body;
    // The quote is cut first, so a signature inside the quoted message does not set the flag. The
    // quote keeps its HTML, while the signature's text is dropped.
    if (const qsizetype q = cutPoint(rest, QLatin1StringView("gmail_quote")); q >= 0) {
        out.quote = rest.mid(q);
        rest.truncate(q);
    }
    if (const qsizetype s = cutPoint(rest, QLatin1StringView("gmail_signature")); s >= 0) {
        rest.truncate(s);
        out.signature = true;
    }
    out.text = plainText(rest);
    return out;
}

} // namespace MIME
