// Reading at scale, each figure beside a floor that no reader of the same bytes can beat by much:
// - parse: realistic Gmail thread answers (JSON bytes to parsed messages; plain, HTML, multipart
//   and newsletter mail from the sample generator) against QJsonDocument::fromJson plus base64url
//   decoding of the same answers' body data;
// - start-up: the store from 100,000 cached rows (5 accounts x 20,000) against reading the same
//   files and QJsonDocument::fromJson of them;
// - memory: heap bytes per cached row once the store has started and its id index is built, as
//   in the running client, measured in a fresh process.
// All times are medians. Prints "name: value unit" lines; asserts nothing. Naming sections
// (parse, startup, memory) runs only those.
#include "BenchUtil.h"
#include "SampleRows.h"

#include "gmail/ApiTypes.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/MimeReader.h"
#include "model/CacheFolder.h"
#include "model/Json.h"
#include "store/MailStore.h"
#include "support/SampleMailboxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include "gmail/NetworkAccessManager.h"
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr double MB = 1024.0 * 1024.0;
constexpr int accountCount = 5;
constexpr int rowsPerAccount = 20000;
constexpr int rowCount = accountCount * rowsPerAccount;
const char *const memoryChild = "--memory-child";

// ---- Parsing

struct Answer
{
    QByteArray json;
    QList<QByteArray> data; // every body's base64url text, for the floor
};

void collectData(const QJsonValue &part, QList<QByteArray> &out)
{
    const QJsonObject o = part.toObject();
    const QJsonValue data = o.value(QLatin1String("body")).toObject().value(QLatin1String("data"));
    if (data.isString())
        out.append(data.toString().toLatin1());
    for (const QJsonValue &child : o.value(QLatin1String("parts")).toArray())
        collectData(child, out);
}

QList<Answer> threadAnswers()
{
    SampleMailboxes::Options options;
    options.accounts = 1;
    options.threadsPerAccount = 800;
    const std::shared_ptr<FakeMailbox> box = SampleMailboxes::build(options, 0);
    QList<Answer> out;
    for (const QString &id : box->threadIds()) {
        const QJsonObject thread = box->threadJson(id, FakeMailbox::Format::Full);
        Answer a{Json::compact(thread), {}};
        for (const QJsonValue &m : thread.value(QLatin1String("messages")).toArray())
            collectData(m.toObject().value(QLatin1String("payload")), a.data);
        out.append(a);
    }
    return out;
}

void benchParse()
{
    const QList<Answer> answers = threadAnswers();
    qint64 bytes = 0, messages = 0;
    for (const Answer &a : answers)
        bytes += a.json.size();

    const double floorMs = bench::medianMs(15, [&] {
        qsizetype decoded = 0;
        for (const Answer &a : answers) {
            const QJsonDocument doc = QJsonDocument::fromJson(a.json);
            if (!doc.isObject())
                std::abort();
            for (const QByteArray &d : a.data)
                decoded += QByteArray::fromBase64(d, QByteArray::Base64UrlEncoding).size();
        }
        if (decoded == 0)
            std::abort();
    });

    // What opening a conversation does with Gmail's answer, end to end.
    const double parseMs = bench::medianMs(15, [&] {
        qsizetype bodies = 0;
        messages = 0;
        for (const Answer &a : answers) {
            const std::optional<APIThread> thread = Json::decode<APIThread>(a.json);
            if (!thread)
                std::abort();
            for (const APIMessage &m : thread->messages) {
                bodies += MIME::parse(m).detail.body.size();
                ++messages;
            }
        }
        if (bodies == 0)
            std::abort();
    });

    bench::report("scale_parse_answers_mb", bytes / MB, "MB");
    bench::report("scale_parse_messages", double(messages), "messages");
    bench::report("scale_parse_throughput", bytes / MB / (parseMs / 1000.0), "MB/s");
    bench::report("scale_parse_floor_throughput", bytes / MB / (floorMs / 1000.0), "MB/s");
    bench::report("scale_parse_ratio", parseMs / floorMs, "x (goal <= 1.5)");
}

// ---- Start-up and memory

QString email(int a)
{
    return QStringLiteral("account%1.example@gmail.com").arg(a);
}

void fillCache(const QString &root)
{
    const CacheFolder cache(root);
    QRandomGenerator rng(15);
    QList<MailAccount> accounts;
    for (int a = 0; a < accountCount; ++a) {
        const MailAccount account = sampleAccount(email(a), a);
        accounts.append(account);
        cache.writeCacheFile(sampleLabels(), account.email + QStringLiteral("/labels"));
        cache.writeCacheFile(sampleInboxPage(account.email, a, rowsPerAccount, rng), account.email + QStringLiteral("/list-INBOX"));
    }
    cache.writeCacheFile(accounts, QStringLiteral("accounts"));
}

MailStore::Services services(const QString &root, NetworkAccessManager *network)
{
    MailStore::Services s;
    s.cacheRoot = root;
    s.endpoints = Endpoints::defaults();
    s.keychain = std::make_shared<MemoryKeychainBackend>();
    s.network = network;
    return s;
}

qsizetype rowsOf(const MailStore &store)
{
    qsizetype rows = 0;
    for (const Page &p : store.pages())
        rows += p.threads.size();
    return rows;
}

void benchStartup(const QString &root)
{
    QStringList files;
    qint64 bytes = 0;
    for (const QFileInfo &info : QDir(root).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        files.append(info.filePath());
        bytes += info.size();
    }

    const double floorMs = bench::medianMs(7, [&] {
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly) || QJsonDocument::fromJson(f.readAll()).isNull())
                std::abort();
        }
    });

    // The store is dropped after the clock stops: start-up is the reading, not the clean-up.
    NetworkAccessManager network;
    std::unique_ptr<MailStore> store;
    qsizetype rows = 0;
    const double startMs = bench::medianMs(7, [&] {
        store = std::make_unique<MailStore>(services(root, &network));
    }, [&] {
        rows = rowsOf(*store);
        store.reset();
    });
    if (rows != rowCount)
        std::abort();

    bench::report("scale_startup_cache_mb", bytes / MB, "MB");
    bench::report("scale_startup_rows", double(rows), "rows");
    bench::report("scale_startup_ms", startMs, "ms");
    bench::report("scale_startup_floor_ms", floorMs, "ms");
    bench::report("scale_startup_ratio", startMs / floorMs, "x (goal <= 1.3)");
}

// In the child: heap and resident growth from an empty process to a started store, then with the
// list cache's id index built, as the running client has it after its first lookup or row edit.
int measureMemory(const QString &root)
{
    NetworkAccessManager network;
    MailStore::Services s = services(root, &network);
    const qint64 heapBefore = bench::heapInUseBytes();
    const long rssBefore = bench::currentRssKb();
    const MailStore store(std::move(s));
    const qsizetype rows = rowsOf(store);
    if (rows != rowCount)
        return 1;
    const double rowsHeap = double(bench::heapInUseBytes() - heapBefore) / rows;
    // A lookup of a row the pages do not hold builds the whole index.
    if (store.thread(QStringLiteral("nobody@example.com/0")))
        return 1;
    const double heapPerRow = double(bench::heapInUseBytes() - heapBefore) / rows;
    const double rssPerRow = double(bench::currentRssKb() - rssBefore) * 1024.0 / rows;
    bench::report("scale_row_heap_without_index", rowsHeap / 1024.0, "KiB/row");
    bench::report("scale_row_index_heap", (heapPerRow - rowsHeap) / 1024.0, "KiB/row");
    bench::report("scale_row_heap", heapPerRow / 1024.0, "KiB/row with the index (goal <= 0.8)");
    bench::report("scale_row_rss", rssPerRow / 1024.0, "KiB/row with the index");
    return 0;
}

void benchMemory(const QString &root)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(memoryChild), root});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        qFatal("bench_scale: the memory child failed");
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String(memoryChild))
        return measureMemory(args.at(2));

    // Sections may be named to run only those: parse, startup, memory.
    const QStringList only = args.mid(1);
    const auto wanted = [&only](const char *section) { return only.isEmpty() || only.contains(QLatin1String(section)); };
    if (wanted("parse"))
        benchParse();
    if (!wanted("startup") && !wanted("memory"))
        return 0;
    QTemporaryDir dir;
    fillCache(dir.path());
    if (wanted("startup"))
        benchStartup(dir.path());
    if (wanted("memory"))
        benchMemory(dir.path());
    return 0;
}
