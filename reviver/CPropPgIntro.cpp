/*
 * Shows the wizard's greeting, with no input and nothing to store; it offers Next and Cancel and
 * leaves the handlers to the base class.
 */
#include "CPropPgIntro.h"

#include "CPropShtMain.h"

CPropPgIntro::CPropPgIntro(CPropShtMain* sheet)
    : CPropPage(sheet, QStringLiteral("Witamy w kreatorze podłączenia do bazy!"),
                QStringLiteral("Ten kreator pomoże skonfigurować połączenie z bazą SQL "))
{
    setObjectName(QStringLiteral("CPropPgIntro"));
    m_body->addStretch(1);
}

void CPropPgIntro::OnSetActive()
{
    m_sheet->SetWizardButtons(CPropShtMain::PSWIZB_NEXT);
    m_sheet->EnableButton(CPropShtMain::ButtonCancel, true);
}
