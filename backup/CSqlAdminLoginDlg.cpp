/*
 * Shows a modal form for a user name and password and hands what was typed back through two
 * strings. Ask drives it: the constructor builds the widgets and puts a stored user name in,
 * accept copies the fields into m_user and m_password, and Ask reads those members once exec has
 * returned Accepted.
 */
#include "CSqlAdminLoginDlg.h"

#include "CArchiveDatabase.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSqlAdminLoginDlg::CSqlAdminLoginDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Podaj hasło"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Podaj hasło użytkownika administratora serwera bazy danych, albo wprowadź innego "
                                           "użytkownika posiadającego prawo administratora serwera bazy danych"),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    m_userEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Użytkownik:"), m_userEdit);
    form->addRow(QStringLiteral("Hasło:"), m_passwordEdit);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&Zatwierdź"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CSqlAdminLoginDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QString user, password;
    // Only the loaded user name reaches the form; the password is left for the user to type, which
    // is why the focus goes to its field.
    CArchiveDatabase::LoadAdminLogin(user, password);
    m_userEdit->setText(user);
    m_passwordEdit->setFocus();
}

void CSqlAdminLoginDlg::accept()
{
    m_user = m_userEdit->text();
    m_password = m_passwordEdit->text();
    QDialog::accept();
}

bool CSqlAdminLoginDlg::Ask(QWidget* parent, QString& user, QString& password)
{
    CSqlAdminLoginDlg dlg(parent);
    // An empty name from the caller keeps the one the constructor loaded.
    if (!user.isEmpty())
        dlg.m_userEdit->setText(user);
    // On cancel the caller's two strings stay as they were.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    user = dlg.m_user;
    password = dlg.m_password;
    return true;
}
