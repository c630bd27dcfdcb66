#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// A window-modal question over `parent`, deleted when it closes. The question is the dialog's
// own text, as plain text: window managers shorten or drop a dialog's title, so the title only
// repeats it. The caller adds the buttons and opens it with open().
namespace ConfirmationDialog {

QMessageBox *create(QWidget *parent, const QString &objectName, const QString &question);

} // namespace ConfirmationDialog
