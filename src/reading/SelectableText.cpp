/*
 * Shows read-only text whose height follows its width and leaves scrolling to the widgets around
 * it. A new text, size or font calls updateGeometry, after which the layout asks for the size
 * again. sizeHint and heightForWidth measure a copy of the document, so trying out a width leaves
 * the displayed text as it is.
 */
#include "SelectableText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

SelectableText::SelectableText(const QString &text, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

// Hides QTextEdit::setText, which guesses whether its input is rich text. That one is not virtual,
// so a call through a QTextEdit pointer would bypass this method.
void SelectableText::setText(const QString &text)
{
    // Plain text always: text from mail is never read as markup.
    setPlainText(text);
    updateGeometry();
}

void SelectableText::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

// Wraps the copy at the width left inside the margins and rounds the height up, so a fraction of a
// pixel does not clip the last line. With margins of 10 on each side, a width of 300 wraps the
// text at 280 and adds 20 to its height.
int SelectableText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins() + viewportMargins();
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setDefaultFont(font());
    doc->setTextWidth(std::max(1, width - m.left() - m.right()));
    return int(std::ceil(doc->size().height())) + m.top() + m.bottom();
}

QSize SelectableText::sizeHint() const
{
    const QMargins m = contentsMargins() + viewportMargins();
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setDefaultFont(font());
    const int w = int(std::ceil(doc->idealWidth())) + m.left() + m.right();
    return { w, heightForWidth(w) };
}

QSize SelectableText::minimumSizeHint() const
{
    // One character wide is enough: the text wraps inside any word.
    const QMargins m = contentsMargins() + viewportMargins();
    return { fontMetrics().averageCharWidth() + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom() };
}

void SelectableText::keyPressEvent(QKeyEvent *event)
{
    // Paging and plain arrows belong to the scroll area around the text, which never scrolls itself.
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // An ignored key event goes on to the parent widget. With Shift, Ctrl or Alt the key stays
        // here, so Shift+Down can still extend a selection.
        if (plain) {
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width can change the number of lines: the layout asks the height again.
    updateGeometry();
    // A hidden scroll bar can still hold an offset; 0 keeps the first line at the top.
    verticalScrollBar()->setValue(0);
}

void SelectableText::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
