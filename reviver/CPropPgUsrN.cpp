/*
 * Takes the name and password of a new user and hands them to the flow, which decides on the next
 * page. It works like the login page, with a login locked behind a warning and a choice between an
 * empty and a typed password, but adds a second field to confirm the password. The page itself
 * does not compare the two entries; it sends both to NewUserNext. There is no way back from here,
 * only Next or a confirmed Cancel.
 */
#include "CPropPgUsrN.h"

#include "CPropShtMain.h"
#include "SetupWizardFlow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

CPropPgUsrN::CPropPgUsrN(CPropShtMain* sheet)
    : CPropPage(sheet, QStringLiteral("Tworzenie nowego użytkownika"), QStringLiteral("Wpisz nazwę i hasło nowego użytkownika:"))
{
    setObjectName(QStringLiteral("CPropPgUsrN"));
    auto* grid = new QGridLayout;
    m_loginOption = new QCheckBox(QStringLiteral("Użytkownik:"), this);
    m_loginOption->setObjectName(QStringLiteral("loginOption"));
    m_login = new QLineEdit(this);
    m_login->setObjectName(QStringLiteral("login"));
    m_empty = new QRadioButton(QStringLiteral("Użyj pustego hasła"), this);
    m_empty->setObjectName(QStringLiteral("emptyPassword"));
    m_enter = new QRadioButton(QStringLiteral("Wprowadź hasło:"), this);
    m_enter->setObjectName(QStringLiteral("enterPassword"));
    m_passwordLabel = new QLabel(QStringLiteral("Hasło:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirmLabel = new QLabel(QStringLiteral("Potwierdź hasło:"), this);
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_loginOption, 0, 0);
    grid->addWidget(m_login, 0, 1);
    grid->addWidget(HintButton(QStringLiteral("hintLogin"), QStringLiteral("Użytkownik"),
                               QStringLiteral("Utworzony tutaj użytkownik jest użytkownikiem, poprzez którego program łączy "
                                              "się z bazą. Podane dane dostępowe może zmienić administrator serwera SQL "
                                              "zmieniając hasło do loginu.")),
                    0, 2);
    grid->addWidget(m_empty, 1, 0, 1, 2);
    grid->addWidget(m_enter, 2, 0, 1, 2);
    grid->addWidget(m_passwordLabel, 3, 0);
    grid->addWidget(m_password, 3, 1);
    grid->addWidget(m_confirmLabel, 4, 0);
    grid->addWidget(m_confirm, 4, 1);
    grid->setColumnStretch(1, 1);
    m_body->addLayout(grid);
    m_body->addStretch(1);

    // The login becomes editable only after the warning is confirmed; a refusal takes the tick
    // back and restores the default name. setChecked emits no clicked, so this does not run twice.
    connect(m_loginOption, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) {
            if (AskWarning(QStringLiteral("UWAGA! \r\nZ funkcji zmiany nazwy użytkownika nie należy korzystać bez "
                                          "uzasadnionej potrzeby! \r\nCzy włączyć tę funkcję?"))) {
                m_login->setEnabled(true);
                m_login->setFocus();
                return;
            }
            m_loginOption->setChecked(false);
        }
        ResetLogin();
    });
    connect(m_empty, &QRadioButton::clicked, this, [this] { SetEmptyPassword(true); });
    connect(m_enter, &QRadioButton::clicked, this, [this] { SetEmptyPassword(false); });
}

// The default comes from m_programLogin whatever the road, unlike on the login page. Text typed by
// the user is lost.
void CPropPgUsrN::ResetLogin()
{
    m_login->setText(Flow()->m_defaults.m_programLogin);
    m_login->setEnabled(false);
}

// Clears and locks both password fields together, so that neither can hold text from an earlier
// choice that the other lacks.
void CPropPgUsrN::SetEmptyPassword(bool empty)
{
    m_emptyPassword = empty;
    m_password->clear();
    m_confirm->clear();
    // The casts are needed because the braces hold line edits and labels, and a braced list in a
    // range for must have a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_confirm),
                       static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_confirmLabel)})
        w->setEnabled(!empty);
}

// Selects the empty password and the default login. Checking a button in code does not run its
// click handler, so the matching state is set by explicit calls.
void CPropPgUsrN::OnInitDialog()
{
    m_empty->setChecked(true);
    SetEmptyPassword(true);
    m_loginOption->setChecked(false);
    ResetLogin();
}

void CPropPgUsrN::OnSetActive()
{
    m_sheet->SetWizardButtons(CPropShtMain::PSWIZB_NEXT);
    // Both fields are emptied on each showing, also when NewUserNext keeps the page, so the pair
    // is always typed anew.
    m_password->clear();
    m_confirm->clear();
    ShowStatus(QString());
    m_sheet->EnableButton(CPropShtMain::ButtonNext, true);
    m_sheet->EnableButton(CPropShtMain::ButtonCancel, true);
    // Back is left out of the wizard buttons above and disabled here too; the page has no
    // OnWizardBack of its own.
    m_sheet->EnableButton(CPropShtMain::ButtonBack, false);
}

// The flag tells the flow whether two empty texts are a deliberate empty password or fields not
// filled in.
int CPropPgUsrN::OnWizardNext()
{
    return TargetOf(Flow()->NewUserNext(m_login->text(), m_password->text(), m_confirm->text(), m_emptyPassword));
}

// Returning false keeps the wizard open, and the flow is then not told anything.
bool CPropPgUsrN::OnQueryCancel()
{
    if (!AskCancel())
        return false;
    Flow()->NewUserCancel();
    return true;
}
