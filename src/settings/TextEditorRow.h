#pragma once

#include "viewmodels/SettingBinding.h"

#include <QWidget>

class QPlainTextEdit;

// A multi-line plain-text editor in a section, at least 100 px tall. Bound to a text setting, each
// change of the text is handed over at once; a stored text that differs from what is shown replaces
// it, and one that equals it leaves the editor (and its cursor) alone.
class TextEditorRow : public QWidget
{
    Q_OBJECT
public:
    explicit TextEditorRow(QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    void bind(SettingBinding<QString> binding);
    void refresh();

private:
    QPlainTextEdit *m_editor;
    SettingBinding<QString> m_binding;
};
