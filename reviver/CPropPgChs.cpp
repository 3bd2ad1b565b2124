/*
 * Asks which of two roads the wizard takes and records the answer for the later pages. Clicks on
 * the radio buttons keep m_choice up to date, and OnWizardNext copies it to Flow()->m_createNew.
 * The server page and the login page read that flag to choose their texts, defaults and controls,
 * so it has to be written before either is shown.
 */
#include "CPropPgChs.h"

#include "CPropShtMain.h"
#include "SetupWizardFlow.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QToolButton>

CPropPgChs::CPropPgChs(CPropShtMain* sheet)
    : CPropPage(sheet, QStringLiteral("Sposób podłączenia do bazy"), QStringLiteral("Wybierz sposób podłączenia do bazy:"))
{
    setObjectName(QStringLiteral("CPropPgChs"));
    // Both radio buttons have the page as parent, so Qt makes them exclusive without a button
    // group.
    auto* grid = new QGridLayout;
    m_create = new QRadioButton(QStringLiteral("Utworzenie nowej bazy i/lub nowego użytkownika"), this);
    m_create->setObjectName(QStringLiteral("choiceCreate"));
    m_connect = new QRadioButton(QStringLiteral("Podłączenie do już istniejącej bazy"), this);
    m_connect->setObjectName(QStringLiteral("choiceConnect"));
    grid->addWidget(m_create, 0, 0);
    grid->addWidget(HintButton(QStringLiteral("hintCreate"), QStringLiteral("Utworzenie nowej bazy i/lub nowego użytkownika"),
                               QStringLiteral("Wybierz tę opcję, jeśli zainstalowałeś właśnie nowe stanowisko serwerowe, "
                                              "czyli w wypadku, gdy na tym komputerze zainstalowany jest serwer SQL. Jeśli "
                                              "kreator odnajdzie starą bazę danych programu, to utworzy do niej połączenie. "
                                              "Przy okazji tworzenia połączenia można utworzyć nowego użytkownika SQL, "
                                              "który będzie miał dostęp do programu. ")),
                    0, 1);
    grid->addWidget(m_connect, 1, 0);
    grid->addWidget(HintButton(QStringLiteral("hintConnect"), QStringLiteral("Podłączenie do istniejącej bazy danych"),
                               QStringLiteral("Wybierz tę opcję, jeśli chcesz podłączyć zwykłe stanowisko pracy "
                                              "bibliotekarza. Zwróć uwagę, że najpierw musisz utworzyć bazę danych na "
                                              "serwerze (służy do tego pierwsza opcja).")),
                    1, 1);
    grid->setColumnStretch(0, 1);
    m_body->addLayout(grid);
    m_body->addStretch(1);
    connect(m_create, &QRadioButton::clicked, this, [this] { m_choice = true; });
    connect(m_connect, &QRadioButton::clicked, this, [this] { m_choice = false; });
}

// Creating is the preselected road. setChecked does not emit clicked, so m_choice has to be set by
// hand to match the button. As this runs once, a later return to the page keeps the user's choice.
void CPropPgChs::OnInitDialog()
{
    m_choice = true;
    m_create->setChecked(true);
}

void CPropPgChs::OnSetActive()
{
    // No way back to the welcome page.
    m_sheet->SetWizardButtons(CPropShtMain::PSWIZB_NEXT);
    m_sheet->EnableButton(CPropShtMain::ButtonNext, true);
    m_sheet->EnableButton(CPropShtMain::ButtonCancel, true);
}

// Commits the choice only on Next. Picking the connect button gives m_choice false, then
// m_createNew false, and the server page hides its folder buttons. The target is fixed here,
// without asking the flow.
int CPropPgChs::OnWizardNext()
{
    Flow()->m_createNew = m_choice;
    return CPropShtMain::PageBase;
}
