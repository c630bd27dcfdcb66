/*
 * Covers the mail content with a loading, welcome, account or code page until GateModel's screen
 * calls for the content itself. showScreen() gets the widget from page(), which builds a sign-in
 * page on first use through madeOnce() and keeps it, then switches the stack. While being built, a
 * page adds its labels, buttons and progress bars to shared lists; updateMessage(), updateBusy()
 * and updateAddress() write the current state to everything in those lists, hidden pages included.
 * Clicks go the other way, into MasterStore, and the resulting changes arrive here as signals.
 */
#include "AppGate.h"

#include "platform/GoogleSignIn.h"
#include "store/AppearanceSink.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "store/MasterStore.h"
#include "ui/ErrorText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "ui/SignInAddressBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The sign-in screens' buttons: the taller size of the window's button.
PushButton *gateButton(const QString &text, PushButton::Kind kind, QWidget *parent)
{
    auto *button = new PushButton(text, kind, parent);
    button->setControlSize(PushButton::ControlSize::Large);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return button;
}

QLabel *plainLabel(const QString &text, QWidget *parent, qreal px = 13, QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps a "<" in a message or prompt literal, where Qt's automatic format could
    // take it for markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    l->setFont(Fonts::system(px, weight));
    return l;
}

AppearanceMode appearanceOf(AppSettings::Theme theme)
{
    switch (theme) {
    case AppSettings::Theme::light:
        return AppearanceMode::Light;
    case AppSettings::Theme::dark:
        return AppearanceMode::Dark;
    // Leaves the switch for the final return, so a value outside the enum also follows the system.
    case AppSettings::Theme::system:
        break;
    }
    return AppearanceMode::System;
}

} // namespace

AppGate::AppGate(MailStore &store, MasterStore &master, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_model(store, master)
    , m_stack(new QStackedLayout(this))
    , m_content(content)
{
    setObjectName(QStringLiteral("app-gate"));
    // paintEvent covers every pixel: the window's own background is not filled behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The first widget added to a stacked layout becomes the current one, so the gate starts on
    // the loading page and showsContent() starts out false.
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("gate-loading"));
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_content);

    connect(&m_model, &GateModel::screenChanged, this, &AppGate::showScreen);
    connect(&m_model, &GateModel::messageChanged, this, &AppGate::updateMessage);
    connect(&m_model, &GateModel::busyChanged, this, &AppGate::updateBusy);
    connect(&store, &MailStore::accountsChanged, this, &AppGate::rebuildAccounts);
    connect(&master, &MasterStore::signInAgainChanged, this, &AppGate::updateBusy);
    // Nobody can have connected to contentShownChanged yet, so an owner learns the first state
    // from showsContent().
    showScreen();
}

QWidget *AppGate::currentPage() const
{
    return m_stack->currentWidget();
}

bool AppGate::showsContent() const
{
    return m_stack->currentWidget() == m_content;
}

void AppGate::setGoogleSignIn(GoogleSignIn *signIn)
{
    // Drops every connection from the previous object to this gate, so a replaced sign-in can no
    // longer change the address shown.
    if (m_signIn)
        disconnect(m_signIn, nullptr, this, nullptr);
    m_signIn = signIn;
    if (signIn)
        connect(signIn, &GoogleSignIn::signInAddressChanged, this, &AppGate::updateAddress);
    // Runs for a null signIn too, which empties the address boxes.
    updateAddress();
}

void AppGate::showEvent(QShowEvent *event)
{
    // Comes before the base handler, and runs on each show, so a theme changed while the gate was
    // hidden is picked up.
    applyAppearance();
    QWidget::showEvent(event);
}

void AppGate::paintEvent(QPaintEvent *)
{
    // The canvas of the rest of the client behind every screen (the content paints its own).
    QPainter p(this);
    p.fillRect(rect(), Palette::canvas.resolve(this));
}

void AppGate::applyAppearance()
{
    // The store may have no sink, in which case the theme is left as it is.
    if (AppearanceSink *sink = m_model.store().appearanceSink())
        sink->setAppearance(appearanceOf(m_model.store().settings().theme));
}

// The frame every screen shares: a scroll area at least 480 x 560, a column at most 420 wide
// centred both ways, with the title, the screen's content, the message, the address to open by
// hand, and while busy a progress bar with Cancel.
QWidget *AppGate::frame(const QString &name, const QString &title, QWidget *content)
{
    // Takes over content by reparenting it into the column. What is appended to the member lists
    // here is held by plain pointers, which works because a page, once made, stays until the gate
    // goes.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(480, 560);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);

    auto *outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(outer);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    auto *column = new QWidget(outer);
    column->setMaximumWidth(420);
    row->addStretch();
    // The column takes the width first, up to its maximum, and the stretches share what is left:
    // of 480 pixels the column gets 420 and each side 30.
    row->addWidget(column, 1);
    row->addStretch();
    rows->addStretch(1);
    rows->addLayout(row);
    rows->addStretch(1);

    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(24, 24, 24, 24);
    items->setSpacing(16);
    items->addSpacing(32);
    QLabel *heading = plainLabel(title, column, 22, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("gate-title"));
    items->addWidget(heading);
    content->setParent(column);
    items->addWidget(content);
    QLabel *message = plainLabel(QString(), column, 12);
    message->setObjectName(QStringLiteral("gate-message"));
    message->setAccessibleName(tr("Message"));
    ErrorText::apply(message);
    items->addWidget(message);
    m_messages.append(message);
    // Shown while a Google sign-in waits that no browser could open: the address to open by hand.
    auto *address = new SignInAddressBox(QStringLiteral("gate"), Qt::AlignHCenter, column);
    items->addWidget(address);
    m_addressBoxes.append(address);
    auto *progress = new QProgressBar(column);
    progress->setObjectName(QStringLiteral("gate-progress"));
    // An empty range makes the bar run without showing a percentage, as the length of a sign-in is
    // unknown.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    progress->setMaximumWidth(160);
    items->addWidget(progress, 0, Qt::AlignHCenter);
    m_progress.append(progress);
    auto *cancel = gateButton(tr("Cancel"), PushButton::Kind::Bordered, column);
    cancel->setObjectName(QStringLiteral("gate-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_model.master().cancelSignIn(); });
    items->addWidget(cancel, 0, Qt::AlignHCenter);
    // Kept apart from m_buttons, which are disabled while busy: that is the time when Cancel has
    // to work.
    m_cancels.append(cancel);

    scroll->setWidget(outer);
    outer->setAutoFillBackground(false); // setWidget turned it on: the canvas shows through
    return scroll;
}

// "Agree and Continue", "Use Another Google Account" and "Sign In Again with Google": the
// interactive Google sign-in.
PushButton *AppGate::googleButton(const QString &text, int kind, QWidget *parent)
{
    // The kind arrives as an int and is cast back, so callers must pass a PushButton::Kind value.
    PushButton *button = gateButton(text, PushButton::Kind(kind), parent);
    button->setObjectName(QStringLiteral("gate-google"));
    connect(button, &QAbstractButton::clicked, this, [this] {
        startInBackground(m_model.master().signInWithGoogle(), QStringLiteral("own-account Google sign-in"));
    });
    // Enrolling the button here is what keeps a second sign-in from being started while one runs.
    m_buttons.append(button);
    return button;
}

QWidget *AppGate::welcomeContent()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    PushButton *agree = googleButton(tr("Agree and Continue"), int(PushButton::Kind::Prominent), w);
    layout->addWidget(agree, 0, Qt::AlignHCenter);
    layout->addWidget(legalLinks());
    return w;
}

QWidget *AppGate::pickContent()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QLabel *intro = plainLabel(tr("Choose the Google account you use as your Zorvel Mail account."), w);
    intro->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(intro);
    // Stays empty here; madeOnce() calls rebuildAccounts() to fill it once the page is stored in
    // m_pick.
    m_accounts = new QVBoxLayout;
    m_accounts->setSpacing(8);
    layout->addLayout(m_accounts);
    // An account without its Google sign-in on this device comes back through Google, here.
    m_signInAgain = googleButton(tr("Sign In Again with Google"), int(PushButton::Kind::Prominent), w);
    // Replaces the name googleButton() gave, so this button can be told from the other one on the
    // page.
    m_signInAgain->setObjectName(QStringLiteral("gate-sign-in-again"));
    layout->addWidget(m_signInAgain, 0, Qt::AlignHCenter);
    PushButton *other = googleButton(tr("Use Another Google Account"), int(PushButton::Kind::Bordered), w);
    layout->addWidget(other, 0, Qt::AlignHCenter);
    layout->addWidget(legalLinks());
    return w;
}

void AppGate::rebuildAccounts()
{
    // accountsChanged can arrive before the account page has been built. Nothing is lost, since
    // madeOnce() fills the list later.
    if (!m_accounts)
        return;
    // takeAt() hands over the layout item but not its widget, so both are deleted. The old
    // buttons' entries in m_buttons turn null by themselves, being QPointers.
    while (QLayoutItem *item = m_accounts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MailAccount &account : m_model.store().accounts()) {
        auto *button = gateButton(account.email, PushButton::Kind::Bordered, m_pick);
        button->setObjectName(QStringLiteral("gate-account"));
        // Overrides gateButton()'s policy so that the addresses line up at full width: at most 420
        // less two margins of 24, which is 372 pixels.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A rebuild can happen in the middle of a sign-in, and updateBusy() does not run after it,
        // so a new button takes the busy state here.
        button->setEnabled(!m_model.busy());
        // The handler keeps its own copy, because the loop's reference is gone by the time of a
        // click.
        const QString email = account.email;
        connect(button, &QAbstractButton::clicked, this, [this, email] {
            startInBackground(m_model.master().signInWithAccount(email), QStringLiteral("own-account sign-in"));
        });
        m_buttons.append(button);
        m_accounts->addWidget(button);
    }
}

QWidget *AppGate::codeContent()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The page may be built well after the prompt was set, so it starts from the current text and
    // follows pendingChanged from then on.
    m_codePrompt = plainLabel(m_model.codePrompt(), w);
    m_codePrompt->setObjectName(QStringLiteral("otp-prompt"));
    m_codePrompt->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_codePrompt);
    m_codeField = new QLineEdit(w);
    m_codeField->setObjectName(QStringLiteral("otp-code"));
    m_codeField->setAccessibleName(tr("Code"));
    m_codeField->setPlaceholderText(tr("Code"));
    m_codeField->setAlignment(Qt::AlignHCenter);
    m_codeField->setFont(Fonts::system(17));
    m_codeField->setMinimumHeight(36);
    layout->addWidget(m_codeField);
    // Not added to m_buttons: whether it is enabled depends on the typed code as well as on busy,
    // and updateBusy() works that out separately.
    m_verify = gateButton(tr("Verify"), PushButton::Kind::Prominent, w);
    m_verify->setObjectName(QStringLiteral("otp-verify"));
    layout->addWidget(m_verify, 0, Qt::AlignHCenter);
    // textEdited reports typing but not clear(), so emptying the field in showScreen() does not
    // wipe the message. Typing withdraws the message and re-evaluates Verify.
    connect(m_codeField, &QLineEdit::textEdited, this, [this] {
        m_model.master().setMessage(std::nullopt);
        updateBusy();
    });
    // click() does nothing on a disabled button, so Return obeys the same condition as the mouse.
    connect(m_codeField, &QLineEdit::returnPressed, m_verify, &QAbstractButton::click);
    connect(m_verify, &QAbstractButton::clicked, this, [this] {
        // Tested again at the click, against the text and busy state of that moment.
        if (GateModel::canVerify(m_codeField->text(), m_model.busy()))
            startInBackground(m_model.master().verifyCode(m_codeField->text()), QStringLiteral("own-account code"));
    });

    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addStretch();
    auto *resend = gateButton(tr("Resend"), PushButton::Kind::Bordered, w);
    resend->setObjectName(QStringLiteral("otp-resend"));
    connect(resend, &QAbstractButton::clicked, this,
        [this] { startInBackground(m_model.master().resendCode(), QStringLiteral("own-account resend")); });
    auto *back = gateButton(tr("Back"), PushButton::Kind::Bordered, w);
    back->setObjectName(QStringLiteral("otp-back"));
    connect(back, &QAbstractButton::clicked, this, [this] { m_model.master().cancelPending(); });
    m_buttons.append(resend);
    m_buttons.append(back);
    row->addWidget(resend);
    row->addWidget(back);
    row->addStretch();
    layout->addLayout(row);
    connect(&m_model, &GateModel::pendingChanged, this, [this] { m_codePrompt->setText(m_model.codePrompt()); });
    return w;
}

// Makes a new row on each call, since a widget has one parent and both the welcome and the account
// page need the links.
QWidget *AppGate::legalLinks()
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addStretch();
    const auto link = [&](const QString &text, const QUrl &url, const QString &name) {
        // Left out of m_buttons, so the terms and the policy can still be opened during a sign-in.
        auto *b = gateButton(text, PushButton::Kind::Link, w);
        b->setObjectName(name);
        b->setToolTip(url.toDisplayString());
        // Captures url by value: the reference parameter ends with this call, long before a click.
        connect(b, &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        row->addWidget(b);
    };
    link(tr("Terms of Use"), m_model.termsUrl(), QStringLiteral("gate-terms"));
    link(tr("Privacy Policy"), m_model.privacyUrl(), QStringLiteral("gate-privacy"));
    row->addStretch();
    return w;
}

QWidget *AppGate::page(GateModel::Screen screen)
{
    using Screen = GateModel::Screen;
    switch (screen) {
    case Screen::Welcome:
        return madeOnce(
            m_welcome, QStringLiteral("gate-welcome"), tr("Welcome to Zorvel Mail"), &AppGate::welcomeContent);
    case Screen::PickAccount:
        return madeOnce(
            m_pick, QStringLiteral("gate-pick-account"), tr("Sign in to Zorvel Mail"), &AppGate::pickContent);
    case Screen::Code:
        return madeOnce(m_code, QStringLiteral("gate-code"), tr("Enter the code"), &AppGate::codeContent);
    case Screen::Content:
        return m_content;
    case Screen::Loading:
        // Loading, and a value outside the enum, end at the loading page below.
        break;
    }
    return m_loading;
}

// The page argument is a reference to the member that caches the page, so assigning it here makes
// later calls return at once. The content builder runs before that assignment and must not rely on
// the member.
QWidget *AppGate::madeOnce(QWidget *&page, const QString &name, const QString &title, QWidget *(AppGate::*content)())
{
    if (page)
        return page;
    // Must precede rebuildAccounts(), which uses m_pick as the parent of the account buttons.
    page = frame(name, title, (this->*content)());
    m_stack->addWidget(page);
    // The new screen takes the state it would have followed.
    rebuildAccounts();
    // Messages and addresses that changed before this page existed never reached its widgets. The
    // busy state is left to showScreen(), which sets it after the switch.
    updateMessage();
    updateAddress();
    return page;
}

void AppGate::showScreen()
{
    // May build the page, which also creates m_codeField, so the uses of that field below come
    // after it.
    QWidget *page = this->page(m_model.screen());
    // The typed code lives only while the code screen is shown.
    if (page != m_code && m_code && m_stack->currentWidget() == m_code)
        m_codeField->clear();
    // Both flags compare against the page still showing, so they are taken before
    // setCurrentWidget().
    const bool wasContent = showsContent();
    const bool toCode = page == m_code && m_stack->currentWidget() != m_code;
    m_stack->setCurrentWidget(page);
    // The code is the one thing to type here.
    if (toCode)
        m_codeField->setFocus(Qt::OtherFocusReason);
    // Brings a newly built page's progress bar and buttons into line, and disables Verify again if
    // the code was just cleared.
    updateBusy();
    // Reports only a crossing between gate and content: welcome to account page emits nothing,
    // code page to content emits true.
    if (showsContent() != wasContent)
        emit contentShownChanged(showsContent());
}

void AppGate::updateMessage()
{
    const std::optional<QString> message = m_model.message();
    for (QLabel *label : std::as_const(m_messages)) {
        label->setText(message.value_or(QString()));
        // Having no message hides the label, so it takes no room in the column.
        label->setVisible(message.has_value());
    }
}

void AppGate::updateBusy()
{
    const bool busy = m_model.busy();
    for (QProgressBar *p : std::as_const(m_progress))
        p->setVisible(busy);
    for (PushButton *c : std::as_const(m_cancels))
        c->setVisible(busy);
    // Account buttons are deleted when the list is rebuilt, so entries here may be null.
    for (const QPointer<QAbstractButton> &b : std::as_const(m_buttons))
        if (b)
            b->setEnabled(!busy);
    // Null until the account page is built. The button appears only while the master store names
    // an account that has to sign in again.
    if (m_signInAgain)
        m_signInAgain->setVisible(m_model.master().signInAgain().has_value());
    // Set together with m_codeField in codeContent(), so a non-null m_verify means the field can
    // be read.
    if (m_verify)
        m_verify->setEnabled(GateModel::canVerify(m_codeField->text(), busy));
}

void AppGate::updateAddress()
{
    // Without a sign-in object the boxes get an empty URL, which also clears an address left from
    // before.
    const QUrl url = m_signIn ? m_signIn->signInAddress() : QUrl();
    for (SignInAddressBox *box : std::as_const(m_addressBoxes))
        box->setAddress(url);
}
