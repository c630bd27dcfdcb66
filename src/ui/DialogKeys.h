#pragma once

class QDialog;

// Return and Enter in a dialog. Qt makes the first push button a dialog's default when it shows
// without one, so Return in a text field would press whatever button comes first (an attachment
// picker, a snooze preset). Kept here: Return in a field presses only a button the dialog named
// default itself (setDefault), or nothing; Return on a focused button presses that button.
namespace DialogKeys {

void keepReturnInFields(QDialog *dialog);

} // namespace DialogKeys
