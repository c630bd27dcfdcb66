/*
 * Reads from the headers which domains mailed and signed a message, whether it arrived over TLS
 * and how to unsubscribe, and writes the answers into a MessageDetail. applyTrustHeaders drives
 * the work and leaves the signing check to applyAuthenticationResults. That check compares with
 * detail.fromEmail, which must be filled in beforehand.
 */
#include "TrustHeaders.h"

#include "model/MessageDetail.h"

#include <QRegularExpression>
#include <QUrl>

namespace MIME {

namespace {

QString trimmedOf(const QString &s, QStringView set)
{
    qsizetype b = 0, e = s.size();
    while (b < e && set.contains(s.at(b)))
        ++b;
    while (e > b && set.contains(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Takes what follows the last "@", or the whole text if there is none, so "@Example.com" and
// "Example.com>" both give "example.com".
QString domainOf(const QString &text)
{
    const QStringList pieces = text.split(u'@', Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? text : pieces.last();
    return trimmedOf(last, u"<>;\"' ").toLower();
}

std::optional<QString> firstValue(QStringView name, const QList<APIHeader> &headers)
{
    for (const APIHeader &h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return std::nullopt;
}

void applyAuthenticationResults(const QString &value, MessageDetail &detail)
{
    QStringList pieces = value.split(u';');
    for (QString &p : pieces)
        p = p.trimmed();

    for (const QString &p : pieces) {
        if (!p.toLower().startsWith(u"spf="))
            continue;
        if (const auto from = authValue(p, u"smtp.mailfrom="))
            detail.mailedBy = domainOf(*from);
        // Only the first spf piece counts, even if it names no mailfrom.
        break;
    }

    const QString senderDomain = domainOf(detail.fromEmail);
    QStringList signing;
    for (const QString &p : pieces) {
        if (!p.toLower().startsWith(u"dkim=pass"))
            continue;
        // header.d holds the bare signing domain; header.i, an identity ending in "@domain", is
        // used only when header.d is absent.
        auto d = authValue(p, u"header.d=");
        if (!d)
            d = authValue(p, u"header.i=");
        if (d)
            signing.append(domainOf(*d));
    }
    for (const QString &d : signing) {
        // The added dot keeps the match on whole labels: a sender at mail.example.com matches
        // example.com, but one at notexample.com does not.
        if (senderDomain == d || senderDomain.endsWith(u'.' + d)) {
            detail.signedBy = d;
            return;
        }
    }
    // With no signature related to the sender, the first passing one is named; with none at all
    // the field is emptied.
    detail.signedBy = signing.isEmpty() ? QString() : signing.first();
}

} // namespace

QStringList headerValues(QStringView name, const QList<APIHeader> &headers)
{
    QStringList out;
    for (const APIHeader &h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            out.append(h.value);
    }
    return out;
}

// The key includes its "=", and the value runs to the next space, semicolon or closing bracket. In
// "dkim=pass header.i=@example.com header.s=k1" the key "header.i=" gives "@example.com". A key
// with nothing after it gives an empty string, not nullopt.
std::optional<QString> authValue(const QString &text, QStringView key)
{
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + key.size();
    qsizetype end = start;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c.isSpace() || c == u';' || c == u')')
            break;
        ++end;
    }
    return text.mid(start, end - start);
}

void applyTrustHeaders(const QList<APIHeader> &headers, MessageDetail &detail)
{
    for (const QString &v : headerValues(u"Authentication-Results", headers)) {
        // Results stamped by other hosts are passed over, and only the first matching header is
        // used.
        if (v.startsWith(googleMXHost)) {
            applyAuthenticationResults(v, detail);
            break;
        }
    }

    if (detail.mailedBy.isEmpty()) {
        // Bounces carry the empty path "<>", which has no "@" and leaves mailedBy empty.
        if (const auto rp = firstValue(u"Return-Path", headers); rp && rp->contains(u'@'))
            detail.mailedBy = domainOf(*rp);
    }

    // Matches "with SMTPS" and "with ESMTPS", but not plain "with ESMTP".
    static const QRegularExpression smtps(QStringLiteral("with E?SMTPS"));
    const QString byGoogle = QStringLiteral("by ") + googleMXHost;
    for (const QString &v : headerValues(u"Received", headers)) {
        // Mail servers add Received lines at the top, so the first match is the latest hop into
        // that host; older hops do not affect the result.
        if (v.contains(byGoogle)) {
            detail.tls = smtps.match(v).hasMatch();
            break;
        }
    }

    QList<QUrl> urls;
    for (const QString &piece : firstValue(u"List-Unsubscribe", headers).value_or(QString()).split(u',')) {
        // Line breaks and tabs are stripped too, since a folded header can leave them around an
        // entry.
        const QString t = trimmedOf(piece, u"<> \r\n\t");
        if (t.isEmpty())
            continue;
        const QUrl url(t, QUrl::StrictMode);
        if (url.isValid())
            urls.append(url);
    }
    auto firstWithScheme = [&urls](QStringView scheme) -> std::optional<QUrl> {
        for (const QUrl &u : urls) {
            if (u.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
                return u;
        }
        return std::nullopt;
    };
    // The scheme decides, not the order in the header: https, then http, then mailto.
    std::optional<QUrl> web = firstWithScheme(u"https");
    if (!web)
        web = firstWithScheme(u"http");
    detail.unsubscribe = web ? web : firstWithScheme(u"mailto");

    // One-click needs an https link; an http or mailto choice leaves the flag as it was.
    if (web && web->scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        for (QString v : headerValues(u"List-Unsubscribe-Post", headers)) {
            // Spaces are removed so that "List-Unsubscribe = One-Click" matches too; v is a copy
            // for this reason.
            v.remove(u' ');
            if (v.compare(u"List-Unsubscribe=One-Click", Qt::CaseInsensitive) == 0) {
                detail.unsubscribeOneClick = true;
                break;
            }
        }
    }
}

} // namespace MIME
