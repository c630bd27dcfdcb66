#pragma once

#include "model/HtmlEscaped.h"

#include <QList>
#include <QString>

#include <utility>

// The six entities of Gmail snippets and simple HTML, replaced in this order ("&amp;" last,
// so "&amp;lt;" becomes "&lt;").
extern const QList<std::pair<QString, QString>> htmlEntityTable;
QString applyHtmlEntities(QString text);

// The fixed HTML-to-plain-text reduction: style blocks out, line breaks for <br>, <div>, <p>,
// <tr>, <li>, and at both ends of <blockquote> and headings, tags out, entities replaced, runs of
// blank lines squeezed, trimmed. Linear in the size of the HTML. The reading pane's text fallback
// and the text part of replies and forwards both take their text from here.
QString plainText(const QString &fromHTML);


namespace MIME {

struct HtmlSplit
{
    QString text;  // plain text written above the quote
    QString quote; // the quoted HTML, from the element holding "gmail_quote" to the end
    bool signature = false;
};

// Splits a saved draft body into its own text, the quote block and whether a signature
// block was cut off. A body that is not HTML comes back unchanged as text.
HtmlSplit htmlToText(const QString &body, bool isHTML);

} // namespace MIME
