// The sender logo cache against the fake relay, the registrable-domain rule and avatar initials.
#include "viewmodels/AvatarInitial.h"
#include "viewmodels/Avatars.h"
#include "gmail/NetworkAccessManager.h"

#include "support/FakeClock.h"
#include "support/FakeRelayServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Logo = std::optional<QByteArray>;

// A cache folder inside a temporary root, a fake relay and an injected clock; avatars() makes a
// fresh instance over the same folder, as a new launch would.
struct LogoRig
{
    // Members are destroyed in reverse order, so the folder goes last, after the relay, clock and
    // network. Its destructor deletes everything the test wrote, including the cache folder below
    // it.
    QTemporaryDir root;
    FakeRelayServer relay;
    FakeClock clock;
    NetworkAccessManager network;
    // Read when avatars() is called, so a test that wants a shorter limit has to change it before
    // making its instance.
    std::chrono::milliseconds timeout{5000};

    // Only a path: the rig never creates the folder. Tests that expect no disk access can
    // therefore check that it is still absent, and a test that plants a file must make it first.
    QString folder() const { return root.path() + QStringLiteral("/cache/avatars"); }
    QString file(const QString &name) const { return folder() + QLatin1Char('/') + name; }

    // Network and clock are handed over by address, so the rig must outlive each instance made
    // here. All instances share the one clock, which is how advancing it once also ages files left
    // by an earlier instance.
    std::unique_ptr<Avatars> avatars()
    {
        return std::make_unique<Avatars>(Avatars::Options{folder(), relay.baseUrl(), &network, &clock, timeout});
    }
};

// Turns the event loop until the future settles, which the network replies need in order to
// arrive. The limit guards result(), which would block the thread on an unfinished future. A
// time-out ends the whole run through qFatal, because the QVERIFY macros return void and cannot be
// used in a function that returns a value.
Logo await(QFuture<Logo> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
        qFatal("logo never settled");
    return future.result();
}

} // namespace

class TestAvatars : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name once for each row.
    void domain_data();
    void domain();
    void initial_data();
    void initial();

    void logo_fromDiskWithoutRequest();
    void logo_savedAnswerServedFromMemoryAndDisk();
    void logo_noneMarkerHonouredSevenDaysThenRenewed();
    void logo_temporaryFailureTriedAgain_data();
    void logo_temporaryFailureTriedAgain();
    void logo_twoAtOnceShareOneRequest();
    void logo_onlyDomainsOfTheRule_data();
    void logo_onlyDomainsOfTheRule();
    void logo_plainHttpOffLoopbackNeverAsked();
    void cachedLogo_emptiedAbove500();
};

void TestAvatars::domain_data()
{
    QTest::addColumn<std::optional<QString>>("address");
    // An empty optional in this column means that the address yields no domain at all, which the
    // rows keep apart from an empty string.
    QTest::addColumn<std::optional<QString>>("domain");
    using S = std::optional<QString>;
    QTest::newRow("plain") << S("ann@acme.com") << S("acme.com");
    QTest::newRow("subdomain, generic top label") << S("a@mail.acme.com") << S("acme.com");
    // Normally two labels remain, but a label such as co in front of a country code makes it
    // three: shop.acme.co.uk gives acme.co.uk, while news.acme.de below gives just acme.de.
    QTest::newRow("country under second-level") << S("a@shop.acme.co.uk") << S("acme.co.uk");
    QTest::newRow("three labels under second-level") << S("a@acme.co.jp") << S("acme.co.jp");
    QTest::newRow("country, other label before") << S("a@news.acme.de") << S("acme.de");
    QTest::newRow("four labels, second-level then country") << S("a@x.acme.ac.at") << S("acme.ac.at");
    // With only two labels there is no third one to add, so co.uk comes back whole and is not
    // refused.
    QTest::newRow("two labels second-level name") << S("a@co.uk") << S("co.uk");
    QTest::newRow("upper case host") << S("A@News.ACME.Com") << S("acme.com");
    // The quoted local part holds an @ of its own, so splitting at the first one would give a host
    // that starts with b.
    QTest::newRow("two @, last wins") << S("\"a@b\"@acme.org") << S("acme.org");
    QTest::newRow("non-Latin labels") << S(QString::fromUtf8("a@почта.рф")) << S(QString::fromUtf8("почта.рф"));
    QTest::newRow("hyphen") << S("a@my-shop.com") << S("my-shop.com");
    QTest::newRow("personal mail") << S("bob@gmail.com") << S();
    // Subdomains of a mail provider are refused like the provider itself: eu.gmail.com must not
    // slip through because it differs from gmail.com.
    QTest::newRow("subdomain of personal mail") << S("bob@eu.gmail.com") << S();
    QTest::newRow("personal under country") << S("bob@yahoo.co.uk") << S();
    QTest::newRow("no address") << S() << S();
    QTest::newRow("no @") << S("acme.com") << S();
    QTest::newRow("single label") << S("a@localhost") << S();
    QTest::newRow("two dots in a row") << S("a@acme..com") << S();
    QTest::newRow("trailing dot") << S("a@acme.com.") << S();
    QTest::newRow("underscore") << S("a@ac_me.com") << S();
    // The domain becomes a file name in the cache folder, so a slash or a parent folder in the
    // host has to yield nothing.
    QTest::newRow("slash") << S("a@../acme.com") << S();
    QTest::newRow("path in host") << S("a@acme.com/x") << S();
    QTest::newRow("empty after @") << S("a@") << S();
}

void TestAvatars::domain()
{
    // QFETCH needs exactly the type given to addColumn, here the optional and not a plain QString.
    QFETCH(std::optional<QString>, address);
    QFETCH(std::optional<QString>, domain);
    QCOMPARE(Avatars::domain(address), domain);
}

void TestAvatars::initial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("address");
    QTest::addColumn<QString>("initial");
    using S = std::optional<QString>;
    QTest::newRow("name") << "ada lovelace" << S("x@y.z") << "A";
    // The no-break space U+00A0 is trimmed along with the tab and the plain space.
    QTest::newRow("blanks around") << QString::fromUtf8("\t \u00a0bob ") << S() << "B";
    QTest::newRow("line break is not trimmed") << "\nzed" << S() << "Z";
    QTest::newRow("name is an address") << "noreply@github.com" << S("ann@x.org") << "G";
    QTest::newRow("empty name, personal local part") << "" << S("carol@acme.com") << "C";
    QTest::newRow("empty name, generic local part") << "" << S("NoReply@acme.com") << "A";
    QTest::newRow("generic words") << "" << S("Support@zeta.io") << "Z";
    QTest::newRow("dot then digit") << "" << S(".4you@x.com") << "4";
    QTest::newRow("leading @ skipped") << "" << S("@@info@beta.com") << "B";
    // Info is generic, but there is no domain to turn to, so the local part supplies the letter
    // after all.
    QTest::newRow("generic alone") << "" << S("info@") << "I";
    QTest::newRow("nothing") << "" << S() << "?";
    // A name that is not empty decides alone. With no letter or digit in it the result is a
    // question mark, even though the address could have given an A.
    QTest::newRow("punctuation name beats address") << "!!!" << S("ann@x.org") << "?";
    QTest::newRow("emoji then letter") << QString::fromUtf8("🎉 Party") << S() << "P";
    QTest::newRow("emoji only") << QString::fromUtf8("🎉") << S("ann@x.org") << "?";
    QTest::newRow("Cyrillic") << QString::fromUtf8("жанна") << S() << QString::fromUtf8("Ж");
    QTest::newRow("CJK") << QString::fromUtf8("山田") << S() << QString::fromUtf8("山");
    // Upper-casing can lengthen the text, which is why the initial is a string and not a single
    // character.
    QTest::newRow("sharp s upper-cases to two") << QString::fromUtf8("ßig") << S() << "SS";
    // The combining accent belongs to the letter before it, so both code points are kept together
    // in the result.
    QTest::newRow("decomposed accent kept") << QString::fromUtf8("e\u0301lodie") << S() << QString::fromUtf8("E\u0301");
    // This letter takes two UTF-16 units. Cutting after the first QChar would leave half a
    // surrogate pair.
    QTest::newRow("letter outside the BMP") << QString::fromUtf8("𝐀bc") << S() << QString::fromUtf8("𝐀");
}

void TestAvatars::initial()
{
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, address);
    QFETCH(QString, initial);
    QCOMPARE(avatarInitial(name, address), initial);
}

void TestAvatars::logo_fromDiskWithoutRequest()
{
    LogoRig rig;
    // The logo is planted before any Avatars instance exists, so the test has to create the cache
    // folder by hand.
    QVERIFY(QDir().mkpath(rig.folder()));
    QFile f(rig.file("acme.com.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(FakeRelayServer::samplePng());
    // Closing flushes the buffered bytes, so the cache finds a complete image when it reads the
    // file.
    f.close();
    auto avatars = rig.avatars();
    QCOMPARE(await(avatars->logo("acme.com")), Logo(FakeRelayServer::samplePng()));
    // The relay holds no logo for this domain, so the right bytes above can only have come from
    // the disk.
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 0);
}

void TestAvatars::logo_savedAnswerServedFromMemoryAndDisk()
{
    LogoRig rig;
    const QByteArray png = FakeRelayServer::samplePng();
    rig.relay.logos.insert("acme.com", png);
    auto avatars = rig.avatars();
    QCOMPARE(await(avatars->logo("acme.com")), Logo(png));
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 1);
    QCOMPARE(rig.relay.requests().first().target, QByteArray("/v1/avatar/acme.com.png"));
    // In Qt's permission flags the two low hex digits 0x0077 cover group and others; group read,
    // for instance, is 0x0040. A zero result means that only the owner has access to the folder,
    // and the next check asks the same of the file.
    QCOMPARE(QFileInfo(rig.folder()).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(rig.file("acme.com.png")).permissions() & 0x0077, QFileDevice::Permissions());

    // Settled in this process: no file access, no request, even with the file gone.
    QVERIFY(QFile::remove(rig.file("acme.com.png")));
    // Same instance as before, so the remembered answer is used and the count stays at 1.
    QCOMPARE(await(avatars->logo("acme.com")), Logo(png));
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 1);

    // A later launch reads the file written by an earlier one.
    rig.relay.clearLog();
    // The file was deleted above, so this instance has to ask the relay again and writes the file
    // anew. The next instance then finds it, which leaves exactly one request since the log was
    // cleared.
    auto first = rig.avatars();
    QCOMPARE(await(first->logo("acme.com")), Logo(png));
    auto next = rig.avatars();
    QCOMPARE(await(next->logo("acme.com")), Logo(png));
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 1);
}

void TestAvatars::logo_noneMarkerHonouredSevenDaysThenRenewed()
{
    LogoRig rig;
    // The relay knows no logo for this domain. The temporary instance lives until the end of the
    // full expression, so it is still there while await turns the event loop.
    QCOMPARE(await(rig.avatars()->logo("plain.org")), Logo());
    QCOMPARE(rig.relay.avatarRequests("plain.org"), 1);
    const QString marker = rig.file("plain.org.none");
    QVERIFY(QFileInfo::exists(marker));
    // The marker is an empty file: its name carries the answer and there is nothing in it to
    // parse.
    QCOMPARE(QFileInfo(marker).size(), 0);
    QVERIFY(!QFileInfo::exists(rig.file("plain.org.png")));

    // New launches within 7 days by the clock: the marker answers.
    rig.clock.advance(Avatars::noneMarkerSeconds - 60);
    // The clock stands one minute short of the marker's lifetime, and the instance is new, so this
    // answer cannot come from memory.
    QCOMPARE(await(rig.avatars()->logo("plain.org")), Logo());
    QCOMPARE(rig.relay.avatarRequests("plain.org"), 1);

    // After 7 days the service is asked again; a new 404 renews the marker.
    rig.clock.advance(120);
    // The further 120 seconds bring the marker to one minute past its lifetime.
    QCOMPARE(await(rig.avatars()->logo("plain.org")), Logo());
    QCOMPARE(rig.relay.avatarRequests("plain.org"), 2);
    rig.clock.advance(Avatars::noneMarkerSeconds - 60);
    // The clock is now twice the lifetime past the first answer but 60 seconds short of one
    // lifetime past the second. Had the second 404 not renewed the marker, a third request would
    // show up here.
    QCOMPARE(await(rig.avatars()->logo("plain.org")), Logo());
    QCOMPARE(rig.relay.avatarRequests("plain.org"), 2);

    // Once a logo exists, the next ask after the marker expired keeps it.
    rig.clock.advance(120);
    // The renewed marker is now one minute past its lifetime, so the logo added here gets its
    // chance to be fetched.
    rig.relay.logos.insert("plain.org", FakeRelayServer::samplePng());
    QCOMPARE(await(rig.avatars()->logo("plain.org")), Logo(FakeRelayServer::samplePng()));
    QVERIFY(QFileInfo::exists(rig.file("plain.org.png")));
}

void TestAvatars::logo_temporaryFailureTriedAgain_data()
{
    QTest::addColumn<FakeHttpServer::Answer>("answer");
    QTest::newRow("500") << FakeHttpServer::Answer::empty(500);
    QTest::newRow("403") << FakeHttpServer::Answer::empty(403);
    QTest::newRow("502") << FakeRelayServer::html(502);
    // The image itself is good, but it comes after 3000 ms while the test allows 300 ms.
    QTest::newRow("slower than the time-out") << FakeRelayServer::png().delayed(3000);
    QTest::newRow("200 that is no image") << FakeRelayServer::html(200);
    // A PNG signature and its header chunk take 33 bytes, so the first 40 bytes look like a PNG at
    // the start yet hold no picture. A check of the signature alone would accept them.
    QTest::newRow("200 truncated image") << FakeRelayServer::png(FakeRelayServer::samplePng().left(40));
}

void TestAvatars::logo_temporaryFailureTriedAgain()
{
    QFETCH(FakeHttpServer::Answer, answer);
    LogoRig rig;
    // Has to come before avatars(), which copies the value into the options.
    rig.timeout = std::chrono::milliseconds(300);
    rig.relay.logos.insert("acme.com", FakeRelayServer::samplePng());
    // The queued answer is used up by the first request. The second one falls through to the good
    // logo inserted above.
    rig.relay.enqueue("GET", FakeRelayServer::avatarPath("acme.com"), answer);
    auto avatars = rig.avatars();
    QCOMPARE(await(avatars->logo("acme.com")), Logo());
    // No trace: no logo file, no marker, nothing remembered.
    QVERIFY(!QFileInfo::exists(rig.file("acme.com.png")));
    QVERIFY(!QFileInfo::exists(rig.file("acme.com.none")));
    // The same instance is asked again, so this also shows that the failure was not remembered in
    // memory.
    QCOMPARE(await(avatars->logo("acme.com")), Logo(FakeRelayServer::samplePng()));
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 2);
}

void TestAvatars::logo_twoAtOnceShareOneRequest()
{
    LogoRig rig;
    // The delay keeps the first request open while the second call is made. Only one image is
    // queued and the relay holds no logo for the domain, so a second request would bring back
    // nothing for b.
    rig.relay.enqueue("GET", FakeRelayServer::avatarPath("acme.com"), FakeRelayServer::png().delayed(200));
    auto avatars = rig.avatars();
    QFuture<Logo> a = avatars->logo("acme.com");
    QFuture<Logo> b = avatars->logo("acme.com");
    QFuture<Logo> other = avatars->logo("beta.com"); // another domain is not held up
    QCOMPARE(await(a), Logo(FakeRelayServer::samplePng()));
    QCOMPARE(await(b), Logo(FakeRelayServer::samplePng()));
    QCOMPARE(await(other), Logo());
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 1);
    QCOMPARE(rig.relay.avatarRequests("beta.com"), 1);
}

void TestAvatars::logo_onlyDomainsOfTheRule_data()
{
    QTest::addColumn<QString>("domain");
    // Unlike domain(), logo() does not reduce or lower-case its argument: it accepts only what
    // domain() could have returned, so mail.acme.com and ACME.com are refused although an address
    // with them would be fine.
    QTest::newRow("parent folder") << "../acme.com";
    QTest::newRow("slash") << "x/acme.com";
    QTest::newRow("dot-dot label") << "acme..com";
    QTest::newRow("empty") << "";
    QTest::newRow("single label") << "acme";
    QTest::newRow("upper case") << "ACME.com";
    QTest::newRow("subdomain") << "mail.acme.com";
    QTest::newRow("personal") << "gmail.com";
}

void TestAvatars::logo_onlyDomainsOfTheRule()
{
    QFETCH(QString, domain);
    LogoRig rig;
    auto avatars = rig.avatars();
    QFuture<Logo> f = avatars->logo(domain);
    // Checked without turning the event loop: a refused domain gives a future that is already
    // finished on return.
    QVERIFY(f.isFinished());
    QCOMPARE(f.result(), Logo());
    QCOMPARE(rig.relay.requests().size(), 0);
    // A refusal leaves no trace on disk either; not even the cache folder is made.
    QVERIFY(!QFileInfo::exists(rig.folder()));
}

void TestAvatars::logo_plainHttpOffLoopbackNeverAsked()
{
    LogoRig rig;
    // Built by hand because the rig's helper always uses the fake relay's address. The top-level
    // name invalid is reserved and never resolves, so no real host can be reached.
    auto avatars = std::make_unique<Avatars>(
        Avatars::Options{rig.folder(), QUrl("http://relay.invalid"), &rig.network, &rig.clock, rig.timeout});
    QCOMPARE(await(avatars->logo("acme.com")), Logo());
    QVERIFY(!QFileInfo::exists(rig.folder()));
}

void TestAvatars::cachedLogo_emptiedAbove500()
{
    // The decoded logos are static and shared by the whole process, so the test starts and ends by
    // emptying them.
    Avatars::clearDecodedLogos();
    QCOMPARE(Avatars::cachedLogo(std::nullopt), std::nullopt);
    // The pixels are left unset, since the test asks only whether an entry is present.
    QImage image(4, 4, QImage::Format_RGB32);
    // Runs to 500 inclusive and so stores 501 logos. The last store finds 500 held, which is not
    // above the limit, and therefore nothing is dropped yet.
    for (int i = 0; i <= 500; ++i)
        Avatars::storeDecodedLogo(QStringLiteral("d%1.com").arg(i), image);
    QVERIFY(Avatars::cachedLogo(QStringLiteral("d500.com")));
    QVERIFY(Avatars::cachedLogo(QStringLiteral("d0.com")));
    Avatars::storeDecodedLogo(QStringLiteral("new.com"), image); // 501 held: emptied first
    QVERIFY(!Avatars::cachedLogo(QStringLiteral("d0.com")));
    QVERIFY(Avatars::cachedLogo(QStringLiteral("new.com")));
    Avatars::clearDecodedLogos();
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestAvatars)
#include "tst_avatars.moc"
