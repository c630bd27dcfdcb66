#include "window/RootView.h"

#include "reading/ReadingPane.h"
#include "settings/AccountsSheet.h"
#include "store/MailStore.h"
#include "ui/Fonts.h"
#include "ui/MainWindow.h"
#include "ui/Palette.h"
#include "ui/ResizeHandle.h"
#include "ui/Shadow.h"
#include "ui/SnoozeSheet.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowStyle.h"
#include "viewmodels/Avatars.h"
#include "viewmodels/RootViewModel.h"
#include "window/Sidebar.h"
#include "window/SidebarRowDelegate.h"
#include "window/ThreadList.h"
#include "window/ThreadRow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// Posted with low priority when the view is first shown: the first refresh starts on a later turn
// of the loop, after the events queued by then; the first paint follows the window system's
// expose, which Qt does not order against it.
QEvent::Type startupEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A content-unavailable view: a large symbol over a title, centred, in the muted colour of the
// theme in force; both follow a theme switch.
class ContentUnavailable : public QWidget
{
public:
    ContentUnavailable(QString symbol, const QString &title, const QString &name, QWidget *parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_icon(new QLabel(this)), m_title(new QLabel(title, this))
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        m_icon->setObjectName(name + QStringLiteral("-icon"));
        m_icon->setAlignment(Qt::AlignCenter);
        m_title->setObjectName(name + QStringLiteral("-title"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setFont(Fonts::system(17, QFont::DemiBold));
        layout->addWidget(m_icon);
        layout->addWidget(m_title);
        layout->addStretch(1);
        applyColours();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            applyColours();
        QWidget::changeEvent(event);
    }

private:
    void applyColours()
    {
        const QColor muted = Palette::muted.resolve(this);
        if (m_shown == muted)
            return;
        m_shown = muted;
        m_icon->setPixmap(symbolPixmap(m_symbol, 44, muted, devicePixelRatioF()));
        QPalette p = m_title->palette();
        p.setColor(QPalette::WindowText, muted);
        m_title->setPalette(p);
    }

    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_title;
    QColor m_shown;
};

QWidget *unavailable(const QString &symbol, const QString &title, const QString &name, QWidget *parent)
{
    return new ContentUnavailable(symbol, title, name, parent);
}

// Stands in until a window of its own exists: a titled dialog with one line and Close.
QDialog *placeholderDialog(const QString &name, const QString &title, const QString &line, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(line, dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(480, 320);
    return dialog;
}

RootView::ReadingFactory &readingFactory()
{
    static RootView::ReadingFactory factory = [](MailStore &store, const ThreadSummary &thread, QWidget *parent) {
        return new ReadingPane(store, thread, nullptr, parent);
    };
    return factory;
}

RootView::ComposeFactory &composeFactory()
{
    static RootView::ComposeFactory factory = [](MailStore &, const ComposeContext &context, QWidget *parent) {
        return placeholderDialog(
            QStringLiteral("compose-window"), RootView::tr("New Message"), context.account.value_or(QString()), parent);
    };
    return factory;
}

RootView::AccountsFactory &accountsFactory()
{
    static RootView::AccountsFactory factory = [](MailStore &store, QWidget *parent) -> QDialog * {
        return new AccountsSheet(store, parent);
    };
    return factory;
}

constexpr int readingPadding = 12;
constexpr int readingMinimum = 360;

// A column's widget can be replaced while one of its own signals is still being delivered (the
// reading pane's menu archives the open conversation, the sidebar's button hides the sidebar):
// out of sight now, deleted once that delivery is over.
void retire(QWidget *widget)
{
    widget->hide();
    widget->deleteLater();
}

} // namespace

void RootView::setReadingFactory(ReadingFactory factory)
{
    readingFactory() = std::move(factory);
}

void RootView::setComposeFactory(ComposeFactory factory)
{
    composeFactory() = std::move(factory);
}

void RootView::setAccountsFactory(AccountsFactory factory)
{
    accountsFactory() = std::move(factory);
}

RootView::RootView(MailStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_model(new RootViewModel(store, this))
    , m_readingColumn(new QWidget(this))
    , m_sidebarHandle(
          new ResizeHandle(m_model->sidebarWidth(), RootViewModel::sidebarMinimum, RootViewModel::sidebarMaximum, this))
    , m_listHandle(new ResizeHandle(m_model->listWidth(), RootViewModel::listMinimum, RootViewModel::listMaximum, this))
    , m_banner(new QLabel(this))
{
    setObjectName(QStringLiteral("main-content"));
    // paintEvent covers every pixel: what lies behind is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(tr("Zorvel Mail"));
    setMinimumSize(1024, 640);
    new MainWindow::Tracker(this);

    m_readingColumn->setObjectName(QStringLiteral("reading-column"));
    m_sidebarHandle->setObjectName(QStringLiteral("sidebar-handle"));
    m_listHandle->setObjectName(QStringLiteral("list-handle"));
    connect(m_sidebarHandle, &ResizeHandle::columnWidthChanged, this, [this](double w) {
        m_model->setSidebarWidth(w);
        layoutColumns();
    });
    connect(m_listHandle, &ResizeHandle::columnWidthChanged, this, [this](double w) {
        m_model->setListWidth(w);
        layoutColumns();
    });

    m_banner->setObjectName(QStringLiteral("error-banner"));
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setMaximumWidth(520);
    m_banner->setFont(Fonts::system(12));
    m_banner->setContentsMargins(10, 10, 10, 10);
    m_banner->setCursor(Qt::PointingHandCursor);
    m_banner->installEventFilter(this);
    m_banner->hide();
    m_model->setErrorShown(false);

    connect(m_model, &RootViewModel::sidebarShownChanged, this, &RootView::updateSidebar);
    connect(m_model, &RootViewModel::showAccountsChanged, this, &RootView::updateAccounts);
    connect(m_model, &RootViewModel::composeChanged, this, &RootView::updateCompose);
    connect(m_model, &RootViewModel::raiseCompose, this, [this] {
        if (m_composeDialog) {
            m_composeDialog->raise();
            m_composeDialog->activateWindow();
        }
    });
    connect(&store, &MailStore::selectedMailboxChanged, this, &RootView::updateList);
    connect(&store, &MailStore::selectedThreadChanged, this, &RootView::updateReading);
    connect(&store, &MailStore::pagesChanged, this, &RootView::updateReading);
    connect(&store, &MailStore::errorMessageChanged, this, &RootView::updateBanner);
    connect(&store, &MailStore::snoozingChanged, this, &RootView::updateSnooze);
    connect(&store, &MailStore::settingsChanged, this, &RootView::updateStyle);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            cameBack();
    });

    buildShortcuts();
    updateSidebar();
    updateList();
    updateReading();
    updateBanner();
    updateStyle();
}

RootView::~RootView()
{
    // When this view is the window itself, ~QWidget hides it after this destructor: no call back.
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
}

void RootView::setOpenSettings(std::function<void()> openSettings)
{
    m_openSettings = std::move(openSettings);
    if (m_sidebar)
        m_sidebar->setOpenSettings(m_openSettings);
}

void RootView::buildShortcuts()
{
    auto *toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), this);
    connect(toggle, &QShortcut::activated, m_model, &RootViewModel::toggleSidebar);
    auto *refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    connect(refresh, &QShortcut::activated, m_model, &RootViewModel::refreshAll);
    auto *unified = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(unified, &QShortcut::activated, m_model, &RootViewModel::selectUnified);
    for (int i = 0; i < 8; ++i) {
        auto *account = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_2 + i)), this);
        connect(account, &QShortcut::activated, m_model, [this, i] { m_model->selectAccountInbox(i); });
        m_accountShortcuts << account;
    }
    // Only the first eight accounts have a key; the rest of the keys do nothing.
    const auto updateKeys = [this] {
        for (int i = 0; i < m_accountShortcuts.size(); ++i)
            m_accountShortcuts.at(i)->setEnabled(i < m_store.accounts().size());
    };
    connect(&m_store, &MailStore::accountsChanged, this, updateKeys);
    updateKeys();
}

void RootView::updateSidebar()
{
    if (m_model->sidebarShown() && !m_sidebar) {
        m_sidebar = new Sidebar(m_store, this);
        m_sidebar->setOpenSettings(m_openSettings);
        connect(m_sidebar, &Sidebar::toggleSidebar, m_model, &RootViewModel::toggleSidebar);
        connect(m_sidebar, &Sidebar::showAccounts, m_model, [this] { m_model->setShowAccounts(true); });
        WindowStyle::set(m_sidebar, WindowStyle::chosen(m_store.settings()));
        m_sidebar->show();
    } else if (!m_model->sidebarShown() && m_sidebar) {
        // A sidebar shown again starts with every account closed.
        retire(m_sidebar);
        m_sidebar = nullptr;
    }
    m_sidebarHandle->setVisible(m_sidebar != nullptr);
    if (m_list)
        m_list->setSidebarShown(m_model->sidebarShown());
    layoutColumns();
}

void RootView::updateList()
{
    const std::optional<Mailbox> &mailbox = m_store.selectedMailbox();
    if (mailbox && !m_list) {
        m_list = new ThreadList(m_store, *mailbox, this);
        m_list->setSidebarShown(m_model->sidebarShown());
        // Rows ask the same logo cache as the reading pane's cards, one request per domain.
        m_list->setAvatars(&Avatars::shared());
        connect(m_list, &ThreadList::toggleSidebar, m_model, &RootViewModel::toggleSidebar);
        connect(m_list, &ThreadList::composeRequested, m_model, &RootViewModel::requestCompose);
        WindowStyle::set(m_list, WindowStyle::chosen(m_store.settings()));
        m_list->show();
        m_listHandle->raise();
    } else if (mailbox) {
        m_list->setMailbox(*mailbox);
    } else if (m_list) {
        retire(m_list);
        m_list = nullptr;
    }
    // Made when first seen: a start that selects a mailbox as the window shows never draws it.
    if (!m_list && !m_listPlaceholder && isVisible())
        m_listPlaceholder
            = unavailable(QStringLiteral("tray"), tr("Select a mailbox"), QStringLiteral("select-mailbox"), this);
    if (m_listPlaceholder)
        m_listPlaceholder->setVisible(!m_list);
    layoutColumns();
}

void RootView::updateReading()
{
    const std::optional<ThreadSummary> thread = m_store.selectedThreadSummary();
    const std::optional<QString> id = thread ? std::optional<QString>(thread->id()) : std::nullopt;
    if (m_reading && id == m_readingThread)
        return;
    // Another conversation gets a fresh pane.
    if (m_reading) {
        m_reading->disconnect(m_model);
        retire(m_reading);
        m_reading = nullptr;
    }
    m_readingThread = id;
    if (thread) {
        m_reading = readingFactory()(m_store, *thread, m_readingColumn);
        if (auto *pane = qobject_cast<ReadingPane *>(m_reading))
            connect(pane, &ReadingPane::composeRequested, m_model, &RootViewModel::requestCompose);
    } else {
        m_reading = unavailable(QStringLiteral("envelope.open"), tr("No conversation selected"),
            QStringLiteral("no-conversation"), m_readingColumn);
    }
    WindowStyle::set(m_readingColumn, WindowStyle::chosen(m_store.settings()));
    m_reading->setGeometry(m_readingColumn->rect());
    m_reading->show();
}

void RootView::updateBanner()
{
    const std::optional<QString> &message = m_store.errorMessage();
    // Styled when first shown: a style sheet makes a style of its own, work a start without an
    // error need not do.
    if (message && m_banner->styleSheet().isEmpty())
        m_banner->setStyleSheet(
            QStringLiteral("QLabel { color: white; background: rgba(255, 59, 48, 0.9); border-radius: 10px; }"));
    m_banner->setVisible(message.has_value());
    if (!message)
        return;
    m_banner->setText(*message);
    m_banner->adjustSize();
    m_banner->move((width() - m_banner->width()) / 2, height() - m_banner->height() - 16);
    m_banner->raise();
}

void RootView::updateCompose()
{
    const std::optional<ComposeContext> &context = m_model->compose();
    if (context && m_composeDialog && m_composeID == context->id)
        return;
    if (m_composeDialog) {
        QDialog *old = m_composeDialog;
        m_composeDialog = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    m_composeID.reset();
    if (!context)
        return;
    m_composeID = context->id;
    m_composeDialog = composeFactory()(m_store, *context, window());
    // The window tells whether it holds unsent changes through its "hasChanges" property.
    m_composeDialog->installEventFilter(this);
    m_model->setComposeHasChanges(m_composeDialog->property("hasChanges").toBool());
    connect(m_composeDialog, &QDialog::finished, this, [this] { m_model->setCompose(std::nullopt); });
    m_composeDialog->open();
}

void RootView::updateAccounts()
{
    if (m_model->showAccounts() && !m_accountsDialog) {
        m_accountsDialog = accountsFactory()(m_store, window());
        connect(m_accountsDialog, &QDialog::finished, this, [this] {
            if (m_accountsDialog)
                m_accountsDialog->deleteLater();
            m_model->setShowAccounts(false);
        });
        m_accountsDialog->open();
    } else if (!m_model->showAccounts() && m_accountsDialog) {
        QDialog *old = m_accountsDialog;
        m_accountsDialog = nullptr;
        old->close();
        old->deleteLater();
    }
}

void RootView::updateSnooze()
{
    const std::optional<ThreadSummary> &thread = m_store.snoozing();
    if (m_snoozeDialog) {
        if (thread && thread->id() == static_cast<SnoozeSheet *>(m_snoozeDialog.data())->thread().id())
            return;
        QDialog *old = m_snoozeDialog;
        m_snoozeDialog = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!thread)
        return;
    m_snoozeDialog = new SnoozeSheet(m_store, *thread, window());
    connect(m_snoozeDialog, &QDialog::finished, this, [this] { m_store.setSnoozing(std::nullopt); });
    m_snoozeDialog->open();
}

void RootView::updateStyle()
{
    const WindowStyle style = WindowStyle::chosen(m_store.settings());
    for (QWidget *column : { static_cast<QWidget *>(m_sidebar), static_cast<QWidget *>(m_list), m_readingColumn }) {
        if (column && WindowStyle::of(column) != style)
            WindowStyle::set(column, style);
    }
    update();
}

bool RootView::event(QEvent *event)
{
    if (event->type() != startupEvent())
        return QWidget::event(event);
    m_model->startup();
    return true;
}

void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchTopLevel();
    if (!m_list && !m_listPlaceholder)
        updateList();
    if (m_started)
        return;
    m_started = true;
    QCoreApplication::postEvent(this, new QEvent(startupEvent()), Qt::LowEventPriority);
}

// The top-level widget, not its QWindow: Qt replaces the native window of a shown top-level when
// the first web view joins it, and a connection to the old QWindow would go silent.
void RootView::watchTopLevel()
{
    QWidget *top = window();
    if (top == m_topLevel)
        return;
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
    m_topLevel = top;
    top->installEventFilter(this);
}

// The window is back when the application is active while the window is shown and not minimized;
// either may come last (a restored window may find another window of the application active).
void RootView::cameBack()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && m_topLevel && m_topLevel->isVisible()
        && !m_topLevel->isMinimized())
        m_model->becomeActive();
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
    updateBanner();
}

QRect RootView::readingRect() const
{
    return m_readingColumn->geometry();
}

void RootView::layoutColumns()
{
    // A narrow window takes room from the list, down to its minimum, so the reading column keeps
    // room for a message card; the stored width stays for a wider window.
    const int sidebarWidth = m_sidebar ? int(m_model->sidebarWidth()) : 0;
    const int wanted = int(m_model->listWidth());
    const int lw = qMax(qMin(wanted, int(RootViewModel::listMinimum)),
        qMin(wanted, width() - sidebarWidth - readingMinimum - readingPadding));

    int x = 0;
    if (m_sidebar) {
        const int w = sidebarWidth;
        m_sidebar->setGeometry(0, 0, w, height());
        m_sidebarHandle->setColumnWidth(m_model->sidebarWidth());
        m_sidebarHandle->setGeometry(w - 4, 0, 8, height());
        x = w;
    }
    const QRect list(x, 0, lw, height());
    if (m_list)
        m_list->setGeometry(list);
    if (m_listPlaceholder)
        m_listPlaceholder->setGeometry(list);
    m_listHandle->setColumnWidth(m_model->listWidth());
    m_listHandle->setGeometry(x + lw - 4, 0, 8, height());
    x += lw;
    m_readingColumn->setGeometry(
        x, readingPadding, qMax(0, width() - x - readingPadding), qMax(0, height() - 2 * readingPadding));
    if (m_reading)
        m_reading->setGeometry(m_readingColumn->rect());
    m_sidebarHandle->raise();
    m_listHandle->raise();
    m_banner->raise();
    update();
}

void RootView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool glass = WindowStyle::chosen(m_store.settings()).glass;
    p.fillRect(rect(), glass ? Palette::canvas.resolve(this) : Palette::windowBackground.resolve(this));
    if (m_sidebar) {
        const QRect side = m_sidebar->geometry();
        if (!glass)
            p.fillRect(side, Palette::sidebarBackground.resolve(this));
        else
            p.fillRect(QRect(side.right(), 0, 1, height()), Palette::divider.resolve(this));
    }
    // The reading column's card, raised by a shadow in the glass look.
    if (glass)
        Shadow { 16, 6, { 0, 2 }, 0.08 }.paint(p, QRectF(m_readingColumn->geometry()));
    const QRectF card = QRectF(m_readingColumn->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, glass ? 16 : 24, glass ? 16 : 24);
    p.fillPath(path, (glass ? Palette::glassCard : Palette::card).resolve(this));
    if (glass) {
        p.setPen(QPen(Palette::hairline.resolve(this), 1));
        p.drawPath(path);
    }
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topLevel) {
        // Minimized by the window manager, or hidden: the background. Covered by other windows or
        // on another workspace, the application is only inactive.
        const bool stateChange = event->type() == QEvent::WindowStateChange;
        const bool unminimized = stateChange && !m_topLevel->isMinimized()
            && (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized);
        if (event->type() == QEvent::Hide || (stateChange && m_topLevel->isMinimized()))
            m_model->enterBackground();
        else if (event->type() == QEvent::Show || unminimized)
            cameBack();
    }
    if (watched == m_banner && event->type() == QEvent::MouseButtonRelease) {
        m_model->clearError();
        return true;
    }
    // Minimizing keeps the banner (a spontaneous hide leaves it visible); the gate hides it.
    if (watched == m_banner && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_model->setErrorShown(m_banner->isVisible());
    if (watched == m_composeDialog && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "hasChanges")
        m_model->setComposeHasChanges(m_composeDialog->property("hasChanges").toBool());
    return QWidget::eventFilter(watched, event);
}
