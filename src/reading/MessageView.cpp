/*
 * Shows one message as a card whose header is built once and whose body area exists only while the
 * card is expanded. buildHeader creates the labels, updateHeader sets full texts and colours, and
 * fitHeader shortens them to the current width, again on each resize. buildExpanded drops the old
 * area and builds a new one from m_message; the details and image flags, the last web view height
 * and the running download live in the card and so outlive a rebuild. Header clicks arrive through
 * an event filter, and downloads run in a coroutine that may outlast the card.
 */
#include "MessageView.h"

#include "AttachmentChip.h"
#include "MessageDetailsView.h"
#include "MessageWebView.h"
#include "PlainToolTip.h"
#include "model/SystemLabels.h"
#include "model/ZorvelError.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "ui/AccountDot.h"
#include "ui/Colors.h"
#include "ui/ErrorText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "ui/SenderAvatar.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowStyle.h"
#include "viewmodels/DateLabels.h"
#include "web/RemoteContent.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The rounded surface behind a message body; in the glass look with a hairline edge.
class BodyFrame : public QWidget
{
public:
    BodyFrame(bool html, bool glass, QWidget *parent)
        : QWidget(parent)
        , m_html(html)
        , m_glass(glass)
    {
        setObjectName(QStringLiteral("message-body"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal radius = m_glass ? 14 : 16;
        QPainterPath path;
        // Moved in by half a pixel so the one-pixel outline, drawn centred on the path, covers 0
        // to 1 at the edge instead of being half clipped by the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // HTML is tested first, so an HTML body gets its own surface in both looks; the glass
        // setting decides only for text bodies.
        const DynamicColor &fill = m_html ? Colors::htmlSurfaceColor
            : m_glass                     ? Colors::baseSurfaceColor
                                          : Colors::textSurfaceColor;
        p.fillPath(path, fill.resolve(this));
        if (m_glass) {
            p.setPen(QPen(Palette::divider.resolve(this), 1));
            p.drawPath(path);
        }
    }

private:
    bool m_html;
    bool m_glass;
};

QLabel *textLabel(QWidget *parent, qreal size, QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(parent);
    // Names, addresses and snippets come from the mail, so QLabel must not guess that they are
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::system(size, weight));
    return l;
}

void setColor(QWidget *w, const DynamicColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color.resolve(w->parentWidget() ? w->parentWidget() : w));
    p.setColor(QPalette::ButtonText, color.resolve(w->parentWidget() ? w->parentWidget() : w));
    w->setPalette(p);
}

// `child` inside a plain holder with the given margins.
QWidget *padded(QWidget *child, const QMargins &margins, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *l = new QHBoxLayout(holder);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    // The holder owns the child from here on, so deleting the holder removes both; headerTapped
    // relies on this to take the details away.
    child->setParent(holder);
    l->addWidget(child);
    return holder;
}

// Weekday, month and time follow the user's locale, but the order of day and month is fixed by the
// pattern.
QString dateText(const Date &date)
{
    const QDateTime local = date.toDateTime().toLocalTime();
    const QLocale locale;
    return locale.toString(local, QStringLiteral("ddd d MMM")) + QStringLiteral(", ") + shortTimeText(local.time(), locale);
}

} // namespace

MessageView::MessageView(MailStore &store, MessageDetail message, QString account, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_message(std::move(message))
    , m_account(std::move(account))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("message-card"));
    setAccessibleName(tr("Message"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The header comes first because updateHeader writes to its labels without testing them for
    // null.
    buildHeader();
    m_collapsedSpace = new QWidget(this);
    m_collapsedSpace->setFixedHeight(12);
    m_layout->addWidget(m_collapsedSpace);
    updateHeader();
    connect(&m_store, &MailStore::settingsChanged, this, [this] {
        // A settings change rebuilds only when the present web view was made for the opposite
        // decision; other settings leave the loaded page alone.
        if (m_expanded && m_webView && m_webView->blockRemoteImages() != blockRemoteImages())
            buildExpanded();
    });
    // A large body's answer comes from a worker, after the card was built without the notice.
    connect(RemoteContent::answers(), &RemoteContent::Answers::answered, this, [this](const QString &messageId) {
        // Answers for other messages are ignored, and a card that already has its notice is not
        // rebuilt a second time.
        if (messageId == m_message.id && m_expanded && !m_notice && noticeShown())
            buildExpanded();
    });
}

bool MessageView::isDraft() const
{
    return m_message.labelIDs.contains(QLatin1String("DRAFT"));
}

// Blocking takes three things: the setting is on, this card has not been told to show its images,
// and the body is HTML. The last means a plain text body does not lead to a rebuild or a notice.
bool MessageView::blockRemoteImages() const
{
    return m_store.settings().askBeforeExternalImages && !m_showImages && m_message.isHTML;
}

bool MessageView::noticeShown() const
{
    // Asked in this order, the body is checked for remote content only when blocking applies. For
    // a large body the first answer can be no, with the real one coming through the answers
    // signal.
    return blockRemoteImages() && RemoteContent::hasRemoteContent(m_message.body, m_message.id);
}

QList<AttachmentChip *> MessageView::chips() const
{
    // Read from the widget tree on each call, so no separate list has to be kept in step with
    // rebuilds.
    return m_chipRow ? m_chipRow->findChildren<AttachmentChip *>() : QList<AttachmentChip *> {};
}

QString MessageView::decodedSnippet(const QString &snippet)
{
    QString s = snippet;
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The ampersand comes last so that text is decoded only once: "&amp;lt;" ends as "&lt;", as
    // written, whereas an earlier replacement would let the step for "&lt;" turn it into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Runs once, from the constructor, and mostly creates empty labels; the texts that depend on the
// message or on the width are set later by updateHeader and fitHeader.
void MessageView::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("message-sender"));
    m_header->setCursor(Qt::PointingHandCursor);
    // Mouse events that a child ignores travel up to the header, so this one filter makes the
    // whole header clickable.
    m_header->installEventFilter(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(40, 4, 40, 0);
    row->setSpacing(12);

    const QString name = MessageDetailsView::senderName(m_message);
    const QString shownName = name.isEmpty() ? m_message.fromEmail : name;
    auto *avatar = new SenderAvatar(shownName, m_message.fromEmail, 40, std::nullopt, m_header);
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    // One line: the name and the address are shortened to the width left beside the date.
    m_firstLine = new QWidget(m_header);
    auto *first = new QHBoxLayout(m_firstLine);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(0);
    m_name = textLabel(m_firstLine, 14, QFont::DemiBold);
    m_name->setObjectName(QStringLiteral("message-from"));
    m_address = textLabel(m_firstLine, 14);
    m_address->setObjectName(QStringLiteral("message-address"));
    // Their texts are shortened to fit, so their own widths never hold the line open.
    m_name->setMinimumWidth(1);
    m_address->setMinimumWidth(1);
    first->addWidget(m_name);
    first->addWidget(m_address);
    first->addStretch(1);
    // Watched for resizing, as are the recipient line and the snippet, because each new width
    // needs the texts shortened afresh.
    m_firstLine->installEventFilter(this);
    column->addWidget(m_firstLine);
    m_toLine = new QWidget(m_header);
    auto *to = new QHBoxLayout(m_toLine);
    to->setContentsMargins(0, 0, 0, 0);
    to->setSpacing(5);
    m_to = textLabel(m_toLine, 12.5);
    m_to->setObjectName(QStringLiteral("message-to"));
    m_to->setMinimumWidth(1);
    to->addWidget(m_to, 0);
    QLabel *dot = textLabel(m_toLine, 12.5);
    dot->setText(QStringLiteral("·"));
    to->addWidget(dot);
    // An account the store does not know gets no dot, and the line simply closes up.
    if (const auto account = m_store.account(m_account)) {
        const auto &colors = accountColors();
        // The index wraps round: with a list of six colours, index 7 takes the one at position 1.
        const QColor color = QColor::fromRgb(colors.at(qsizetype(account->colorIndex % colors.size())));
        auto *accountDot = new AccountDot(color, 7, m_toLine);
        accountDot->setObjectName(QStringLiteral("account-dot"));
        to->addWidget(accountDot);
    }
    m_accountLabel = textLabel(m_toLine, 12.5);
    m_accountLabel->setObjectName(QStringLiteral("message-account"));
    m_accountLabel->setMinimumWidth(1);
    m_accountLabel->setToolTip(plainToolTip(m_account));
    to->addWidget(m_accountLabel);
    m_chevron = new QLabel(m_toLine);
    m_chevron->setObjectName(QStringLiteral("details-chevron"));
    to->addWidget(m_chevron);
    to->addStretch(1);
    m_toLine->installEventFilter(this);
    column->addWidget(m_toLine);

    m_snippet = textLabel(m_header, 12.5);
    m_snippet->setObjectName(QStringLiteral("message-snippet"));
    // The layout ignores the snippet's own width, so a long text cannot widen the card and the
    // shortened text does not influence the width it was fitted to.
    m_snippet->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_snippet->installEventFilter(this);
    column->addWidget(m_snippet);
    row->addLayout(column, 1);
    row->addSpacing(12);

    m_date = textLabel(m_header, 12.5);
    m_date->setObjectName(QStringLiteral("message-date"));
    // The date keeps the size its text asks for, leaving the name and address to give way.
    m_date->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_date, 0, Qt::AlignTop);
    m_layout->addWidget(m_header);
}

// Recomputes the full texts, colours, tooltips and visible lines from m_message and the flags, so
// it can be called after any change to them. The labels may hold shortened text, so the full
// versions are kept in members and fitHeader is called at the end.
void MessageView::updateHeader()
{
    if (isDraft()) {
        m_fullName = tr("Draft");
        m_fullAddress.clear();
        ErrorText::apply(m_name);
    } else {
        const QString name = MessageDetailsView::senderName(m_message);
        m_fullName = name.isEmpty() ? m_message.fromEmail : name;
        // The two leading spaces separate name and address, as the line's layout has no spacing.
        // Without a display name the address already stands in the name's place and is not
        // repeated.
        m_fullAddress = name.isEmpty() ? QString() : QStringLiteral("  <") + m_message.fromEmail + QLatin1Char('>');
        setColor(m_name, Palette::primary);
    }
    m_address->setVisible(!m_fullAddress.isEmpty());
    m_firstLine->setToolTip(isDraft() ? QString() : plainToolTip(MessageDetailsView::fromText(m_message)));
    setColor(m_address, Palette::muted);
    // With no recipients in the header, the line names the account the message belongs to.
    m_fullTo = tr("to ") + (m_message.to.isEmpty() ? m_account : m_message.to);
    m_to->setToolTip(plainToolTip(m_fullTo));
    // Goes through the children because the separator dot has no member to reach it by.
    for (QLabel *l : m_toLine->findChildren<QLabel *>())
        setColor(l, Palette::muted);
    m_chevron->setPixmap(symbolPixmap(m_showDetails ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 9,
        Palette::muted.resolve(this), devicePixelRatioF()));
    setColor(m_snippet, Palette::muted);
    m_date->setText(dateText(m_message.date));
    setColor(m_date, Palette::muted);
    // Exactly one of the two lines is on: recipients when expanded, the snippet when collapsed.
    m_toLine->setVisible(m_expanded);
    m_snippet->setVisible(!m_expanded);
    fitHeader();
}

// Say the name needs 200 px, the address 150, the name's few letters 50 and the shortest useful
// address 100. At 260 the name shrinks to 110 beside the whole address; at 180 the name gets 50
// and the address is cut to 130; at 120 only 70 would be left for the address, so it is dropped
// and the name takes all 120.
MessageView::SenderLine MessageView::fitSenderLine(
    const QString &name, const QString &address, const QFontMetrics &nameFont, const QFontMetrics &addressFont, int width)
{
    const int nameWidth = nameFont.horizontalAdvance(name);
    const int addressWidth = address.isEmpty() ? 0 : addressFont.horizontalAdvance(address);
    if (nameWidth + addressWidth <= width)
        return { name, address };
    // The name gives way first, down to a few letters; then the address, in its middle, so the
    // start of the mailbox and the domain both stay.
    const QString ellipsis(QChar(0x2026));
    // Four letters and an ellipsis, plus one pixel for rounding; the minimum keeps a name shorter
    // than that from claiming more than it needs.
    const int fewLetters = std::min(nameWidth, nameFont.horizontalAdvance(name.left(4) + ellipsis) + 1);
    if (width - addressWidth >= fewLetters)
        return { nameFont.elidedText(name, Qt::ElideRight, width - addressWidth), address };
    // The line itself may be narrower than the few letters, so the width caps them.
    const QString shortName = nameFont.elidedText(name, Qt::ElideRight, std::min(fewLetters, width));
    if (address.isEmpty())
        return { shortName, {} };
    // An address cut to a stub says nothing: the name takes the whole line instead.
    const int left = width - nameFont.horizontalAdvance(shortName);
    if (left < addressFont.horizontalAdvance(address.left(8) + ellipsis + address.right(4)))
        return { nameFont.elidedText(name, Qt::ElideRight, width), {} };
    return { shortName, addressFont.elidedText(address, Qt::ElideMiddle, left) };
}

// Works from the full texts, not from what the labels show, so a card that grows wider gets its
// letters back.
void MessageView::fitHeader()
{
    // A little slack: a label's own size hint can be a pixel wider than the text's advance.
    constexpr int slack = 2;
    const SenderLine line = fitSenderLine(
        m_fullName, m_fullAddress, m_name->fontMetrics(), m_address->fontMetrics(), m_firstLine->width() - slack);
    m_name->setText(line.name);
    m_address->setText(line.address);

    // A widget inside a window not yet shown is not visible, so the expanded flag is tested as
    // well.
    if (m_toLine->isVisible() || m_expanded) {
        // The recipients give way first, down to "to " and a few letters; then the account.
        const auto *row = static_cast<QHBoxLayout *>(m_toLine->layout());
        int fixed = 0;
        int items = 0;
        // Adds up the widgets that do not shrink; the stretch at the end has no widget and is
        // skipped. The two shrinking labels still count as items because they have gaps around
        // them: five widgets make four gaps of 5 px, 20 in all.
        for (int i = 0; i < row->count(); ++i) {
            QWidget *w = row->itemAt(i)->widget();
            if (!w)
                continue;
            ++items;
            if (w != m_to && w != m_accountLabel)
                fixed += w->sizeHint().width();
        }
        fixed += row->spacing() * std::max(0, items - 1) + slack;
        const QFontMetrics fm = m_to->fontMetrics();
        const int avail = m_toLine->width() - fixed;
        const int toWidth = fm.horizontalAdvance(m_fullTo);
        const int accountWidth = fm.horizontalAdvance(m_account);
        if (toWidth + accountWidth <= avail) {
            m_to->setText(m_fullTo);
            m_accountLabel->setText(m_account);
        } else {
            // The translated prefix plus four letters of the recipients is the least this label
            // asks for.
            const int fewLetters
                = std::min(toWidth, fm.horizontalAdvance(m_fullTo.left(tr("to ").size() + 4) + QChar(0x2026)));
            // With 200 px available, an account of 150 and few letters of 60, the recipients get
            // 60 rather than the 50 left over, and the account is cut to what remains. The outer
            // minimum covers a line too narrow even for the few letters.
            const QString to
                = fm.elidedText(m_fullTo, Qt::ElideRight, std::min(avail, std::max(fewLetters, avail - accountWidth)));
            m_to->setText(to);
            m_accountLabel->setText(
                fm.elidedText(m_account, Qt::ElideMiddle, std::max(0, avail - fm.horizontalAdvance(to))));
        }
    }
    m_snippet->setText(
        m_snippet->fontMetrics().elidedText(decodedSnippet(m_message.snippet), Qt::ElideRight, m_snippet->width()));
}

// Does nothing when the state is unchanged, so a repeated call does not reload the page.
void MessageView::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded) {
        buildExpanded();
    } else {
        // Collapsing discards the web view instead of hiding it. The pointers below lead into the
        // discarded area and must be cleared, since other methods take non-null to mean present.
        dropExpandedArea();
        m_details = nullptr;
        m_notice = nullptr;
        m_bodyFrame = nullptr;
        m_webView = nullptr;
        m_chipRow = nullptr;
    }
    m_collapsedSpace->setVisible(!expanded);
    updateHeader();
}

void MessageView::setMessage(const MessageDetail &message)
{
    if (message == m_message)
        return;
    // A copy of the old message takes over the new body, snippet, cid body and inline parts; if it
    // then equals the new message, nothing else has changed.
    MessageDetail bodyOnly = m_message;
    bodyOnly.body = message.body;
    bodyOnly.snippet = message.snippet;
    bodyOnly.cidBody = message.cidBody;
    bodyOnly.inlineParts = message.inlineParts;
    const bool onlyBody = bodyOnly == message;
    m_message = message;
    updateHeader();
    if (!m_expanded)
        return;
    // The loaded web view can be kept only if no notice has to appear or go. noticeShown() judges
    // the new body here, because m_message has already been replaced.
    if (onlyBody && m_webView && !noticeShown() && !m_notice)
        m_webView->setBody(m_message.body);
    else
        buildExpanded();
}

void MessageView::dropExpandedArea()
{
    // Later, not now: the button being clicked (show images) lives inside it.
    if (m_expandedArea) {
        // Deletion waits for the event loop, so the area is hidden at once or it would show beside
        // its replacement.
        m_expandedArea->hide();
        m_expandedArea->deleteLater();
    }
    m_expandedArea = nullptr;
}

// Builds the area from top to bottom: details, image notice, body, draft button, attachments.
// Everything inside is replaced, so the members pointing into the old area are cleared first and
// stay null where a part is not needed.
void MessageView::buildExpanded()
{
    dropExpandedArea();
    m_details = nullptr;
    m_webView = nullptr;
    m_chipRow = nullptr;
    m_notice = nullptr;
    m_expandedArea = new QWidget(this);
    m_expandedLayout = new QVBoxLayout(m_expandedArea);
    m_expandedLayout->setContentsMargins(0, 0, 0, 0);
    m_expandedLayout->setSpacing(0);

    if (m_showDetails) {
        m_details = new MessageDetailsView(m_store, m_message);
        m_expandedLayout->addWidget(padded(m_details, QMargins(40, 10, 40, 0), m_expandedArea));
    }
    if (noticeShown()) {
        m_notice = new QPushButton(symbolIcon(QStringLiteral("photo")), tr("Images are hidden. Show images"));
        m_notice->setObjectName(QStringLiteral("show-images"));
        m_notice->setFont(Fonts::system(12));
        connect(m_notice, &QPushButton::clicked, this, &MessageView::showImages);
        QWidget *holder = padded(m_notice, QMargins(40, 12, 40, 0), m_expandedArea);
        // The stretch takes the spare width, which keeps the button at its own size on the left.
        static_cast<QHBoxLayout *>(holder->layout())->addStretch(1);
        m_expandedLayout->addWidget(holder);
    }
    buildBody();
    if (isDraft()) {
        auto *edit = new PushButton(tr("Edit Draft"));
        edit->setSymbol(QStringLiteral("pencil"));
        edit->setObjectName(QStringLiteral("edit-draft"));
        connect(edit, &QPushButton::clicked, this, [this] { emit editRequested(m_message); });
        QWidget *holder = padded(edit, QMargins(40, 0, 40, 16), m_expandedArea);
        static_cast<QHBoxLayout *>(holder->layout())->addStretch(1);
        m_expandedLayout->addWidget(holder);
    }
    if (!m_message.attachments.isEmpty()) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("attachments"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        m_chipRow = new QWidget;
        m_chipRow->setAutoFillBackground(false);
        auto *row = new QHBoxLayout(m_chipRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const bool glass = WindowStyle::of(this).glass;
        int height = 0;
        for (const AttachmentInfo &a : std::as_const(m_message.attachments)) {
            auto *chip = new AttachmentChip(a, glass, m_chipRow);
            // A rebuild during a download makes new chips, so the busy mark is restored from the
            // id kept in the card.
            chip->setBusy(m_downloading == a.id());
            // The attachment is captured by value because the loop reference would not outlive
            // this call and setMessage can replace the list it points into.
            connect(chip, &QAbstractButton::clicked, this, [this, a] { downloadAttachment(a); });
            row->addWidget(chip);
            height = std::max(height, chip->sizeHint().height());
        }
        row->addStretch(1);
        scroll->setWidget(m_chipRow);
        m_chipRow->setAutoFillBackground(false); // setWidget turned it on; the card's surface shows
        // Neither scroll bar is ever shown, so the area is made exactly as high as its tallest
        // chip.
        scroll->setFixedHeight(height);
        // The filter passes each new width of the scroll area on to the chips.
        scroll->installEventFilter(this);
        m_chipScroll = scroll;
        m_expandedLayout->addWidget(padded(scroll, QMargins(40, 0, 40, 20), m_expandedArea));
    }
    // Index 1 is directly below the header and above the spacer shown when collapsed.
    m_layout->insertWidget(1, m_expandedArea);
}

void MessageView::buildBody()
{
    const bool glass = WindowStyle::of(this).glass;
    auto *frame = new BodyFrame(m_message.isHTML, glass, nullptr);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(12, 12, 12, 12);
    // The web view is made for one remote-content decision; allowing images makes a new one.
    m_webView = new MessageWebView(m_store.linkOpener(), m_message.isHTML, blockRemoteImages(), frame);
    // A new web view (images allowed) starts at the last height, so the card does not jump.
    m_webView->setStartHeight(m_height);
    // The height is kept in the card because the web view that reports it is thrown away on each
    // rebuild.
    connect(m_webView, &MessageWebView::contentHeightChanged, this, [this](qreal h) { m_height = h; });
    m_webView->setBody(m_message.body);
    inner->addWidget(m_webView);
    m_bodyFrame = frame;
    m_expandedLayout->addWidget(padded(frame, QMargins(40, 20, 40, 24), m_expandedArea));
}

// The choice holds for this card until it is destroyed, through collapsing and message updates,
// and is not written to the settings. With the flag set blockRemoteImages() is false, so the
// rebuild makes a web view that does not block and leaves out the notice.
void MessageView::showImages()
{
    if (m_showImages)
        return;
    m_showImages = true;
    if (m_expanded)
        buildExpanded();
}

// A collapsed card only asks to be opened; its state changes in setExpanded. An open card switches
// the details by adding or removing just their holder, so the web view below keeps its loaded
// page.
void MessageView::headerTapped()
{
    if (!m_expanded) {
        emit toggleRequested(m_message.id);
        return;
    }
    m_showDetails = !m_showDetails;
    if (m_showDetails) {
        m_details = new MessageDetailsView(m_store, m_message);
        m_expandedLayout->insertWidget(0, padded(m_details, QMargins(40, 10, 40, 0), m_expandedArea));
    } else if (m_details) {
        // Can be deleted at once, unlike the whole area, because the click came from the header
        // and not from a widget inside it.
        delete m_details->parentWidget(); // its holder
        m_details = nullptr;
    }
    // Needed here to turn the chevron the other way.
    updateHeader();
}

void MessageView::downloadAttachment(const AttachmentInfo &attachment)
{
    // Marked before the task starts, so the chip shows busy from the click on.
    setDownloading(attachment.id());
    startInBackground(download(QPointer<MessageView>(this), QPointer<MailStore>(&m_store), attachment, m_account),
        QStringLiteral("attachment download"));
}

// Static, with guarded pointers and copies, since the card or the store can disappear while the
// file is being fetched. Exceptions become a text inside, so a failed download ends in the store's
// error message rather than escaping the task.
QCoro::Task<void> MessageView::download(
    QPointer<MessageView> self, QPointer<MailStore> store, AttachmentInfo info, QString account)
{
    if (!store)
        co_return;
    std::optional<QUrl> file;
    std::optional<QString> failure;
    try {
        file = co_await store->downloadAttachment(info, account);
    } catch (const ZorvelError &e) {
        failure = e.userText();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // Comes before the test for the card: a failure is reported even when the card is already
    // gone.
    if (failure && store)
        store->setErrorMessage(failure);
    // A card that went away meanwhile neither shows nor opens anything.
    if (!self)
        co_return;
    if (file)
        emit self->previewRequested(*file);
    // Runs after success and failure alike, so a failed download does not leave its chip busy.
    self->setDownloading(std::nullopt);
}

void MessageView::setDownloading(std::optional<QString> id)
{
    m_downloading = std::move(id);
    for (AttachmentChip *chip : chips())
        chip->setBusy(m_downloading == chip->attachmentKey());
}

bool MessageView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the resized widget handle the event as usual; only the texts are fitted
    // in addition.
    if (event->type() == QEvent::Resize && (watched == m_firstLine || watched == m_toLine || watched == m_snippet)) {
        fitHeader();
        return false;
    }
    if (event->type() == QEvent::Resize && watched == m_chipScroll) {
        for (AttachmentChip *chip : chips())
            chip->setAvailableWidth(m_chipScroll->width());
        return false;
    }
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // The release goes to the widget that was pressed even if the pointer has moved away, so a
        // release outside the header is not taken as a click.
        if (e->button() == Qt::LeftButton && m_header->rect().contains(e->position().toPoint())) {
            headerTapped();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MessageView::event(QEvent *event)
{
    // The header's colours and chevron are fixed when set and must be set again. The test covers a
    // palette event that arrives before the header is built. The body frame needs nothing here, as
    // it resolves its colours on each paint, and the details view handles the event itself.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        if (m_name)
            updateHeader();
    return QWidget::event(event);
}
