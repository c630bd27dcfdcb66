/*
 * Lists an account's labels as rows that open a LabelSettingsView. rebuild() does two jobs: it
 * replaces the rows only when the ids or names differ from those last shown, and it refreshes the
 * footer and the marks on every call, since settings can change while the labels stay the same.
 */
#include "LabelsSettingsView.h"

#include "LabelSettingsView.h"
#include "NavigationRow.h"
#include "SettingsSection.h"
#include "store/MailStore.h"
#include "viewmodels/SettingRules.h"

#include <QVBoxLayout>

LabelsSettingsView::LabelsSettingsView(MailStore &store, const QString &email, QWidget *parent)
    : SettingsPage(store, tr("Labels"), parent)
    , m_email(email)
    , m_section(addSection())
{
    setObjectName(QStringLiteral("labels-page"));
    rebuild();
}

void LabelsSettingsView::rebuild()
{
    const QList<MailLabel> labels = settingsLabels(store().labels().value(m_email));
    QStringList ids, names;
    for (const MailLabel &l : labels) {
        ids.append(l.id);
        names.append(l.name);
    }
    // Names are compared too, so a renamed label gets a new row. That also renews the copy of the
    // label its lambda holds, which becomes the title of the label page.
    if (ids != m_shownIDs || names != m_shownNames) {
        m_shownIDs = ids;
        m_shownNames = names;
        m_section->clearRows();
        for (const MailLabel &label : labels) {
            auto *row = new NavigationRow(label.name, m_section);
            row->setObjectName(QStringLiteral("label-") + label.id);
            MailStore *s = &store();
            const QString email = m_email;
            connect(row, &NavigationRow::activated, this, [this, s, email, label] { push(new LabelSettingsView(*s, email, label)); });
            m_section->addRow(row);
        }
    }
    m_section->setFooter(labels.isEmpty() ? tr("No labels in this account.")
                                          : tr("Choose which labels show in the sidebar and which notify."));
    const AccountSettings settings = store().accountSettings(m_email);
    // Rows were added in the order of ids, so row i belongs to ids.at(i). A label in both lists
    // gets the bell first, then the crossed eye.
    for (int i = 0; i < m_section->rows()->count() && i < ids.size(); ++i) {
        auto *row = qobject_cast<NavigationRow *>(m_section->rows()->itemAt(i)->widget());
        QStringList marks;
        if (settings.notifyLabels.contains(ids.at(i)))
            marks.append(QStringLiteral("bell.fill"));
        if (settings.hiddenLabels.contains(ids.at(i)))
            marks.append(QStringLiteral("eye.slash"));
        if (row)
            row->setMarks(marks);
    }
}
