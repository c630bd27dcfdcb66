#include "MoveToSheet.h"

#include "DialogKeys.h"
#include "Fonts.h"
#include "Palette.h"
#include "PushButton.h"
#include "Selection.h"
#include "store/MailStore.h"
#include "viewmodels/MovableLabelsModel.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadAction.h"

#include <QDialogButtonBox>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A label row in the window's look: the selection or hover shape of list rows and the name in
// primary, with colours resolved as it paints, so the rows follow a theme switch.
class LabelRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 12);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(2, 1, -2, -1);
        Selection{option.state.testFlag(QStyle::State_Selected), false, option.state.testFlag(QStyle::State_MouseOver)}
            .paint(*painter, row, WindowStyle{}, option.widget);
        painter->setPen(Palette::primary.resolve(option.widget));
        painter->setFont(option.font);
        const QRect text = option.rect.adjusted(10, 0, -10, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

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
    m_list->setItemDelegate(new LabelRowDelegate(m_list));
    m_list->setFont(Fonts::system(13));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    // Clicked for the mouse, activated for Enter (and for a single click on some styles).
    connect(m_list, &QListView::clicked, this, &MoveToSheet::choose);
    connect(m_list, &QListView::activated, this, &MoveToSheet::choose);

    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = new PushButton(tr("Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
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
