/*
 * Builds the button row that small dialogs share and ties it to the dialog's own accept and
 * reject.
 */
#include "DialogButtons.h"

#include "ui/CVEYEdit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace DialogButtons {

QDialogButtonBox* OkCancel(QDialog* dialog, const QString& cancelText, QPushButton** ok)
{
    // The dialog is the box's parent and the box owns both buttons, so the caller has nothing to
    // delete.
    auto* buttons = new QDialogButtonBox(dialog);
    *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    (*ok)->setObjectName(QStringLiteral("1"));
    (*ok)->setDefault(true);
    QPushButton* cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    CVEYEdit::MarkAsCancel(cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace DialogButtons
