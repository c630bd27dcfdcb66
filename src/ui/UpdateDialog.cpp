/*
 * Shows the outcome of an update check and offers the download link. A check starts through one
 * handler shared by the whole process, while showResult fills a particular dialog and brings it to
 * the front. Each result overwrites the headline, the notes and the stored link, so a reused
 * dialog keeps nothing from the previous check.
 */
#include "UpdateDialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateDialog::UpdateDialog(QWidget *parent)
    : QDialog(parent)
    , m_headline(new QLabel(this))
    , m_notes(new QLabel(this))
    , m_link(new QPushButton(tr("Open Download Page"), this))
    , m_open([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("update-dialog"));
    setWindowTitle(tr("Software Update"));
    m_headline->setObjectName(QStringLiteral("update-headline"));
    // The version is inserted into this label, and plain text keeps any markup in it from being
    // interpreted.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_notes->setObjectName(QStringLiteral("update-notes"));
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_link->setObjectName(QStringLiteral("update-open-link"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // ActionRole neither accepts nor rejects, so the dialog stays open after the link is clicked.
    buttons->addButton(m_link, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_link, &QPushButton::clicked, this, [this] {
        // An empty URL has no scheme, so it fails this test as well and the opener is not called.
        if (m_url.scheme() == QLatin1String("https"))
            m_open(m_url);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_headline);
    layout->addWidget(m_notes);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

namespace {
std::function<void()> &checkHandler()
{
    // Being local to the function, the handler is constructed on first use, whatever the order of
    // static initialisation.
    static std::function<void()> handler;
    return handler;
}
} // namespace

void UpdateDialog::setCheckHandler(std::function<void()> handler)
{
    checkHandler() = std::move(handler);
}

void UpdateDialog::checkForUpdates()
{
    // Calling an empty std::function would throw, so the check is needed until a handler is
    // installed.
    if (checkHandler())
        checkHandler()();
}

void UpdateDialog::showResult(Outcome outcome, const QString &version, const QString &notes, const QUrl &link)
{
    switch (outcome) {
    case Outcome::UpToDate:
        m_headline->setText(tr("Zorvel Mail is up to date."));
        break;
    case Outcome::Available:
        m_headline->setText(tr("Zorvel Mail %1 is available.").arg(version));
        break;
    case Outcome::NoFeed:
        m_headline->setText(tr("Updates for Zorvel Mail come from your package manager."));
        break;
    case Outcome::Failed:
        m_headline->setText(tr("Couldn't check for updates. Try again later."));
        break;
    }
    const bool available = outcome == Outcome::Available;
    m_notes->setText(available ? notes : QString());
    m_notes->setVisible(available && !notes.isEmpty());
    // Button visibility follows from this one value: an available update with an http link stores
    // an empty URL, and the button is hidden while the notes still show.
    m_url = available && link.scheme() == QLatin1String("https") ? link : QUrl();
    m_link->setVisible(!m_url.isEmpty());
    if (!isVisible())
        show();
    // A dialog that was already open may lie behind other windows, so it is raised in either case.
    raise();
    activateWindow();
}

QString UpdateDialog::headline() const
{
    return m_headline->text();
}

QString UpdateDialog::notes() const
{
    return m_notes->text();
}
