#include "MoveToSheet.h"

#include "DialogKeys.h"

#include "store/MailStore.h"
#include "viewmodels/MovableLabelsModel.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadAction.h"

#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

MoveToSheet::MoveToSheet(MailStore &store, ThreadSummary thread, QWidget *parent)
    : QDialog(parent),
      m_store(&store),
      m_thread(std::move(thread)),
      m_model(new MovableLabelsModel(store, m_thread.account, this)),
      m_list(new QListView(this))
{
    setObjectName(QStringLiteral("move-to-sheet"));
    setWindowTitle(tr("Move to"));
    setWindowModality(Qt::WindowModal);
    // Return on a label chooses it; it must not press Cancel as well.
    DialogKeys::keepReturnInFields(this);
    setMinimumSize(420, 420);

    m_list->setObjectName(QStringLiteral("move-to-list"));
    m_list->setAccessibleName(tr("Move to"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setStyleSheet(QStringLiteral("QListView::item { padding: 6px 8px; }"));
    // Clicked for the mouse, activated for Enter (and for a single click on some styles).
    connect(m_list, &QListView::clicked, this, &MoveToSheet::choose);
    connect(m_list, &QListView::activated, this, &MoveToSheet::choose);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void MoveToSheet::choose(const QModelIndex &index)
{
    if (m_chosen || !index.isValid() || !m_store)
        return;
    m_chosen = true;
    performThreadAction(*m_store, ThreadAction::MoveToLabel, m_thread, index.data(Roles::Id).toString());
    accept(); // at once: the move reports its own failure through the store
}
