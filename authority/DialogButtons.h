#pragma once
// The OK and cancel buttons of the small authority text dialogs.

#include <QString>

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace DialogButtons {

// A button box for the dialog: OK (id 1, the default button) accepts it and the cancel button (id 2,
// marked as the window's Cancel) rejects it. ok gets the OK button.
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& cancelText, QPushButton** ok);

} // namespace DialogButtons
