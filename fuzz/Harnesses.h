#pragma once

// Bodies of the fuzz harnesses, shared with the unit test that replays the corpus and
// the fixtures of past crashers (tests/gmail/tst_mime.cpp).
#include "gmail/AddressList.h"
#include "gmail/ApiTypes.h"
#include "model/Json.h"
#include "model/JsonCodable.h"
#include "model/MessageDetail.h"
#include "model/Page.h"
#include "model/PageReader.h"
#include "gmail/MimeBuilder.h"
#include "gmail/MimeReader.h"
#include "model/PlainText.h"
#include "gmail/TrustHeaders.h"

#include <QSet>

namespace FuzzHarness {

// Arbitrary bytes as a cached list's file: whatever the direct reader takes, the checked reader
// must take too and read the same rows.
inline void fuzzCachedPage(const QByteArray &bytes)
{
    const std::optional<Page> direct = readCachedPage(bytes);
    if (!direct)
        return;
    const Page checked = JsonCodable::decode<Page>(JsonCodable::fromBytes(bytes)); // throws: a finding
    if (direct->threads != checked.threads || direct->nextPageToken != checked.nextPageToken
        || direct->older != checked.older || direct->refreshed != checked.refreshed)
        abort();
}

// Arbitrary bytes as a Gmail message answer: decode strictly, then read the payload.
inline void fuzzPayloadReader(const QByteArray &bytes)
{
    if (auto message = Json::decode<APIMessage>(bytes)) {
        const MIME::Parsed parsed = MIME::parse(*message);
        QSet<QString> referenced;
        if (!parsed.unlisted.isEmpty())
            referenced.insert(parsed.unlisted.first().cid);
        (void)MIME::listUnreferencedInline(parsed, referenced);
        (void)MIME::htmlToText(parsed.detail.body, parsed.detail.isHTML);
    }
    // The same bytes as a body with a charset named by their first line.
    const qsizetype nl = bytes.indexOf('\n');
    if (nl >= 0)
        (void)MIME::decodeText(bytes.mid(nl + 1), QString::fromUtf8(bytes.left(nl)));
}

// Arbitrary header text: trust headers, address parsing and the plain-text reduction.
inline QString trimSpacesAndTabs(QString s)
{
    while (s.startsWith(u' ') || s.startsWith(u'\t'))
        s.remove(0, 1);
    while (s.endsWith(u' ') || s.endsWith(u'\t'))
        s.chop(1);
    return s;
}

inline void fuzzHeaders(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<APIHeader> headers;
    QStringList values;
    for (const QString &line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        headers.append({line.left(qMax<qsizetype>(colon, 0)), line.mid(colon + 1)});
        values.append(line.mid(colon + 1));
    }
    MessageDetail detail;
    const MIME::Address from = MIME::parseAddress(values.value(0));
    detail.fromEmail = from.email;
    MIME::applyTrustHeaders(headers, detail);
    for (const QString &v : values) {
        (void)MIME::authValue(v, u"header.d=");
        for (const MIME::Address &a : MIME::parseAddressList(v)) {
            // Whatever compose writes for a parsed mailbox reads back as the same name.
            const QString written = MIME::formatAddress(a.name, QStringLiteral("x@y.z"), false);
            const QList<MIME::Address> back = MIME::parseAddressList(written);
            const QString name = trimSpacesAndTabs(a.name);
            if (!name.isEmpty() && name != u"x@y.z" && !name.contains(u'"')
                && (back.size() != 1 || trimSpacesAndTabs(back.first().name) != name))
                qFatal("address round trip changed a name");
        }
    }
    (void)MIME::participantsSummary(values);
    (void)plainText(text);
}

} // namespace FuzzHarness
