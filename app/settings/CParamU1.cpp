/*
 * Shows five loan periods and a return mode and moves them between controls and plain integer
 * fields. The sheet fills the fields before it creates the page's controls; OnInitDialog copies
 * them into the controls, and OnKillActive copies them back when the user changes tab or presses
 * OK. A page that was never opened keeps the loaded numbers, and the sheet stores those.
 */
#include "CParamU1.h"

#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"
#include "ParamPageRules.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

CParamU1::CParamU1(CParamHost& host, QWidget* parent)
    : CParamPage(host, 131, QStringLiteral("Okresy wypożyczeń"), parent)
{
}

CParamU1::~CParamU1() = default;

void CParamU1::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Okresy wypożyczeń "), this);
    auto* form = new QFormLayout(group);
    auto add = [&](const char* id, const char* label) {
        auto* edit = new CVEYEdit(group);
        edit->setObjectName(QLatin1String(id));
        form->addRow(new QLabel(QString::fromUtf8(label), group), edit);
        return edit;
    };
    m_editStudents = add("1008", "dla uczniów");
    m_editTeachers = add("1023", "dla nauczycieli");
    m_editSetBooks = add("1032", "dla lektur");
    m_editPeriodicals = add("1035", "dla czasopism");
    m_editTextbooks = add("1024", "dla podręczników");
    layout->addWidget(group);
    m_returnMode = new CVEYCheckBox(QStringLiteral("Alternatywny sposób zwrotu z listy czytelników"), this);
    m_returnMode->setObjectName(QStringLiteral("1044"));
    layout->addWidget(m_returnMode);
    layout->addStretch(1);
}

void CParamU1::OnInitDialog()
{
    CParamPage::OnInitDialog();
    const std::pair<CVEYEdit*, int> edits[] = {{m_editStudents, m_nStudents},
                                               {m_editTeachers, m_nTeachers},
                                               {m_editSetBooks, m_nSetBooks},
                                               {m_editPeriodicals, m_nPeriodicals},
                                               {m_editTextbooks, m_nTextbooks}};
    for (const auto& [edit, value] : edits) {
        edit->SetType(2);
        edit->SetRange(ParamRules::kLoanDaysMin, ParamRules::kLoanDaysMax);
        edit->setText(QString::number(value));
    }
    // Only 1 ticks the box. A stored 2 shows as unticked, and leaving the page then replaces it
    // with the box's own state.
    m_returnMode->SetCheck(m_nReturnMode == 1 ? 1 : 0);
}

bool CParamU1::OnKillActive()
{
    CVEYEdit* const edits[] = {m_editStudents, m_editTeachers, m_editSetBooks, m_editPeriodicals, m_editTextbooks};
    // All five are checked before a field is written, so a refusal leaves the old numbers whole
    // and the sheet stays on this tab.
    for (CVEYEdit* edit : edits)
        if (!edit->IsValid(false))
            return false;
    // toInt() turns unreadable text into 0, so these lines count on the check above.
    m_nStudents = m_editStudents->text().toInt();
    m_nTeachers = m_editTeachers->text().toInt();
    m_nSetBooks = m_editSetBooks->text().toInt();
    m_nPeriodicals = m_editPeriodicals->text().toInt();
    m_nTextbooks = m_editTextbooks->text().toInt();
    m_nReturnMode = m_returnMode->GetCheck();
    return true;
}
