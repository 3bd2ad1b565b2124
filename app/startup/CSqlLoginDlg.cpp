/*
 * One dialog serves four modes with the same two edit fields. The caller sets the mode and any
 * starting values, then calls exec(), which runs Prepare() to fit the fields to the mode before
 * the dialog is shown. accept() checks the input and copies it to the public members only when it
 * passes; a failed check shows a message and leaves the dialog open, and cancelling leaves the
 * members as they were.
 */
#include "CSqlLoginDlg.h"

#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSqlLoginDlg::CSqlLoginDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("VEY Lumetra - Logowanie"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_loginEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_loginLabel = new QLabel(QStringLiteral("Login SQL:"), this);
    m_passwordLabel = new QLabel(QStringLiteral("Hasło:"), this);
    form->addRow(m_loginLabel, m_loginEdit);
    form->addRow(m_passwordLabel, m_passwordEdit);
    m_defaultCheck = new QCheckBox(QStringLiteral("Domyślny login"), this);
    layout->addLayout(form);
    layout->addWidget(m_defaultCheck);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSqlLoginDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSqlLoginDlg::reject);
    layout->addWidget(buttons);
    connect(m_defaultCheck, &QCheckBox::toggled, this, [this](bool on) {
        // The check box drives the login field only in Login mode, as the other modes set that
        // field's text and state themselves. Unticking it unlocks the field but leaves "vey" there
        // to be edited.
        if (m_mode != Login)
            return;
        if (on)
            m_loginEdit->setText(QStringLiteral("vey"));
        m_loginEdit->setEnabled(!on);
    });
}

void CSqlLoginDlg::SetMode(Mode mode)
{
    m_mode = mode;
}

bool CSqlLoginDlg::IsStrongPassword(const QString& text)
{
    if (text.size() < 8)
        return false;
    bool upper = false, lower = false, other = false;
    // Only A-Z and a-z count as letters, so a digit, a space or a Polish letter such as "Ł" meets
    // the third condition. "Haslo123" passes with 8 characters, while "haslo123" fails for want of
    // an upper-case letter.
    for (QChar c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            upper = true;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            lower = true;
        else
            other = true;
    }
    return upper && lower && other;
}

void CSqlLoginDlg::Prepare()
{
    switch (m_mode) {
    case Login:
        m_defaultCheck->setVisible(true);
        m_loginEdit->setText(m_login);
        m_passwordEdit->setText(m_password);
        m_defaultCheck->setChecked(m_login == QLatin1String("vey"));
        // Set directly as well, because setChecked() emits toggled only when the state changes:
        // with the box already unticked and another login, the handler would not run.
        m_loginEdit->setEnabled(m_login != QLatin1String("vey"));
        break;
    case SaPassword:
    case CompactSaPassword:
        m_defaultCheck->setVisible(false);
        setWindowTitle(QStringLiteral("Podaj hasło użytkownika sa"));
        m_loginEdit->setText(QStringLiteral("sa"));
        m_loginEdit->setEnabled(false);
        m_passwordEdit->clear();
        m_passwordEdit->setFocus();
        break;
    case NewPassword:
        m_defaultCheck->setVisible(false);
        setWindowTitle(QStringLiteral("Podaj hasło dla użytkownika \"%1\"").arg(m_userName));
        // The login field takes the first typing of the password here, so it is relabelled and
        // masked, and accept() compares it with the second field.
        m_loginLabel->setText(QStringLiteral("Hasło: "));
        m_passwordLabel->setText(QStringLiteral("Powtórz hasło: "));
        m_loginEdit->setEchoMode(QLineEdit::Password);
        m_loginEdit->setEnabled(true);
        m_loginEdit->clear();
        m_passwordEdit->clear();
        m_loginEdit->setFocus();
        break;
    }
}

int CSqlLoginDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

void CSqlLoginDlg::accept()
{
    const QString login = m_loginEdit->text();
    const QString password = m_passwordEdit->text();
    if (m_mode == NewPassword) {
        if (login != password) {
            VeyMessageBox(QStringLiteral("Hasła nie są zgodne!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        if (!IsStrongPassword(login)) {
            VeyMessageBox(QStringLiteral("Hasło nie jest zgodne z wymaganym standardem!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
    } else if (login.size() < 1 || login.size() > 128) {
        VeyMessageBox(QStringLiteral("Długość nazwy użytkownika powinna być w zakresie od 1 do 128 symboli! \nProszę o "
                                     "poprawne wprowadzenie nazwy użytkownika"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // In NewPassword mode both members receive the new password, since both fields hold it. In the
    // other modes the password is taken unchecked, even when empty.
    m_login = login;
    m_password = password;
    m_defaultLogin = m_defaultCheck->isChecked();
    QDialog::accept();
}
