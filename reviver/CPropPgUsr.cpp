/*
 * Takes the login and password for the server and passes them to the flow, which decides whether
 * the wizard moves on. The road in Flow()->m_createNew selects the subtitle, the default login and
 * the wording of the warning. The login is locked behind a checkbox, and two radio buttons choose
 * between an empty and a typed password. The password field is emptied on each showing, so a
 * password never stays in it from one visit to the next.
 */
#include "CPropPgUsr.h"

#include "CPropShtMain.h"
#include "SetupWizardFlow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

// The subtitle is left empty here, because the road can still change before the page is shown.
CPropPgUsr::CPropPgUsr(CPropShtMain* sheet) : CPropPage(sheet, QStringLiteral("Logowanie do bazy"), QString())
{
    setObjectName(QStringLiteral("CPropPgUsr"));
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
    grid->addWidget(m_loginOption, 0, 0);
    grid->addWidget(m_login, 0, 1);
    grid->addWidget(
        HintButton(QStringLiteral("hintLogin"), QStringLiteral("Użytkownik"),
                   QStringLiteral("Domyślnie „postgres”, czyli administrator serwera SQL. Nie należy zmieniać tej opcji poza "
                                  "bardzo szczególnymi wypadkami. Podany użytkownik musi mieć uprawnienia do tworzenia baz "
                                  "danych na danym serwerze.")),
        0, 2);
    grid->addWidget(m_empty, 1, 0, 1, 2);
    grid->addWidget(m_enter, 2, 0, 1, 2);
    grid->addWidget(m_passwordLabel, 3, 0);
    grid->addWidget(m_password, 3, 1);
    grid->addWidget(
        HintButton(QStringLiteral("hintPassword"), QStringLiteral("Wprowadzanie hasła"),
                   QStringLiteral("Tutaj podaje się hasło wybranego użytkownika (domyślnie „postgres”). Hasło dla "
                                  "użytkownika „postgres” nadaje osoba, która instalowała serwer SQL. Jeśli nie zna się tego "
                                  "hasła, to należy skontaktować się z tą osobą. Osoba zarządzająca takim serwerem może "
                                  "zmienić hasło poleceniem „\\password postgres” programu psql.")),
        3, 2);
    grid->setColumnStretch(1, 1);
    m_body->addLayout(grid);
    m_body->addStretch(1);

    // A tick unlocks the login only after the warning is confirmed. Refusing or unticking restores
    // the default. The handler hangs on clicked, which setChecked does not emit, so taking the
    // tick back does not call it again.
    connect(m_loginOption, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) {
            const QString question =
                Flow()->m_createNew
                    ? QStringLiteral("UWAGA! \r\nZ funkcji zmiany nazwy administratora SQL serwera nie należy korzystać "
                                     "bez uzasadnionej potrzeby! \r\nCzy włączyć tę funkcję?")
                    : QStringLiteral("UWAGA! \r\nZ funkcji zmiany nazwy użytkownika nie należy korzystać bez "
                                     "uzasadnionej potrzeby! \r\nCzy włączyć tę funkcję?");
            if (AskWarning(question)) {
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

QString CPropPgUsr::RoadSubtitle() const
{
    return Flow()->m_createNew ? QStringLiteral("Wpisz nazwę administratora i hasło dla logowania \ndo bazy:")
                               : QStringLiteral("Wpisz nazwę użytkownika i hasło dla logowania \ndo bazy:");
}

// Reads the road at the time of the call, so the default login is the one for the road in force at
// that moment.
void CPropPgUsr::ResetLogin()
{
    m_login->setText(Flow()->DefaultLogin(Flow()->m_createNew));
    m_login->setEnabled(false);
}

// Keeps the flag, the field and its label in step. The text is cleared in both directions, so a
// password typed before switching to the empty one is not sent along. The radio buttons are not
// touched; the caller or the click has set them.
void CPropPgUsr::SetEmptyPassword(bool empty)
{
    m_emptyPassword = empty;
    m_password->clear();
    m_password->setEnabled(!empty);
    m_passwordLabel->setEnabled(!empty);
}

void CPropPgUsr::OnInitDialog()
{
    SubtitleLabel()->setText(RoadSubtitle());
    // The count lives in the flow and is zeroed here on the first showing only, not each time the
    // page comes up again.
    Flow()->m_refusedLogins = 0;
    // Checking the button in code emits no clicked, so SetEmptyPassword has to be called as well.
    m_empty->setChecked(true);
    SetEmptyPassword(true);
    m_loginOption->setChecked(false);
    ResetLogin();
}

void CPropPgUsr::OnSetActive()
{
    m_sheet->SetWizardButtons(CPropShtMain::PSWIZB_BACK | CPropShtMain::PSWIZB_NEXT);
    // Refreshed on each showing, since the user may have gone back and changed the road.
    SubtitleLabel()->setText(RoadSubtitle());
    // The password has to be typed again on each showing, also after an attempt that kept the
    // page. The choice between empty and typed stays.
    m_password->clear();
    ShowStatus(QString());
    m_sheet->EnableButton(CPropShtMain::ButtonNext, true);
    m_sheet->EnableButton(CPropShtMain::ButtonBack, true);
    m_sheet->EnableButton(CPropShtMain::ButtonCancel, true);
}

// The flag goes along with the text because an empty text alone is ambiguous: it can mean a chosen
// empty password or a field left blank. Login and password are passed as typed, spaces included.
int CPropPgUsr::OnWizardNext()
{
    return TargetOf(Flow()->LoginNext(m_login->text(), m_password->text(), m_emptyPassword));
}

int CPropPgUsr::OnWizardBack()
{
    return TargetOf(Flow()->LoginBack());
}

// LoginCancel is called only once the user has agreed to end the wizard.
bool CPropPgUsr::OnQueryCancel()
{
    if (!AskCancel())
        return false;
    Flow()->LoginCancel();
    return true;
}
