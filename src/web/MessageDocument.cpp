#include "MessageDocument.h"

#include "model/HtmlEscaped.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace MessageDocument {

namespace {

const char strictPolicy[] = "default-src 'none'; img-src data: blob:; media-src data:; font-src data:; "
                            "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";
const char lightPolicy[] = "script-src 'none'; object-src 'none'; frame-src 'none'; form-action 'none'";

// Chromium drops a declaration that names a system-font keyword, so the body font is spelled out.
const char bodyFont[] = "font:14px/1.4 system-ui,sans-serif";

const char plainLightRules[] = "#zorvel,pre.t{font:14px/1.6 -apple-system,sans-serif;color:#0D1B2A}a{color:#0D3B66}";
const char plainDarkRules[] = "#zorvel,pre.t{color:#E6EEF8}a{color:#A9C9F0}";

} // namespace

QString neutraliseViewportHeights(const QString &html)
{
    // The blank runs are possessive: the bounded run after them matches blanks too, and a long
    // run of blanks would otherwise be split between the two in every way.
    static const QRegularExpression viewportHeight(
        QStringLiteral("(?<![\\w-])((?:min-|max-)?height\\s*+:\\s*+)[^;\"'}<>]{0,200}?\\d\\s*+[dsl]?v(?:h|max)\\b"
                       "[^;\"'}<>]{0,200}"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString out = html;
    out.replace(viewportHeight, QStringLiteral("\\1auto"));
    return out;
}

bool fitsAsHTML(const QString &html)
{
    if (html.size() > htmlCharacterLimit)
        return false;
    // Start tags: each makes an element. Depth needs no count of its own: a nesting deep enough
    // to stall layout takes as many elements.
    qsizetype elements = 0;
    const QChar *c = html.constData();
    const QChar *end = c + html.size();
    for (; c + 1 < end; ++c) {
        if (*c == u'<' && ((c[1] >= u'a' && c[1] <= u'z') || (c[1] >= u'A' && c[1] <= u'Z'))
            && ++elements > htmlElementLimit)
            return false;
    }
    return true;
}

QString disarmAttributes(const QString &html)
{
    // An attribute name starts after white space, "/" or a closing quote, and is matched without
    // regard to ASCII case; the name has no escapes, so the literal letters are the only spelling.
    static const QRegularExpression names(
        QStringLiteral("(?<=[\\s/\"'])(?:http-equiv|srcdoc|shadowrootmode|shadowroot)(?=[\\s/>=]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Each one's first letter is written as a character reference. Inside a tag the attribute then
    // has another name, since names take references literally; in text, in attribute values and in
    // escaped code the reference stands for the letter, so what is shown stays as written. The same
    // spelling serves wherever the parser happens to be, so no reading of comments, raw text or
    // foreign content has to agree with Chromium's.
    QString out;
    qsizetype from = 0;
    for (auto it = names.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (out.isEmpty())
            out.reserve(html.size() + 64);
        out += QStringView(html).sliced(from, m.capturedStart() - from);
        out += QStringLiteral("&#%1;").arg(html.at(m.capturedStart()).unicode());
        from = m.capturedStart() + 1;
    }
    if (from == 0)
        return html;
    out += QStringView(html).sliced(from);
    return out;
}

namespace {

QString head(const Options &o, qsizetype room)
{
    const bool darkPlain = !o.isHTML && o.dark;
    QString page;
    page.reserve(room + 2048);
    page += QLatin1String("<!doctype html><html><head><meta charset=\"utf-8\">");
    page += QLatin1String("<meta http-equiv=\"Content-Security-Policy\" content=\"");
    page += QLatin1String(o.blockRemote ? strictPolicy : lightPolicy);
    page += QLatin1String("\">");
    page += QLatin1String("\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<style>\n"
                          ":root{color-scheme:");
    page += QLatin1String(o.isHTML ? "light" : (darkPlain ? "dark" : "light dark"));
    page += QLatin1String("}\nhtml,body{height:auto!important;min-height:0!important;margin:0!important;"
                          "padding:0!important;overflow:hidden!important;");
    if (o.isHTML)
        page += QLatin1String("background:#fff!important;");
    page += QLatin1String("}\n#zorvel{display:flow-root;padding:8px;");
    page += QLatin1String(bodyFont);
    page += QLatin1String(";word-wrap:break-word;-webkit-text-size-adjust:100%;");
    if (o.isHTML)
        page += QLatin1String("color:#111;");
    // An HTML body is laid out only once the element limit script has counted what the parser built.
    page += QLatin1String("}\n#zorvel.zorvel-wait{display:none!important}");
    page += QLatin1String("\n#zorvel img{max-width:100%;height:auto} pre.t{white-space:pre-wrap;");
    page += QLatin1String(bodyFont);
    page += QLatin1String(";margin:0}\nblockquote{margin-left:4px;padding-left:8px;border-left:2px solid #ccc}");
    if (o.isHTML) {
        page += QLatin1String("html,body{background:transparent!important}#zorvel{font-size:14px}a{color:#0D3B66}");
    } else {
        page += QLatin1String(plainLightRules);
        if (darkPlain) {
            page += QLatin1String(plainDarkRules);
        } else {
            page += QLatin1String("@media (prefers-color-scheme:dark){");
            page += QLatin1String(plainDarkRules);
            page += u'}';
        }
    }
    page += QLatin1String("\n</style></head><body><div id=\"zorvel\"");
    if (o.isHTML) {
        page += QLatin1String(" class=\"zorvel-wait\" data-too-large=\"");
        page += htmlEscaped(o.tooLargeNote);
        page += u'"';
    }
    page += u'>';
    return page;
}

} // namespace

QString build(const QString &body, const Options &o)
{
    QString page = head(o, body.size());
    if (o.isHTML) {
        page += disarmAttributes(neutraliseViewportHeights(body));
    } else {
        page += QLatin1String("<pre class=\"t\">");
        page += htmlEscaped(body);
        page += QLatin1String("</pre>");
    }
    page += QLatin1String("</div></body></html>");
    return page;
}

QString buildNotedText(const QString &note, const QString &text, const Options &o)
{
    QString page = head(o, text.size() + note.size());
    page += QLatin1String("<p style=\"margin:0 0 12px;font-style:italic;opacity:.75\">");
    page += htmlEscaped(note);
    page += QLatin1String("</p><pre class=\"t\">");
    page += htmlEscaped(text);
    page += QLatin1String("</pre></div></body></html>");
    return page;
}

QString heightScript()
{
    static const QStringList lines {
        QStringLiteral("var w=document.getElementById('zorvel'),last=-1;"),
        QStringLiteral("function h(){"),
        QStringLiteral("  if(!w)return;"),
        QStringLiteral("  w.style.transform='';w.style.width='';"),
        QStringLiteral("  var vw=window.innerWidth,sw=w.scrollWidth,s=sw>vw+2?vw/sw:1;"),
        QStringLiteral("  if(s<1){w.style.width=sw+'px';w.style.transformOrigin='0 0';w.style.transform='scale('+s+')'}"),
        QStringLiteral("  var ht=Math.min(Math.ceil(w.offsetHeight*s),200000);"),
        QStringLiteral("  if(ht!==last){last=ht;window.webkit.messageHandlers.h.postMessage(ht)}"),
        QStringLiteral("}"),
        QStringLiteral("zorvelAll('input,textarea,select,button,[contenteditable]').forEach(function(e){"),
        QStringLiteral("  e.setAttribute('disabled','');e.setAttribute('tabindex','-1');e.removeAttribute('contenteditable')});"),
        QStringLiteral("if(w){new ResizeObserver(function(){requestAnimationFrame(h)}).observe(w);window.addEventListener('load',h);h()}"),
    };
    return lines.join(u'\n');
}

QString widthWatchScript()
{
    return QStringLiteral("(function(){var lw=window.innerWidth;window.addEventListener('resize',function(){"
                          "if(window.innerWidth!==lw&&typeof h==='function'){lw=window.innerWidth;"
                          "requestAnimationFrame(h)}})})();");
}

QString guardScript()
{
    return QStringLiteral(
        "(function(){"
        // The element an event started at, inside an open shadow root too (events are retargeted
        // to its host on the way out).
        "function target(e){var p=e.composedPath(),t=p.length?p[0]:e.target;while(t&&t.nodeType!==1)t=t.parentNode;return t}"
        "function elsewhere(e,a){var t=(a.getAttribute('target')||'').toLowerCase();"
        "return e.type==='auxclick'||e.button!==0||e.ctrlKey||e.shiftKey||e.metaKey||e.altKey"
        "||(t!==''&&t!=='_self'&&t!=='_top'&&t!=='_parent')}"
        "function link(e){var t=target(e),a=t&&t.closest?t.closest('a,area'):null;if(!a)return;"
        "var h=a.getAttribute('href');if(h===null)h=a.getAttributeNS('http://www.w3.org/1999/xlink','href');"
        "if(h===null)return;var u;try{u=new URL(h,document.baseURI)}catch(x){return}"
        "if(u.protocol==='about:'||u.href.split('#')[0]===document.URL.split('#')[0]){e.preventDefault();return}"
        // A link that would open a window or tab is followed here instead, as a plain click: the
        // page reports it as a link activation, and refuses every new window.
        "if(elsewhere(e,a)){e.preventDefault();a.removeAttribute('target');"
        "a.dispatchEvent(new MouseEvent('click',{bubbles:true,cancelable:true,view:window}))}}"
        "function guard(r){"
        "r.addEventListener('click',link,true);r.addEventListener('auxclick',link,true);"
        "r.addEventListener('submit',function(e){e.preventDefault()},true);"
        "r.addEventListener('loadstart',function(e){if(e.target.autoplay)e.target.autoplay=false},true);"
        "r.addEventListener('play',function(e){var u=navigator.userActivation;"
        "if(!(u&&u.isActive)&&e.target.pause)e.target.pause()},true)}"
        "guard(window);"
        // The document and every open shadow root in it; submit and media events do not leave a
        // shadow root, so each is guarded on its own.
        "window.zorvelRoots=function(){var r=[document];for(var i=0;i<r.length;i++){"
        "var w=document.createTreeWalker(r[i],NodeFilter.SHOW_ELEMENT),n;"
        "while((n=w.nextNode()))if(n.shadowRoot)r.push(n.shadowRoot)}return r};"
        "window.zorvelAll=function(s){var o=[];zorvelRoots().forEach(function(r){"
        "r.querySelectorAll(s).forEach(function(e){o.push(e)})});return o};"
        "window.zorvelGuard=function(){zorvelRoots().forEach(function(r){if(r!==document&&!r.zorvelGuarded){"
        "r.zorvelGuarded=true;guard(r)}})}"
        "})();");
}

QString elementLimitScript()
{
    // Counted in the parsed page: the parser rebuilds open formatting elements in every block, so
    // a short source can make millions. Past the limit the wrapper's content is replaced by its
    // text before anything is laid out.
    static const QStringList lines {
        QStringLiteral("(function(){var w=document.getElementById('zorvel');if(!w||!w.classList.contains('zorvel-wait'))return;"),
        QStringLiteral("if(document.getElementsByTagName('*').length>%1){"),
        QStringLiteral("  var out=[],b=/^(BR|DIV|P|TR|LI|BLOCKQUOTE|H[1-6])$/,s=/^(STYLE|SCRIPT|TEMPLATE|TITLE|NOSCRIPT)$/;"),
        QStringLiteral("  var t=document.createTreeWalker(w,NodeFilter.SHOW_ELEMENT|NodeFilter.SHOW_TEXT,{acceptNode:function(n){"),
        QStringLiteral("    return n.nodeType===1&&s.test(n.tagName)?NodeFilter.FILTER_REJECT:NodeFilter.FILTER_ACCEPT}}),n;"),
        QStringLiteral("  while((n=t.nextNode())){if(n.nodeType===3)out.push(n.data);else if(b.test(n.tagName))out.push('\\n')}"),
        QStringLiteral("  var note=document.createElement('p'),pre=document.createElement('pre');"),
        QStringLiteral("  note.setAttribute('style','margin:0 0 12px;font-style:italic;opacity:.75');"),
        QStringLiteral("  note.textContent=w.getAttribute('data-too-large')||'';pre.className='t';"),
        QStringLiteral("  pre.textContent=out.join('').replace(/\\n{3,}/g,'\\n\\n').trim();"),
        QStringLiteral("  w.textContent='';w.appendChild(note);w.appendChild(pre)}"),
        QStringLiteral("w.classList.remove('zorvel-wait')})();"),
    };
    return lines.join(u'\n').arg(htmlElementLimit);
}

QString frameRemovalScript()
{
    return QStringLiteral("zorvelAll('iframe,frame,frameset,object,embed,portal,fencedframe')"
                          ".forEach(function(e){e.remove()});zorvelGuard();");
}

QString scrollPinScript()
{
    return QStringLiteral("var zorvelTop=0;function zorvelScrollTo(y){zorvelTop=y;window.scrollTo(0,y)}"
                          "function zorvelPin(){if(window.scrollY!==zorvelTop)window.scrollTo(0,zorvelTop)}"
                          "window.addEventListener('scroll',zorvelPin);window.addEventListener('resize',zorvelPin);");
}

QString messageHandlerShim()
{
    static const QString shim = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString js;
        if (file.open(QIODevice::ReadOnly))
            js = QString::fromUtf8(file.readAll());
        js += QStringLiteral(
            "\n(function(){var queue=[],target=null;"
            "window.webkit={messageHandlers:{h:{postMessage:function(v){if(target)target.post(v);else queue.push(v)}}}};"
            "function connect(){"
            "if(typeof qt==='undefined'||!qt.webChannelTransport){setTimeout(connect,5);return}"
            "new QWebChannel(qt.webChannelTransport,function(c){target=c.objects.h;"
            "queue.forEach(function(v){target.post(v)});queue=[]})}"
            "connect()})();");
        return js;
    }();
    return shim;
}

} // namespace MessageDocument
