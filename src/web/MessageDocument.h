#pragma once

#include <QString>

// The fixed HTML page every message body (or signature) is shown in, and the scripts that run
// beside it in the application's own script world.
namespace MessageDocument {

struct Options
{
    bool isHTML = true;
    bool blockRemote = false;
    // The application is dark. QtWebEngine takes prefers-color-scheme from a process-wide switch,
    // so the dark variant of a plain-text page is chosen here, when the page is built.
    bool dark = false;
    // Shown above the text an HTML body falls back to when the parsed page holds more elements
    // than htmlElementLimit.
    QString tooLargeNote;
};

// HTML bodies beyond either limit are shown as their text: Chromium takes minutes to lay out
// hundreds of thousands of elements (or a deep nesting of them), and the window must not wait.
// fitsAsHTML counts the start tags of the source; the page counts again what the parser built
// (elementLimitScript), since a few formatting tags open in every block can make millions.
inline constexpr qsizetype htmlCharacterLimit = 4 * 1024 * 1024;
inline constexpr qsizetype htmlElementLimit = 100'000;
bool fitsAsHTML(const QString &html);

QString build(const QString &body, const Options &options);

// The same page around a short note and a text shown as it stands (escaped, in the pre element),
// laid out as `options` say: what a body too large for its own markup is shown as.
QString buildNotedText(const QString &note, const QString &text, const Options &options);

// The body with every height, min-height and max-height given in viewport units made auto.
QString neutraliseViewportHeights(const QString &html);

// The body with every attribute named http-equiv, srcdoc, shadowroot or shadowrootmode renamed, so
// that no meta refresh can replace the document, no frame draws markup of its own and no shadow root
// hides content from the page's guards: the first two load without a navigation request the page
// could refuse. Text, attribute values and escaped code are shown as written.
QString disarmAttributes(const QString &html);

// Measures the wrapper, scales wide content down, posts the height to handler "h", disables forms.
QString heightScript();

// Measures again when the window's width changes: a scaled-down wrapper has a fixed width, so its
// resize observer stays silent when the view gets wider or narrower.
QString widthWatchScript();

// Stops what the navigation policy never hears of: link clicks that would replace the document
// (about: addresses) or move it (links within it), form submissions, and media that starts
// playing without a click. A link that would open a new window is followed as a plain link
// instead. Runs in the application's world, which page content cannot reach; defines
// zorvelRoots() and zorvelAll(selector), which reach into open shadow roots, for the later scripts.
QString guardScript();

// Once the document is parsed, shows an HTML body's text instead of its markup when the parser
// built more than htmlElementLimit elements, and only then lets the body be laid out.
QString elementLimitScript();

// Removes frames, objects and embeds once the document is parsed (open shadow roots included): all
// are refused a load, and an empty box is all they would show. Guards each open shadow root too.
QString frameRemovalScript();

// Keeps the document at the offset the view gives it (zorvelScrollTo), whatever else tries to scroll it.
QString scrollPinScript();

// window.webkit.messageHandlers.h.postMessage over QWebChannel (object "h"); queues values until
// the channel is up, since the first one is posted at injection. Includes qwebchannel.js.
QString messageHandlerShim();

} // namespace MessageDocument
