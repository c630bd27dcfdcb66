/*
 * Builds the sheet from two frames: preset rows made from the store's settings, and a button that
 * is replaced by a date editor on its first click. Each preset row carries its own fixed time,
 * while the custom row reads m_custom, which the editor keeps up to date. Both end in snooze(),
 * which hands the thread to the store and accepts the dialog. The store is held through a
 * QPointer, so the methods that use it check it first and the sheet can outlive it. Times are
 * computed and written out in m_zone.
 */
#include "SnoozeSheet.h"

#include "DialogKeys.h"

#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "model/Clock.h"
#include "viewmodels/DateLabels.h"
#include "PushButton.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A button row with the title on the leading side and its value on the trailing side.
QPushButton *presetButton(const QString &title, const QString &value, QWidget *parent)
{
    // The button has no text of its own, because two labels inside it show the title and the
    // value. The accessible name joins them for screen readers, as in "Tomorrow, Tue 8:00 AM".
    auto *button = new PushButton({}, PushButton::Kind::Row, parent);
    button->setAccessibleName(title + QStringLiteral(", ") + value);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(10, 6, 10, 6);
    auto *titleLabel = new QLabel(title, button);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("title"));
    auto *valueLabel = new QLabel(value, button);
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setObjectName(QStringLiteral("value"));
    valueLabel->setForegroundRole(QPalette::PlaceholderText);
    // The labels cover parts of the button; mouse events must pass through them or a click on the
    // words would not press it.
    for (QLabel *label : {titleLabel, valueLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(titleLabel);
    row->addStretch();
    row->addWidget(valueLabel);
    // With no button text to size it, the height is taken from the row: the taller label plus the
    // 6 pixel margins above and below.
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

// Button and buddy-label texts read "&" as a shortcut marker; these texts mean the character.
QString withoutMnemonic(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// Turns a title into the tail of an object name: "Next Week" becomes "next-week".
QString slug(const QString &title)
{
    return title.toLower().replace(u' ', u'-');
}

} // namespace

SnoozeSheet::SnoozeSheet(MailStore &store, ThreadSummary thread, QWidget *parent, QTimeZone zone)
    : QDialog(parent), m_store(&store), m_thread(std::move(thread)), m_zone(std::move(zone))
{
    setObjectName(QStringLiteral("snooze-sheet"));
    setWindowTitle(tr("Snooze until\u2026"));
    setWindowModality(Qt::WindowModal);
    // Return in the date field must not pick the first preset.
    DialogKeys::keepReturnInFields(this);
    setMinimumSize(420, 420);

    // Two days from now at the same clock time; now itself when that day has no such time.
    const QDateTime start = now();
    // m_custom is set before anything is picked, so custom() already has a value and the editor
    // has one to open with.
    m_custom = start.addDays(2);
    if (!m_custom.isValid())
        m_custom = start;

    auto *presetsFrame = new QFrame(this);
    presetsFrame->setObjectName(QStringLiteral("snooze-presets"));
    presetsFrame->setFrameShape(QFrame::StyledPanel);
    m_presets = new QVBoxLayout(presetsFrame);
    m_presets->setSpacing(0);

    auto *pickFrame = new QFrame(this);
    pickFrame->setFrameShape(QFrame::StyledPanel);
    m_pickSection = new QVBoxLayout(pickFrame);
    m_pickButton = new PushButton(withoutMnemonic(tr("Pick date & time")), PushButton::Kind::Row, pickFrame);
    m_pickButton->setObjectName(QStringLiteral("snooze-pick"));
    connect(m_pickButton, &QPushButton::clicked, this, &SnoozeSheet::startPicking);
    m_pickSection->addWidget(m_pickButton);

    auto *footer = new QLabel(
        tr("The conversation leaves the inbox and comes back, unread and with a notification, at that time."), this);
    footer->setObjectName(QStringLiteral("snooze-footer"));
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);

    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = new PushButton(tr("Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(presetsFrame);
    layout->addSpacing(12);
    layout->addWidget(pickFrame);
    layout->addWidget(footer);
    layout->addStretch();
    layout->addWidget(buttons);

    // Needs m_presets, so it runs after the frames are built.
    rebuildPresets();
    // The presets follow the snooze settings while the sheet is open.
    connect(&store, &MailStore::settingsChanged, this, &SnoozeSheet::rebuildPresets);
}

// The store's clock decides what "now" is, so presets and picker agree with the store; the system
// clock stands in once the store is gone.
QDateTime SnoozeSheet::now() const
{
    const Clock &clock = m_store ? m_store->clock() : Clock::system();
    return QDateTime::fromMSecsSinceEpoch(clock.now().unixMilliseconds(), m_zone);
}

QDateTime SnoozeSheet::custom() const
{
    return m_custom;
}

QString SnoozeSheet::presetDateText(const QDateTime &date, const QLocale &locale)
{
    return locale.dayName(date.date().dayOfWeek(), QLocale::ShortFormat) + u' ' + shortTimeText(date.time(), locale);
}

QString SnoozeSheet::snoozeUntilText(const QDateTime &date, const QLocale &locale)
{
    return tr("Snooze until ") + dayMonthLabel(date.date(), locale, false, true) + QStringLiteral(", ")
        + shortTimeText(date.time(), locale);
}

void SnoozeSheet::rebuildPresets()
{
    if (!m_store)
        return;
    // takeAt gives up the layout item but not the widget in it, so both are deleted here. The
    // widget goes first because the item is what leads to it.
    while (QLayoutItem *item = m_presets->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QLocale locale;
    // The options are worked out from the current time again, so a rebuild can also move the dates
    // of presets whose settings did not change.
    for (const SnoozeOption &option : m_store->settings().snoozeOptions(now(), m_zone)) {
        const QDateTime date = option.date.toTimeZone(m_zone);
        QPushButton *button = presetButton(option.title, presetDateText(date, locale), this);
        button->setObjectName(QStringLiteral("snooze-") + slug(option.title));
        // The date is captured by value: a click snoozes until the very time the row shows,
        // however long the sheet has been open.
        connect(button, &QPushButton::clicked, this, [this, date] { snooze(date); });
        m_presets->addWidget(button);
    }
}

// Swaps the pick button for the editor and its confirm row. m_picker doubles as the "already
// picking" flag, so a second call does nothing and picking() turns true here for good.
void SnoozeSheet::startPicking()
{
    if (m_picker)
        return;
    m_pickButton->hide();
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(withoutMnemonic(tr("Date & time")), this);
    m_picker = new QDateTimeEdit(this);
    m_picker->setObjectName(QStringLiteral("snooze-picker"));
    m_picker->setAccessibleName(tr("Date & time"));
    m_picker->setCalendarPopup(true);
    // The locale's short date and time, never with seconds.
    m_picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + u' ' + shortTimeFormat(QLocale()));
    // The earliest choice is one minute ahead: at 10:00:30 the editor accepts 10:01:30 or later.
    m_picker->setMinimumDateTime(now().addSecs(60));
    m_picker->setDateTime(m_custom);
    label->setBuddy(m_picker);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(m_picker);
    m_pickSection->addLayout(row);

    m_snoozeButton = new PushButton({}, PushButton::Kind::Row, this);
    m_snoozeButton->setObjectName(QStringLiteral("snooze-custom"));
    m_pickSection->addWidget(m_snoozeButton);
    connect(m_picker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        m_custom = value;
        updateSnoozeButton();
    });
    // Unlike the presets, this reads m_custom at the click, so the last edit counts.
    connect(m_snoozeButton, &QPushButton::clicked, this, [this] { snooze(m_custom); });
    // The editor was filled before its signal was connected, so the first button text has to be
    // written here.
    updateSnoozeButton();
    // Added to a shown sheet: show them now rather than on the next event-loop turn.
    for (QWidget *w : std::initializer_list<QWidget *>{label, m_picker, m_snoozeButton})
        w->show();
    // The button that was clicked is now hidden, so the keyboard focus moves on to the editor.
    m_picker->setFocus();
}

void SnoozeSheet::updateSnoozeButton()
{
    // toTimeZone keeps the instant and changes only the zone it is written in, so the text reads
    // in m_zone whatever zone the editor's value carries.
    if (m_snoozeButton)
        m_snoozeButton->setText(snoozeUntilText(m_custom.toTimeZone(m_zone), QLocale()));
}

// The common end of presets and custom time. If the store has been destroyed nothing is started,
// but the sheet still closes.
void SnoozeSheet::snooze(const QDateTime &until)
{
    if (m_store)
        startInBackground(m_store->snoozeThread(m_thread, Date::fromDateTime(until)), QStringLiteral("snooze"));
    accept(); // at once: the store reports a failed snooze itself
}
