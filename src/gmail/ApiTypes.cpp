/*
 * Turns Gmail's JSON answers into typed records and a few records back into JSON, and decodes
 * dates and base64 data. Each fromJson() wraps its value in a reader that carries the JSON path,
 * and nested records are decoded by their own fromJson() through that reader. A failure inside a
 * nested record therefore fails the whole answer. Message dates and base64 data stay as text in
 * the records until date() or a decode function is called.
 */
#include "ApiTypes.h"

#include "model/Json.h"

#include <array>
#include <cmath>

namespace {

// Only a missing list becomes empty. A list that is there is decoded element by element, so one
// bad element is not skipped but fails the record.
template<class T>
QList<T> optionalList(const JsonObjectReader &r, QStringView key)
{
    return r.has(key) ? r.list<T>(key) : QList<T>{};
}

} // namespace

APIHeader APIHeader::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {r.string(u"name"), r.string(u"value")};
}

APIBody APIBody::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APIBody b;
    b.size = r.optionalInteger(u"size");
    b.data = r.optionalString(u"data");
    b.attachmentId = r.optionalString(u"attachmentId");
    return b;
}

// Looks at this part alone, not at its nested parts. When a header is repeated, the first in the
// answer's order wins.
std::optional<QString> APIPart::headerValue(QStringView name) const
{
    for (const APIHeader &h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return std::nullopt;
}

APIPart APIPart::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APIPart p;
    p.partId = r.optionalString(u"partId");
    p.mimeType = r.optionalString(u"mimeType");
    p.filename = r.optionalString(u"filename");
    p.headers = optionalList<APIHeader>(r, u"headers");
    p.body = r.optionalDecode<APIBody>(u"body");
    // Recursive: each nested part comes back through this function, so the tree is as deep as the
    // MIME structure in the answer.
    p.parts = optionalList<APIPart>(r, u"parts");
    return p;
}

double internalDateUnixSeconds(const std::optional<QString> &internalDate)
{
    if (!internalDate)
        return 0;
    const QString &s = *internalDate;
    qsizetype i = 0;
    if (i < s.size() && s.at(i) == u'-')
        ++i;
    const qsizetype intStart = i;
    // isDigit() is also true for digits of other scripts; the limit of 128 leaves only 0 to 9.
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128)
        ++i;
    if (i == intStart)
        return 0;
    if (i < s.size() && s.at(i) == u'.') {
        const qsizetype fracStart = ++i;
        while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9')
            ++i;
        if (i == fracStart)
            return 0;
    }
    // Anything left over, such as a space or a unit, makes the whole text unreadable rather than
    // being cut off.
    if (i != s.size())
        return 0;
    bool ok = false;
    const double ms = s.toDouble(&ok);
    // A run of digits too long for a double passes the syntax check and is caught here.
    if (!ok || !std::isfinite(ms))
        return 0;
    return ms / 1000.0;
}

Date APIMessage::date() const
{
    return Date::fromUnixSeconds(internalDateUnixSeconds(internalDate));
}

// The two ids are the only required fields, so an answer that carries just ids still decodes, with
// no payload or date.
APIMessage APIMessage::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APIMessage m;
    m.id = r.string(u"id");
    m.threadId = r.string(u"threadId");
    m.labelIds = r.optionalStringList(u"labelIds");
    m.snippet = r.optionalString(u"snippet");
    m.internalDate = r.optionalString(u"internalDate");
    m.payload = r.optionalDecode<APIPart>(u"payload");
    return m;
}

APIThread APIThread::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APIThread t;
    t.id = r.string(u"id");
    t.historyId = r.optionalString(u"historyId");
    t.snippet = r.optionalString(u"snippet");
    // Every message is decoded in full, so a single one without an id makes the whole thread fail.
    t.messages = optionalList<APIMessage>(r, u"messages");
    return t;
}

APIThreadList APIThreadList::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APIThreadList l;
    l.threads = optionalList<APIThread>(r, u"threads");
    l.nextPageToken = r.optionalString(u"nextPageToken");
    return l;
}

APILabel::Color APILabel::Color::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {r.optionalString(u"backgroundColor")};
}

APILabel APILabel::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APILabel l;
    l.id = r.string(u"id");
    l.name = r.string(u"name");
    l.type = r.optionalString(u"type");
    l.labelListVisibility = r.optionalString(u"labelListVisibility");
    l.threadsUnread = r.optionalInteger(u"threadsUnread");
    l.color = r.optionalDecode<Color>(u"color");
    return l;
}

APISendAs APISendAs::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    APISendAs s;
    s.sendAsEmail = r.string(u"sendAsEmail");
    s.displayName = r.optionalString(u"displayName");
    s.signature = r.optionalString(u"signature");
    s.isDefault = r.optionalBoolean(u"isDefault");
    s.verificationStatus = r.optionalString(u"verificationStatus");
    return s;
}

APIErrorRecord APIErrorRecord::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    // The inner reader gets the extended path, so an error about the message points below "error"
    // and not at the top of the body.
    const JsonObjectReader inner(r.required(u"error"), r.pathOf(u"error"));
    return {inner.string(u"message")};
}

std::optional<QString> APIErrorRecord::messageOf(const QByteArray &body)
{
    if (auto e = Json::decode<APIErrorRecord>(body))
        return e->message;
    return std::nullopt;
}

APIMessageRef APIMessageRef::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {r.string(u"id")};
}

// Two different ids: the draft's own and, nested, that of the message it holds. Both are required.
APIDraftRef APIDraftRef::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {r.string(u"id"), r.decode<APIMessageRef>(u"message")};
}

APILabelsAnswer APILabelsAnswer::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {optionalList<APILabel>(r, u"labels")};
}

APISendAsAnswer APISendAsAnswer::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {optionalList<APISendAs>(r, u"sendAs")};
}

// A missing list here is an empty result, not an error. In Gmail's lists a missing token means
// that there are no further pages.
APIMessageListAnswer APIMessageListAnswer::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {optionalList<APIMessageRef>(r, u"messages"), r.optionalString(u"nextPageToken")};
}

APIDraftListAnswer APIDraftListAnswer::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {optionalList<APIDraftRef>(r, u"drafts"), r.optionalString(u"nextPageToken")};
}

APIIdAnswer APIIdAnswer::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {r.string(u"id")};
}

APIDataAnswer APIDataAnswer::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return {r.string(u"data")};
}

QJsonObject APILabelChange::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("addLabelIds"), Json::fromStringList(addLabelIds));
    o.insert(QStringLiteral("removeLabelIds"), Json::fromStringList(removeLabelIds));
    return o;
}

QJsonObject APIMessageMeta::toJson() const
{
    QJsonObject o;
    putOptional(o, QStringLiteral("threadId"), threadId);
    return o;
}

// A message without a thread id is still written, as an empty object; only an absent message
// leaves the key out.
QJsonObject APIDraftMeta::toJson() const
{
    QJsonObject o;
    putOptional(o, QStringLiteral("id"), id);
    if (message)
        o.insert(QStringLiteral("message"), message->toJson());
    return o;
}

// Strict about the alphabet: "+" and "/" are refused here, while decodeGmailBase64() reads them.
// Without the abort option, Qt would skip bad characters and return the rest as if it were
// complete.
std::optional<QByteArray> decodeBase64Url(QStringView text)
{
    const auto r = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

// Whole groups of four characters go through a fast loop; the slower loop after it takes the tail,
// the padding and any group holding a bad character. An empty text gives an empty array, not a
// failure.
std::optional<QByteArray> decodeGmailBase64(QStringView text)
{
    // One pass straight from the JSON string into the bytes: bodies are most of an answer, and
    // rewriting the alphabet, padding and narrowing first would copy each one three more times.
    static constexpr auto values = [] {
        // -1 marks a character outside the alphabet. It works as a mark because real values run
        // from 0 to 63.
        std::array<qint8, 128> v{};
        v.fill(-1);
        for (int c = 0; c < 26; ++c) {
            v[size_t('A' + c)] = qint8(c);
            v[size_t('a' + c)] = qint8(26 + c);
        }
        for (int c = 0; c < 10; ++c)
            v[size_t('0' + c)] = qint8(52 + c);
        v[size_t('-')] = v[size_t('+')] = 62;
        v[size_t('_')] = v[size_t('/')] = 63;
        return v;
    }();
    // The range check keeps any character above ASCII from indexing past the table.
    const auto value = [](char16_t c) { return c < 128 ? int(values[c]) : -1; };

    const qsizetype n = text.size();
    // Padding to whole quads: "=" may only close the last quad, so a stray trailing character
    // is an error instead of dropped bits.
    const qsizetype padded = n + (4 - n % 4) % 4;
    // One character beyond whole quads carries only 6 bits, too few for a byte: 5 characters would
    // need 3 padding signs.
    if (padded - n == 3)
        return std::nullopt;
    const char16_t *in = text.utf16();
    // Room for each whole quad plus one partial quad; the buffer starts unfilled and is cut to the
    // bytes written at the end.
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    char *o = out.data();

    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const int a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
        // One -1 makes the combined value negative, so a single test covers all four. The index
        // stays at the start of this quad, and the loop below reads it again to tell padding from
        // an error.
        if ((a | b | c | d) < 0)
            break;
        // Four 6-bit values make 24 bits, written high byte first: "TWFu" is 19, 22, 5, 46 and
        // gives the bytes 77, 97, 110, or "Man".
        const quint32 quad = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *o++ = char(quad >> 16);
        *o++ = char(quad >> 8);
        *o++ = char(quad);
    }
    // Collects 6 bits per character and writes a byte once 8 are there. "TWE=" gives 77 after the
    // second character with 4 bits left, then 97 after the third with 2 left, and stops at the
    // "=".
    quint32 bits = 0;
    int count = 0;
    for (; i < n; ++i) {
        const int d = value(in[i]);
        if (d < 0) {
            // Positions are counted in the padded length, so "TQ==", "TQ=" and "TQ" all decode to
            // one byte. "TQ=A" fails because something other than "=" follows, and "T===" because
            // its first "=" comes too early.
            const bool last = i == padded - 1;
            const bool secondLast = i == padded - 2 && (i + 1 >= n || in[i + 1] == u'=');
            if (in[i] == u'=' && (last || secondLast))
                break;
            return std::nullopt;
        }
        bits = bits << 6 | quint32(d);
        count += 6;
        if (count >= 8) {
            count -= 8;
            *o++ = char(bits >> count);
            // Clears the bits already written, so that only the remainder moves up with the next
            // character.
            bits &= (1u << count) - 1;
        }
    }
    // Cuts the spare room, which was never filled and must not reach the caller.
    out.truncate(o - out.constData());
    return out;
}
