/*
 * Puts an event filter on a dialog that changes how Return and Enter reach its buttons. On show it
 * strips auto-default from the buttons; on a key press it clicks the focused button itself. The
 * filter is a child of the dialog and goes with it.
 */
#include "DialogKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class ReturnKeyGuard : public QObject
{
public:
    explicit ReturnKeyGuard(QDialog *dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        // Show comes before Qt picks a default for a dialog without one.
        if (event->type() == QEvent::Show) {
            // findChildren also returns buttons of dialogs nested below this one, so the window
            // check leaves those alone. A button already made default keeps its role.
            for (QPushButton *b : m_dialog->findChildren<QPushButton *>()) {
                if (b->window() == m_dialog && !b->isDefault())
                    b->setAutoDefault(false);
            }
        } else if (event->type() == QEvent::KeyPress) {
            // A button without auto-default ignores Return, so the key travels up to the dialog
            // and arrives here. Returning true stops QDialog from pressing its default button as
            // well.
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Keypad Enter carries KeypadModifier; masking it lets that key count as unmodified,
            // while Shift+Return passes through.
            const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
            auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
            if (enter && !held && focused && focused->window() == m_dialog && focused->isEnabled()) {
                focused->click();
                return true;
            }
        }
        return false;
    }

private:
    QDialog *m_dialog;
};

} // namespace

void DialogKeys::keepReturnInFields(QDialog *dialog)
{
    new ReturnKeyGuard(dialog);
}
