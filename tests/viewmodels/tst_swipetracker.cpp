// The swipe gesture's states: direction, distance, missing buttons, the end of a gesture and
// the full swipe.
#include "viewmodels/SwipeTracker.h"

#include <QTest>

using Edge = SwipeTracker::Edge;
using Outcome = SwipeTracker::Outcome;

// A gesture is a run of scroll() calls for one row, closed by end(), which decides where the row
// comes to rest. Positive distances pull right and show the leading button, negative ones the
// trailing button.
class TestSwipeTracker : public QObject
{
    Q_OBJECT
private slots:
    void gesture_data();
    void gesture();
    void anotherRow_closesTheOpenOne();
    void openRow_continuesFromItsButton();
};

void TestSwipeTracker::gesture_data()
{
    QTest::addColumn<QList<qreal>>("steps");
    QTest::addColumn<bool>("leading");
    QTest::addColumn<bool>("trailing");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qreal>("offset"); // after the end
    QTest::addColumn<int>("edge");

    // Row 400 wide: open from 42, full swipe from 240.
    QTest::newRow("short right snaps back") << QList<qreal>{20, 10} << true << true << int(Outcome::Closed) << 0.0 << int(Edge::None);
    // 30 + 30 = 60 passes 42 but not 240, so the row settles at the button's 84, not at the 60 it
    // was pulled.
    QTest::newRow("right opens leading") << QList<qreal>{30, 30} << true << true << int(Outcome::Revealed) << 84.0 << int(Edge::Leading);
    QTest::newRow("left opens trailing") << QList<qreal>{-50, -40} << true << true << int(Outcome::Revealed) << -84.0 << int(Edge::Trailing);
    // 260 passes 240. After a full swipe the row stays where the finger left it and does not go
    // back to 84.
    QTest::newRow("far right is a full swipe") << QList<qreal>{100, 100, 60} << true << true << int(Outcome::FullSwipe) << 260.0 << int(Edge::Leading);
    QTest::newRow("far left is a full swipe") << QList<qreal>{-300} << true << true << int(Outcome::FullSwipe) << -300.0 << int(Edge::Trailing);
    // 300 would be a full swipe, but with no button on that side the row does not move.
    QTest::newRow("no leading button: right does nothing") << QList<qreal>{200, 100} << false << true << int(Outcome::Closed) << 0.0 << int(Edge::None);
    QTest::newRow("no trailing button: left does nothing") << QList<qreal>{-300} << true << false << int(Outcome::Closed) << 0.0 << int(Edge::None);
    // The final position counts, not the farthest: 120 - 100 = 20 is below 42, though 120 had
    // passed it.
    QTest::newRow("back and forth ends where it is") << QList<qreal>{120, -100} << true << true << int(Outcome::Closed) << 0.0 << int(Edge::None);
    QTest::newRow("pulled past the width is held at it") << QList<qreal>{900} << true << true << int(Outcome::FullSwipe) << 400.0 << int(Edge::Leading);
}

void TestSwipeTracker::gesture()
{
    QFETCH(QList<qreal>, steps);
    QFETCH(bool, leading);
    QFETCH(bool, trailing);
    QFETCH(int, outcome);
    QFETCH(qreal, offset);
    QFETCH(int, edge);
    SwipeTracker t;
    // The full-swipe distance depends on the width, so the width is set before the first step.
    t.setRowWidth(400);
    for (qreal dx : steps)
        t.scroll("row", dx, leading, trailing);
    QVERIFY(t.isTracking());
    // end() moves the row to its resting place, so offset and edge are read after it, not before.
    QCOMPARE(int(t.end()), outcome);
    QVERIFY(!t.isTracking());
    QCOMPARE(t.offset(), offset);
    QCOMPARE(int(t.edge()), edge);
}

// Row "a" rests at 84 when "b" is touched. The new row starts from 0, so its offset is -10 and not
// 74.
void TestSwipeTracker::anotherRow_closesTheOpenOne()
{
    SwipeTracker t;
    t.scroll("a", 60, true, true);
    QCOMPARE(t.end(), Outcome::Revealed);
    t.scroll("b", -10, true, true);
    QCOMPARE(t.rowId(), "b");
    QCOMPARE(t.offset(), -10.0);
    // Closing in the middle of a gesture discards it: the end() that still follows finds nothing
    // to open.
    t.close();
    QVERIFY(!t.isOpen());
    QCOMPARE(t.end(), Outcome::Closed);
}

void TestSwipeTracker::openRow_continuesFromItsButton()
{
    // 170 alone stops short of 240, so the full swipe shows that the second gesture starts from
    // the open position.
    SwipeTracker t;
    t.setRowWidth(400);
    t.scroll("a", 60, true, true);
    QCOMPARE(t.end(), Outcome::Revealed);
    t.scroll("a", 170, true, true); // 84 + 170 = 254: past the full-swipe distance
    QCOMPARE(t.end(), Outcome::FullSwipe);
}

// No application object is created: the tracker is driven by plain calls and needs no event loop.
QTEST_APPLESS_MAIN(TestSwipeTracker)
#include "tst_swipetracker.moc"
