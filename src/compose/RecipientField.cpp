#include "RecipientField.h"

#include "store/MailStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "viewmodels/ContactSuggestionModel.h"
#include "viewmodels/Roles.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// A suggestion row: the name (or the address) and, under a name, the address in the caption font.
class SuggestionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int primary = QFontMetrics(Fonts::system(13)).height();
        const int detail
            = index.data(Roles::Detail).toString().isEmpty() ? 0 : QFontMetrics(Fonts::system(11)).height() + 1;
        return { option.rect.width(), primary + detail + 10 };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, Palette::accentSoft.resolve(view));
        const QRect box = option.rect.adjusted(10, 5, -10, -5);
        const QFont nameFont = Fonts::system(13);
        const QFont detailFont = Fonts::system(11);
        const QFontMetrics nameMetrics(nameFont);
        painter->setFont(nameFont);
        painter->setPen(Palette::primary.resolve(view));
        const QString name = nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, box.width());
        painter->drawText(
            QRect(box.left(), box.top(), box.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        const QString detail = index.data(Roles::Detail).toString();
        if (!detail.isEmpty()) {
            const QFontMetrics detailMetrics(detailFont);
            painter->setFont(detailFont);
            painter->setPen(Palette::muted.resolve(view));
            painter->drawText(
                QRect(box.left(), box.top() + nameMetrics.height() + 1, box.width(), detailMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, box.width()));
        }
        painter->restore();
    }
};

} // namespace

RecipientField::RecipientField(MailStore &store, QWidget *parent)
    : QLineEdit(parent)
    , m_model(new ContactSuggestionModel(store, this))
    , m_completer(new QCompleter(this))
{
    // The field is not bound to the completer, so choosing a row never pastes its text over the
    // addresses already typed: choose() rewrites only the last one.
    m_completer->setModel(m_model);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(ContactSuggestionModel::limit);
    m_completer->popup()->setItemDelegate(new SuggestionDelegate(m_completer->popup()));
    m_completer->popup()->setObjectName(QStringLiteral("contact-suggestions"));
    m_completer->popup()->setAccessibleName(tr("Suggestions"));
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this, &RecipientField::choose);
    // Installed after the completer's own filter, so it sees the popup's keys first.
    m_completer->popup()->installEventFilter(this);
    connect(this, &QLineEdit::textChanged, this, [this] { m_dismissed = false; });
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_dismissed = false;
        emit edited(text);
        refresh();
    });
    // Contacts learnt while the field is in use change the rows: show or hide the popup to match.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RecipientField::refresh, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RecipientField::refresh, Qt::QueuedConnection);
}

void RecipientField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    refresh();
}

void RecipientField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The popup opening takes the focus for a moment; leaving for another field hides it.
    if (event->reason() != Qt::PopupFocusReason)
        m_completer->popup()->hide();
}

bool RecipientField::eventFilter(QObject *watched, QEvent *event)
{
    // The completer hides the popup on Esc and the focus comes back to the field, whose focus-in
    // would open the rows again at once.
    if (watched == m_completer->popup() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        m_dismissed = true;
    return QLineEdit::eventFilter(watched, event);
}

void RecipientField::refresh()
{
    if (m_model->fieldText() != text())
        m_model->setFieldText(text());
    if (!hasFocus() || m_model->rowCount() == 0 || m_dismissed) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete(rect());
}

void RecipientField::choose(const QModelIndex &index)
{
    const QString email = index.data(Roles::Id).toString();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->contact(row).email != email)
            continue;
        const QString chosen = ContactSuggestionModel::applySuggestion(text(), m_model->contact(row));
        setText(chosen);
        emit edited(chosen);
        m_model->setFieldText(chosen);
        m_completer->popup()->hide();
        return;
    }
}
