/*
 * Asks for an SQL login and password in a modal dialog and hands them over through two public
 * strings. The caller sets m_login, runs exec and then reads both strings.
 */
#include "CReviverSqlLoginDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CReviverSqlLoginDlg::CReviverSqlLoginDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CReviverSqlLoginDlg"));
    setWindowTitle(QStringLiteral("Logowanie do SQL serwera"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Proszę o wprowadzenie użytkownika SQL posiadającego prawa administratoskie w "
                                           "celu aktualizacji bazy:"),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    m_loginEdit = new QLineEdit(this);
    m_loginEdit->setObjectName(QStringLiteral("login"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("password"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Użytkownik:"), m_loginEdit);
    form->addRow(QStringLiteral("Hasło:"), m_passwordEdit);
    layout->addLayout(form);
    // OK is the only button; Escape or the close box ends the dialog with the rejected code.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Both strings are overwritten whichever way the dialog ends, so only the returned code tells OK
// from closing.
int CReviverSqlLoginDlg::exec()
{
    m_loginEdit->setText(m_login);
    // Each run starts with an empty password field, while the login is offered again.
    m_passwordEdit->clear();
    const int rc = QDialog::exec();
    // Closed without OK, the dialog still gives what it holds.
    m_login = m_loginEdit->text();
    m_password = m_passwordEdit->text();
    return rc;
}
