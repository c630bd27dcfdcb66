#include "SettingsPage.h"

#include "SettingsNavigation.h"
#include "SettingsSection.h"
#include "store/MailStore.h"
#include "ui/Palette.h"

#include <QPainter>

#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

SettingsPage::SettingsPage(MailStore &store, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_title(title)
    , m_scroll(new QScrollArea(this))
    , m_column(new QVBoxLayout)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settings-form"));
    content->setLayout(m_column);
    m_column->setContentsMargins(24, 16, 24, 24);
    m_column->setSpacing(22);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the fill on; the window's canvas must show through.
    content->setAutoFillBackground(false);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The form takes a Tab stop of its own, so the keys scroll a page without controls: a screen
    // reader names it after the page.
    m_scroll->setAccessibleName(title);
    // The window paints the canvas; the form shows it through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin bar on the canvas instead of the framed desktop one; a grey that reads on both canvases.
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 4px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    for (auto signal : {&MailStore::settingsChanged, &MailStore::accountSettingsChanged, &MailStore::accountsChanged,
                        &MailStore::labelsChanged, &MailStore::aliasesChanged, &MailStore::deviceTokenChanged})
        connect(&store, signal, this, &SettingsPage::refresh);
}

void SettingsPage::push(SettingsPage *page)
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigation = qobject_cast<SettingsNavigation *>(w)) {
            navigation->push(page);
            return;
        }
    }
    // A page outside any stack (a test showing it alone) has nowhere to go.
    page->deleteLater();
}

SettingsSection *SettingsPage::addSection(const QString &header, const QString &footer)
{
    auto *section = new SettingsSection(header, this);
    section->setFooter(footer);
    addWidget(section);
    return section;
}

void SettingsPage::addWidget(QWidget *widget)
{
    m_column->insertWidget(m_column->count() - 1, widget);
}

void SettingsPage::track(std::function<void()> refresher)
{
    refresher();
    m_refreshers.append(std::move(refresher));
}

void SettingsPage::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void SettingsPage::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

void SettingsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        shown();
}

void SettingsPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::canvas.resolve(this));
}

void SettingsPage::refresh()
{
    for (const auto &refresher : std::as_const(m_refreshers))
        refresher();
    scheduleRebuild();
}
