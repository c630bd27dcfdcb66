/*
 * Shows a centred title with the store's current error beneath it, and starts the first mail
 * refresh once the widget is shown. The error label follows the store's change signal, while the
 * refresh hangs on the first show event.
 */
#include "PlaceholderContent.h"

#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "ui/ErrorText.h"
#include "ui/MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderContent::PlaceholderContent(MailStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("main-content"));
    new MainWindow::Tracker(this);
    auto *title = new QLabel(tr("Zorvel Mail"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPixelSize(22);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    m_error->setObjectName(QStringLiteral("error-message"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    ErrorText::apply(m_error);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_error);
    layout->addStretch();
    connect(&m_store, &MailStore::errorMessageChanged, this, &PlaceholderContent::updateError);
    // The signal tells only of later changes; this call picks up an error the store already holds
    // and hides the label when there is none.
    updateError();
}

void PlaceholderContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Show events come again after each hide. The flag is set before the accounts are checked, so
    // a first show without accounts uses it up too.
    m_started = true;
    if (!m_store.accounts().isEmpty())
        startInBackground(m_store.refreshAll(false), QStringLiteral("first refresh"));
}

void PlaceholderContent::updateError()
{
    m_error->setText(m_store.errorMessage().value_or(QString()));
    m_error->setVisible(m_store.errorMessage().has_value());
}
