// Messages written by the builder, read back by a parser nobody here wrote: Python 3's
// standard email package (tests/gmail/mime_check.py).
#include "gmail/AddressList.h"
#include "gmail/MimeBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Fixtures beside this file, found through the source folder the test environment names.
static QString gmailTestData(const QString &name)
{
    return qEnvironmentVariable("ZORVEL_SOURCE_DIR") + QStringLiteral("/tests/gmail/") + name;
}

using namespace MIME;

namespace {

// One interpreter for the whole run: starting Python per message costs seconds here.
QProcess *python = nullptr;

// Each exchange is one request and one answer. The decimal byte count and a newline go first, so
// the raw message can hold line ends of its own; the script answers with a single line of JSON. A
// failure yields an empty object, which is why callers check isEmpty() before they look at any
// field.
QJsonObject parsedByPython(const QByteArray &message)
{
    python->write(QByteArray::number(message.size()) + "\n" + message);
    // waitForReadyRead() can return with only part of a line, so the loop goes on until a whole
    // one is buffered. The 30 seconds apply to each wait, not to the answer as a whole.
    while (!python->canReadLine()) {
        if (!python->waitForReadyRead(30000)) {
            qWarning() << python->readAllStandardError();
            return {};
        }
    }
    // Text that is not a JSON object also ends up as an empty object, so callers see it the same
    // way as a time-out.
    return QJsonDocument::fromJson(python->readLine()).object();
}

// The Part's form for non-ASCII file names is an encoded word inside the quoted
// parameter; Python decodes it but notes these two defects.
QJsonArray unexpectedDefects(const QJsonObject &seen)
{
    // Only the end of each defect text is compared, so whatever Python puts before it does not
    // matter. Any other defect is kept and fails the comparison with an empty array.
    QJsonArray out;
    for (const QJsonValue &d : seen.value("defects").toArray()) {
        const QString text = d.toString();
        if (!text.endsWith(u"encoded word inside quoted string") && !text.endsWith(u"missing trailing whitespace after encoded-word"))
            out.append(d);
    }
    return out;
}

// The display name a reader should see for a name the builder was given.
QString expectedDisplay(const QString &name, const QString &email)
{
    // A name that merely repeats the address counts as no name, so the reader should see an empty
    // one.
    if (name.isEmpty() || name == email)
        return {};
    // Non-ASCII names come back untouched, double quotes included, while in ASCII names double
    // quotes turn into apostrophes. So Zoë "Z" Q stays as it is, but Ann "The Hammer" becomes Ann
    // 'The Hammer'. Backslashes are expected to survive in both.
    if (containsNonASCII(name))
        return name;
    return QString(name).replace(u'"', u'\'');
}

// Splits the typed text with the project's own sanitizeHeader() and parseAddressList(), so the
// comparison tests how addresses are written into the header, not how typed text is divided. Each
// entry is a [name, email] pair, the shape the script reports.
QJsonArray expectedAddresses(const QString &typed)
{
    QJsonArray out;
    for (const Address &a : parseAddressList(sanitizeHeader(typed)))
        out.append(QJsonArray{expectedDisplay(a.name, a.email), a.email});
    return out;
}

QString expectedFilename(const QString &name)
{
    return sanitizeHeader(name).replace(u'"', u'\'');
}

// Headers arrive as [name, value] pairs, which keeps their order and any repeats. The first match
// wins, and a missing header compares equal to an empty one.
QString headerOf(const QJsonObject &seen, const QString &name)
{
    for (const QJsonValue &h : seen.value("headers").toArray()) {
        if (h[0].toString().compare(name, Qt::CaseInsensitive) == 0)
            return h[1].toString();
    }
    return {};
}

// Order and duplicates are kept, so comparing the list also catches a header that appears twice or
// in the wrong place.
QStringList topHeaderNames(const QJsonObject &seen)
{
    QStringList names;
    for (const QJsonValue &h : seen.value("headers").toArray())
        names.append(h[0].toString());
    return names;
}

// 40 rounds of 256 give 10,240 bytes. XOR with the round number only reorders the values, so each
// round holds every byte value once: round 0 starts 0, 1, 2, 3 and round 1 starts 1, 0, 3, 2. NUL,
// CR and LF are therefore among them.
QByteArray binaryBytes()
{
    QByteArray b;
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 256; ++i)
            b.append(char(i ^ round));
    return b;
}

// The starting message that rows alter one aspect at a time. Its text mixes CR LF with a bare LF
// on purpose for the body check, which expects the same line ends back.
Outgoing base()
{
    Outgoing o;
    o.fromName = QStringLiteral("Ann Example");
    o.fromEmail = QStringLiteral("ann@example.com");
    o.to = QStringLiteral("Bob <bob@example.org>");
    o.subject = QStringLiteral("Plain subject");
    o.text = QStringLiteral("Hello\r\nBob\n");
    o.html = QStringLiteral("<p>Hello</p>\n<p>Bob</p>");
    return o;
}

} // namespace

// Lets QTest carry an Outgoing in a data column. The macro has to stand at global scope, outside
// any namespace.
Q_DECLARE_METATYPE(MIME::Outgoing)

class TestMimeOutside : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // If a check here fails, QTest runs none of the test functions, so they can rely on a started
    // interpreter.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(), "python3 is needed for the outside checks");
        QVERIFY(!gmailTestData(QStringLiteral("mime_check.py")).isEmpty());
        // The test object is the parent and deletes the process, so the global pointer needs no
        // delete of its own.
        python = new QProcess(this);
        python->start(QStandardPaths::findExecutable(QStringLiteral("python3")), {gmailTestData(QStringLiteral("mime_check.py")), QStringLiteral("--serve")});
        QVERIFY(python->waitForStarted());
    }

    void cleanupTestCase()
    {
        // Closing the script's standard input gives it end of file, its cue to leave; the wait
        // gives it up to 10 seconds for that.
        python->closeWriteChannel();
        python->waitForFinished(10000);
    }

    // The structure column uses the script's notation: a multipart type followed by its children
    // in parentheses, separated by commas without blanks.
    void differential_data()
    {
        QTest::addColumn<Outgoing>("out");
        QTest::addColumn<QString>("structure");
        const QString alt = QStringLiteral("multipart/alternative(text/plain,text/html)");

        QTest::newRow("plain ascii") << base() << alt;

        Outgoing intl = base();
        intl.fromName = QString::fromUtf16(u"Zoë Ångström");
        // The comma in the first name sits inside quotes and must not split it, so this is three
        // recipients, the last without a name.
        intl.to = QString::fromUtf16(u"\"山田, 太郎\" <taro@example.jp>, Ünal <u@example.tr>, plain@example.com");
        intl.cc = QString::fromUtf16(u"Émile 🚀 <e@example.fr>");
        intl.bcc = QStringLiteral("hidden@example.net");
        // Eight repeats force the subject over several lines. The emoji are surrogate pairs in
        // UTF-16 and four bytes each in UTF-8, so a cut at an arbitrary unit or byte would damage
        // them.
        intl.subject = QString::fromUtf16(u"Grüße aus Köln – 日本語の件名 👩‍👩‍👧 ").repeated(8);
        intl.text = QString::fromUtf16(u"Héllo 👋\nzweite Zeile");
        intl.html = QString::fromUtf16(u"<p>Héllo 👋</p>");
        intl.inReplyTo = QStringLiteral("<CAB123@mail.gmail.com>");
        QString refs;
        for (int i = 0; i < 40; ++i)
            refs += QStringLiteral("<CA%1+reference-id-long-enough-to-matter@mail.gmail.com> ").arg(i);
        // Each identifier was added with a blank after it; the last one is trimmed because
        // References is compared exactly.
        intl.references = refs.trimmed();
        QTest::newRow("non-ascii names and subject, long references") << intl << alt;

        Outgoing longAscii = base();
        // 40 times 37 characters less the trimmed blank is 1,479, more than the 998 that RFC 5322
        // allows on one line. The header must be folded and still unfold to the same text.
        longAscii.subject = QStringLiteral("A long subject line that keeps going ").repeated(40).trimmed();
        QStringList many;
        // arg() replaces both %1 markers, so name and address carry the same number.
        for (int i = 0; i < 60; ++i)
            many.append(QStringLiteral("Person Number%1 <person.number%1@example.com>").arg(i));
        longAscii.to = many.join(QStringLiteral(", "));
        QTest::newRow("long ascii subject, long recipient list") << longAscii << alt;

        Outgoing quoted = base();
        quoted.fromName = QStringLiteral("Ann \"The Hammer\" O\\Brien, Jr.");
        // formatAddress() does the escaping here. A name ending in a backslash is the hard case:
        // left bare, it would escape the closing quote. The two addresses are joined by a
        // semicolon instead of a comma.
        quoted.to = formatAddress(QStringLiteral("C:\\dir\\"), QStringLiteral("c@example.com"), false) + QStringLiteral("; ")
                    + formatAddress(QStringLiteral("Smith, J. (Work)"), QStringLiteral("j@example.com"), false);
        quoted.cc = QString::fromUtf16(u"\"Zoë \\\"Z\\\" Q\" <z@example.com>");
        QTest::newRow("quotes and backslashes in names") << quoted << alt;

        Outgoing related = base();
        related.html = QStringLiteral("<p>Logo: <img src=\"cid:logo@x\"></p>");
        // The content id is given without angle brackets; the check in differential() adds them.
        related.inlineImages.append({QStringLiteral("logo@x"), QStringLiteral("logo.png"), QStringLiteral("image/png"), binaryBytes().left(3000)});
        QTest::newRow("inline image") << related << "multipart/alternative(text/plain,multipart/related(text/html,image/png))";

        // Starts from the related row, so the first image is still there. Both images belong
        // inside multipart/related, while the attachments go beside the alternative part in
        // multipart/mixed.
        Outgoing mixed = related;
        mixed.inlineImages.append({QStringLiteral("second"), QString::fromUtf16(u"bild-ü.jpg"), QStringLiteral("image/jpeg"), QByteArray(10, '\0')});
        mixed.attachments.append({QStringLiteral("data.bin"), QStringLiteral("application/octet-stream"), binaryBytes()});
        mixed.attachments.append({QString::fromUtf16(u"Übersicht März.pdf"), QStringLiteral("application/pdf"), QByteArray("%PDF-1.4\n")});
        mixed.attachments.append({QStringLiteral("say \"hi\" C:\\tmp\\"), QStringLiteral("text/plain"), QByteArray("text\r\nbody")});
        // No type and no data: the part is still expected, as application/octet-stream.
        mixed.attachments.append({QStringLiteral("empty.txt"), QString(), QByteArray()});
        QTest::newRow("mixed, related, several attachments")
            << mixed
            << "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/png,image/jpeg)),"
               "application/octet-stream,application/pdf,text/plain,application/octet-stream)";

        // Both text parts are expected even when empty, so leaves 0 and 1 are the bodies in every
        // row.
        Outgoing attachOnly = base();
        attachOnly.text.clear();
        attachOnly.html.clear();
        attachOnly.attachments.append({QStringLiteral("a.csv"), QStringLiteral("text/csv"), QByteArray("a,b\n1,2\n")});
        QTest::newRow("attachments without inline, empty bodies")
            << attachOnly << "multipart/mixed(multipart/alternative(text/plain,text/html),text/csv)";
    }
    void differential()
    {
        QFETCH(Outgoing, out);
        QFETCH(QString, structure);
        const QByteArray built = build(out);
        const QJsonObject seen = parsedByPython(built);
        // This comes first because an empty object would pass some later checks, such as the one
        // for defects, without anything having been read.
        QVERIFY(!seen.isEmpty());

        QCOMPARE(unexpectedDefects(seen), QJsonArray());
        QVERIFY(seen.value("maxLine").toInt() <= maxHeaderLineOctets);
        QCOMPARE(seen.value("bareLineEnds").toInt(), 0);
        QCOMPARE(seen.value("structure").toString(), structure);

        QCOMPARE(headerOf(seen, "Subject"), sanitizeHeader(out.subject));
        QCOMPARE(headerOf(seen, "MIME-Version"), QStringLiteral("1.0"));
        // These two are compared as given, without sanitizeHeader(), so rows must supply values
        // that need no cleaning.
        if (out.inReplyTo)
            QCOMPARE(headerOf(seen, "In-Reply-To"), *out.inReplyTo);
        if (out.references)
            QCOMPARE(headerOf(seen, "References"), *out.references);

        const QJsonObject addresses = seen.value("addresses").toObject();
        // The outer parentheses keep the commas inside the braces from being taken as separate
        // arguments of the QCOMPARE macro.
        QCOMPARE(addresses.value("From").toArray(), (QJsonArray{QJsonArray{expectedDisplay(out.fromName, out.fromEmail), out.fromEmail}}));
        QCOMPARE(addresses.value("To").toArray(), expectedAddresses(out.to));
        QCOMPARE(addresses.value("Cc").toArray(), expectedAddresses(out.cc));
        QCOMPARE(addresses.value("Bcc").toArray(), expectedAddresses(out.bcc));

        const QJsonArray leaves = seen.value("leaves").toArray();
        // Leaves come in a fixed order: text, HTML, inline images, attachments. The size is
        // checked before anything is indexed, and i below walks on from 2 through both lists.
        QCOMPARE(leaves.size(), 2 + out.inlineImages.size() + out.attachments.size());
        auto bytesOf = [](const QJsonValue &leaf) { return QByteArray::fromBase64(leaf["data"].toString().toLatin1()); };
        QCOMPARE(leaves[0]["charset"].toString(), QStringLiteral("utf-8"));
        // The bodies must survive exactly, so "Hello\r\nBob\n" has to return with both kinds of
        // line end.
        QCOMPARE(QString::fromUtf8(bytesOf(leaves[0])), out.text);
        QCOMPARE(QString::fromUtf8(bytesOf(leaves[1])), out.html);
        qsizetype i = 2;
        for (const Inline &image : out.inlineImages) {
            const QJsonValue leaf = leaves[i++];
            QCOMPARE(leaf["cid"].toString(), u'<' + image.cid + u'>');
            QCOMPARE(leaf["disposition"].toString(), QStringLiteral("inline"));
            QCOMPARE(leaf["filename"].toString(), expectedFilename(image.filename));
            QCOMPARE(bytesOf(leaf), image.data);
        }
        for (const Attachment &a : out.attachments) {
            const QJsonValue leaf = leaves[i++];
            QCOMPARE(leaf["disposition"].toString(), QStringLiteral("attachment"));
            QCOMPARE(leaf["filename"].toString(), expectedFilename(a.filename));
            QCOMPARE(bytesOf(leaf), a.data);
        }
    }

    void injection_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("payload");
        const QStringList sources = {"subject", "fromName", "fromEmail", "toName", "toEmail", "cc", "bcc", "inReplyTo", "references",
                                     "attachmentName", "attachmentType", "inlineCid", "inlineName", "inlineType"};
        // The NUL payload passes its length, 15, because fromUtf16() would otherwise stop at the
        // zero after the x. That is x, NUL and the 13 characters of the header text.
        const QList<std::pair<const char *, QString>> payloads = {
            {"CR LF", QStringLiteral("x\r\nX-Injected: 1")},
            {"LF", QStringLiteral("x\nX-Injected: 1")},
            {"CR", QStringLiteral("x\rX-Injected: 1")},
            {"NUL", QString::fromUtf16(u"x\0X-Injected: 1", 15)},
            {"blank line", QStringLiteral("x\r\n\r\nX-Injected: 1")},
            {"line separator", QString::fromUtf16(u"x\u2028X-Injected: 1")},
        };
        // 14 sources times 6 payloads make 84 rows, each with one bad field in an otherwise
        // ordinary message.
        for (const QString &s : sources)
            for (const auto &[tag, payload] : payloads)
                QTest::addRow("%s %s", qPrintable(s), tag) << s << payload;
    }
    void injection()
    {
        QFETCH(QString, source);
        QFETCH(QString, payload);
        Outgoing o = base();
        // With these optional fields filled, every row should produce the same eleven top headers,
        // so one fixed list serves them all.
        o.cc = QStringLiteral("c@example.com");
        o.bcc = QStringLiteral("d@example.com");
        o.inReplyTo = QStringLiteral("<p@x>");
        o.references = QStringLiteral("<r@x> <p@x>");
        Inline image{QStringLiteral("img"), QStringLiteral("i.png"), QStringLiteral("image/png"), QByteArray("PNGDATA")};
        Attachment file{QStringLiteral("f.bin"), QStringLiteral("application/octet-stream"), binaryBytes().left(500)};
        QString toName = QStringLiteral("Bob"), toEmail = QStringLiteral("bob@example.org");

        if (source == u"subject") o.subject = payload;
        else if (source == u"fromName") o.fromName = payload;
        else if (source == u"fromEmail") o.fromEmail = payload;
        else if (source == u"toName") toName = payload;
        else if (source == u"toEmail") toEmail = payload;
        else if (source == u"cc") o.cc = payload;
        else if (source == u"bcc") o.bcc = payload;
        else if (source == u"inReplyTo") o.inReplyTo = payload;
        else if (source == u"references") o.references = payload;
        else if (source == u"attachmentName") file.filename = payload;
        else if (source == u"attachmentType") file.mimeType = payload;
        else if (source == u"inlineCid") image.cid = payload;
        else if (source == u"inlineName") image.filename = payload;
        else if (source == u"inlineType") image.mimeType = payload;
        // The lists and the To text are built only after the payload has been placed, since they
        // take their values from the locals changed above.
        o.to = formatAddress(toName, toEmail, false);
        o.inlineImages = {image};
        o.attachments = {file};

        const QByteArray built = build(o);
        // The attachment's own data begins with a zero byte, so this also requires binary parts to
        // be encoded for transfer.
        QVERIFY(!built.contains('\0'));
        const QJsonObject seen = parsedByPython(built);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(topHeaderNames(seen), QStringList({"From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "In-Reply-To",
                                                    "References", "MIME-Version", "Content-Type"}));
        // A line break let through in a part's header would show up here as a name without the
        // Content- prefix.
        for (const QJsonValue &names : seen.value("partHeaderNames").toArray()) {
            for (const QJsonValue &n : names.toArray())
                QVERIFY2(n.toString().startsWith(u"Content-"), qPrintable(n.toString()));
        }
        QCOMPARE(seen.value("bareLineEnds").toInt(), 0);
        // An injected content type is squeezed into one token; readers may call it anything.
        QString structure = seen.value("structure").toString();
        // The lookbehind finds the one type that was replaced: the text after "text/html," for the
        // inline image, or after ")),," less its second comma, that is ")),", for the attachment.
        // It is swapped for * up to the next closing parenthesis, to match the pattern below.
        if (source == u"inlineType" || source == u"attachmentType") {
            structure.replace(QRegularExpression(source == u"inlineType" ? QStringLiteral("(?<=text/html,)[^)]+")
                                                                         : QStringLiteral("(?<=\\)\\),)[^)]+")),
                              QStringLiteral("*"));
        }
        QCOMPARE(structure, QStringLiteral("multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,%1)),%2)")
                                .arg(source == u"inlineType" ? QStringLiteral("*") : QStringLiteral("image/png"),
                                     source == u"attachmentType" ? QStringLiteral("*") : QStringLiteral("application/octet-stream")));
        // Leaf 2 is the inline image and leaf 3 the attachment; their data must be intact
        // whichever field held the payload.
        const QJsonArray leaves = seen.value("leaves").toArray();
        QCOMPARE(QByteArray::fromBase64(leaves[2]["data"].toString().toLatin1()), image.data);
        QCOMPARE(QByteArray::fromBase64(leaves[3]["data"].toString().toLatin1()), file.data);
        if (payload.contains(QChar(0x2028))) {
            // Fixed, not worked out with the sanitiser under test: the separator reads as a space,
            // and the reader finds it nowhere.
            const QString shown = QStringLiteral("x X-Injected: 1");
            const QString everything = QString::fromUtf8(QJsonDocument(seen).toJson(QJsonDocument::Compact));
            // Looks for the character itself and for its JSON escape, so either spelling in the
            // serialised answer is caught.
            QVERIFY(!everything.contains(QChar(0x2028)) && !everything.contains(QLatin1String("\\u2028")));
            // From and To are searched rather than compared because their values also hold the
            // address. Sources not named here get only the checks above.
            if (source == u"subject")
                QCOMPARE(headerOf(seen, "Subject"), shown);
            else if (source == u"fromName")
                QVERIFY2(headerOf(seen, "From").contains(shown), qPrintable(headerOf(seen, "From")));
            else if (source == u"toName")
                QVERIFY2(headerOf(seen, "To").contains(shown), qPrintable(headerOf(seen, "To")));
            else if (source == u"attachmentName")
                QCOMPARE(leaves[3]["filename"].toString(), shown);
            else if (source == u"inlineName")
                QCOMPARE(leaves[2]["filename"].toString(), shown);
        } else if (source == u"subject") {
            QCOMPARE(headerOf(seen, "Subject"), sanitizeHeader(payload));
        } else if (source == u"attachmentName") {
            QCOMPARE(leaves[3]["filename"].toString(), expectedFilename(payload));
        }
    }
};

QTEST_GUILESS_MAIN(TestMimeOutside)
#include "tst_mimeoutside.moc"
