/*
 * Edits a user's login, names and password and stays open until the entry passes
 * CheckNewUserInput. The members, m_passwordRequired among them, must be set before showing,
 * because showEvent fills the fields from them. accept writes the fields back and either closes
 * the dialog or shows the refusal in a strip below the buttons.
 */
#include "dlgNewUser.h"

#include "AuthBitmaps.h"
#include "PasswordRules.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The parent given here owns the edit, so it needs no deletion.
QLineEdit* Edit(const char* name, bool password, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

dlgNewUser::dlgNewUser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgNewUser"));
    setWindowTitle(QStringLiteral("VEY Lumetra"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AuthBitmaps::BannerLabel(true, this));

    auto* form = new QFormLayout;
    m_edLogin = Edit("edtLogin", false, this);
    m_edFirstName = Edit("edtFirstName", false, this);
    m_edSurname = Edit("edtSurname", false, this);
    m_edPassword = Edit("edtPassword", true, this);
    m_edConfirm = Edit("edtConfirm", true, this);
    // Lengths of the USERS columns.
    m_edLogin->setMaxLength(50);
    m_edFirstName->setMaxLength(50);
    m_edSurname->setMaxLength(100);
    form->addRow(QStringLiteral("Nazwa użytkownika:"), m_edLogin);
    form->addRow(QStringLiteral("Imię:"), m_edFirstName);
    form->addRow(QStringLiteral("Nazwisko:"), m_edSurname);
    form->addRow(QStringLiteral("Hasło:"), m_edPassword);
    form->addRow(QStringLiteral("Potwierdź hasło:"), m_edConfirm);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("messageStrip"));
    auto* stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto* mark = new QLabel(m_strip);
    mark->setPixmap(AuthBitmaps::MessageMark());
    stripLayout->addWidget(mark);
    m_message = new QLabel(m_strip);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setWordWrap(true);
    // The stretch gives the text the width left beside the mark, where long refusals wrap.
    stripLayout->addWidget(m_message, 1);
    layout->addWidget(m_strip);
    resize(420, sizeHint().height());
}

void dlgNewUser::showEvent(QShowEvent* event)
{
    m_edLogin->setText(m_login);
    m_edFirstName->setText(m_firstName);
    m_edSurname->setText(m_surname);
    m_edPassword->setText(m_password);
    m_edConfirm->setText(m_confirmation);
    // Hidden before adjustSize, because a layout leaves hidden widgets out of its size; the dialog
    // opens without a gap or an old refusal.
    m_strip->hide();
    adjustSize();
    QDialog::showEvent(event);
}

// The text is set and the strip shown before resizing, so that the new height has room for the
// message.
void dlgNewUser::ShowMessage(const QString& text)
{
    m_message->setText(text);
    m_strip->show();
    adjustSize();
}

// The members are overwritten before the check, so a refused entry stays in them even if the user
// then cancels: after "ab" is refused, m_login holds "ab". Use them only when the dialog ended
// with OK.
void dlgNewUser::accept()
{
    m_login = m_edLogin->text();
    m_firstName = m_edFirstName->text();
    m_surname = m_edSurname->text();
    m_password = m_edPassword->text();
    m_confirmation = m_edConfirm->text();
    const QString refusal = CheckNewUserInput(m_passwordRequired, m_login, m_password, m_confirmation);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        // Leaving without the base accept keeps the dialog open with the typed text in place for
        // correction.
        return;
    }
    m_strip->hide();
    QDialog::accept();
}
