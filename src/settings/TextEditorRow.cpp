/*
 * Keeps a text editor and a string binding in step: edits go out through the setter, and refresh
 * brings the stored text in.
 */
#include "TextEditorRow.h"

#include "ui/Fonts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TextEditorRow::TextEditorRow(QWidget *parent)
    : QWidget(parent)
    , m_editor(new QPlainTextEdit(this))
{
    m_editor->setFont(Fonts::system(13));
    m_editor->setMinimumHeight(100);
    m_editor->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of typing a tab character, so keyboard users can
    // leave the editor.
    m_editor->setTabChangesFocus(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_binding.set)
            m_binding.set(m_editor->toPlainText());
    });
}

void TextEditorRow::bind(SettingBinding<QString> binding)
{
    m_binding = std::move(binding);
    refresh();
}

void TextEditorRow::refresh()
{
    if (!m_binding.get)
        return;
    const QString stored = m_binding.get();
    if (stored == m_editor->toPlainText())
        return;
    // Replacing the text would otherwise emit textChanged and write it back.
    const QSignalBlocker quiet(m_editor);
    m_editor->setPlainText(stored);
}
