/*
 * Lets the user pick one login from m_logins, or leave to add a new user instead. The list is
 * rebuilt at each show, so the caller fills m_logins first. OK and Anuluj both store the selection
 * in m_chosen before closing, while the add button ends the dialog with AddUserCode and leaves
 * m_chosen as it was.
 */
#include "dlgSelectAdmin.h"

#include "AuthBitmaps.h"
#include "dlgLogin.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

dlgSelectAdmin::dlgSelectAdmin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSelectAdmin"));
    setWindowTitle(QStringLiteral("Wybór Administratora programu"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AuthBitmaps::BannerLabel(true, this));

    auto* text = new QLabel(QStringLiteral("Wybierz użytkownika, który będzie posiadał uprawnienia do:\n"
                                           "    - dodawania/usuwania innych użytkowników \n"
                                           "    - zmiany haseł dostępu"),
                            this);
    layout->addWidget(text);

    auto* form = new QFormLayout;
    m_cbLogin = new QComboBox(this);
    m_cbLogin->setObjectName(QStringLiteral("cmbLogin"));
    m_cbLogin->setEditable(false);
    form->addRow(QStringLiteral("Login:"), m_cbLogin);
    layout->addLayout(form);

    auto* add = new QPushButton(QStringLiteral("Dodaj użytkownika..."), this);
    add->setObjectName(QStringLiteral("btnAddUser"));
    // Keeps Enter for the dialog's default button, so that it does not start adding a user.
    add->setAutoDefault(false);
    // done() closes the dialog with the given code directly and runs neither accept() nor
    // reject(), so no selection is stored on this path.
    connect(add, &QPushButton::clicked, this, [this] { done(AddUserCode); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    // A button with ActionRole triggers neither accepted nor rejected of the box; only the clicked
    // connection above acts on it.
    buttons->addButton(add, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

void dlgSelectAdmin::showEvent(QShowEvent* event)
{
    // Emptied first, since a second show would otherwise append the logins again.
    m_cbLogin->clear();
    m_cbLogin->addItems(dlgLogin::SortedLogins(m_logins));
    // Filling an empty combo box selects its first entry. Index -1 removes that selection, so no
    // administrator is suggested and currentText() stays empty until the user picks one.
    m_cbLogin->setCurrentIndex(-1);
    QDialog::showEvent(event);
}

void dlgSelectAdmin::accept()
{
    // Empty when nothing was picked; OK closes the dialog even then, so the caller has to expect
    // an empty m_chosen.
    m_chosen = m_cbLogin->currentText();
    QDialog::accept();
}

void dlgSelectAdmin::reject()
{
    // Escape and the window's close button also arrive here, so they store the selection just as
    // Anuluj does.
    m_chosen = m_cbLogin->currentText();
    QDialog::reject();
}
