/*
 * Asks for a password change and keeps the dialog open until the input passes its checks. The
 * constructor builds the edits, the buttons and a message strip. Each show hides the strip again
 * and applies m_oldNotAsked, so the caller sets that flag beforehand. OK copies the edits into the
 * public strings, has them checked, and then either shows the refusal or closes the dialog.
 */
#include "dlgPassChange.h"

#include "AuthBitmaps.h"
#include "PasswordRules.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* PasswordEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

dlgPassChange::dlgPassChange(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgPassChange"));
    setWindowTitle(QStringLiteral("VEY Lumetra"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AuthBitmaps::BannerLabel(true, this));

    auto* form = new QFormLayout;
    m_edOld = PasswordEdit("edtOld", this);
    m_edNew = PasswordEdit("edtNew", this);
    m_edConfirm = PasswordEdit("edtConfirm", this);
    form->addRow(QStringLiteral("Stare hasło:"), m_edOld);
    form->addRow(QStringLiteral("Nowe hasło:"), m_edNew);
    form->addRow(QStringLiteral("Potwierdź nowe hasło:"), m_edConfirm);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    // QDialog::accept is virtual, so OK runs the override below with its checks, although the base
    // class is named here.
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
    stripLayout->addWidget(m_message, 1);
    layout->addWidget(m_strip);
    resize(420, sizeHint().height());
}

void dlgPassChange::showEvent(QShowEvent* event)
{
    // The message strip stays out of sight until a check fails.
    m_strip->hide();
    m_edOld->setEnabled(!m_oldNotAsked);
    // Without the strip the layout needs less height, so the size is computed again after hiding
    // it.
    adjustSize();
    QDialog::showEvent(event);
}

void dlgPassChange::ShowMessage(const QString& text)
{
    m_message->setText(text);
    m_strip->show();
    adjustSize();
}

void dlgPassChange::accept()
{
    // The strings are filled before the check, so after a refusal, even one followed by Anuluj,
    // they hold the refused input. Only an accepted result means that they passed.
    m_oldPassword = m_edOld->text();
    m_newPassword = m_edNew->text();
    m_confirmation = m_edConfirm->text();
    // The first argument is the negated flag: m_oldNotAsked true passes false, and the old
    // password is not checked. An empty result means no objection.
    const QString refusal = CheckPassChangeInput(!m_oldNotAsked, m_oldPassword, m_newPassword, m_confirmation);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        // Leaving without QDialog::accept keeps the dialog open with the typed text, so the user
        // can correct it.
        return;
    }
    QDialog::accept();
}
