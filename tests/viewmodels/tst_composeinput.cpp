// What the user adds to a compose window: files and photos under the 25 MB limit, and the
// contact suggestions of the recipient fields.
#include "store/StoreFixture.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/ByteCount.h"
#include "viewmodels/ComposeSession.h"
#include "viewmodels/ContactSuggestionModel.h"
#include "viewmodels/Roles.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString ada = QStringLiteral("ada@example.com");
// Compared word for word with the session's failure text, so a change of wording there must be
// made here too.
const QString limitText = QStringLiteral("Attachments are limited to 25 MB per message.");

// A store with one signed-in account and one sender, plus a folder for the files a test adds.
// Sessions hold a reference to the store, so a test must declare the rig before its sessions.
struct Rig
{
    StoreFixture fixture;
    std::unique_ptr<MailStore> store;
    QTemporaryDir files;

    Rig()
    {
        store = fixture.make();
        MailStoreTesting t(*store);
        t.setAccounts({ MailAccount { ada, QStringLiteral("Ada"), std::nullopt, 0 } });
        // The last field marks the address as the default sender.
        t.setAliases({ { ada, { SendAsAlias { ada, ada, {}, {}, true } } } });
    }

    // Returns a session already prepared. Only the account is set in the context, so it starts
    // with no message and no attachments.
    std::unique_ptr<ComposeSession> session()
    {
        ComposeContext c;
        c.account = ada;
        auto s = std::make_unique<ComposeSession>(*store, c);
        s->prepare();
        return s;
    }

    // Writes a file into the rig's folder and returns its path, or an empty string if it could not
    // be opened or was written only in part.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // A small photo encoded by libheif's own encoder.
    QString heic(const QString &name, QRgb colour)
    {
        // 24 by 16 pixels of one colour: the size and the colour are all the photo test compares
        // after the conversion.
        QImage image(24, 16, QImage::Format_RGB888);
        image.fill(colour);
        // heif-enc reads an image file, so the picture goes through a PNG first. That PNG stays in
        // the folder but is never handed to a session.
        const QString png = files.filePath(name + QStringLiteral(".png"));
        image.save(png);
        const QString out = files.filePath(name);
        // Blocks until the encoder ends. If the program is not installed, the path is empty and
        // execute returns a negative code, so the helper returns an empty string, as it does for a
        // failed run.
        const int rc = QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("heif-enc")),
            { QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), out, png });
        return rc == 0 ? out : QString();
    }
};

// One line per attachment with name, type and size, such as "report.pdf application/pdf 13", so a
// single comparison covers order, type and length.
QStringList attachmentRows(const ComposeSession &s)
{
    QStringList out;
    for (const ComposeAttachment &a : s.attachments())
        out.append(a.filename + u' ' + a.mimeType + u' ' + QString::number(a.size));
    return out;
}

// Every contact gets the same time, so the order the tests expect comes from the scores and not
// from recency.
Contact contact(const QString &email, const QString &name, double score)
{
    return Contact { email, name, score, Date::fromUnixSeconds(1.7e9) };
}

// The Id role carries the address, which names a row clearly even for contacts without a name.
QStringList rows(const QAbstractItemModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.append(m.index(i, 0).data(Roles::Id).toString());
    return out;
}

} // namespace

class TestComposeInput : public QObject
{
    Q_OBJECT

private slots:
    void limit_atExactlyTheLimitAndOneMore_data();
    void limit_atExactlyTheLimitAndOneMore();
    void importFiles_typesByExtensionAndSkipsWhatCannotBeRead();
    void importFiles_refusesOversizedFileUnread();
    void loadPhotos_keepNamesAndConvertsHeic();
    void removeAttachments_takesRowsOut();
    void byteCount_decimalUnits();

    void suggestions_narrowAsTheUserTypes();
    void suggestions_query_data();
    void suggestions_query();
    void applySuggestion_data();
    void applySuggestion();
};

void TestComposeInput::limit_atExactlyTheLimitAndOneMore_data()
{
    QTest::addColumn<qint64>("carried");
    QTest::addColumn<qint64>("added");
    QTest::addColumn<bool>("accepted");

    // The limit is inclusive: a total equal to it is accepted and one byte more is refused. The
    // zero is cast because a table cell must have exactly the column's type.
    QTest::newRow("exactly 25 MB") << qint64(0) << ComposeSession::attachmentLimit << true;
    QTest::newRow("one byte more") << qint64(0) << ComposeSession::attachmentLimit + 1 << false;
    // 1,000,000 carried bytes plus the limit less 1,000,000 come to exactly the limit. The next
    // row carries one byte more and adds the same amount, so it is refused.
    QTest::newRow("carried size counts") << qint64(1'000'000) << ComposeSession::attachmentLimit - 1'000'000 << true;
    QTest::newRow("carried size counts, over")
        << qint64(1'000'001) << ComposeSession::attachmentLimit - 1'000'000 << false;
}

void TestComposeInput::limit_atExactlyTheLimitAndOneMore()
{
    QFETCH(qint64, carried);
    QFETCH(qint64, added);
    QFETCH(bool, accepted);
    Rig rig;
    ComposeContext c;
    // Forwarding is what carries the attachments of the original message into the session, so
    // their size counts before anything is added.
    c.kind = ComposeContext::Kind::forward;
    c.account = ada;
    MessageDetail m;
    m.id = QStringLiteral("m1");
    // Only the stated size exists, with no bytes behind it. The session has to count the size from
    // the description, since nothing is downloaded here.
    if (carried > 0)
        m.attachments = { AttachmentInfo { "m1", "a1", "big.bin", "application/octet-stream", carried } };
    c.message = m;
    ComposeSession s(*rig.store, c);
    s.prepare();
    // Zero or one, depending on the row. The later check is relative to it, so a refused file must
    // leave the carried one in place.
    const qsizetype before = s.attachments().size();
    QCOMPARE(
        s.addAttachment(QStringLiteral("x.bin"), QStringLiteral("application/octet-stream"), QByteArray(added, 'x')),
        accepted);
    QCOMPARE(s.attachments().size(), before + (accepted ? 1 : 0));
    // A refusal reports the limit text as the failure; an accepted file leaves no failure set.
    QCOMPARE(s.failure(), accepted ? std::nullopt : std::optional<QString>(limitText));
}

void TestComposeInput::importFiles_typesByExtensionAndSkipsWhatCannotBeRead()
{
    Rig rig;
    auto s = rig.session();
    const QString pdf = rig.write(QStringLiteral("report.pdf"), "%PDF-1.4 tiny");
    const QString odd = rig.write(QStringLiteral("notes.zzqq"), "hello");
    const QString locked = rig.write(QStringLiteral("locked.txt"), "secret");
    // With every permission removed, opening fails for an ordinary user, although the file exists
    // and has a known type.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    const QString fifo = rig.files.filePath(QStringLiteral("pipe.txt"));
    // Mode 0600 lets the user open the pipe, so it is its kind that has to exclude it and not its
    // permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = rig.files.filePath(QStringLiteral("folder.txt"));
    // A folder with a file-like name: going by the extension alone would take it for a text file.
    QVERIFY(QDir().mkdir(folder));

    // A FIFO would block the read forever: it is not read at all.
    s->importFiles({ pdf, fifo, locked, folder, rig.files.filePath(QStringLiteral("missing.txt")), odd });
    // The rest of the list still goes through when an item in the middle cannot be read, and the
    // rows keep the order in which the paths were given.
    QStringList expected { "report.pdf application/pdf 13" };
    if (::geteuid() == 0) // root reads a file without permissions
        expected.append("locked.txt text/plain 6");
    // No type is known for this extension, so the general binary type is used and the file is
    // still taken.
    expected.append("notes.zzqq application/octet-stream 5");
    QCOMPARE(attachmentRows(*s), expected);
    // Skipping an unreadable item is silent; the failure text is used for the size limit, as the
    // next test shows.
    QVERIFY(!s->failure());
    QCOMPARE(s->attachments().first().data, std::optional<QByteArray>("%PDF-1.4 tiny"));
}

void TestComposeInput::importFiles_refusesOversizedFileUnread()
{
    Rig rig;
    auto s = rig.session();
    // Leaves room for exactly 10 bytes, which the two small files below probe from both sides.
    QVERIFY(s->addAttachment(QStringLiteral("a.bin"), QStringLiteral("application/octet-stream"),
        QByteArray(ComposeSession::attachmentLimit - 10, 'a')));
    // A sparse file far larger than memory would hold: refused from its size, never read.
    const QString huge = rig.files.filePath(QStringLiteral("huge.bin"));
    {
        // The inner scope closes the file before the import looks at it. Resizing sets the length
        // to 10 GiB without writing data.
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(10) * 1024 * 1024 * 1024));
    }
    const QString fits = rig.write(QStringLiteral("fits.txt"), "0123456789");
    const QString over = rig.write(QStringLiteral("over.txt"), "0123456789A");
    // The 11-byte file does not fit and the 10-byte file does. The one that fits comes last, so
    // this also shows that a refusal does not end the import.
    s->importFiles({ huge, over, fits });
    QCOMPARE(s->failure(), std::optional<QString>(limitText));
    QCOMPARE(s->attachments().size(), 2);
    QCOMPARE(s->attachments().last().filename, QStringLiteral("fits.txt"));
    // The total now stands at the limit itself, so neither of the refused files was counted.
    QCOMPARE(s->attachmentsTotal(), ComposeSession::attachmentLimit);
}

void TestComposeInput::loadPhotos_keepNamesAndConvertsHeic()
{
    Rig rig;
    auto s = rig.session();
    const QString red = rig.heic(QStringLiteral("red.heic"), qRgb(220, 20, 20));
    // The upper-case extension has to be recognised as well, and is replaced by jpg like the
    // lower-case one.
    const QString blue = rig.heic(QStringLiteral("blue.HEIC"), qRgb(20, 20, 220));
    QVERIFY2(!red.isEmpty() && !blue.isEmpty(), "heif-enc (libheif-examples) makes the fixture photos");
    // Has the extension of a photo but cannot be decoded. It is expected below with its own name
    // and its bytes untouched.
    const QString broken = rig.write(QStringLiteral("broken.heic"), "not a heif file at all");
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. The literal is split after \x18 because the following f is a hex digit and would
    // otherwise become part of the escape.
    const QString video = rig.write(QStringLiteral("clip.mp4"),
        QByteArray("\0\0\0\x18"
                   "ftypmp42\0\0\0\0mp42isom",
            24));
    const QString untyped = rig.write(QStringLiteral("blob"), QByteArray("\x01\x02\x03\xfe", 4));
    // An empty file is the one item missing from the expected names below; it is passed over
    // without stopping the ones after it.
    const QString empty = rig.write(QStringLiteral("empty.jpg"), QByteArray());

    s->loadPhotos({ red, blue, empty, broken, video, untyped });
    QStringList names;
    for (const ComposeAttachment &a : s->attachments())
        names.append(a.filename + u' ' + a.mimeType);
    // Converted photos take the jpg ending and the JPEG type. Everything else keeps its name, and
    // a file without a usable extension gets the general binary type.
    QCOMPARE(names,
        QStringList({ "red.jpg image/jpeg", "blue.jpg image/jpeg", "broken.heic image/heif", "clip.mp4 video/mp4",
            "blob application/octet-stream" }));
    // The JPEG is a real picture of the photo.
    QImage decoded;
    QVERIFY(decoded.loadFromData(*s->attachments().at(1).data, "JPEG"));
    QCOMPARE(decoded.size(), QSize(24, 16));
    // JPEG and HEIF both lose detail, so the centre pixel is held to ranges: the original has blue
    // 220 and red 20.
    QVERIFY(qBlue(decoded.pixel(12, 8)) > 150 && qRed(decoded.pixel(12, 8)) < 80);
    QCOMPARE(s->attachments().at(2).data, std::optional<QByteArray>("not a heif file at all"));

    // A refused item leaves the list as it was; the next one is still added.
    QVERIFY(s->addAttachment(QStringLiteral("fill.bin"), QStringLiteral("application/octet-stream"),
        QByteArray(ComposeSession::attachmentLimit - s->attachmentsTotal() - 30, 'f')));
    // After the filler 30 bytes are free, so the 40-byte file is refused and the 20-byte file
    // after it fits.
    const QString big = rig.write(QStringLiteral("big.png"), QByteArray(40, 'p'));
    const QString small = rig.write(QStringLiteral("small.mp4"), QByteArray(20, 'm'));
    s->loadPhotos({ big, small });
    QCOMPARE(s->failure(), std::optional<QString>(limitText));
    // Five photos and files from the first load, the filler, and small.mp4.
    QCOMPARE(s->attachments().size(), 7);
    QCOMPARE(s->attachments().last().filename, QStringLiteral("small.mp4"));
    QCOMPARE(s->attachments().last().mimeType, QStringLiteral("video/mp4"));
}

void TestComposeInput::removeAttachments_takesRowsOut()
{
    Rig rig;
    auto s = rig.session();
    for (const char *n : { "a", "b", "c", "d" })
        QVERIFY(s->addAttachment(QString::fromLatin1(n), QStringLiteral("text/plain"), "1"));
    // Created after the four files were added, so it counts only what the removals emit.
    QSignalSpy changed(s.get(), &ComposeSession::attachmentsChanged);
    // The indexes mean rows of the list as it was before the call. Taking out rows 0 and 2 of a,
    // b, c, d leaves b and d; the repeated 2 and the out-of-range 9 and -1 have no effect, and the
    // whole call emits one signal.
    s->removeAttachments({ 2, 0, 2, 9, -1 });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(attachmentRows(*s), QStringList({ "b text/plain 1", "d text/plain 1" }));
    // Two rows are left, so nothing matches row 5 and no signal is sent.
    s->removeAttachments({ 5 });
    QCOMPARE(changed.count(), 1);
}

void TestComposeInput::byteCount_decimalUnits()
{
    // The text follows the default locale, so it is fixed here to make the decimal point
    // predictable on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(ByteCount::text(0), QStringLiteral("0 bytes"));
    QCOMPARE(ByteCount::text(512), QStringLiteral("512 bytes"));
    // A unit is 1000, not 1024. One decimal is shown only when it is needed: 3000 gives 3 kB,
    // while 3072 is 3.072 and rounds to 3.1 kB.
    QCOMPARE(ByteCount::text(3000), QStringLiteral("3 kB"));
    QCOMPARE(ByteCount::text(3072), QStringLiteral("3.1 kB"));
    QCOMPARE(ByteCount::text(1'200'000), QStringLiteral("1.2 MB"));
    // A limit of 25 × 1,048,576 bytes is 26,214,400, which reads as 26.2 MB in decimal units
    // although the message to the user says 25 MB.
    QCOMPARE(ByteCount::text(ComposeSession::attachmentLimit), QStringLiteral("26.2 MB"));
    // A negative size is shown as zero.
    QCOMPARE(ByteCount::text(-1), QStringLiteral("0 bytes"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(ByteCount::text(1'200'000), QStringLiteral("1,2 MB"));
    QCOMPARE(ByteCount::text(2'000'000), QStringLiteral("2 MB"));
    // The default locale belongs to the whole process, so the German one must not leak into the
    // tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestComposeInput::suggestions_narrowAsTheUserTypes()
{
    Rig rig;
    // Scores, not the order of entry, decide the ranking: 9 for andy, 5 for anna, 3 for ann. The
    // three with score 1 are there to exceed the row limit, and bob checks that a high score alone
    // is not enough.
    MailStoreTesting(*rig.store)
        .setContacts({
            { "anna@example.net", contact("anna@example.net", "Anna Smith", 5) },
            { "andy@example.net", contact("andy@example.net", "", 9) },
            { "ann@work.example", contact("ann@work.example", "Ann Other", 3) },
            { "bob@example.net", contact("bob@example.net", "Bob", 8) },
            { "a1@x.example", contact("a1@x.example", "", 1) },
            { "a2@x.example", contact("a2@x.example", "", 1) },
            { "a3@x.example", contact("a3@x.example", "", 1) },
        });
    ContactSuggestionModel model(*rig.store);
    // Checks after each change that the model's signals agree with its rows, so a missing insert
    // or remove notice fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Only the piece after the last comma is searched. Six contacts match a, which the model cuts
    // to its limit; andy leads with the highest score among them.
    model.setFieldText(QStringLiteral("bob@example.net, a"));
    QCOMPARE(model.rowCount(), ContactSuggestionModel::limit);
    QCOMPARE(rows(model).first(), QStringLiteral("andy@example.net"));
    model.setFieldText(QStringLiteral("bob@example.net, an"));
    QCOMPARE(rows(model), QStringList({ "andy@example.net", "anna@example.net", "ann@work.example" }));
    model.setFieldText(QStringLiteral("bob@example.net, ann"));
    QCOMPARE(rows(model), QStringList({ "anna@example.net", "ann@work.example" }));
    const QModelIndex anna = model.index(0, 0);
    QCOMPARE(anna.data().toString(), QStringLiteral("Anna Smith"));
    QCOMPARE(anna.data(Roles::Detail).toString(), QStringLiteral("anna@example.net"));
    QCOMPARE(anna.data(Roles::ObjectName).toString(), QStringLiteral("contact-suggestion"));
    // After a comma nothing has been typed yet, and an empty query gives no suggestions rather
    // than all contacts.
    model.setFieldText(QStringLiteral("bob@example.net, "));
    QCOMPARE(model.rowCount(), 0);
    model.setFieldText(QStringLiteral("an"));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("andy@example.net")); // no name: the address
    QVERIFY(model.index(0, 0).data(Roles::Detail).toString().isEmpty());

    // A contact learnt meanwhile shows on the next turn.
    MailStoreTesting(*rig.store).mutateContacts([](QHash<QString, Contact> &c) {
        c.insert("anton@example.net", contact("anton@example.net", "Anton", 20));
    });
    // The field text is still "an", and a score of 20 puts anton ahead of andy. The model catches
    // up later in the event loop, hence the retry; value(0) gives an empty string if the list is
    // empty meanwhile.
    QTRY_COMPARE(rows(model).value(0), QStringLiteral("anton@example.net"));
}

void TestComposeInput::suggestions_query_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    // The query is the text after the last comma with blanks at both ends removed. A semicolon
    // does not split, so the last row comes back whole.
    QTest::newRow("one piece") << " \tann "
                               << "ann";
    QTest::newRow("last piece") << "a@x.example, b@y.example,  jo"
                                << "jo";
    QTest::newRow("ends in a comma") << "a@x.example, "
                                     << "";
    QTest::newRow("semicolons are not separators") << "a@x.example; jo"
                                                   << "a@x.example; jo";
}

void TestComposeInput::suggestions_query()
{
    QFETCH(QString, text);
    QTEST(ContactSuggestionModel::query(text), "query");
}

void TestComposeInput::applySuggestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");

    // The finished recipients stay as they were typed, the unfinished "ja" is replaced, and the
    // result ends in a comma and a blank, ready for the next recipient.
    QTest::newRow("keeps finished, replaces partial") << "a@x.example, Bo B <b@y.example>, ja"
                                                      << "jane@z.example"
                                                      << "Jane"
                                                      << "a@x.example, Bo B <b@y.example>, Jane <jane@z.example>, ";
    QTest::newRow("doubled commas vanish") << "a@x.example,, ,ja"
                                           << "jane@z.example"
                                           << ""
                                           << "a@x.example, jane@z.example, ";
    // Without a comma the whole text counts as one unfinished piece, so the address before the
    // semicolon is replaced too.
    QTest::newRow("semicolon list replaced whole") << "a@x.example; ja"
                                                   << "jane@z.example"
                                                   << ""
                                                   << "jane@z.example, ";
    // Unquoted, the comma in the name would split the recipient in two when the field is read
    // again.
    QTest::newRow("name with a comma quoted") << "do"
                                              << "john@z.example"
                                              << "Doe, John"
                                              << "\"Doe, John\" <john@z.example>, ";
    // A name that only repeats the address adds nothing, so the bare address is written.
    QTest::newRow("name equal to the address") << "j"
                                               << "j@z.example"
                                               << "j@z.example"
                                               << "j@z.example, ";
}

void TestComposeInput::applySuggestion()
{
    QFETCH(QString, text);
    QFETCH(QString, email);
    QFETCH(QString, name);
    // The score has no part in the result; any value serves here.
    QTEST(ContactSuggestionModel::applySuggestion(text, contact(email, name, 1)), "result");
}

// Decoding and encoding images works without a GUI application, so the test can run without a
// display.
QTEST_GUILESS_MAIN(TestComposeInput)
#include "tst_composeinput.moc"
