/*
 * Lists the session's attachments as rows and passes newly picked files to the session. The
 * session holds the only list: a row or a dialog just calls the session, and its
 * attachmentsChanged signal leads to rebuild, which throws away the rows and creates new ones.
 * Rows therefore keep no state worth saving, apart from the keyboard focus, which rebuild carries
 * over.
 */
#include "AttachmentsSection.h"

#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "ui/SymbolIcon.h"
#include "viewmodels/ByteCount.h"
#include "viewmodels/ComposeSession.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <functional>

namespace {

// One attachment: focusable, so Delete (or Backspace) removes it from the keyboard.
class AttachmentRow : public QWidget
{
public:
    // Takes the removal as a callback, so the row knows neither the session nor its own position
    // in the list.
    AttachmentRow(const ComposeAttachment &a, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
        , m_remove(std::move(onRemove))
    {
        setObjectName(QStringLiteral("compose-attachment"));
        setAccessibleName(a.filename + QStringLiteral(", ") + ByteCount::text(a.size));
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        auto *clip = new QLabel(this);
        clip->setPixmap(
            symbolPixmap(QStringLiteral("paperclip"), 16, Palette::muted.resolve(parent), devicePixelRatioF()));
        row->addWidget(clip);
        auto *name = new QLabel(this);
        name->setObjectName(QStringLiteral("attachment-name"));
        // A file name can contain characters such as < and &; plain text shows them as they are
        // instead of reading them as markup.
        name->setTextFormat(Qt::PlainText);
        name->setText(a.filename);
        name->setMinimumWidth(40);
        // With the Ignored policy a long name does not force the form wider. The label takes
        // whatever width is left over through its stretch of 1, down to the minimum of 40.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        auto *size = new QLabel(ByteCount::text(a.size), this);
        size->setObjectName(QStringLiteral("attachment-size"));
        size->setFont(Fonts::system(12));
        QPalette p = size->palette();
        p.setColor(QPalette::WindowText, Palette::muted.resolve(parent));
        size->setPalette(p);
        row->addWidget(size);
        auto *remove = new IconButton(
            QStringLiteral("xmark.circle.fill"), QObject::tr("Remove %1").arg(a.filename), 14, Palette::muted, this);
        remove->setObjectName(QStringLiteral("remove-attachment"));
        QObject::connect(remove, &QAbstractButton::clicked, this, [this] { m_remove(); });
        row->addWidget(remove);
    }

protected:
    // Keys other than the two removal keys go to the base class, which lets them travel on to the
    // parent, so Esc can still reach the dialog.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            // The callback can lead straight into rebuild, which hides this row and schedules its
            // deletion, so nothing more is done with the row afterwards.
            m_remove();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Paints a highlight behind the focused row. QWidget repaints itself when a widget with a
    // focus policy gains or loses focus, so no update call is needed here.
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::accentSoft.resolve(this));
        p.drawRoundedRect(rect(), 6, 6);
    }

private:
    std::function<void()> m_remove;
};

} // namespace

AttachmentsSection::AttachmentsSection(ComposeSession &session, QWidget *parent)
    : FormSection(parent)
    , m_session(session)
    , m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("compose-attachments"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    content()->addLayout(m_rows);

    auto *buttons = new QHBoxLayout;
    auto *photo = m_addPhoto = new PushButton(tr("Attach Photo or Video"), PushButton::Kind::Row, this);
    photo->setObjectName(QStringLiteral("add-photo"));
    photo->setSymbol(QStringLiteral("photo.on.rectangle"));
    connect(photo, &QPushButton::clicked, this, &AttachmentsSection::pickPhotos);
    auto *file = m_addFile = new PushButton(tr("Attach File"), PushButton::Kind::Row, this);
    file->setObjectName(QStringLiteral("add-file"));
    file->setSymbol(QStringLiteral("paperclip"));
    connect(file, &QPushButton::clicked, this, &AttachmentsSection::pickFiles);
    buttons->addWidget(photo);
    buttons->addWidget(file);
    buttons->addStretch(1);
    content()->addLayout(buttons);

    m_footer = addFooter(QStringLiteral("attachments-footer"));
    connect(&session, &ComposeSession::attachmentsChanged, this, &AttachmentsSection::rebuild);
    connect(&session, &ComposeSession::prepared, this, &AttachmentsSection::rebuild); // carried attachments
    rebuild();
}

// Replaces the rows with a fresh set from the session, then restores the focus and updates the
// footer.
void AttachmentsSection::rebuild()
{
    // Must be read before the rows are taken out. With three rows and the last one focused, this
    // is 2; after its removal two rows remain and min(2, 1) focuses the new last row. If row 0 is
    // removed, index 0 now holds its former neighbour. It stays -1 when no row itself has the
    // focus, and then the focus is not moved.
    int focused = -1;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (m_rows->itemAt(i)->widget()->hasFocus())
            focused = i;
    }
    // Later, not now: the row asking for its removal is still inside its own event handler.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // The deletion waits for the event loop, so the old row is hidden at once to keep it from
        // showing together with the new ones.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt passes the layout item to the caller. Deleting it does not delete the widget it
        // wraps.
        delete item;
    }
    const QList<ComposeAttachment> &list = m_session.attachments();
    for (int i = 0; i < list.size(); ++i) {
        const QUuid id = list.at(i).id;
        // By id, not by position: rows are rebuilt after every change.
        auto remove = [this, id] {
            // The position is looked up at the moment of removal. An id that is no longer listed
            // matches nothing and the call does nothing. The loop returns right after a removal
            // because the list it was walking may have changed.
            const QList<ComposeAttachment> &now = m_session.attachments();
            for (int r = 0; r < now.size(); ++r) {
                if (now.at(r).id == id) {
                    m_session.removeAttachments({ r });
                    return;
                }
            }
        };
        m_rows->addWidget(new AttachmentRow(list.at(i), remove, this));
    }
    // Keep the keyboard on the list: the row that took the removed one's place gets the focus.
    if (focused >= 0 && m_rows->count() > 0)
        m_rows->itemAt(std::min(focused, m_rows->count() - 1))->widget()->setFocus(Qt::OtherFocusReason);
    m_footer->setVisible(!list.isEmpty());
    m_footer->setText(ComposeSession::footerText(m_session.attachmentsTotal()));
}

QString AttachmentsSection::photoFilter()
{
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QLatin1String("image/")) || type.name().startsWith(QLatin1String("video/")))
            patterns += type.globPatterns();
    }
    // Several types can share a pattern, so repeats are dropped; sorting gives a stable order. Qt
    // reads the patterns between the parentheses, separated by spaces, as in "(*.gif *.png)".
    patterns.removeDuplicates();
    patterns.sort();
    return tr("Photos and videos") + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// Returns at once, since open() does not wait. filesSelected arrives only when the user accepts,
// so cancelling leaves the session as it was, and the dialog deletes itself on closing.
void AttachmentsSection::pickPhotos()
{
    auto *dialog = new QFileDialog(window(), tr("Attach Photo or Video"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), photoFilter());
    dialog->setObjectName(QStringLiteral("photo-picker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) { m_session.loadPhotos(files); });
    dialog->open();
}

// Works as pickPhotos does, but without a filter or a starting folder, and the choice goes through
// importFiles instead of loadPhotos.
void AttachmentsSection::pickFiles()
{
    auto *dialog = new QFileDialog(window(), tr("Attach File"));
    dialog->setObjectName(QStringLiteral("file-picker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) { m_session.importFiles(files); });
    dialog->open();
}
