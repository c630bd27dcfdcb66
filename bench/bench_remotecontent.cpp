// The remote-content test and the viewport-height rewrite on 1 MB bodies made to be slow for them,
// beside the same work on 1 MB of ordinary HTML (the floor).
#include "BenchUtil.h"

#include "web/MessageDocument.h"
#include "web/RemoteContent.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr qsizetype MB = 1024 * 1024;

QString fill(const QString &unit, qsizetype size)
{
    QString s;
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const QString ordinary = fill(QStringLiteral("<p style=\"margin:0\">Quarterly numbers, see the table.</p>\n"), MB);
    // No ">" and no "href"; the final "f" defeats the engine's required-character shortcut.
    const QString manyLinks = fill(QStringLiteral("<link "), MB) + u'f';
    const QString manyHeights = fill(QStringLiteral("height:1 "), MB);

    const auto floor = bench::time(5, [&] { RemoteContent::refersToRemoteContent(ordinary); });
    const auto links = bench::time(5, [&] { RemoteContent::refersToRemoteContent(manyLinks); });
    bench::report("remote_test_ordinary_1mb", floor.perIterationUs() / 1000, "ms");
    bench::report("remote_test_many_link_1mb", links.perIterationUs() / 1000, "ms");
    bench::report("remote_test_many_link_ratio", links.totalMs / floor.totalMs, "x");

    // The unbounded link run of the original pattern, for comparison.
    const QRegularExpression unbounded(QStringLiteral("<link[^>]+href"), QRegularExpression::CaseInsensitiveOption);
    for (qsizetype size : { qsizetype(16 * 1024), qsizetype(64 * 1024), MB }) {
        const QString body = fill(QStringLiteral("<link "), size) + u'f';
        const auto t = bench::time(1, [&] { unbounded.match(body).hasMatch(); });
        bench::report(QStringLiteral("unbounded_link_%1kb").arg(size / 1024), t.totalMs, QStringLiteral("ms"));
    }

    const auto vhFloor = bench::time(3, [&] { MessageDocument::neutraliseViewportHeights(ordinary); });
    const auto vh = bench::time(3, [&] { MessageDocument::neutraliseViewportHeights(manyHeights); });
    bench::report("viewport_heights_ordinary_1mb", vhFloor.perIterationUs() / 1000, "ms");
    bench::report("viewport_heights_many_1mb", vh.perIterationUs() / 1000, "ms");
    bench::report("viewport_heights_many_ratio", vh.totalMs / vhFloor.totalMs, "x");
    return 0;
}
