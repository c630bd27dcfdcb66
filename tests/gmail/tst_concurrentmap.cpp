/*
 * Checks that concurrentMap() returns results in input order, starts items in input order and
 * keeps the number of running transforms within the limit. The transforms are coroutines that
 * sleep for a chosen time and note their starts in a shared Probe, which the test reads once the
 * whole map has settled.
 */
#include "gmail/ConcurrentMap.h"
#include "kit/TaskHelpers.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records starts and the peak number of transforms in flight.
struct Probe
{
    QList<int> started;
    int running = 0;
    int peak = 0;
};

} // namespace

class ConcurrentMapTest : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("peak");
        QTest::newRow("empty") << 0 << 4 << 0;
        // With no room to run anything the call still finishes, with three empty results and no
        // transform started, instead of waiting forever.
        QTest::newRow("limit 0: nothing runs") << 3 << 0 << 0;
        QTest::newRow("limit 1: one at a time") << 5 << 1 << 1;
        QTest::newRow("10 items, limit 4") << 10 << 4 << 4;
        QTest::newRow("limit above n: all at once") << 3 << 8 << 3;
    }

    void bounds()
    {
        QFETCH(int, count);
        QFETCH(int, limit);
        QFETCH(int, peak);
        auto probe = std::make_shared<Probe>();
        QList<int> items;
        for (int i = 0; i < count; ++i)
            items.append(i);
        // Earlier items take longer, so completion order differs from input order.
        auto transform = [probe, count](int item) -> QCoro::Task<QString> {
            probe->started.append(item);
            // Counted before the first suspension, so transforms that overlap are seen together:
            // with a limit of 4 the count climbs to 4 before a sleep ends.
            probe->peak = std::max(probe->peak, ++probe->running);
            // For ten items the sleeps run from 50 ms for item 0 down to 5 ms for item 9.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5 * (count - item)));
            --probe->running;
            co_return QString::number(item * 10);
        };
        const auto s = settled(concurrentMap(items, limit, transform));
        QVERIFY(s.ok());
        const QList<std::optional<QString>> results = *s.value;
        QCOMPARE(results.size(), count);
        for (int i = 0; i < count; ++i) {
            if (limit == 0)
                QVERIFY(!results[i]);
            else
                QCOMPARE(results[i], QString::number(i * 10));
        }
        QCOMPARE(probe->peak, peak);
        QCOMPARE(probe->started, limit == 0 ? QList<int> {} : items);
    }

    void nextItemStartsOnlyWhenOneFinishes()
    {
        auto probe = std::make_shared<Probe>();
        // Captured by reference, so it must outlive the transforms; settled() waits for the map to
        // end before this scope is left.
        QList<int> startedWhenFourthBegan;
        // Item 2 finishes first; item 4 must start after it and not before.
        auto transform = [probe, &startedWhenFourthBegan](int item) -> QCoro::Task<int> {
            probe->started.append(item);
            if (item == 4)
                startedWhenFourthBegan = probe->started;
            co_await QCoro::sleepFor(item == 2 ? 5ms : 60ms);
            co_return item;
        };
        QList<int> items {0, 1, 2, 3, 4, 5};
        QVERIFY(settled(concurrentMap(items, 4, transform)).ok());
        // Items 0 to 3 fill the four places at once. Item 4 takes the one freed by item 2 after 5
        // ms, and item 5 has not begun by then.
        QCOMPARE(startedWhenFourthBegan, (QList<int> {0, 1, 2, 3, 4}));
        QCOMPARE(probe->started, items);
    }
};

QTEST_GUILESS_MAIN(ConcurrentMapTest)
#include "tst_concurrentmap.moc"
