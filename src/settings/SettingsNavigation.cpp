/*
 * Shows a stack of settings pages under a bar with a back button and the title. push() and pop()
 * change the stack and then call showTop(), which brings the title and back button in line with
 * the new top page and announces it. The root page is pushed by the constructor and is never
 * popped.
 */
#include "SettingsNavigation.h"

#include "SettingsPage.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The back chevron, drawn here: the symbol set has no leading chevron.
QIcon backIcon(const QColor &colour, qreal dpr)
{
    // Sized in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 28 by 28,
    // while the path still uses coordinates from 0 to 14.
    QPixmap pixmap(QSize(14, 14) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(9, 2);
    path.lineTo(4, 7);
    path.lineTo(9, 12);
    p.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

SettingsNavigation::SettingsNavigation(SettingsPage *root, QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(this))
    , m_stack(new QStackedWidget(this))
{
    m_back->setObjectName(QStringLiteral("settings-back"));
    m_back->setAccessibleName(tr("Back"));
    m_back->setToolTip(tr("Back"));
    m_back->setAutoRaise(true);
    m_back->setFixedSize(30, 28);
    m_back->setIconSize(QSize(14, 14));
    QSizePolicy keep = m_back->sizePolicy();
    // On the root page the button is hidden; keeping its space stops the title from shifting when
    // it appears.
    keep.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keep);
    m_title->setObjectName(QStringLiteral("settings-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(Fonts::system(13, QFont::DemiBold));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settings-bar"));
    bar->setFixedHeight(44);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 10, 0);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_title, 1);
    // Balances the back button so the title stays centred.
    barLayout->addSpacing(30);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_stack, 1);

    connect(m_back, &QToolButton::clicked, this, &SettingsNavigation::pop);
    auto *backKey = new QShortcut(QKeySequence::Back, this);
    connect(backKey, &QShortcut::activated, this, &SettingsNavigation::pop);
    paintBack();
    // This emits currentPageChanged before a caller can have connected to it, so the first page
    // has to be read with currentPage().
    push(root);
}

// The stack becomes the page's parent and so owns it until pop(). A covered page may change its
// title without touching the bar; showTop() reads the title afresh when that page is on top again.
void SettingsNavigation::push(SettingsPage *page)
{
    m_stack->addWidget(page);
    connect(page, &SettingsPage::titleChanged, this, [this, page] {
        if (page == currentPage())
            showTop();
    });
    m_stack->setCurrentWidget(page);
    showTop();
}

void SettingsNavigation::pop()
{
    // The back shortcut stays active on the root page, where it must do nothing.
    if (m_stack->count() <= 1)
        return;
    QWidget *top = m_stack->widget(m_stack->count() - 1);
    // The page below is made current first, so that showTop() finds it. removeWidget() doesn't
    // delete the page, and deleteLater() waits for the event loop in case the pop was started from
    // the page's own code.
    m_stack->setCurrentIndex(m_stack->count() - 2);
    m_stack->removeWidget(top);
    top->deleteLater();
    showTop();
}

void SettingsNavigation::popToRoot()
{
    // Goes page by page, so currentPageChanged is emitted for each one uncovered: from depth 3,
    // twice.
    while (m_stack->count() > 1)
        pop();
}

SettingsPage *SettingsNavigation::currentPage() const
{
    return qobject_cast<SettingsPage *>(m_stack->currentWidget());
}

int SettingsNavigation::depth() const
{
    return m_stack->count();
}

QString SettingsNavigation::title() const
{
    return m_title->text();
}

void SettingsNavigation::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        paintBack();
    QWidget::changeEvent(event);
}

void SettingsNavigation::showTop()
{
    SettingsPage *page = currentPage();
    m_title->setText(page ? page->title() : QString());
    m_back->setVisible(m_stack->count() > 1);
    emit currentPageChanged(page);
}

void SettingsNavigation::paintBack()
{
    m_back->setIcon(backIcon(Palette::primary.resolve(this), devicePixelRatioF()));
    QPalette p = m_title->palette();
    const QColor primary = Palette::primary.resolve(this);
    // Skips the write when the colour is already right, sparing the title a needless palette
    // change.
    if (p.color(QPalette::WindowText) != primary) {
        p.setColor(QPalette::WindowText, primary);
        m_title->setPalette(p);
    }
}
