// The accounts sheet's rows: the store's accounts in order without duplicates, who must sign in
// again, the placeholder letter, keyed updates, and photos loaded from a real HTTP server.
#include "../store/StoreFixture.h"
#include "model/SystemLabels.h"
#include "support/FakeRelayServer.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/AccountListModel.h"
#include "viewmodels/Roles.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// The defaults serve tests that care only about the e-mail. Fields not set here keep what
// MailAccount gives them.
MailAccount account(const QString &email, const QString &name = QStringLiteral("Name"), qint64 colorIndex = 0,
                    std::optional<QUrl> photo = std::nullopt)
{
    MailAccount a;
    a.email = email;
    a.name = name;
    a.colorIndex = colorIndex;
    a.photoURL = std::move(photo);
    return a;
}

// Reads the e-mails through the model's Id role in row order, not from the store, so a lost,
// doubled or misplaced row shows up in the comparison.
QStringList emails(const AccountListModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.index(i).data(Roles::Id).toString();
    return out;
}

// Lists the e-mails of the rows that carry the sign-in warning, in row order.
QStringList flagged(const AccountListModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) {
        if (m.index(i).data(Roles::NeedsSignIn).toBool())
            out << m.index(i).data(Roles::Id).toString();
    }
    return out;
}

// A PNG the fake server hands out as a photo.
QByteArray photoPng()
{
    // One flat colour in a lossless format: the pixel that photos() reads back must equal this
    // value exactly.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0x66));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A store over a temporary cache folder that starts with the given accounts file.
struct ModelRig
{
    StoreFixture f;
    FakeRelayServer photos;
    std::unique_ptr<MailStore> store;
    std::unique_ptr<AccountListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit ModelRig(const QList<MailAccount> &accounts)
    {
        // The file must be in place before the store is made, since the store starts from it. The
        // model is then built on the store, and the tester on the model.
        f.cache.writeCacheFile(accounts, QStringLiteral("accounts"));
        store = std::make_unique<MailStore>(f.services(photos.baseUrl()));
        model = std::make_unique<AccountListModel>(*store);
        // The tester checks the model's consistency whenever it signals a change and reports
        // problems as test failures, so every test that uses the rig gets these checks as well.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Takes things down in the reverse order of building, so that nothing outlives what it
    // watches. The server and the fixture are declared first and therefore go last, after the
    // store.
    ~ModelRig()
    {
        tester.reset();
        model.reset();
        store.reset();
    }

    QUrl photoUrl(const QString &name) const { return photos.url(FakeRelayServer::avatarPath(name)); }
};

} // namespace

// Each test builds its own ModelRig, so no rows, photos or warnings carry over from one data row
// to the next. Changes are put into the store through MailStoreTesting, and the tests then wait
// for the model to follow.
class TestAccountListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QList<MailAccount>>("accounts");
        QTest::addColumn<QStringList>("needsSignIn");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("expectedFlagged");
        const MailAccount a = account("a@example.com"), b = account("b@example.com"), c = account("c@example.com");
        // A warning for an e-mail that has no account must not create a row.
        QTest::newRow("none") << QList<MailAccount>{} << QStringList{"a@example.com"} << QStringList{} << QStringList{};
        QTest::newRow("store order") << QList<MailAccount>{c, a, b} << QStringList{} << QStringList{"c@example.com", "a@example.com", "b@example.com"}
                                     << QStringList{};
        QTest::newRow("duplicate e-mail kept once, first place")
            << QList<MailAccount>{a, b, account("a@example.com", "Other"), a} << QStringList{"a@example.com"}
            << QStringList{"a@example.com", "b@example.com"} << QStringList{"a@example.com"};
        QTest::newRow("sign-in of an unknown e-mail shows nothing")
            << QList<MailAccount>{a, b} << QStringList{"gone@example.com", "b@example.com"} << QStringList{"a@example.com", "b@example.com"}
            << QStringList{"b@example.com"};
    }
    void rows()
    {
        QFETCH(QList<MailAccount>, accounts);
        QFETCH(QStringList, needsSignIn);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, expectedFlagged);
        ModelRig rig(accounts);
        MailStoreTesting(*rig.store).setNeedsSignIn(QSet<QString>(needsSignIn.cbegin(), needsSignIn.cend()));
        // Waits with the event loop running, because the model follows the store in a later turn.
        // Where no flags are expected this can pass at once, so the e-mails compared next must
        // already be there from the model's construction.
        QTRY_COMPARE(flagged(*rig.model), expectedFlagged);
        QCOMPARE(emails(*rig.model), expected);
        // The guard is needed because first() may not be called on an empty list.
        if (!expected.isEmpty())
            QCOMPARE(rig.model->index(0).data().toString(), accounts.first().name); // the first of duplicates
    }

    void rowData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("colorIndex");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QColor>("color");
        const QList<quint32> &colors = accountColors();
        QTest::newRow("plain") << "Ann Example" << qint64(0) << "A" << QColor::fromRgb(colors[0]);
        QTest::newRow("lower case kept") << "ann" << qint64(1) << "a" << QColor::fromRgb(colors[1]);
        QTest::newRow("empty name: no letter") << "" << qint64(2) << "" << QColor::fromRgb(colors[2]);
        // The expected entry ties this row to the palette's length: wrapping takes 7 to 1 only if
        // the length divides 6, so a palette of another length may need another index here.
        QTest::newRow("index past the palette wraps") << "Bo" << qint64(7) << "B" << QColor::fromRgb(colors[1]);
        // The remainder of a negative number is negative in C++, so a bare % would index before
        // the list. The expected colour comes from accountColor() itself: this row checks that the
        // model agrees with that function, not that a certain colour is used.
        QTest::newRow("negative index from a damaged file") << "Bo" << qint64(-1) << "B" << QColor::fromRgb(accountColor(-1));
        // The letter and its accent are two code units but one visible character, so the initial
        // must hold both.
        QTest::newRow("combining accent stays with its letter") << QStringLiteral("E\u0301mile") << qint64(0) << QStringLiteral("E\u0301")
                                                                << QColor::fromRgb(colors[0]);
        // This character takes a surrogate pair, two QChars. Taking only the first would leave
        // half a character.
        QTest::newRow("character outside the basic plane") << QStringLiteral("\U0001F600 Smile") << qint64(0) << QStringLiteral("\U0001F600")
                                                           << QColor::fromRgb(colors[0]);
    }
    void rowData()
    {
        QFETCH(QString, name);
        QFETCH(qint64, colorIndex);
        QFETCH(QString, initial);
        QFETCH(QColor, color);
        ModelRig rig({account("a@example.com", name, colorIndex)});
        // Read without giving the event loop a turn, so the row must exist as soon as the model is
        // constructed.
        const QModelIndex i = rig.model->index(0);
        QCOMPARE(i.data().toString(), name);
        QCOMPARE(i.data(Roles::Detail).toString(), QStringLiteral("a@example.com"));
        QCOMPARE(i.data(Roles::Initial).toString(), initial);
        QCOMPARE(i.data(Roles::AccountColor).value<QColor>(), color);
        QVERIFY(i.data(Qt::DecorationRole).value<QImage>().isNull()); // no photo URL
    }

    // Store changes reach the model as keyed steps, once per event-loop turn, never as a reset.
    void updatesAreKeyed()
    {
        const MailAccount a = account("a@example.com", "Ann"), b = account("b@example.com", "Bob");
        ModelRig rig({a, b});
        // The spies are attached after the rig is complete, so the rows loaded at the start are
        // not counted.
        QSignalSpy inserted(rig.model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rig.model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(rig.model.get(), &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(rig.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(rig.model.get(), &QAbstractItemModel::modelReset);
        MailStoreTesting store(*rig.store);

        // A new name and a sign-in warning in the same turn: one change of that row only.
        store.mutateAccounts([](QList<MailAccount> &l) { l[1].name = QStringLiteral("Bobby"); });
        store.setNeedsSignIn({QStringLiteral("b@example.com")});
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(rig.model->index(1).data().toString(), QStringLiteral("Bobby"));
        QVERIFY(rig.model->index(1).data(Roles::NeedsSignIn).toBool());

        const MailAccount c = account("c@example.com", "Cy");
        // Here b still has the name "Bob", so besides swapping the two rows and adding a third,
        // this list also takes back the rename.
        store.setAccounts({b, a, c});
        QTRY_COMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row: c comes in at row 2, after the two
        // known accounts. The swap of those two must cost a single move, not a removal and an
        // insertion.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(emails(*rig.model), (QStringList{"b@example.com", "a@example.com", "c@example.com"}));

        store.setAccounts({c});
        // The rows of b and a are neighbours, yet each leaves with its own signal; one signal
        // covering both would fail this count.
        QTRY_COMPARE(removed.size(), 2);
        QCOMPARE(emails(*rig.model), QStringList{"c@example.com"});
        QCOMPARE(reset.size(), 0);
    }

    void photos_data()
    {
        QTest::addColumn<int>("status"); // 0: the URL is refused without a request
        QTest::addColumn<bool>("image"); // the answer is a decodable image
        QTest::addColumn<bool>("shown");
        QTest::newRow("photo") << 200 << true << true;
        QTest::newRow("not found") << 404 << false << false;
        QTest::newRow("server error") << 500 << false << false;
        QTest::newRow("answer is no image") << 200 << false << false;
        QTest::newRow("plain http to another host") << 0 << false << false;
    }
    void photos()
    {
        QFETCH(int, status);
        QFETCH(bool, image);
        QFETCH(bool, shown);
        // Starts without accounts, so no photo is wanted until the server's answer and the spies
        // are ready.
        ModelRig rig({});
        const QUrl served = rig.photoUrl(QStringLiteral("ann"));
        const QUrl url = status == 0 ? QUrl(QStringLiteral("http://photos.example.com/ann.png")) : served;
        // Only three cases need setting up. For 404 nothing is registered under the name, and for
        // 0 the URL does not point to this server.
        if (status == 200 && image)
            rig.photos.logos.insert(QStringLiteral("ann"), photoPng());
        else if (status == 200)
            rig.photos.enqueue("GET", FakeRelayServer::avatarPath(QStringLiteral("ann")),
                               FakeHttpServer::Answer::bytes(200, "<html>sign in</html>", "text/html"));
        else if (status == 500)
            rig.photos.enqueue("GET", FakeRelayServer::avatarPath(QStringLiteral("ann")), FakeHttpServer::Answer::empty(500));

        QSignalSpy changed(rig.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy settled(rig.model.get(), &AccountListModel::photoSettled);
        // Two accounts with one photo: one request serves both.
        MailStoreTesting(*rig.store).setAccounts({account("a@example.com", "Ann", 0, url), account("b@example.com", "Ann B", 1, url)});
        QTRY_COMPARE(rig.model->rowCount(), 2);
        QVERIFY(rig.model->index(0).data(Qt::DecorationRole).value<QImage>().isNull()); // while it loads
        // A refused URL starts no request, so there is nothing to wait for. Otherwise one signal
        // is expected for the shared URL, whether the photo loaded or failed.
        if (status != 0)
            QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(rig.photos.avatarRequests(QStringLiteral("ann")), status == 0 ? 0 : 1);
        for (int row : {0, 1})
            QCOMPARE(!rig.model->index(row).data(Qt::DecorationRole).value<QImage>().isNull(), shown);
        if (shown) {
            QCOMPARE(rig.model->photo(0).pixelColor(4, 4), QColor(0x33, 0x99, 0x66));
            // Argument 2 of dataChanged lists the changed roles. At least one signal must name the
            // decoration alone, so that a view knows only the photo is new; other changes may be
            // recorded beside it.
            QVERIFY(std::any_of(changed.cbegin(), changed.cend(), [](const QList<QVariant> &args) {
                return args.at(2).value<QList<int>>() == QList<int>{Qt::DecorationRole};
            }));
        }

        // A failed photo is not asked for again while the model lives.
        MailStoreTesting(*rig.store).mutateAccounts([](QList<MailAccount> &l) { l[0].name = QStringLiteral("Ann A"); });
        // Once the new name shows, the model has worked through another store change with the same
        // photo URL in it, so a repeated request would have had its chance to start.
        QTRY_COMPARE(rig.model->index(0).data().toString(), QStringLiteral("Ann A"));
        QCOMPARE(rig.photos.avatarRequests(QStringLiteral("ann")), status == 0 ? 0 : 1);
    }
};

// A QGuiApplication is enough, since images and models need no widgets. It must exist before the
// tests run, because they wait on its event loop.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestAccountListModel test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accountlistmodel.moc"
