/*
 * Shows either a list of accounts or, with exactly one, that account's page in its place. rebuild
 * chooses between the two from the store's accounts; m_embeddedEmail and m_shownAccounts record
 * what is on show, so a repeated call with the same accounts changes nothing. The callbacks given
 * at construction supply each row's value and each account's page.
 */
#include "AccountChooser.h"

#include "NavigationRow.h"
#include "SettingsSection.h"
#include "model/SystemLabels.h"
#include "store/MailStore.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// At a pixel ratio of 2 the pixmap holds 20 by 20 device pixels, while the painter still works in
// 10 by 10 logical units.
QPixmap dot(quint32 rgb, qreal dpr)
{
    QPixmap pixmap(QSize(10, 10) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(rgb));
    p.drawEllipse(QRectF(0, 0, 10, 10));
    return pixmap;
}

} // namespace

AccountChooser::AccountChooser(MailStore &store, const QString &title, Value value, Content content, QWidget *parent)
    : SettingsPage(store, title, parent)
    , m_chooserTitle(title)
    , m_value(std::move(value))
    , m_content(std::move(content))
    , m_section(addSection())
{
    setObjectName(QStringLiteral("account-chooser"));
    rebuild();
    track([this] { refreshValues(); });
}

void AccountChooser::rebuild()
{
    QStringList emails;
    for (const MailAccount &a : store().accounts())
        emails.append(a.email);

    if (emails.size() == 1) {
        if (m_embedded && m_embeddedEmail == emails.first())
            return;
        // Covers the change from one single account to another; with no page embedded, deleting
        // null does nothing.
        delete m_embedded;
        m_embeddedEmail = emails.first();
        m_embedded = m_content(m_embeddedEmail);
        scrollArea()->hide();
        layout()->addWidget(m_embedded);
        setTitle(m_embedded->title());
        connect(m_embedded, &SettingsPage::titleChanged, this, &AccountChooser::setTitle);
        // Forgets the listed accounts, so a later rebuild with several accounts makes its rows
        // anew.
        m_shownAccounts.clear();
        return;
    }

    if (m_embedded) {
        // m_embedded is a QPointer and turns null with this delete, so embedded() answers null
        // from here on.
        delete m_embedded;
        m_embeddedEmail.clear();
    }
    scrollArea()->show();
    setTitle(m_chooserTitle);
    if (emails == m_shownAccounts)
        return;
    m_shownAccounts = emails;
    m_section->clearRows();
    m_rows.clear();
    for (const MailAccount &account : store().accounts()) {
        auto *row = new NavigationRow(account.email, m_section);
        row->setObjectName(QStringLiteral("choose-account"));
        row->setIcon(dot(accountColor(account.colorIndex), devicePixelRatioF()));
        const QString email = account.email;
        connect(row, &NavigationRow::activated, this, [this, email] { push(m_content(email)); });
        m_section->addRow(row);
        m_rows.append({email, row});
    }
    refreshValues();
}

void AccountChooser::refreshValues()
{
    for (const auto &[email, row] : std::as_const(m_rows))
        row->setValue(m_value(email));
}
