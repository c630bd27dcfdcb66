// Which saved attachments a chip click opens in the default application, and which it only shows
// in their folder: by name and by content, whichever says "program".
#include "reading/AttachmentOpener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces only the two final actions. The choice between them is still made by the inherited
// open(), which is what the rows below put to the test.
struct RecordingOpener : AttachmentOpener
{
    QList<QUrl> opened;
    QList<QUrl> shown;

protected:
    void openFile(const QUrl &file) override { opened << file; }
    void showInFolder(const QUrl &file) override { shown << file; }
};

// The record is 22 bytes: a four-byte signature and 18 zeros, which stand for no entries and no
// comment. The same bytes serve for zip, docx, jar and apk rows, so where those rows differ in
// outcome, the name alone decided it.
QByteArray zip()
{
    // An empty archive's end record: enough for the content reading.
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

} // namespace

// Each row of open_data() becomes a real file on disk, because the decision depends on the content
// as well as on the name.
class TestAttachmentOpener : public QObject
{
    Q_OBJECT

private slots:
    void open_data();
    void open();
    void remoteUrl_neverOpened();
};

void TestAttachmentOpener::open_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // True means the file goes to openFile(), false that it goes to showInFolder(). There is no
    // third outcome for a local file.
    QTest::addColumn<bool>("opens");

    const QByteArray text("just words\n");
    // Documents and data open.
    QTest::newRow("text") << "notes.txt" << text << true;
    QTest::newRow("pdf") << "report.pdf" << QByteArray("%PDF-1.4\n%%EOF\n") << true;
    QTest::newRow("zip archive") << "photos.zip" << zip() << true;
    QTest::newRow("office document") << "letter.docx" << zip() << true;
    // Guards against refusing a type merely because it descends from a script type. The invoice.js
    // row below is the counterpart that must not open.
    QTest::newRow("json, whose type inherits javascript") << "data.json" << QByteArray("{\"a\":1}\n") << true;
    QTest::newRow("csv") << "sheet.csv" << QByteArray("a,b\n1,2\n") << true;
    QTest::newRow("html page") << "page.html" << QByteArray("<html><body>x</body></html>\n") << true;

    // Java, Windows programs and scripts, packages: only shown.
    QTest::newRow("java archive") << "tool.jar" << zip() << false;
    // Suffixes have to match whatever their case. The disk.VHD row checks the same for another
    // type.
    QTest::newRow("java archive in capitals") << "TOOL.JAR" << zip() << false;
    QTest::newRow("java launch file") << "start.jnlp" << QByteArray("<?xml version=\"1.0\"?>\n<jnlp spec=\"1.0+\"></jnlp>\n") << false;
    QTest::newRow("batch file") << "run.bat" << QByteArray("@echo off\r\n") << false;
    QTest::newRow("command script") << "run.cmd" << QByteArray("@echo off\r\n") << false;
    QTest::newRow("dos program") << "edit.com" << QByteArray("\xb4\x09\xcd\x21", 4) << false;
    // The length is passed because the literal holds a zero byte, at which a QByteArray built from
    // the bare pointer would stop, leaving three bytes instead of four.
    QTest::newRow("screen saver") << "pretty.scr" << QByteArray("MZ\x90\x00", 4) << false;
    // Zeros carry no signature, so the suffix has to be enough for this row.
    QTest::newRow("program information file") << "app.pif" << QByteArray(16, '\0') << false;
    QTest::newRow("internet shortcut") << "invoice.url" << QByteArray("[InternetShortcut]\r\nURL=file://x/y.exe\r\n") << false;
    QTest::newRow("powershell") << "setup.ps1" << QByteArray("Write-Host hi\r\n") << false;
    QTest::newRow("vbscript") << "a.vbs" << QByteArray("MsgBox \"hi\"\r\n") << false;
    QTest::newRow("encoded vbscript") << "a.vbe" << QByteArray("#@~^AAAA==\r\n") << false;
    QTest::newRow("javascript") << "invoice.js" << QByteArray("var a = 1;\n") << false;
    QTest::newRow("encoded jscript") << "invoice.jse" << QByteArray("#@~^AAAA==\r\n") << false;
    QTest::newRow("script host file") << "job.wsf" << QByteArray("<job><script language=\"JScript\"></script></job>\r\n") << false;
    QTest::newRow("script host settings") << "job.wsh" << QByteArray("[ScriptFile]\r\nPath=x.vbs\r\n") << false;
    QTest::newRow("html application") << "app.hta" << QByteArray("<html><hta:application></html>\r\n") << false;
    QTest::newRow("management console") << "admin.msc" << QByteArray("<?xml version=\"1.0\"?><MMC_ConsoleFile/>\r\n") << false;
    QTest::newRow("registry file") << "fix.reg" << QByteArray("Windows Registry Editor Version 5.00\r\n") << false;
    QTest::newRow("android package") << "app.apk" << zip() << false;
    QTest::newRow("flatpak reference") << "app.flatpakref" << QByteArray("[Flatpak Ref]\nName=x\n") << false;
    QTest::newRow("flatpak repository") << "repo.flatpakrepo" << QByteArray("[Flatpak Repo]\nUrl=x\n") << false;
    QTest::newRow("debian package") << "update.deb" << QByteArray("!<arch>\ndebian-binary   ") << false;
    // Same bytes as the row above under a harmless name: here the content must overrule the
    // suffix.
    QTest::newRow("debian package named as text") << "update.txt" << QByteArray("!<arch>\ndebian-binary   ") << false;
    QTest::newRow("rpm package") << "update.rpm" << QByteArray("\xed\xab\xee\xdb\x03\x00\x00\x00", 8) << false;
    // The last suffix counts, not the document suffix before it.
    QTest::newRow("double extension") << "invoice.pdf.exe" << QByteArray("MZ\x90\x00", 4) << false;
    // The reverse of the double extension: the name is that of a document, and only the leading
    // bytes tell that it is a program.
    QTest::newRow("windows program named as pdf") << "invoice.pdf" << QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) << false;
    QTest::newRow("shell script") << "install.sh" << QByteArray("#!/bin/sh\necho hi\n") << false;
    QByteArray iso(40 * 1024, '\0');
    // An ISO 9660 image keeps its first volume descriptor in sector 16, so at 16 * 2048 = 32768,
    // and the identifier follows one type byte, at 32769. The buffer of 40960 bytes reaches past
    // that point, so five zeros are overwritten and the size stays the same.
    iso.replace(32769, 5, "CD001");
    QTest::newRow("cd image") << "install.iso" << iso << false;
    QTest::newRow("raw disk image") << "disk.img" << QByteArray(4096, '\0') << false;
    QTest::newRow("apple disk image") << "Setup.dmg" << QByteArray(4096, '\0') << false;
    QTest::newRow("virtual disk") << "disk.VHD" << QByteArray("conectix") + QByteArray(504, '\0') << false;
    QTest::newRow("compiled help") << "manual.chm" << QByteArray("ITSF\x03\x00\x00\x00", 8) << false;
}

void TestAttachmentOpener::open()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes. Without it the opener could read an empty file and judge
    // by the name alone.
    file.close();

    RecordingOpener opener;
    const QUrl url = QUrl::fromLocalFile(file.fileName());
    opener.open(url);
    // Both lists are compared in full, so a file that is opened and shown as well fails, as does
    // one that is handled twice or not at all.
    QCOMPARE(opener.opened, opens ? QList<QUrl> { url } : QList<QUrl> {});
    QCOMPARE(opener.shown, opens ? QList<QUrl> {} : QList<QUrl> { url });
}

// The name ends in .pdf, which opens when the file is local, so the refusal can only come from the
// URL not being a local file. Such a URL is not shown in a folder either.
void TestAttachmentOpener::remoteUrl_neverOpened()
{
    RecordingOpener opener;
    opener.open(QUrl(QStringLiteral("https://example.test/a.pdf")));
    QVERIFY(opener.opened.isEmpty() && opener.shown.isEmpty());
}

// No GUI application is needed, since the recorder keeps both actions away from the desktop.
QTEST_GUILESS_MAIN(TestAttachmentOpener)
#include "tst_attachmentopener.moc"
