#include "AppGate.h"

#include "store/AppearanceSink.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "store/MasterStore.h"
#include "ui/ErrorText.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

void setPixelSize(QWidget *w, int px, bool semibold = false)
{
    QFont f = w->font();
    f.setPixelSize(px);
    if (semibold)
        f.setWeight(QFont::DemiBold);
    w->setFont(f);
}

AppearanceMode appearanceOf(AppSettings::Theme theme)
{
    switch (theme) {
    case AppSettings::Theme::light:
        return AppearanceMode::Light;
    case AppSettings::Theme::dark:
        return AppearanceMode::Dark;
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
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("gate-loading"));
    m_welcome = frame(QStringLiteral("gate-welcome"), tr("Welcome to Zorvel Mail"), welcomeContent());
    m_pick = frame(QStringLiteral("gate-pick-account"), tr("Sign in to Zorvel Mail"), pickContent());
    m_code = frame(QStringLiteral("gate-code"), tr("Enter the code"), codeContent());
    for (QWidget *page : { m_loading, m_welcome, m_pick, m_code, m_content })
        m_stack->addWidget(page);

    connect(&m_model, &GateModel::screenChanged, this, &AppGate::showScreen);
    connect(&m_model, &GateModel::messageChanged, this, &AppGate::updateMessage);
    connect(&m_model, &GateModel::busyChanged, this, &AppGate::updateBusy);
    connect(&store, &MailStore::accountsChanged, this, &AppGate::rebuildAccounts);
    rebuildAccounts();
    showScreen();
    updateMessage();
    updateBusy();
}

QWidget *AppGate::currentPage() const
{
    return m_stack->currentWidget();
}

void AppGate::showEvent(QShowEvent *event)
{
    applyAppearance();
    QWidget::showEvent(event);
}

void AppGate::applyAppearance()
{
    if (AppearanceSink *sink = m_model.store().appearanceSink())
        sink->setAppearance(appearanceOf(m_model.store().settings().theme));
}

// The frame every screen shares: a scroll area at least 480 x 560, a centred column at most 420
// wide with the title, the screen's content, the message and a progress bar while busy.
QWidget *AppGate::frame(const QString &name, const QString &title, QWidget *content)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(480, 560);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(420);
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();

    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(24, 24, 24, 24);
    items->setSpacing(16);
    items->addSpacing(32);
    QLabel *heading = plainLabel(title, column);
    heading->setObjectName(QStringLiteral("gate-title"));
    setPixelSize(heading, 22, true);
    items->addWidget(heading);
    content->setParent(column);
    items->addWidget(content);
    QLabel *message = plainLabel(QString(), column);
    message->setObjectName(QStringLiteral("gate-message"));
    message->setAccessibleName(tr("Message"));
    setPixelSize(message, 13);
    ErrorText::apply(message);
    items->addWidget(message);
    m_messages.append(message);
    auto *progress = new QProgressBar(column);
    progress->setObjectName(QStringLiteral("gate-progress"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    items->addWidget(progress);
    m_progress.append(progress);
    items->addStretch();

    scroll->setWidget(outer);
    return scroll;
}

// "Agree and Continue" and "Use Another Google Account": the interactive Google sign-in.
QPushButton *AppGate::googleButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("gate-google"));
    connect(button, &QPushButton::clicked, this, [this] {
        startInBackground(m_model.master().signInWithGoogle(), QStringLiteral("own-account Google sign-in"));
    });
    m_buttons.append(button);
    return button;
}

QWidget *AppGate::welcomeContent()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QPushButton *agree = googleButton(tr("Agree and Continue"), w);
    agree->setDefault(true);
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
    m_accounts = new QVBoxLayout;
    m_accounts->setSpacing(8);
    layout->addLayout(m_accounts);
    QPushButton *other = googleButton(tr("Use Another Google Account"), w);
    other->setFlat(true);
    layout->addWidget(other, 0, Qt::AlignHCenter);
    layout->addWidget(legalLinks());
    return w;
}

void AppGate::rebuildAccounts()
{
    while (QLayoutItem *item = m_accounts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MailAccount &account : m_model.store().accounts()) {
        auto *button = new QPushButton(account.email, m_pick);
        button->setObjectName(QStringLiteral("gate-account"));
        button->setAccessibleName(account.email);
        button->setEnabled(!m_model.busy());
        const QString email = account.email;
        connect(button, &QPushButton::clicked, this, [this, email] {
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
    m_codePrompt = plainLabel(m_model.codePrompt(), w);
    m_codePrompt->setObjectName(QStringLiteral("otp-prompt"));
    m_codePrompt->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_codePrompt);
    m_codeField = new QLineEdit(w);
    m_codeField->setObjectName(QStringLiteral("otp-code"));
    m_codeField->setAccessibleName(tr("Code"));
    m_codeField->setPlaceholderText(tr("Code"));
    m_codeField->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_codeField);
    m_verify = new QPushButton(tr("Verify"), w);
    m_verify->setObjectName(QStringLiteral("otp-verify"));
    m_verify->setDefault(true);
    layout->addWidget(m_verify, 0, Qt::AlignHCenter);
    connect(m_codeField, &QLineEdit::textEdited, this, [this] {
        m_model.master().setMessage(std::nullopt);
        updateBusy();
    });
    connect(m_codeField, &QLineEdit::returnPressed, m_verify, &QPushButton::click);
    connect(m_verify, &QPushButton::clicked, this, [this] {
        if (GateModel::canVerify(m_codeField->text(), m_model.busy()))
            startInBackground(m_model.master().verifyCode(m_codeField->text()), QStringLiteral("own-account code"));
    });

    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addStretch();
    auto *resend = new QPushButton(tr("Resend"), w);
    resend->setObjectName(QStringLiteral("otp-resend"));
    resend->setFlat(true);
    connect(resend, &QPushButton::clicked, this,
        [this] { startInBackground(m_model.master().resendCode(), QStringLiteral("own-account resend")); });
    auto *back = new QPushButton(tr("Back"), w);
    back->setObjectName(QStringLiteral("otp-back"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { m_model.master().cancelPending(); });
    m_buttons.append(resend);
    m_buttons.append(back);
    row->addWidget(resend);
    row->addWidget(back);
    row->addStretch();
    layout->addLayout(row);
    connect(&m_model, &GateModel::pendingChanged, this, [this] { m_codePrompt->setText(m_model.codePrompt()); });
    return w;
}

QWidget *AppGate::legalLinks()
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addStretch();
    const auto link = [&](const QString &text, const QUrl &url, const QString &name) {
        auto *b = new QPushButton(text, w);
        b->setObjectName(name);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        setPixelSize(b, 13);
        connect(b, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        row->addWidget(b);
    };
    link(tr("Terms of Use"), m_model.termsUrl(), QStringLiteral("gate-terms"));
    link(tr("Privacy Policy"), m_model.privacyUrl(), QStringLiteral("gate-privacy"));
    row->addStretch();
    return w;
}

void AppGate::showScreen()
{
    QWidget *page = m_loading;
    switch (m_model.screen()) {
    case GateModel::Screen::Loading:
        page = m_loading;
        break;
    case GateModel::Screen::Code:
        page = m_code;
        break;
    case GateModel::Screen::Content:
        page = m_content;
        break;
    case GateModel::Screen::PickAccount:
        page = m_pick;
        break;
    case GateModel::Screen::Welcome:
        page = m_welcome;
        break;
    }
    // The typed code lives only while the code screen is shown.
    if (page != m_code && m_stack->currentWidget() == m_code)
        m_codeField->clear();
    m_stack->setCurrentWidget(page);
    updateBusy();
}

void AppGate::updateMessage()
{
    const std::optional<QString> message = m_model.message();
    for (QLabel *label : std::as_const(m_messages)) {
        label->setText(message.value_or(QString()));
        label->setVisible(message.has_value());
    }
}

void AppGate::updateBusy()
{
    const bool busy = m_model.busy();
    for (QProgressBar *p : std::as_const(m_progress))
        p->setVisible(busy);
    for (const QPointer<QPushButton> &b : std::as_const(m_buttons))
        if (b)
            b->setEnabled(!busy);
    m_verify->setEnabled(GateModel::canVerify(m_codeField->text(), busy));
}
