#include "PlainText.h"

#include <QRegularExpression>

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

namespace {

// Every "<style ...>...</style>" block cut out, left to right; a block without its end stops the
// cutting, as nothing after it could end one either. One pass: no search starts again from the top.
QString withoutStyleBlocks(const QString &s)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype open = s.indexOf(QLatin1String("<style"), 0, Qt::CaseInsensitive); open >= 0;) {
        const qsizetype gt = s.indexOf(u'>', open + 6);
        const qsizetype close = gt < 0 ? -1 : s.indexOf(QLatin1String("</style>"), gt + 1, Qt::CaseInsensitive);
        if (close < 0)
            break;
        out += QStringView(s).sliced(from, open - from);
        from = close + 8;
        open = s.indexOf(QLatin1String("<style"), from, Qt::CaseInsensitive);
    }
    if (from == 0)
        return s;
    out += QStringView(s).sliced(from);
    return out;
}

// Every "<...>" with something inside cut out; a "<" with no ">" after it ends the cutting.
QString withoutTags(const QString &s)
{
    QString out;
    out.reserve(s.size());
    qsizetype from = 0;
    for (qsizetype lt = s.indexOf(u'<'); lt >= 0;) {
        const qsizetype gt = s.indexOf(u'>', lt + 1);
        if (gt < 0)
            break;
        if (gt == lt + 1) { // "<>" is text
            lt = s.indexOf(u'<', lt + 1);
            continue;
        }
        out += QStringView(s).sliced(from, lt - from);
        from = gt + 1;
        lt = s.indexOf(u'<', from);
    }
    out += QStringView(s).sliced(from);
    return out;
}

} // namespace

QString plainText(const QString &fromHTML)
{
    // Every expression here is linear in the body: the runs are single and the bounded text between
    // tags is cut by the scans above, which never go back.
    static const QRegularExpression br(QStringLiteral("<br\\s*+/?>"), QRegularExpression::CaseInsensitiveOption);
    // A quote and a heading end a line at both ends: an attribution above a quote, or the text after
    // a heading, is a line of its own.
    static const QRegularExpression block(
        QStringLiteral("(<(?:div|p|tr|li|blockquote|h[1-6])[\\s>]|</(?:blockquote|h[1-6])>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blankRun(QStringLiteral("\n{3,}"));

    QString s = withoutStyleBlocks(fromHTML);
    s.replace(br, QStringLiteral("\n"));
    // Qt has no "$0": the outer group stands for the whole match.
    s.replace(block, QStringLiteral("\n\\1"));
    s = withoutTags(s);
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
