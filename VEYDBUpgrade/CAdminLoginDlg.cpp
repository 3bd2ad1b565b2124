/*
 * Asks for the password of a given database administrator. Ask is the usual entry: it checks that
 * a window system is present, runs the dialog modally and hands the password back only after OK.
 * The user name is fixed by the caller and shown read-only.
 */
#include "CAdminLoginDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CAdminLoginDlg::CAdminLoginDlg(const QString& user, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CAdminLoginDlg"));
    setWindowTitle(QStringLiteral("Wprowadź hasło administratora bazy danych"));
    m_user = new QLineEdit(user, this);
    m_user->setObjectName(QStringLiteral("user"));
    m_user->setReadOnly(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Użytkownik:"), m_user);
    form->addRow(QStringLiteral("Hasło:"), m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The read-only user field comes first in the tab order, so the focus is moved to where typing
    // is possible.
    m_password->setFocus();
}

QString CAdminLoginDlg::Password() const
{
    return m_password->text();
}

// On false, whether cancelled or without a window system, password keeps the caller's value. True
// does not promise a non-empty password, since OK accepts an empty field.
bool CAdminLoginDlg::Ask(const QString& user, QString& password)
{
    // Without a window system (a run from the command line) nobody can answer.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // With no active window the parent is null and the dialog opens as an independent window.
    CAdminLoginDlg dlg(user, QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    password = dlg.Password();
    return true;
}
