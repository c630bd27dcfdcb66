/*
 * Measures, lays out and paints list rows from the roles of the model. A view first asks
 * sizeHint(), which takes the height from rowHeight()'s small cache; when it paints, paint() draws
 * a section heading by itself, or calls layout() for the rectangles and elided strings of a
 * conversation and draws those. rowHeight() and layout() don't call each other, so they must keep
 * using the same fonts, insets and snippet line count, or text would run out of its row. The
 * cached heights and the set of requested logo domains change inside const methods, as painting
 * and measuring are const in the delegate interface.
 */
#include "ThreadRow.h"

#include "model/ThreadSummary.h"
#include "model/UIStrings.h"
#include "ui/AccountDot.h"
#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/Selection.h"
#include "ui/SenderAvatar.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowStyle.h"
#include "viewmodels/Avatars.h"
#include "viewmodels/Roles.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

namespace {

// Row insets in the list, then the padding of the row's content inside its background.
constexpr qreal insetX = 8, insetY = 1, padX = 10, padY = 8;
// The avatar also sets the least height of a conversation's content; spacing parts the columns and
// lineSpacing the lines of text.
constexpr qreal avatarSize = 36, spacing = 12, lineSpacing = 1;
constexpr qreal dotSize = 11, ringWidth = 2, unreadDotSize = 7;

// Measuring and drawing both take their fonts from these helpers, so a change of size or weight
// here moves the row height and the elision along with the painted text.
QFont sendersFont(bool unread)
{
    return Fonts::system(13, unread ? QFont::Bold : QFont::Medium);
}
QFont subjectFont(bool unread)
{
    return Fonts::system(12.5, unread ? QFont::DemiBold : QFont::Normal);
}
QFont snippetFont()
{
    return Fonts::system(12);
}
// Section headings: the title in capitals, slightly spaced, with room above it.
QFont headingFont()
{
    QFont font = Fonts::system(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    return font;
}
constexpr qreal headingLeft = 20, headingTop = 14, headingBottom = 4;

QFont timeFont(bool strong)
{
    // Digits of equal width keep right-aligned times in line from row to row.
    return Fonts::tabularDigits(Fonts::system(11, strong ? QFont::DemiBold : QFont::Normal));
}

// Mail text on one line: line breaks, tabs and other control characters become spaces.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        // Line and paragraph separators have Unicode categories of their own, so the control test
        // alone would let them through. Characters are replaced one for one: a carriage return
        // with a line feed gives two spaces and the length stays the same.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

// The sender to draw: the last of the comma-separated participants.
QString lastParticipant(const QString &participants)
{
    // For "Ann, Bob" the separator is found at 3 and the text from 5 on, "Bob", is returned. A
    // single name, or an empty string, comes back whole.
    const qsizetype at = participants.lastIndexOf(QStringLiteral(", "));
    return at < 0 ? participants : participants.mid(at + 2);
}

} // namespace

ThreadRow::ThreadRow(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

int ThreadRow::snippetLineCount(const QString &snippet) const
{
    // Only whether the snippet is empty matters here, not how long it is: with two preview lines a
    // short snippet still reserves both, which keeps heights down to a few fixed values.
    if (m_preview == AppSettings::Preview::subjectOnly || snippet.isEmpty())
        return 0;
    return m_preview == AppSettings::Preview::twoLines ? 2 : 1;
}

int ThreadRow::rowHeight(int shape) const
{
    // Heights depend only on the preview setting and the shape flags: computed once per setting.
    const int key = shape & (Roles::Shape::Header | Roles::Shape::Unread | Roles::Shape::Snippet);
    // Zero can stand for "not measured" because the insets alone make a real height positive. The
    // mask above keeps other shape bits from indexing past the eight slots.
    if (m_heights[key] > 0)
        return m_heights[key];
    qreal height = 0;
    if (shape & Roles::Shape::Header) {
        height = headingTop + QFontMetricsF(headingFont()).height() + headingBottom;
    } else {
        const bool unread = shape & Roles::Shape::Unread;
        qreal text
            = QFontMetricsF(sendersFont(unread)).height() + lineSpacing + QFontMetricsF(subjectFont(unread)).height();
        // The "x" stands in for a snippet that isn't at hand; it only has to be non-empty to get
        // the line count.
        if (const int lines = snippetLineCount(shape & Roles::Shape::Snippet ? QStringLiteral("x") : QString()))
            text += lineSpacing + lines * QFontMetricsF(snippetFont()).lineSpacing();
        // The taller of avatar and text decides: with 32 pixels of text the avatar's 36 win, and 2
        // * (1 + 8) + 36 gives a row of 54.
        height = 2 * (insetY + padY) + qMax(avatarSize, text);
    }
    // Rounded up, so a fractional text height such as 54.2 gets 55 pixels and the last line isn't
    // cut.
    return m_heights[key] = int(std::ceil(height));
}

void ThreadRow::setPreview(AppSettings::Preview preview)
{
    // The same setting again keeps the measured heights.
    if (preview == m_preview)
        return;
    m_preview = preview;
    // This drops the cached numbers but signals nothing, so the view has to be told separately to
    // lay its rows out again.
    invalidateSizes();
}

void ThreadRow::invalidateSizes()
{
    m_heights.fill(0);
}

QSize ThreadRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An option without a usable width gets a nominal one; the height doesn't depend on it, since
    // text is elided and never wraps into extra lines.
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    const QVariant shape = index.data(Roles::RowShape);
    // The shape role spares unpacking the whole conversation just to learn a height. It has to
    // agree with the label and snippet that layout() reads, or the drawn lines won't fit the
    // reserved height.
    if (shape.isValid())
        return { width, rowHeight(shape.toInt()) };
    // Models without the shape role: derive it from the row.
    if (!index.data(Roles::SectionTitle).toString().isEmpty())
        return { width, rowHeight(Roles::Shape::Header) };
    const ThreadSummary thread = index.data(Roles::Thread).value<ThreadSummary>();
    return { width,
        rowHeight((thread.labelIDs.contains(QStringLiteral("UNREAD")) ? Roles::Shape::Unread : 0)
            | (thread.snippet.isEmpty() ? 0 : Roles::Shape::Snippet)) };
}

ThreadRow::Layout ThreadRow::layout(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Layout l;
    const ThreadSummary thread = index.data(Roles::Thread).value<ThreadSummary>();
    l.unread = thread.labelIDs.contains(QStringLiteral("UNREAD"));
    l.selected = option.state.testFlag(QStyle::State_Selected);
    // In a row 320 wide starting at 0, the background runs from 8 to 312 and the content from 18
    // to 302.
    l.background = QRectF(option.rect).adjusted(insetX, insetY, -insetX, -insetY);
    const QRectF content = l.background.adjusted(padX, padY, -padX, -padY);
    qreal x = content.left();

    if (m_picking) {
        // In bulk mode the mark takes a column of its own, and the avatar and text move right by
        // its width plus the spacing.
        const qreal side = IconButton::symbolPixels(16);
        l.pickMark = QRectF(x, content.top(), side, avatarSize);
        l.pickSymbol = l.selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        x += side + spacing;
    }
    l.avatar = QRectF(x, content.top(), avatarSize, avatarSize);
    // The dot reaches one pixel past the avatar's right and bottom edges. Without a valid colour
    // its rectangle stays empty, which paint() takes as nothing to draw.
    if (m_showAccount && index.data(Roles::AccountColor).value<QColor>().isValid())
        l.accountDot = QRectF(l.avatar.right() - dotSize + 1, l.avatar.bottom() - dotSize + 1, dotSize, dotSize);
    x += avatarSize + spacing;
    const qreal right = content.right();

    // Top line: the time and the unread dot keep their size; the senders take what is left.
    const QFontMetricsF senders(sendersFont(l.unread));
    const qreal topHeight = senders.height();
    qreal end = right;
    if (l.unread) {
        // The line's baseline runs 1 pixel above the dot's bottom edge.
        const qreal baseline = content.top() + senders.ascent();
        l.unreadDot = QRectF(end - unreadDotSize, baseline + 1 - unreadDotSize, unreadDotSize, unreadDotSize);
        end -= unreadDotSize + 6;
    }
    const QString snooze = index.data(Roles::SnoozeText).toString();
    l.snoozed = !snooze.isEmpty();
    l.timeText = l.snoozed ? snooze : index.data(Roles::DateText).toString();
    // paint() must pick the same weight, bold digits being wider than the space measured for
    // regular ones.
    const QFontMetricsF time(timeFont(l.snoozed || l.unread));
    qreal timeWidth = time.horizontalAdvance(l.timeText);
    // The clock symbol and a gap of 3 share the time's rectangle: paint() puts the symbol at its
    // left and aligns the text to its right.
    if (l.snoozed)
        timeWidth += IconButton::symbolPixels(11) + 3;
    l.time = QRectF(end - timeWidth, content.top(), timeWidth, topHeight);
    end -= timeWidth + 6;

    if (thread.messageCount >= 2) {
        l.countText = QLocale().toString(thread.messageCount);
        const qreal w = QFontMetricsF(timeFont(false)).horizontalAdvance(l.countText);
        l.count = QRectF(0, content.top(), w, topHeight); // placed after the senders below
        // The count's width is set aside before the senders are elided, so a long list of names
        // can't push it out.
        end -= w + 6;
    }
    const QString participants = oneLine(thread.participants);
    const QString sendersText = participants.isEmpty() ? UIStrings::unknownSender() : participants;
    // With content from 18 to 302, text starts at 66. A time 40 wide and a count 8 wide, each with
    // a gap of 6, leave 242 - 66 = 176 for the senders. If the names need only 100, their
    // rectangle shrinks to that and the count follows at 172. The clamp keeps a very narrow row
    // from giving a negative width.
    const qreal sendersWidth = qMax<qreal>(0, end - x);
    l.sendersText = senders.elidedText(sendersText, Qt::ElideRight, sendersWidth);
    l.senders = QRectF(x, content.top(), qMin(sendersWidth, senders.horizontalAdvance(l.sendersText)), topHeight);
    if (!l.countText.isEmpty())
        l.count.moveLeft(l.senders.right() + 6);

    const QFontMetricsF subject(subjectFont(l.unread));
    const qreal width = qMax<qreal>(0, right - x);
    const qreal subjectTop = content.top() + topHeight + lineSpacing;
    l.subjectText = subject.elidedText(
        thread.subject.isEmpty() ? UIStrings::noSubject() : oneLine(thread.subject), Qt::ElideRight, width);
    l.subject = QRectF(x, subjectTop, width, subject.height());

    if (const int lines = snippetLineCount(thread.snippet)) {
        const QFontMetricsF metrics(snippetFont());
        const QString snippet = oneLine(thread.snippet);
        qreal top = l.subject.bottom() + lineSpacing;
        QTextLayout text(snippet, snippetFont());
        text.beginLayout();
        qsizetype from = 0;
        // Every line but the last is wrapped by the text layout, and the last one elides all that
        // remains. With one preview line the text is therefore elided at once. With two, a snippet
        // that fits on the first ends the loop, and the second stays blank.
        for (int i = 0; i < lines && from < snippet.size(); ++i) {
            QString shown;
            if (i == lines - 1) {
                shown = metrics.elidedText(snippet.mid(from), Qt::ElideRight, width);
            } else {
                QTextLine line = text.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                shown = snippet.mid(from, line.textLength());
                from += line.textLength();
            }
            // Trimming removes the space left at a wrap point. Text and rectangle are appended
            // together, so paint() can use one index for both lists.
            l.snippetText.append(shown.trimmed());
            l.snippetLines.append(QRectF(x, top, width, metrics.lineSpacing()));
            top += metrics.lineSpacing();
        }
        text.endLayout();
    }
    return l;
}

// A row shows a known logo from the decoded-logo cache as it paints; an unknown domain is asked
// for once, and the view repaints when a logo arrives.
void ThreadRow::requestLogo(const std::optional<QString> &address, const QWidget *view) const
{
    if (!m_avatars)
        return;
    const std::optional<QString> domain = Avatars::domain(address);
    if (!domain || m_requested.contains(*domain) || Avatars::cachedLogo(domain))
        return;
    // Recorded before loading, so repaints while the request is under way don't start another.
    // Nothing removes a domain later, so one that yields no logo isn't asked for again by this
    // delegate.
    m_requested.insert(*domain);
    // The answer may come after the view is gone; the guarded pointer is null by then and the
    // callback does nothing.
    QPointer<QWidget> target(const_cast<QWidget *>(view));
    SenderAvatar::loadLogo(*m_avatars, address, const_cast<ThreadRow *>(this), [target](std::optional<QImage> logo) {
        if (logo && target)
            target->update();
    });
}

void ThreadRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString heading = index.data(Roles::SectionTitle).toString();
    if (!heading.isEmpty()) {
        const QFont font = headingFont();
        const QRectF box = QRectF(option.rect).adjusted(headingLeft, headingTop, -headingLeft, -headingBottom);
        painter->save();
        painter->setFont(font);
        painter->setPen(Palette::muted.resolve(option.widget));
        // Capitals are made before eliding because they are wider, and the width must be measured
        // on the text as drawn.
        const QString text = QFontMetricsF(font).elidedText(oneLine(heading).toUpper(), Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
        return;
    }
    const Layout l = layout(option, index);
    const QWidget *widget = option.widget;
    const WindowStyle style = WindowStyle::of(widget);
    const ThreadSummary thread = index.data(Roles::Thread).value<ThreadSummary>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    Selection { l.selected, false, option.state.testFlag(QStyle::State_MouseOver) }.paint(
        *painter, l.background, style, widget);

    const QColor primary = Palette::primary.resolve(widget);
    const QColor muted = Palette::muted.resolve(widget);
    const QColor accent = Palette::accent.resolve(widget);
    const QColor highlight = Palette::highlight.resolve(widget);

    if (!l.pickMark.isEmpty())
        drawSymbol(*painter, l.pickMark, l.pickSymbol, IconButton::symbolPixels(16), l.selected ? accent : muted);

    SenderAvatar::paint(
        *painter, l.avatar, lastParticipant(thread.participants), thread.sender, std::nullopt, std::nullopt, widget);
    requestLogo(thread.sender, widget);
    if (!l.accountDot.isEmpty()) {
        // A ring in the row's background sets the dot off the avatar, as if cut out of it.
        const QColor ring = (style.glass ? Palette::canvas : Palette::windowBackground).resolve(widget);
        // The larger disc, 11 + 2 * 2 = 15 pixels, goes first; the dot painted over it leaves 2
        // pixels of ring around it.
        AccountDot::paint(*painter, l.accountDot, dotSize + 2 * ringWidth, ring);
        AccountDot::paint(*painter, l.accountDot, dotSize, index.data(Roles::AccountColor).value<QColor>());
    }

    painter->setFont(sendersFont(l.unread));
    // In bulk mode the pick mark carries the accent for a selected row, so the senders keep their
    // usual colour.
    painter->setPen(l.selected && !m_picking ? accent : primary);
    painter->drawText(l.senders, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.sendersText);
    if (!l.countText.isEmpty()) {
        painter->setFont(timeFont(false));
        painter->setPen(muted);
        painter->drawText(l.count, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.countText);
    }
    if (l.snoozed) {
        const int glyph = IconButton::symbolPixels(11);
        drawSymbol(*painter, QRectF(l.time.left(), l.time.top(), glyph, l.time.height()), QStringLiteral("clock"),
            glyph, highlight);
        painter->setFont(timeFont(true));
        painter->setPen(highlight);
    } else {
        painter->setFont(timeFont(l.unread));
        painter->setPen(l.unread ? primary : muted);
    }
    painter->drawText(l.time, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, l.timeText);
    if (!l.unreadDot.isEmpty()) {
        // An outline would make the dot larger than the space layout() set aside.
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawEllipse(l.unreadDot);
    }

    painter->setFont(subjectFont(l.unread));
    painter->setPen(primary);
    painter->drawText(l.subject, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.subjectText);
    painter->setFont(snippetFont());
    painter->setPen(muted);
    for (qsizetype i = 0; i < l.snippetLines.size(); ++i)
        painter->drawText(l.snippetLines[i], Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.snippetText[i]);
    painter->restore();
}
