/*
 * Builds the box on the heap and returns it unopened; closing frees it, so a raw pointer must not
 * be used after that.
 */
#include "ConfirmationDialog.h"

#include <QMessageBox>

QMessageBox *ConfirmationDialog::create(QWidget *parent, const QString &objectName, const QString &question)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(question);
    box->setWindowTitle(question);
    box->setAccessibleName(question);
    return box;
}
