// The swipe button of each configured action on read and unread rows, in the inbox or not.
#include "viewmodels/SwipeButton.h"

#include <QTest>

namespace {

using A = AppSettings::SwipeAction;

// Returns an optional, not a plain button, so that rows with a button and rows without one fit the
// same column type, which QFETCH must name exactly.
std::optional<SwipeButton> button(const QString &title, const QString &icon, SwipeTint tint, bool destructive,
                                  ThreadAction action)
{
    return SwipeButton{title, icon, tint, destructive, action};
}

} // namespace

// The table crosses each action with both read states and both places, and the test turns those
// two flags into labels on a row, from which the button must be worked out.
class TestSwipeButton : public QObject
{
    Q_OBJECT
private slots:
    void swipeButton_data();
    void swipeButton();
};

void TestSwipeButton::swipeButton_data()
{
    QTest::addColumn<A>("action");
    QTest::addColumn<bool>("unread");
    QTest::addColumn<bool>("inInbox");
    QTest::addColumn<std::optional<SwipeButton>>("expected");

    const auto archive = button("Archive", "archivebox", SwipeTint::Green, false, ThreadAction::Archive);
    const auto trash = button("Delete", "trash", SwipeTint::None, true, ThreadAction::Trash);
    const auto read = button("Read", "envelope.open", SwipeTint::Blue, false, ThreadAction::MarkRead);
    const auto unreadButton = button("Unread", "envelope.badge", SwipeTint::Blue, false, ThreadAction::MarkUnread);
    const auto moveTo = button("Move to", "folder", SwipeTint::Orange, false, ThreadAction::MoveTo);
    const auto snooze = button("Snooze", "clock", SwipeTint::Indigo, false, ThreadAction::Snooze);

    // Two read states, two places and six actions make 24 rows. The tag keeps their names apart,
    // for example "trash, read, elsewhere".
    for (const bool unread : {true, false}) {
        for (const bool inbox : {true, false}) {
            const QByteArray tag = QByteArray(unread ? "unread" : "read") + (inbox ? ", inbox" : ", elsewhere");
            // Archiving depends on the place: outside the inbox no button is expected. The other
            // actions give the same result in both places.
            QTest::newRow("archive, " + tag) << A::archive << unread << inbox
                                             << (inbox ? archive : std::optional<SwipeButton>());
            QTest::newRow("trash, " + tag) << A::trash << unread << inbox << trash;
            // The button names the state the swipe leads to, so an unread row offers "Read" and a
            // read one "Unread".
            QTest::newRow("toggleRead, " + tag) << A::toggleRead << unread << inbox << (unread ? read : unreadButton);
            QTest::newRow("moveTo, " + tag) << A::moveTo << unread << inbox << moveTo;
            QTest::newRow("snooze, " + tag) << A::snooze << unread << inbox << snooze;
            QTest::newRow("none, " + tag) << A::none << unread << inbox << std::optional<SwipeButton>();
        }
    }
}

void TestSwipeButton::swipeButton()
{
    QFETCH(A, action);
    QFETCH(bool, unread);
    QFETCH(bool, inInbox);
    QFETCH(std::optional<SwipeButton>, expected);
    ThreadSummary row;
    row.account = "ann@example.com";
    row.threadID = "t1";
    // A label that is neither UNREAD nor INBOX is there in each case, so the button cannot depend
    // on the list being empty.
    row.labelIDs = {"IMPORTANT"};
    if (unread)
        row.labelIDs << "UNREAD";
    if (inInbox)
        row.labelIDs << "INBOX";
    // The :: reaches the free function; without it the name would mean this slot.
    const std::optional<SwipeButton> got = ::swipeButton(action, row);
    // A failed QCOMPARE leaves the slot, so past this line either both optionals hold a button or
    // neither does, and reading expected below is allowed.
    QCOMPARE(got.has_value(), expected.has_value());
    if (got) {
        QCOMPARE(got->title, expected->title);
        QCOMPARE(got->icon, expected->icon);
        QCOMPARE(int(got->tint), int(expected->tint));
        QCOMPARE(got->destructive, expected->destructive);
        QCOMPARE(int(got->action), int(expected->action));
    }
}

QTEST_GUILESS_MAIN(TestSwipeButton)
#include "tst_swipebutton.moc"
