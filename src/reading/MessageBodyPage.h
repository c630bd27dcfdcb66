#pragma once

#include "web/MessageDocument.h"

#include <QByteArray>
#include <QString>

// The document a message web view loads for a body, as UTF-8. Pure: large bodies are built on a
// worker. An HTML body that does not fit (MessageDocument::fitsAsHTML) is shown as its plain text
// with a note, and any
// text longer than the page can show is cut with a note, since Chromium takes minutes over such
// a page and the page is capped at 200,000 px anyway.
namespace MessageBodyPage {

// Text shown at most, in characters: well past what 200,000 px of text can hold.
inline constexpr qsizetype textCharacterLimit = 1024 * 1024;
// HTML read for the text of an oversized body, enough for the text above.
inline constexpr qsizetype htmlReadForText = 8 * 1024 * 1024;
// Bodies up to this size are built at once, on the GUI thread.
inline constexpr qsizetype quickBuildLimit = 256 * 1024;

struct Notes
{
    QString asText; // an HTML body shown as its text
    QString cut; // a text cut short
};

QByteArray build(const QString &body, const MessageDocument::Options &options, const Notes &notes);

} // namespace MessageBodyPage
