/*
 * Chooses how a body becomes a UTF-8 page: HTML that fits and text within the limit go through
 * whole, while anything else is built as text, converted or cut as needed, under a note.
 */
#include "MessageBodyPage.h"

#include "model/PlainText.h"

namespace MessageBodyPage {

QByteArray build(const QString &body, const MessageDocument::Options &options, const Notes &notes)
{
    if (options.isHTML && MessageDocument::fitsAsHTML(body)) {
        MessageDocument::Options withNote = options;
        withNote.tooLargeNote = notes.asText;
        return MessageDocument::build(body, withNote).toUtf8();
    }
    if (!options.isHTML && body.size() <= textCharacterLimit)
        return MessageDocument::build(body, options).toUtf8();
    QString text = options.isHTML ? plainText(body.left(htmlReadForText)) : body;
    QString note = options.isHTML ? notes.asText : QString();
    // HTML longer than htmlReadForText counts as cut even when little text came out of it, because
    // its tail was not read.
    if (text.size() > textCharacterLimit || (options.isHTML && body.size() > htmlReadForText)) {
        text.truncate(textCharacterLimit);
        // A cut between the halves of a surrogate pair would leave a lone half, so that goes too.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        note = note.isEmpty() ? notes.cut : note + u' ' + notes.cut;
    }
    // No remote content either way: the text carries none.
    MessageDocument::Options textOptions = options;
    textOptions.blockRemote = true;
    return MessageDocument::buildNotedText(note, text, textOptions).toUtf8();
}

} // namespace MessageBodyPage
