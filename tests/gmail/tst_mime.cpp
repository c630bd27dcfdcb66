/*
 * Checks mail handling in both directions: outgoing messages are built and inspected as raw bytes,
 * and hand-made API payloads are parsed and compared field by field. Helpers at the top make the
 * inputs, one complete outgoing message that tests alter and small part trees for the reader, so a
 * test states just what differs. The larger groups are table driven: Qt Test calls a slot's _data
 * twin first, then runs the slot once per row, fetching columns by the names given there. Further
 * groups cover address text, HTML to plain text, charset decoding and sender authentication
 * headers. The last ones replay stored input files through the fuzz harness functions. No state
 * passes between tests.
 */
#include "gmail/AddressList.h"
#include "gmail/MimeBuilder.h"
#include "gmail/MimeReader.h"
#include "model/PlainText.h"
#include "gmail/TrustHeaders.h"
#include "../../fuzz/Harnesses.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

// Fixtures beside this file, found through the source folder the test environment names.
static QString gmailTestData(const QString &name)
{
    // An unset variable reads as an empty string, which makes the path start at /tests/gmail/, so
    // the tests that open a fixture then fail at their open check unless that folder happens to
    // exist.
    return qEnvironmentVariable("ZORVEL_SOURCE_DIR") + QStringLiteral("/tests/gmail/") + name;
}

using namespace MIME;

namespace {

// Header block of a built message, one entry per physical line.
QList<QByteArray> headerBlock(const QByteArray &message)
{
    // Splitting on LF alone leaves the CR on each entry but the last, whose CRLF was cut off with
    // the blank line. Length checks on these entries therefore allow one byte more than the text
    // itself.
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

// The unfolded value of the first top-level header `name`, or a null array.
QByteArray topHeader(const QByteArray &message, const QByteArray &name)
{
    // Cutting at the first blank line keeps the headers of nested parts out, so a Content-Type
    // found here is the one of the whole message.
    const QByteArray block = message.left(message.indexOf("\r\n\r\n"));
    // A fold is CRLF put before an existing space, so turning CRLF plus space back into one space
    // restores the value exactly. Tests rely on this to compare long folded headers with their
    // input.
    const QByteArray unfolded = QByteArray(block).replace("\r\n ", " ");
    for (const QByteArray &line : unfolded.split('\n')) {
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).chopped(line.endsWith('\r') ? 1 : 0);
        // An empty header written without the space after its colon misses the prefix test above.
        // It gives an empty but non-null array, since callers use isNull() to tell a header that
        // was left out from one with no value.
        if (line == name + ":\r" || line == name + ":")
            return QByteArray("");
    }
    return {};
}

Outgoing sample()
{
    // Cc, Bcc, References and attachments are left at their defaults. The layout test has the
    // base64 of these two bodies written out, "Hi Bob" being SGkgQm9i, so changing a value here
    // means changing that pattern too.
    Outgoing o;
    o.fromName = QStringLiteral("Ann Example");
    o.fromEmail = QStringLiteral("ann@example.com");
    o.to = QStringLiteral("bob@example.org");
    o.subject = QStringLiteral("Hello");
    o.text = QStringLiteral("Hi Bob");
    o.html = QStringLiteral("<p>Hi Bob</p>");
    return o;
}

APIBody dataBody(const QByteArray &bytes)
{
    // URL-safe alphabet without padding is the form in which the Gmail API sends body data. The
    // size is that of the decoded bytes, not of the base64 text.
    APIBody b;
    b.data = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    b.size = bytes.size();
    return b;
}

APIBody serverBody(const QString &attachmentId, qint64 size = 0)
{
    // With an attachment id and no data, the content is not in the payload. The reader can then
    // only report the id, which is what the bodyAttachmentID and attachment tests look at.
    APIBody b;
    b.attachmentId = attachmentId;
    b.size = size;
    return b;
}

APIPart leaf(const QString &mime, std::optional<APIBody> body, QList<APIHeader> headers = {}, const QString &filename = {})
{
    APIPart p;
    p.mimeType = mime;
    p.body = std::move(body);
    p.headers = std::move(headers);
    // An empty name leaves the field at its default instead of assigning an empty string, so such
    // a part looks like one that came without a filename.
    if (!filename.isEmpty())
        p.filename = filename;
    return p;
}

APIPart container(const QString &mime, QList<APIPart> parts, QList<APIHeader> headers = {})
{
    // The body stays unset here, as text and attachments sit in the child parts and not in the
    // multipart itself.
    APIPart p;
    p.mimeType = mime;
    p.parts = std::move(parts);
    p.headers = std::move(headers);
    return p;
}

APIMessage message(std::optional<APIPart> payload)
{
    APIMessage m;
    // Fixed ids: the parse tests expect "m1" and "t1" back, and "m1" again as the message id
    // inside each AttachmentInfo.
    m.id = QStringLiteral("m1");
    m.threadId = QStringLiteral("t1");
    m.payload = std::move(payload);
    return m;
}

} // namespace

// Each private slot is a test or the _data table of the slot with the same stem. Rows stream their
// values in the order of the addColumn calls, and the types must match those in QFETCH, or the run
// stops at that row.
class TestMime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- Builder

    void build_plainMessageLayout()
    {
        const QByteArray msg = build(sample());
        // Two line-ending faults are ruled out: a doubled CR, and a bare LF, which would be the
        // only LF left after every CRLF is removed.
        QVERIFY(!msg.contains("\r\r") && !QByteArray(msg).replace("\r\n", "").contains('\n'));
        // The boundary is captured once from the Content-Type header, and \1 then demands the same
        // text at both part openings and at the close. Date and Message-ID are matched by shape
        // only, because they change on each build. Headers must come in exactly this order.
        static const QRegularExpression layout(QStringLiteral(
            "^From: Ann Example <ann@example\\.com>\r\n"
            "To: bob@example\\.org\r\n"
            "Subject: Hello\r\n"
            "Date: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n"
            "Message-ID: <[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}@example\\.com>\r\n"
            "MIME-Version: 1\\.0\r\n"
            "Content-Type: multipart/alternative; boundary=\"(zorvel_[0-9A-F]{32})\"\r\n"
            "\r\n"
            "--\\1\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "SGkgQm9i\r\n"
            "--\\1\r\n"
            "Content-Type: text/html; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "PHA\\+SGkgQm9iPC9wPg==\r\n"
            "--\\1--\r\n$"));
        QVERIFY2(layout.match(QString::fromUtf8(msg)).hasMatch(), msg.constData());
    }

    // Letters stand for the multipart whose boundary opens a part: M for mixed, A for alternative,
    // R for related. A nested multipart is itself a part of its parent, so it shows up first under
    // the parent's letter and then through its own parts.
    void build_shapes_data()
    {
        QTest::addColumn<int>("inlineCount");
        QTest::addColumn<int>("attachmentCount");
        QTest::addColumn<QString>("topType");
        QTest::addColumn<QStringList>("boundaryOrder"); // which boundary opens each part
        QTest::newRow("alternative") << 0 << 0 << "alternative" << QStringList{"A", "A"};
        QTest::newRow("related") << 1 << 0 << "alternative" << QStringList{"A", "A", "R", "R"};
        QTest::newRow("mixed") << 0 << 2 << "mixed" << QStringList{"M", "A", "A", "M", "M"};
        // Traced: M opens the alternative, A the plain text, A the related container, three R the
        // HTML and its two images, and the last M the attachment. The plain text stays outside
        // related, and attachments come after the whole body.
        QTest::newRow("mixed and related") << 2 << 1 << "mixed" << QStringList{"M", "A", "A", "R", "R", "R", "M"};
    }
    // Boundaries are random, so the test first reads each declaration to learn which boundary
    // belongs to which multipart type, then walks the lines and writes the openings down as
    // letters.
    void build_shapes()
    {
        QFETCH(int, inlineCount);
        QFETCH(int, attachmentCount);
        QFETCH(QString, topType);
        QFETCH(QStringList, boundaryOrder);
        Outgoing o = sample();
        for (int i = 0; i < inlineCount; ++i)
            o.inlineImages.append({QStringLiteral("img%1").arg(i), QStringLiteral("i%1.png").arg(i), "image/png", QByteArray(100, char(i))});
        for (int i = 0; i < attachmentCount; ++i)
            o.attachments.append({QStringLiteral("f%1.bin").arg(i), "application/octet-stream", QByteArray(200, char(i))});
        const QByteArray msg = build(o);
        QVERIFY(topHeader(msg, "Content-Type").startsWith("multipart/" + topType.toLatin1() + "; boundary=\"zorvel_"));

        static const QRegularExpression boundaryDecl(QStringLiteral("multipart/(\\w+); boundary=\"(zorvel_[0-9A-F]{32})\""));
        QMap<QString, QString> letterOf; // boundary -> A/M/R
        for (auto it = boundaryDecl.globalMatch(QString::fromLatin1(msg)); it.hasNext();) {
            const auto m = it.next();
            letterOf.insert(m.captured(2), m.captured(1) == u"alternative" ? "A" : m.captured(1) == u"mixed" ? "M" : "R");
        }
        // One alternative is there in each case, plus a related for inline images and a mixed for
        // attachments. Two multiparts sharing a boundary would fall on one map key and make the
        // count too small.
        QCOMPARE(letterOf.size(), 1 + (inlineCount > 0) + (attachmentCount > 0));
        QStringList opened;
        for (const QByteArray &line : msg.split('\n')) {
            // Closing lines end in "--" before the CR and are skipped. From an opening line the
            // two leading dashes and the trailing CR are cut, which leaves the bare boundary used
            // as the map key.
            if (line.startsWith("--zorvel_") && !line.endsWith("--\r"))
                opened.append(letterOf.value(QString::fromLatin1(line.mid(2).chopped(1))));
        }
        QCOMPARE(opened, boundaryOrder);
        QVERIFY(msg.endsWith("--\r\n"));
        // Each multipart is closed exactly once.
        for (const QString &b : letterOf.keys())
            QCOMPARE(msg.count(("--" + b + "--\r\n").toLatin1()), 1);
    }

    void build_boundariesAreFreshAndDistinct()
    {
        Outgoing o = sample();
        // One attachment and one inline image make the builder use all three multipart types, so
        // each build declares three boundaries.
        o.attachments.append({"a.txt", "text/plain", "x"});
        o.inlineImages.append({"c", "c.png", "image/png", "y"});
        static const QRegularExpression b(QStringLiteral("boundary=\"(zorvel_[0-9A-F]{32})\""));
        QSet<QString> seen;
        for (int i = 0; i < 3; ++i) {
            for (auto it = b.globalMatch(QString::fromLatin1(build(o))); it.hasNext();)
                seen.insert(it.next().captured(1));
        }
        // Three builds of three boundaries give nine different values only if none repeats, either
        // inside one message or from one build to the next.
        QCOMPARE(seen.size(), 9);
    }

    // Recipient fields that hold nothing but blanks or separators are left out, while an empty
    // subject still gives a Subject line. The second half fixes the order in which the headers are
    // written.
    void build_optionalHeaders()
    {
        Outgoing o = sample();
        o.to = QStringLiteral("  \t ");
        o.cc = QString();
        o.bcc = QStringLiteral(" , ;");
        o.subject = QString();
        o.inReplyTo = QString();
        o.references = QStringLiteral("<a@x> <b@x>");
        const QByteArray msg = build(o);
        QVERIFY(topHeader(msg, "To").isNull());
        QVERIFY(topHeader(msg, "Cc").isNull());
        QVERIFY(topHeader(msg, "Bcc").isNull());
        QVERIFY(topHeader(msg, "In-Reply-To").isNull());
        // QByteArray compares null and empty as equal, so this line alone would also pass with no
        // Subject at all. The raw search that follows proves the line is present.
        QCOMPARE(topHeader(msg, "Subject"), QByteArray(""));
        QVERIFY(msg.contains("\r\nSubject: \r\n"));
        QCOMPARE(topHeader(msg, "References"), QByteArray("<a@x> <b@x>"));

        o.cc = QStringLiteral("c@x");
        o.bcc = QStringLiteral("d@x");
        const QList<QByteArray> lines = headerBlock(build(o));
        QStringList names;
        // The text before the colon is taken from each physical line. A folded header would add an
        // extra entry, so this comparison needs values short enough to stay on one line.
        for (const QByteArray &l : lines)
            names.append(QString::fromLatin1(l.left(l.indexOf(':'))));
        // To and In-Reply-To are missing because the first half left them blank on the same
        // object, while References kept its value.
        QCOMPARE(names, QStringList({"From", "Cc", "Bcc", "Subject", "Date", "Message-ID", "References", "MIME-Version", "Content-Type"}));
    }

    void build_messageIdDomain_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("domain");
        QTest::newRow("usual") << "a@example.com" << "example.com";
        QTest::newRow("no at") << "localpart" << "localpart";
        QTest::newRow("empty") << "" << QString(messageIDFallbackDomain);
        QTest::newRow("only ats") << "@@" << QString(messageIDFallbackDomain);
        QTest::newRow("trailing at") << "a@b.org@" << "b.org";
        QTest::newRow("spaces trimmed") << " \ta@c.net\t " << "c.net";
    }
    void build_messageIdDomain()
    {
        QFETCH(QString, from);
        QFETCH(QString, domain);
        Outgoing o = sample();
        o.fromEmail = from;
        const QByteArray id = topHeader(build(o), "Message-ID");
        QVERIFY2(id.endsWith("@" + domain.toUtf8() + ">"), id.constData());
    }

    void build_emptyBodiesStillGiveParts()
    {
        Outgoing o = sample();
        o.text.clear();
        o.html.clear();
        const QByteArray msg = build(o);
        // In this pattern the first CRLF ends the header line, the second is the blank line, and
        // the third ends an empty body line before the next boundary. Finding it twice means that
        // both text parts are kept even with no content.
        QCOMPARE(msg.count("Content-Transfer-Encoding: base64\r\n\r\n\r\n--zorvel_"), 2);
        QCOMPARE(textPart("text/plain", QString()), QByteArray("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n"));
    }

    void build_inlineCidIsCleaned()
    {
        Outgoing o = sample();
        // The builder puts its own angle brackets around the id, so brackets and spaces in the
        // input have to go: " <a b> " must come out as <ab>. The three bytes "PNG" encode to UE5H.
        o.inlineImages.append({QStringLiteral(" <a b> "), "pic.png", "image/png", "PNG"});
        const QByteArray msg = build(o);
        QVERIFY(msg.contains("Content-Type: image/png; name=\"pic.png\"\r\nContent-ID: <ab>\r\nContent-Disposition: inline; filename=\"pic.png\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nUE5H\r\n--zorvel_"));
    }

    void base64Layout()
    {
        // A thousand bytes become 1336 base64 characters: 17 full lines of 76 and a last one of
        // 44. The loop leaves that last line out, as it is shorter and carries no CR.
        const QByteArray data(1000, 'x');
        const QByteArray b = base64Lines(data);
        const QList<QByteArray> lines = b.split('\n');
        for (qsizetype i = 0; i < lines.size() - 1; ++i)
            QCOMPARE(lines[i].size(), 77); // 76 + CR
        QVERIFY(!b.endsWith("\r\n"));
        QCOMPARE(QByteArray::fromBase64(QByteArray(b).replace("\r\n", "")), data);
        // 57 bytes are 19 groups of three and give 19 * 4 = 76 characters. A full last line must
        // not be followed by a break or an empty line.
        QCOMPARE(base64Lines(QByteArray(57, 'a')).size(), 76); // exactly one line
        QVERIFY(base64Lines({}).isEmpty());
    }

    void sanitizeHeader_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Replacement goes character by character, so CR LF turns into two spaces and not one.
        // Neither can survive, since a line break inside a value would start a new header.
        QTest::newRow("CR LF") << "a\r\nb" << "a  b";
        // The explicit length of 5 keeps the text after the NUL, which would otherwise end the
        // literal.
        QTest::newRow("NUL and tab") << QString::fromUtf16(u"a\0b\tc", 5) << "a b c";
        QTest::newRow("format chars") << QString::fromUtf16(u"a\u200Db\u00ADc") << "a b c";
        QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c\u0085d") << "a b c d";
        // This character takes two UTF-16 units. One space in the result shows that the text is
        // read by code point; going unit by unit would give two spaces or leave half a pair
        // behind.
        QTest::newRow("astral format char is one space") << QString::fromUtf16(u"a\U000E0001b") << "a b";
        QTest::newRow("astral letter kept") << QString::fromUtf16(u"a\U0001F600b") << QString::fromUtf16(u"a\U0001F600b");
        QTest::newRow("plain") << QString::fromUtf16(u"Grüße") << QString::fromUtf16(u"Grüße");
    }
    void sanitizeHeader()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The slot has the same name as the function under test and hides it inside the class, so
        // the namespace has to be written out. The same holds for the other slots named after
        // their function.
        QCOMPARE(MIME::sanitizeHeader(in), out);
    }

    // chunkBytes lists how many UTF-8 bytes each encoded word carries once decoded. The limit with
    // folding is 45: that is 60 base64 characters, and with the 12 of "=?UTF-8?B?" and "?=" it
    // makes 72, under the 75 that RFC 2047 allows.
    void encodedWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<QList<int>>("chunkBytes"); // empty: unchanged
        QTest::newRow("ascii") << "Plain subject" << true << QList<int>{};
        QTest::newRow("one word") << QString::fromUtf16(u"café") << true << QList<int>{5};
        // Each letter is 2 bytes, so 45 cannot be reached without cutting one in half: 22 letters
        // give 44 bytes and the other 8 give 16. The next row, without folding, keeps all 60 bytes
        // in one word.
        QTest::newRow("30 e-acute") << QString(30, QChar(0xE9)) << true << QList<int>{44, 16};
        QTest::newRow("30 e-acute unfolded") << QString(30, QChar(0xE9)) << false << QList<int>{60};
        // One byte for the "a" and eleven characters of 4 fill the 45 exactly, so the twelfth
        // moves to a second word by itself.
        QTest::newRow("4-byte chars never straddle") << QString::fromUtf16(u"a\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600")
                                                     << true << QList<int>{45, 4};
        // e + combining acute is one cluster of 3 bytes: 15 of them are exactly 45.
        QTest::newRow("clusters kept whole") << QString::fromUtf16(u"e\u0301").repeated(16) << true << QList<int>{45, 3};
    }
    void encodedWord()
    {
        QFETCH(QString, text);
        QFETCH(bool, fold);
        QFETCH(QList<int>, chunkBytes);
        const QString out = MIME::encodedWord(text, fold);
        if (chunkBytes.isEmpty()) {
            QCOMPARE(out, text);
            return;
        }
        // Words are parted by CRLF and a space, which is both a header fold and the gap that
        // decoders drop between neighbouring encoded words. The text therefore joins up again
        // without an added space.
        const QStringList words = out.split(QStringLiteral("\r\n "));
        QCOMPARE(words.size(), chunkBytes.size());
        QByteArray joined;
        for (qsizetype i = 0; i < words.size(); ++i) {
            QVERIFY(words[i].startsWith(u"=?UTF-8?B?") && words[i].endsWith(u"?="));
            // The prefix "=?UTF-8?B?" is 10 characters and the suffix "?=" is 2, hence the start
            // at 10 and the 12 taken off the length.
            const QByteArray bytes = QByteArray::fromBase64(words[i].mid(10, words[i].size() - 12).toLatin1());
            QCOMPARE(bytes.size(), chunkBytes[i]);
            // Every word is decoded on its own, because a reader may do the same. A character
            // split over two words would show up here as a replacement character, even though the
            // joined bytes would still be right.
            QVERIFY(!QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
            joined += bytes;
        }
        QCOMPARE(QString::fromUtf8(joined), text);
    }

    // With encode set, a non-ASCII name becomes an encoded word for the wire. Without it the name
    // stays readable, for a compose field. A name that is empty or equal to the address is
    // dropped, leaving the bare address.
    void formatAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("encode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma quoted") << "Last, First" << true << "\"Last, First\" <a@b.c>";
        QTest::newRow("double quote to apostrophe") << "Al \"Bo\" Cy" << true << "\"Al 'Bo' Cy\" <a@b.c>";
        QTest::newRow("full stop quoted") << "J. Doe" << true << "\"J. Doe\" <a@b.c>";
        // The C++ literals hide the counts: a name ending in one backslash is written with two
        // inside the quotes. A single one would escape the closing quote and spoil the address
        // behind it.
        QTest::newRow("backslash as quoted-pair") << "Ann\\" << true << "\"Ann\\\\\" <a@b.c>";
        QTest::newRow("plain") << "Ann Lee" << true << "Ann Lee <a@b.c>";
        QTest::newRow("empty") << "" << true << "a@b.c";
        QTest::newRow("same as address") << "a@b.c" << true << "a@b.c";
        QTest::newRow("non-ascii encoded") << QString::fromUtf16(u"Zoë") << true << "=?UTF-8?B?Wm/Dqw==?= <a@b.c>";
        // The comma would call for quotes, but an encoded word is not recognised inside a quoted
        // string. The whole name goes into the base64 instead, comma included.
        QTest::newRow("non-ascii with comma encoded") << QString::fromUtf16(u"Zoë, X") << true << "=?UTF-8?B?Wm/DqywgWA==?= <a@b.c>";
        QTest::newRow("non-ascii kept for compose") << QString::fromUtf16(u"Zoë") << false << QString::fromUtf16(u"Zoë <a@b.c>");
    }
    void formatAddress()
    {
        QFETCH(QString, name);
        QFETCH(bool, encode);
        QFETCH(QString, expected);
        QCOMPARE(MIME::formatAddress(name, QStringLiteral("a@b.c"), encode), expected);
    }

    void formatAddressList_foldThreshold()
    {
        // 90 mailboxes "xxxxxxx@b" (9 characters) joined by ", " is 90*9 + 89*2 = 988; tune to exactly 900.
        auto listOf = [](int count, int localLength) {
            // Every mailbox repeats one letter for its local part and adds "@b", so its length is
            // localLength + 2.
            QStringList l;
            for (int i = 0; i < count; ++i)
                l.append(QString(localLength, QChar(char16_t(u'a' + i % 26))) + QStringLiteral("@b"));
            return l.join(u',');
        };
        // 10 mailboxes of 88 characters: 880 + 9*2 = 898; one of 90: 900.
        QString exact = listOf(10, 86);
        // Both edits lengthen the first mailbox by one character, from 88 to 90. With nine others
        // of 88 and nine separators of two characters that is 90 + 792 + 18 = 900.
        exact.replace(0, 1, QStringLiteral("aa"));
        exact.replace(exact.indexOf(u','), 0, QStringLiteral("a"));
        QCOMPARE(MIME::formatAddressList(exact).size(), 900);
        QVERIFY(!MIME::formatAddressList(exact).contains(u'\n'));
        // The eleventh address brings the joined length to 905, past the limit. Then every one of
        // the ten separators becomes a fold, not just the one near the limit.
        const QString over = MIME::formatAddressList(exact + QStringLiteral(",z@b"));
        QCOMPARE(over.count(QStringLiteral(",\r\n ")), 10);
        QVERIFY(!over.contains(QStringLiteral(", ")));
        // A semicolon also separates addresses on input and is written back as a comma. The comma
        // inside the quoted name is left alone.
        QCOMPARE(MIME::formatAddressList(QStringLiteral("\"Doe, J\" <j@x>; k@y")), QStringLiteral("\"Doe, J\" <j@x>, k@y"));
    }

    void partHeader_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QByteArray>("typeLine");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty type") << "a.bin" << "" << QByteArray("Content-Type: application/octet-stream") << QByteArray("a.bin");
        // Blanks and semicolons are taken out of the given type, so it cannot add parameters or
        // line breaks to the header. If nothing is left, as in the next row,
        // application/octet-stream is used.
        QTest::newRow("parameters squeezed") << "a.txt" << "text/plain; charset=x" << QByteArray("Content-Type: text/plaincharset=x") << QByteArray("a.txt");
        QTest::newRow("only separators") << "a" << " ;\r\n" << QByteArray("Content-Type: application/octet-stream") << QByteArray("a");
        QTest::newRow("quote to apostrophe") << "say \"hi\".txt" << "text/plain" << QByteArray("Content-Type: text/plain") << QByteArray("say 'hi'.txt");
        QTest::newRow("backslash escaped") << "dir\\" << "text/plain" << QByteArray("Content-Type: text/plain") << QByteArray("dir\\\\");
        // The name is 51 bytes in UTF-8, more than the 45 that a folded encoded word takes, yet it
        // has to stay one word because it sits inside a quoted parameter.
        QTest::newRow("non-ascii one word") << QString::fromUtf16(u"Übersicht – März 2026 mit sehr langem Namen.pdf") << "application/pdf"
                                            << QByteArray("Content-Type: application/pdf")
                                            << "=?UTF-8?B?" + QString::fromUtf16(u"Übersicht – März 2026 mit sehr langem Namen.pdf").toUtf8().toBase64() + "?=";
    }
    void partHeader()
    {
        QFETCH(QString, filename);
        QFETCH(QString, mimeType);
        QFETCH(QByteArray, typeLine);
        QFETCH(QByteArray, name);
        const QByteArray h = MIME::partHeader(filename, mimeType, QStringLiteral("Content-Disposition: attachment"));
        // The same cleaned name goes out twice, as name on the type and as filename on the
        // disposition. The header block already ends with its blank line, so the caller can append
        // the body directly.
        QCOMPARE(h, typeLine + "; name=\"" + name + "\"\r\nContent-Disposition: attachment; filename=\"" + name
                        + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n");
    }

    void rfc5322Date_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("east") << QDateTime(QDate(2026, 12, 15), QTime(14, 5, 9), QTimeZone(3600)) << "Tue, 15 Dec 2026 14:05:09 +0100";
        // The offset is -12600 seconds. Hours and minutes both come from its size, with the sign
        // put in front once: -0330, and not -0430 as rounding down to whole hours would give.
        QTest::newRow("west half hour") << QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0), QTimeZone(-(3 * 3600 + 1800)))
                                        << "Sun, 01 Mar 2026 00:00:00 -0330";
        QTest::newRow("utc") << QDateTime(QDate(2025, 7, 4), QTime(23, 59, 59), QTimeZone::utc()) << "Fri, 04 Jul 2025 23:59:59 +0000";
    }
    void rfc5322Date()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, text);
        QCOMPARE(MIME::rfc5322Date(at), text);
    }

    // Rows with folds set to false must come back unchanged even when they are over the length
    // limit, since they offer no place where a break would be allowed.
    void foldHeaderLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("folds");
        QByteArray refs = "References:";
        for (int i = 0; i < 60; ++i)
            refs += " <CAF" + QByteArray::number(i) + QByteArray(30, 'x') + "@mail.gmail.com>";
        QTest::newRow("long references") << refs << true;
        QTest::newRow("short") << QByteArray("Subject: short") << false;
        // The one space, right after the colon, is not used as a fold point: breaking there would
        // leave a first line with no value on it. The line stays too long instead.
        QTest::newRow("no space to fold at") << "Subject: " + QByteArray(1200, 'a') << false;
        QTest::newRow("spaces only inside brackets") << "References: <" + QByteArray(600, 'a') + " " + QByteArray(600, 'b') + ">" << false;
        QByteArray words = "Subject:";
        for (int i = 0; i < 300; ++i)
            words += " word";
        // words.mid(8) drops "Subject:" and begins with a space, so the second segment is a valid
        // continuation line. Each segment is over 1500 bytes and has to be folded on its own,
        // counting from its own start.
        QTest::newRow("already folded segments") << words + "\r\n" + words.mid(8) << true;
    }
    void foldHeaderLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, folds);
        const QByteArray out = MIME::foldHeaderLine(line);
        // Folding may add CRLF and nothing else. With the breaks removed on both sides, input and
        // output must match to the byte, including the spaces at which the line was folded.
        QCOMPARE(QByteArray(out).replace("\r\n", ""), QByteArray(line).replace("\r\n", ""));
        if (folds) {
            // The limit for a mail line is 998 bytes without its CRLF. Splitting on LF leaves the
            // CR in place, which makes 999.
            for (const QByteArray &l : out.split('\n'))
                QVERIFY2(l.size() <= 999, l.left(40).constData());
            // A line after the first has to start with a space to count as a continuation. One of
            // blanks only is refused as well, because some readers take it for the end of the
            // headers.
            for (const QByteArray &l : out.split('\n').mid(1)) {
                QVERIFY(l.startsWith(' '));
                QVERIFY(!l.trimmed().isEmpty());
            }
        } else if (!line.contains("\r\n")) {
            QCOMPARE(out, line);
        }
        // Never inside an angle-bracketed id.
        for (const QByteArray &l : out.split('\n').mid(1))
            QVERIFY(l.startsWith(" <") || !line.startsWith("References"));
    }

    void build_longHeadersFolded()
    {
        Outgoing o = sample();
        QString refs;
        for (int i = 0; i < 40; ++i)
            refs += QStringLiteral("<CA%1+abcdefghijklmnopqrstuvwxyz0123456789@mail.gmail.com> ").arg(i);
        // Forty ids of nearly 60 characters each, and a subject of 1999, both go well past 998
        // bytes, so this covers folding as the builder applies it and not just the function alone.
        o.references = refs.trimmed();
        o.subject = QStringLiteral("word ").repeated(400).trimmed();
        const QByteArray msg = build(o);
        for (const QByteArray &l : headerBlock(msg))
            QVERIFY(l.size() <= 999);
        // Unfolding gives back the exact text, which shows that the builder broke the lines at
        // existing spaces and added none of its own.
        QCOMPARE(topHeader(msg, "References"), o.references->toUtf8());
        QCOMPARE(topHeader(msg, "Subject"), o.subject.toUtf8());
    }

    // ---- Addresses

    void parseAddress_data()
    {
        // Without a usable pair of brackets the whole trimmed text serves as both name and email.
        // The same doubling applies when the brackets have no name in front of them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("quoted name with comma") << "\"Doe, Jane\" <jane@x.org>" << "Doe, Jane" << "jane@x.org";
        QTest::newRow("brackets only") << "<a@b.c>" << "a@b.c" << "a@b.c";
        QTest::newRow("bare") << "  a@b.c\t" << "a@b.c" << "a@b.c";
        // The last pair holds the address, and earlier brackets stay part of the name.
        QTest::newRow("last brackets") << "A <b> <c>" << "A <b>" << "c";
        QTest::newRow("email untrimmed") << "N < a@b >" << "N" << " a@b ";
        QTest::newRow("quoted-pairs undone") << "\"Ann \\\\ \\\"Al\\\"\" <a@b>" << "Ann \\ \"Al\"" << "a@b";
        // One quote alone is no pair, so it is kept as the name and not stripped from both ends.
        QTest::newRow("lone quote kept") << "\" <a@b>" << "\"" << "a@b";
        QTest::newRow("reversed brackets") << "x> <y" << "x> <y" << "x> <y";
        QTest::newRow("empty") << "" << "" << "";
    }
    void parseAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QCOMPARE(MIME::parseAddress(text), (Address{name, email}));
    }

    void parseAddressList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("flat"); // name, email, name, email ...
        QTest::newRow("quoted comma, semicolon, trailing separators")
            << "\"Doe, Jane\" <jane@x.org>; bob@y.org,, " << QStringList{"Doe, Jane", "jane@x.org", "bob@y.org", "bob@y.org"};
        // Only quotes protect a separator; brackets do not. Both halves then have no complete pair
        // of brackets, and each becomes an address whose name and email are the same text.
        QTest::newRow("comma inside brackets splits") << "<a,b@c>" << QStringList{"<a", "<a", "b@c>", "b@c>"};
        // After unescaping the C++ literal the name is "Ann\\" in quotes. The two backslashes form
        // one pair, so the quote after them closes the name and the later comma separates. The
        // next row is the opposite case, where the backslash belongs to the quote.
        QTest::newRow("escaped backslash closes the quote") << "\"Ann\\\\\" <a@b>, c@d" << QStringList{"Ann\\", "a@b", "c@d", "c@d"};
        QTest::newRow("escaped quote stays inside") << "\"A\\\", B\" <a@b>, c@d" << QStringList{"A\", B", "a@b", "c@d", "c@d"};
        QTest::newRow("empty") << " , ; " << QStringList{};
    }
    void parseAddressList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, flat);
        QStringList got;
        for (const Address &a : MIME::parseAddressList(text))
            got << a.name << a.email;
        QCOMPARE(got, flat);
    }

    void addressRoundTrip_data()
    {
        // None of these names holds a double quote: formatting turns that into an apostrophe, so
        // it could not come back unchanged.
        QTest::addColumn<QString>("name");
        QTest::newRow("trailing backslash") << "Ann\\";
        QTest::newRow("backslashes and comma") << "C:\\dir\\, x";
        QTest::newRow("specials") << "O'Neil (Work) [x] <y> a@b; c:d";
        QTest::newRow("plain") << "Ann Lee";
    }
    void addressRoundTrip()
    {
        // What compose writes into a field, read back and formatted again, keeps the name.
        QFETCH(QString, name);
        // The second address shows whether the first was closed properly. A badly escaped name
        // would swallow the comma and leave one entry instead of two.
        const QString field = MIME::formatAddress(name, QStringLiteral("a@b.c"), false) + QStringLiteral(", z@y.x");
        const QList<Address> back = MIME::parseAddressList(field);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0], (Address{name, "a@b.c"}));
        QCOMPARE(MIME::formatAddressList(field), field);
    }

    void participantsSummary_data()
    {
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QString>("summary");
        // One Two writes first and last. Just the last position counts, which gives Three, Four
        // Five, One Two, and with several people each is cut to the first word of the name.
        QTest::newRow("repeat moves to end") << QStringList{"One Two <1@x>", "Three <3@x>", "Four Five <4@x>", "One Two <1@x>"} << "Three, Four, One";
        QTest::newRow("single keeps whole name") << QStringList{"One Two <1@x>", "One Two <1@x>"} << "One Two";
        QTest::newRow("addresses without names") << QStringList{"a@x", "b@x"} << "a@x, b@x";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("last three only") << QStringList{"A", "B", "C", "D"} << "B, C, D";
    }
    void participantsSummary()
    {
        QFETCH(QStringList, senders);
        QFETCH(QString, summary);
        QCOMPARE(MIME::participantsSummary(senders), summary);
    }

    // ---- Plain text

    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("style removed") << "<STYLE type=x>p{}\n</style>Hi" << "Hi";
        QTest::newRow("br and blocks") << "a<br>b<BR/>c<div>d</div><p class=x>e</p><li>f" << "a\nb\nc\nd\ne\nf";
        QTest::newRow("div-like tag not a block") << "a<divider>b" << "ab";
        // "&amp;lt;" must become the text "&lt;". Decoding &amp; first would produce a fresh
        // "&lt;" and then turn that into "<", so one level of escaping would be lost.
        QTest::newRow("entities, amp last") << "&lt;b&gt; &amp;lt; &quot;q&quot; &#39;s&#39;&nbsp;x" << "<b> &lt; \"q\" 's' x";
        QTest::newRow("blank runs squeezed") << "a<br><br><br><br>b" << "a\n\nb";
        QTest::newRow("trimmed") << "  <p>x</p>\n " << "x";
        QTest::newRow("attribution above a quote")
            << "<div>On Mon, Alice wrote:</div><blockquote type=cite><div>Can you check?</div></blockquote>"
            << "On Mon, Alice wrote:\n\nCan you check?";
        QTest::newRow("quote right after text") << "wrote:<BLOCKQUOTE>Yes</blockquote>Thanks" << "wrote:\nYes\nThanks";
        // The end of h1 and the start of H6 each give a break, which makes the blank line between
        // One and Six. Neither h7 nor hr counts as a block, so "no" and "after" run together.
        QTest::newRow("headings") << "x<h1>One</h1><H6 id=a>Six</H6><h7>no</h7><hr>after" << "x\nOne\n\nSix\nnoafter";
        QTest::newRow("style without its end kept") << "a<style>b" << "ab";
        // "<>" has nothing inside and is kept as text. The lone "<" before the 3 opens a tag that
        // runs to the next ">", so "< 3 <>" disappears and the spaces on either side of it remain.
        QTest::newRow("lone brackets") << "1 <> 2 < 3 <> 4" << "1 <> 2  4";
        // Both were quadratic as expressions: each "<" searched the rest of the body.
        QTest::newRow("many unclosed styles") << QString("<style>").repeated(100'000) << QString();
        QTest::newRow("many brackets without an end") << "x" + QString("<").repeated(300'000)
                                                       << "x" + QString("<").repeated(300'000);
    }
    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        // The leading :: reaches the global function, which the slot of the same name would
        // otherwise hide.
        QCOMPARE(::plainText(html), text);
    }

    void htmlToText()
    {
        // The flag says that the input is HTML. The text stops at the signature, which is reported
        // just as a flag, and the quoted part is returned as untouched HTML starting at the "<" of
        // its own tag.
        const HtmlSplit s = MIME::htmlToText(QStringLiteral("<div>Hi<br>there</div><div class=\"gmail_signature\">S</div>"
                                                            "<div class=\"gmail_quote\">Q</div>"),
                                             true);
        QCOMPARE(s.text, QStringLiteral("Hi\nthere"));
        QCOMPARE(s.quote, QStringLiteral("<div class=\"gmail_quote\">Q</div>"));
        QVERIFY(s.signature);

        // The marker appears here without a tag in front of it, so there is no "<" to go back to.
        // The cut falls on the marker itself, leaving no text and everything in the quote.
        const HtmlSplit noTag = MIME::htmlToText(QStringLiteral("gmail_quote rest"), true);
        QCOMPARE(noTag.quote, QStringLiteral("gmail_quote rest"));
        QCOMPARE(noTag.text, QString());

        // Plain text goes through as it is: tags are not removed, and the marker word does not
        // start a quote.
        const HtmlSplit plain = MIME::htmlToText(QStringLiteral("<b>raw</b> gmail_quote"), false);
        QCOMPARE(plain.text, QStringLiteral("<b>raw</b> gmail_quote"));
        QVERIFY(plain.quote.isEmpty() && !plain.signature);
        QCOMPARE(htmlEscaped(QStringLiteral("<a href=\"x\">&</a>")), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
    }

    // ---- Payload reader

    void parse_withoutPayload()
    {
        // A message without a payload still has to give its id, thread, labels and date, with the
        // header fields and the body left empty.
        APIMessage m = message(std::nullopt);
        m.internalDate = QStringLiteral("1000");
        m.labelIds = QStringList{"INBOX"};
        const Parsed p = MIME::parse(m);
        QCOMPARE(p.detail.id, QStringLiteral("m1"));
        QCOMPARE(p.detail.threadID, QStringLiteral("t1"));
        QVERIFY(p.detail.subject.isEmpty() && p.detail.fromEmail.isEmpty() && p.detail.body.isEmpty());
        QVERIFY(!p.detail.isHTML);
        QCOMPARE(p.detail.labelIDs, QStringList{"INBOX"});
        // internalDate arrives as a string of milliseconds, so "1000" is one second.
        QCOMPARE(p.detail.date.unixSeconds(), 1.0);
        QVERIFY(!p.bodyAttachmentID);
    }

    void parse_headers()
    {
        // Header names come in mixed case on purpose, such as "from" and "TO", and Subject is
        // there twice: the first one must win over "second".
        APIPart top = leaf("text/plain", dataBody("body"),
                           {{"from", "\"Doe, J\" <j@x.org>"}, {"Subject", "=?UTF-8?B?eA==?="}, {"TO", "a@b"}, {"Cc", "c@d"},
                            {"Reply-To", "r@x"}, {"Delivered-To", "me@x"}, {"Message-ID", "<id@x>"}, {"References", "<r@x>"},
                            {"In-Reply-To", "<p@x>"}, {"Bcc", "b@x"}, {"Subject", "second"}});
        APIMessage m = message(top);
        m.snippet = QStringLiteral("snip");
        const MessageDetail d = MIME::parse(m).detail;
        QCOMPARE(d.fromName, QStringLiteral("Doe, J"));
        QCOMPARE(d.fromEmail, QStringLiteral("j@x.org"));
        QCOMPARE(d.subject, QStringLiteral("=?UTF-8?B?eA==?=")); // as Gmail gives it
        QCOMPARE(d.to, QStringLiteral("a@b"));
        QCOMPARE(d.cc, QStringLiteral("c@d"));
        QCOMPARE(d.replyTo, QStringLiteral("r@x"));
        QCOMPARE(d.deliveredTo, QStringLiteral("me@x"));
        QCOMPARE(d.messageIDHeader, QStringLiteral("<id@x>"));
        QCOMPARE(d.references, QStringLiteral("<r@x>"));
        QCOMPARE(d.inReplyTo, QStringLiteral("<p@x>"));
        QCOMPARE(d.bcc, QStringLiteral("b@x"));
        QCOMPARE(d.snippet, QStringLiteral("snip"));
        QCOMPARE(d.body, QStringLiteral("body"));
        QVERIFY(!d.cidBody && d.inlineParts.isEmpty());
    }

    // The rows together fix the order of choice: the first HTML part with data, then plain text
    // with data, then the last HTML part held on the server, then plain text held on the server.
    // An attachment id is reported just for the last two.
    void parse_bodies_data()
    {
        QTest::addColumn<APIPart>("payload");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isHTML");
        QTest::addColumn<QString>("bodyAttachmentID"); // null: absent
        QTest::addColumn<QString>("bodyContentType");  // null: absent

        const APIHeader htmlType{"Content-Type", "text/html; charset=\"utf-8\""};
        QTest::newRow("alternative picks html")
            << container("multipart/alternative", {leaf("text/plain", dataBody("plain")), leaf("text/html", dataBody("<b>h</b>"))})
            << "<b>h</b>" << true << QString() << QString();
        QTest::newRow("first html wins")
            << container("multipart/mixed", {leaf("TEXT/HTML", dataBody("one")), leaf("text/html", dataBody("two"))}) << "one" << true
            << QString() << QString();
        QTest::newRow("html on server only")
            << container("multipart/alternative", {leaf("text/html", serverBody("att-h"), {htmlType})}) << "" << true << "att-h"
            << htmlType.value;
        // Text that is already in the payload beats HTML that would need another request, so no
        // attachment id is given back.
        QTest::newRow("html on server, plain inline")
            << container("multipart/alternative", {leaf("text/plain", dataBody("p")), leaf("text/html", serverBody("att-h"))}) << "p"
            << false << QString() << QString();
        QTest::newRow("last server html wins over plain")
            << container("multipart/mixed", {leaf("text/plain", serverBody("att-p")), leaf("text/html", serverBody("h1")),
                                             leaf("text/html", serverBody("h2"))})
            << "" << true << "h2" << QString();
        QTest::newRow("plain on server after html on server keeps html")
            << container("multipart/mixed", {leaf("text/html", serverBody("h1")), leaf("text/plain", serverBody("p1"))}) << "" << true
            << "h1" << QString();
        QTest::newRow("plain on server only")
            << container("multipart/mixed", {leaf("text/plain", serverBody("p1"), {{"content-type", "text/plain"}})}) << "" << false << "p1"
            << "text/plain";
        // "@" belongs to neither base64 alphabet. The part still counts as the chosen body, which
        // ends up empty, and the good HTML part after it is not used in its place.
        APIBody bad;
        bad.data = QStringLiteral("@@@@");
        QTest::newRow("bad base64 counts as found")
            << container("multipart/mixed", {leaf("text/html", bad), leaf("text/html", dataBody("later"))}) << "" << true << QString()
            << QString();
        APIBody oneChar;
        // Four base64 characters carry three bytes, and one left over cannot carry any. The text
        // is refused as a whole, so the body is empty and not the "ABC" that its first four
        // characters hold.
        oneChar.data = QStringLiteral("QUJDR"); // length 5 mod 4 = 1
        QTest::newRow("impossible length") << leaf("text/plain", oneChar) << "" << false << QString() << QString();
        // "+/+/" in the URL-safe alphabet; not UTF-8, so read as Windows-1252.
        QTest::newRow("url-safe alphabet") << leaf("text/plain", dataBody("\xfb\xff\xbf")) << QString::fromUtf16(u"ûÿ¿") << false
                                           << QString() << QString();
        QTest::newRow("named inline part can be body")
            << container("multipart/mixed", {leaf("text/plain", dataBody("named"), {}, "notes.txt")}) << "named" << false << QString()
            << QString();
        // A part with no body at all is passed over, unlike one whose data fails to decode, so the
        // second HTML part is chosen.
        QTest::newRow("part without body ignored")
            << container("multipart/mixed", {leaf("text/html", std::nullopt), leaf("text/html", dataBody("x"))}) << "x" << true
            << QString() << QString();
        APIPart emptyParts = leaf("text/plain", dataBody("leaf"));
        QTest::newRow("empty parts list is a leaf") << emptyParts << "leaf" << false << QString() << QString();
    }
    void parse_bodies()
    {
        QFETCH(APIPart, payload);
        QFETCH(QString, body);
        QFETCH(bool, isHTML);
        QFETCH(QString, bodyAttachmentID);
        QFETCH(QString, bodyContentType);
        const Parsed p = MIME::parse(message(payload));
        QCOMPARE(p.detail.body, body);
        QCOMPARE(p.detail.isHTML, isHTML);
        QCOMPARE(p.bodyAttachmentID.value_or(QString()), bodyAttachmentID);
        // value_or() makes an absent id and an empty one look the same in the comparison above,
        // and QString treats null and empty as equal. This check keeps the two apart by the null
        // marker of the row.
        QCOMPARE(p.bodyAttachmentID.has_value(), !bodyAttachmentID.isNull());
        QCOMPARE(p.bodyContentType.has_value(), !bodyContentType.isNull());
        QCOMPARE(p.bodyContentType.value_or(QString()), bodyContentType);
    }

    void parse_inlineAndAttachments()
    {
        auto image = [](const QString &id, const QString &disposition, const QString &filename) {
            // The id is wrapped in doubled brackets and the type is in capitals, so the expected
            // values also show that the brackets are stripped and the type is lowered.
            return leaf("IMAGE/PNG", serverBody(id, 42), {{"Content-ID", "<<" + id + ">>"}, {"Content-Disposition", disposition}}, filename);
        };
        APIPart pdf = leaf("application/pdf", serverBody("pdf", 7), {}, "a.pdf");
        APIPart noId = leaf("image/gif", serverBody("gif"), {}, "b.gif");
        // i1 is inline and named, so it is kept back as unlisted; i2 is an attachment that still
        // has a Content-ID; i3 is inline without a name. The pdf and the gif have no id and are
        // plain attachments. The last image carries its data in the payload and has no attachment
        // id, so it appears in none of the results.
        const APIMessage m = message(container("multipart/mixed", {image("i1", "inline; filename=x", "x.png"), image("i2", "attachment", "y.png"),
                                                                   image("i3", "inline", QString()), pdf, noId,
                                                                   leaf("image/png", dataBody("raw"), {{"Content-ID", "<i4>"}}, "z.png")}));
        const Parsed p = MIME::parse(m);
        // i2 is in this map and also in the attachment list: a Content-ID is enough for the body
        // to refer to an image, whatever its disposition says.
        QCOMPARE(p.inlineImages.keys(), QStringList({"i1", "i2", "i3"}));
        QCOMPARE(p.inlineImages.value("i1"), (InlineImage{"i1", "image/png"}));
        QCOMPARE(p.unlisted.size(), 1);
        QCOMPARE(p.unlisted.first().cid, QStringLiteral("i1"));
        QCOMPARE(p.unlisted.first().part, (AttachmentInfo{"m1", "i1", "x.png", "image/png", 42}));
        QStringList listed;
        for (const AttachmentInfo &a : p.detail.attachments)
            listed << a.attachmentID;
        QCOMPARE(listed, QStringList({"i2", "pdf", "gif"}));
        QCOMPARE(p.detail.attachments[2].size, 0);

        // With no ids referenced, the three listed attachments are followed by the held-back i1,
        // making 4. Once the body refers to i1 it is shown there, and just the 3 remain.
        QCOMPARE(MIME::listUnreferencedInline(p, {}).size(), 4);
        QCOMPARE(MIME::listUnreferencedInline(p, {}).last().attachmentID, QStringLiteral("i1"));
        QCOMPARE(MIME::listUnreferencedInline(p, {"i1"}).size(), 3);
    }

    void parse_laterInlineImageReplacesEarlier()
    {
        // "<same>" and " same " come down to the same key after brackets and blanks are removed,
        // so the second part takes the place of the first.
        const APIMessage m = message(container("multipart/related", {leaf("image/png", serverBody("a"), {{"Content-ID", "<same>"}}),
                                                                     leaf("image/jpeg", serverBody("b"), {{"Content-ID", " same "}})}));
        QCOMPARE(MIME::parse(m).inlineImages.value("same"), (InlineImage{"b", "image/jpeg"}));
    }

    // The rows show which reading wins. A declared charset counts only if it is known and decodes
    // the bytes without error, bytes that are valid UTF-8 beat a Latin-1 label, and Windows-1252
    // is the last resort, so some text comes out for any row.
    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("contentType"); // null: absent
        QTest::addColumn<QString>("text");
        const QByteArray latin1("caf\xe9", 4);
        const QByteArray utf8 = QString::fromUtf16(u"café").toUtf8();
        const QString cafe = QString::fromUtf16(u"café");
        QTest::newRow("latin-1 bytes, declared") << latin1 << "text/plain; charset=iso-8859-1" << cafe;
        QTest::newRow("latin-1 quoted upper case") << latin1 << "TEXT/PLAIN; CHARSET=\"ISO-8859-1\"; format=flowed" << cafe;
        // Taken at its label, the last letter would come out as two characters, since it is the
        // bytes C3 A9.
        QTest::newRow("latin-1 declared, utf-8 bytes") << utf8 << "text/plain; charset=latin1" << cafe;
        QTest::newRow("utf-8 declared, invalid bytes") << QByteArray("\x93q\x94", 3) << "text/plain; charset=utf-8" << QString::fromUtf16(u"\u201Cq\u201D");
        QTest::newRow("unknown charset, utf-8 bytes") << utf8 << "text/plain; charset=x-nonsense" << cafe;
        QTest::newRow("no content type") << utf8 << QString() << cafe;
        QTest::newRow("charset= and nothing") << utf8 << "text/plain; charset=;" << cafe;
        QTest::newRow("shift_jis") << QByteArray("\x82\xa0", 2) << "text/plain; charset=Shift_JIS" << QString::fromUtf16(u"あ");
        QTest::newRow("koi8-r") << QByteArray("\xf0\xd2\xc9", 3) << "text/plain; charset='koi8-r'" << QString::fromUtf16(u"При");
        // 0x82 opens a two-byte character in Shift_JIS and nothing follows it. The strict decoding
        // fails, and Windows-1252 reads the byte as a low quotation mark.
        QTest::newRow("truncated shift_jis falls back") << QByteArray("\x82", 1) << "text/plain; charset=shift_jis" << QString::fromUtf16(u"\u201A");
        QTest::newRow("truncated utf-8 falls back") << QByteArray("a\xc3", 2) << "text/plain; charset=utf-8" << QString::fromUtf16(u"aÃ");
        // Seventy spaces and an "x" belong to the charset name, which makes it too long to be
        // looked up. The two bytes that gave one kana in the shift_jis row are now read singly as
        // Windows-1252.
        QTest::newRow("overlong name is unknown") << QByteArray("\x82\xa0", 2) << "text/plain; charset=shift_jis" + QString(70, u' ') + "x"
                                                  << QString::fromUtf16(u"\u201A\u00A0");
        // The length of 31 covers the 29 characters up to "shift_jis", the NUL and the "x".
        // Cutting the name at the NUL would wrongly find a known charset.
        QTest::newRow("name with NUL is unknown") << QByteArray("\x82\xa0", 2) << QString::fromUtf16(u"text/plain; charset=shift_jis\0x", 31)
                                                  << QString::fromUtf16(u"\u201A\u00A0");
        QTest::newRow("empty bytes") << QByteArray() << "text/plain; charset=big5" << "";

        // Labels of latin-1 and ascii carry Windows-1252 bytes in practice.
        const QString quoted = QString::fromUtf16(u"\u201Cq\u201D \u2013 \u20AC");
        const QByteArray cp1252("\x93q\x94 \x96 \x80", 7);
        QTest::newRow("iso-8859-1 with 1252 quotes") << cp1252 << "text/plain; charset=iso-8859-1" << quoted;
        QTest::newRow("latin1 with 1252 quotes") << cp1252 << "text/plain; charset=latin1" << quoted;
        QTest::newRow("us-ascii with 1252 quotes") << cp1252 << "text/plain; charset=us-ascii" << quoted;
        QTest::newRow("iso_8859-1:1987 alias") << cp1252 << "text/plain; charset=iso_8859-1:1987" << quoted;
        // Windows-1252 assigns no character to 0x81, so it becomes the control character with the
        // same number and does not make the decoding fail.
        QTest::newRow("latin-1, byte unassigned in 1252") << QByteArray("a\x81\xe9", 3) << "text/plain; charset=l1"
                                                         << QString::fromUtf16(u"a\u0081\u00E9");
        // 0xA4 is the euro sign in this charset but a different sign in Windows-1252, so the
        // result shows that this label is not treated like the other Latin-1 names.
        QTest::newRow("iso-8859-15 stays itself") << QByteArray("\xa4", 1) << "text/plain; charset=iso-8859-15"
                                                 << QString::fromUtf16(u"\u20AC");

        // UTF-16: big-endian without a byte-order mark (RFC 2781); odd lengths and unpaired
        // surrogates fail the strict step and fall through to Windows-1252.
        QTest::newRow("utf-16, no mark: big-endian") << QByteArray("\x00h\x00\xe9", 4) << "text/plain; charset=utf-16"
                                                      << QString::fromUtf16(u"h\u00E9");
        // The mark chooses the byte order and is not part of the text: the result is "hi" without
        // a leading U+FEFF.
        QTest::newRow("utf-16, big-endian mark") << QByteArray("\xfe\xff\x00h\x00i", 6) << "text/plain; charset=utf-16" << "hi";
        QTest::newRow("utf-16, little-endian mark") << QByteArray("\xff\xfeh\x00i\x00", 6) << "text/plain; charset=UTF-16" << "hi";
        QTest::newRow("utf-16le") << QByteArray("h\x00i\x00", 4) << "text/plain; charset=utf-16le" << "hi";
        QTest::newRow("utf-16be") << QByteArray("\x00h\x00i", 4) << "text/plain; charset=utf-16be" << "hi";
        QTest::newRow("utf-16, surrogate pair") << QByteArray("\xd8\x3d\xde\x00", 4) << "text/plain; charset=utf-16"
                                                 << QString::fromUtf16(u"\U0001F600");
        QTest::newRow("utf-16, odd length") << QByteArray("\x00\xe9\x00", 3) << "text/plain; charset=utf-16"
                                             << QString::fromUtf16(u"\u0000\u00E9\u0000", 3);
        // D83D is the first half of a pair, but 00E9 is no second half. Read as Windows-1252, the
        // four bytes give four characters, the third being NUL, hence the explicit length.
        QTest::newRow("utf-16, high surrogate alone") << QByteArray("\xd8\x3d\x00\xe9", 4) << "text/plain; charset=utf-16be"
                                                       << QString::fromUtf16(u"\u00D8=\u0000\u00E9", 4);
        QTest::newRow("utf-16, low surrogate alone") << QByteArray("\xde\x00", 2) << "text/plain; charset=utf-16"
                                                      << QString::fromUtf16(u"\u00DE\u0000", 2);
    }
    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        // A null string in the row stands for a part without a Content-Type header and is passed
        // as nullopt, not as an empty header value.
        QCOMPARE(MIME::decodeText(bytes, contentType.isNull() ? std::nullopt : std::optional(contentType)), text);
    }

    // ---- Trust headers

    void trust_data()
    {
        // mailedBy is the domain that passed SPF, or else the Return-Path domain; signedBy is a
        // domain whose DKIM signature passed. Both are expected in lower case, and empty when
        // nothing supports them.
        QTest::addColumn<QString>("fromEmail");
        QTest::addColumn<QList<APIHeader>>("headers");
        QTest::addColumn<QString>("mailedBy");
        QTest::addColumn<QString>("signedBy");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("unsubscribe"); // empty: absent
        QTest::addColumn<bool>("oneClick");

        const QString ar = QStringLiteral("Authentication-Results");
        QTest::newRow("spf bounce domain lowered")
            << "news@shop.example" << QList<APIHeader>{{ar, "mx.google.com;\r\n spf=pass (google.com: domain of b@Bounce.Shop.EXAMPLE) smtp.mailfrom=b-123@Bounce.Shop.EXAMPLE;"}}
            << "bounce.shop.example" << "" << false << "" << false;
        QTest::newRow("dkim header.i parent domain")
            << "a@mail.corp.example" << QList<APIHeader>{{ar, "mx.google.com; dkim=pass header.i=@corp.example header.s=s1"}} << "" << "corp.example"
            << false << "" << false;
        // Two signatures pass. The one matching the From domain is taken although it comes second,
        // while SPF still names the mailing service.
        QTest::newRow("sender's own signature preferred")
            << "a@brand.example" << QList<APIHeader>{{ar, "mx.google.com; dkim=pass header.d=mailer.example; dkim=pass header.d=brand.example; spf=pass smtp.mailfrom=x@mailer.example"}}
            << "mailer.example" << "brand.example" << false << "" << false;
        // The signature of the sender's own domain failed, so it must not be shown as the signer.
        // The one that passed is used, even though its domain is not that of the sender.
        QTest::newRow("only the mailing service signed")
            << "a@brand.example" << QList<APIHeader>{{ar, "mx.google.com; dkim=pass header.d=mailer.example; dkim=fail header.d=brand.example"}}
            << "" << "mailer.example" << false << "" << false;
        // Anyone can put an Authentication-Results header into a message, so one that does not
        // name mx.google.com first proves nothing. signedBy stays empty, and mailedBy comes from
        // Return-Path.
        QTest::newRow("other exchanger's results ignored")
            << "a@b.example" << QList<APIHeader>{{ar, "evil.example; dkim=pass header.d=b.example"}, {"Return-Path", "<X@Bounce.B.example>"}}
            << "bounce.b.example" << "" << false << "" << false;
        QTest::newRow("empty return path") << "a@b" << QList<APIHeader>{{"Return-Path", "<>"}} << "" << "" << false << "" << false;
        QTest::newRow("tls") << "a@b" << QList<APIHeader>{{"Received", "from x by mx.google.com with ESMTPS id 1"}} << "" << "" << true << "" << false;
        // Received headers are added on top, so the first one describes the last hop. ESMTPS
        // further down says nothing about that hop.
        QTest::newRow("no tls, later received ignored")
            << "a@b" << QList<APIHeader>{{"Received", "from x by mx.google.com with SMTP id 1"}, {"Received", "by mx.google.com with ESMTPS"}}
            << "" << "" << false << "" << false;
        // The https link is chosen although it stands last, after mailto and http. The one-click
        // value is accepted with spaces around its equals sign.
        QTest::newRow("https one-click")
            << "a@b" << QList<APIHeader>{{"List-Unsubscribe", "<mailto:u@b?subject=x>, <http://b/u>, <https://b/u?id=1>"}, {"List-Unsubscribe-Post", "List-Unsubscribe = One-Click"}}
            << "" << "" << false << "https://b/u?id=1" << true;
        // The one-click header is present, but the only web link is plain http, so the flag stays
        // off while the link itself is still offered.
        QTest::newRow("http without one-click")
            << "a@b" << QList<APIHeader>{{"List-Unsubscribe", "<mailto:u@b>,\r\n <http://b/u>"}, {"List-Unsubscribe-Post", "List-Unsubscribe=One-Click"}}
            << "" << "" << false << "http://b/u" << false;
        // mailto is used when there is no web link, and an address with any other scheme, here
        // javascript, is not a candidate.
        QTest::newRow("mailto only") << "a@b" << QList<APIHeader>{{"List-Unsubscribe", "<mailto:u@b>, <javascript:alert(1)>"}} << "" << ""
                                     << false << "mailto:u@b" << false;
        QTest::newRow("nothing") << "a@b" << QList<APIHeader>{} << "" << "" << false << "" << false;
    }
    void trust()
    {
        QFETCH(QString, fromEmail);
        QFETCH(QList<APIHeader>, headers);
        QFETCH(QString, mailedBy);
        QFETCH(QString, signedBy);
        QFETCH(bool, tls);
        QFETCH(QString, unsubscribe);
        QFETCH(bool, oneClick);
        MessageDetail d;
        // The sender has to be set before the call, because choosing among several passing
        // signatures depends on its domain. The results are written into the same object.
        d.fromEmail = fromEmail;
        MIME::applyTrustHeaders(headers, d);
        QCOMPARE(d.mailedBy, mailedBy);
        QCOMPARE(d.signedBy, signedBy);
        QCOMPARE(d.tls, tls);
        QCOMPARE(d.unsubscribe.has_value(), !unsubscribe.isEmpty());
        if (d.unsubscribe)
            QCOMPARE(d.unsubscribe->toString(), unsubscribe);
        QCOMPARE(d.unsubscribeOneClick, oneClick);
    }

    void authValue()
    {
        // The key is found in any letter case, and its value ends at the semicolon. In the next
        // line a closing parenthesis ends it too.
        QCOMPARE(MIME::authValue(QStringLiteral("spf=pass SMTP.MailFrom=a@b;x"), u"smtp.mailfrom="), QStringLiteral("a@b"));
        QCOMPARE(MIME::authValue(QStringLiteral("(header.d=x.org)"), u"header.d="), QStringLiteral("x.org"));
        QVERIFY(!MIME::authValue(QStringLiteral("dkim=pass"), u"header.d="));
        // All values of a repeated header come back in message order, whatever the case of the
        // name, which is what lets a caller rely on the first Received.
        QCOMPARE(MIME::headerValues(u"received", {{"Received", "1"}, {"X", "2"}, {"RECEIVED", "3"}}), QStringList({"1", "3"}));
    }

    // ---- Past fuzz findings and the fuzz seeds, through the harness bodies

    void replayFuzzInputs_data()
    {
        QTest::addColumn<QString>("harness");
        QTest::addColumn<QString>("path");
        // Only the folder of this path is used; mime_check.py itself is not opened.
        const QDir here = QFileInfo(gmailTestData(QStringLiteral("mime_check.py"))).dir();
        for (const QString &root : {here.filePath("fixtures"), here.filePath("../../fuzz/corpus")}) {
            for (const char *harness : {"payload_reader", "headers", "cached_page"}) {
                // Each folder is named after the harness that reads its files, so a new finding
                // becomes a test row just by being saved in the right place. A folder that does
                // not exist adds no rows and gives no error.
                QDirIterator it(root + u'/' + QLatin1String(harness), QDir::Files);
                while (it.hasNext()) {
                    const QString path = it.next();
                    QTest::addRow("%s/%s", harness, qPrintable(QFileInfo(path).fileName())) << QString::fromLatin1(harness) << path;
                }
            }
        }
    }
    void replayFuzzInputs()
    {
        QFETCH(QString, harness);
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Nothing is compared afterwards: a row passes when the harness function returns normally.
        // Any name other than these two goes to the headers harness, so a harness added to the
        // list above needs its own branch here.
        if (harness == u"payload_reader")
            FuzzHarness::fuzzPayloadReader(bytes);
        else if (harness == u"cached_page")
            FuzzHarness::fuzzCachedPage(bytes);
        else
            FuzzHarness::fuzzHeaders(bytes);
    }

    void deepPartTreeIsRead()
    {
        QFile f(gmailTestData(QStringLiteral("fixtures/payload_reader/deep-part-tree.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A failed decode gives an empty result, which the check below catches before the value is
        // dereferenced.
        const auto m = Json::decode<APIMessage>(f.readAll());
        QVERIFY(m);
        // The expected body has to be found in the nested parts of the file, so this also fails if
        // the reader gives up on the tree without crashing, which the replay test above would not
        // notice.
        QCOMPARE(MIME::parse(*m).detail.body, QStringLiteral("<b>"));
    }
};

// Starts the tests with a QCoreApplication and no window system, so they also run without a
// display. The moc file is included after the class because Q_OBJECT is used in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestMime)
#include "tst_mime.moc"
