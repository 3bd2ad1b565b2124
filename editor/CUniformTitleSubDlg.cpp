/*
 * Builds a block of edits from a table of fields and moves text between the edits and the strings
 * the table points to. m_fields and m_edits run parallel: Build fills both, and Load, Save and
 * Edit rely on equal indexes. The page binds the table to its description, so Load reads that
 * description and Save writes straight into it.
 */
#include "CUniformTitleSubDlg.h"

#include "CDescriptionEditorDlg.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// Meant to run once per form: m_fields is replaced but m_edits is appended to, so a second run
// would break the pairing of indexes.
void UniformTitleForm::Build(QWidget* parent, const QVector<UniformTitleField>& fields, const QString& groupCaption)
{
    m_fields = fields;
    QWidget* host = parent;
    if (!groupCaption.isEmpty()) {
        m_group = new QGroupBox(groupCaption, parent);
        host = m_group;
    }
    auto* grid = new QGridLayout(host);
    int row = 0;
    for (int i = 0; i < m_fields.size(); ++i) {
        auto* edit = new CVEYEdit(host);
        edit->setObjectName(QStringLiteral("c%1").arg(m_fields[i].control));
        m_edits.append(edit);
        if (i == UniformTitleFields::Indicator) {
            // The small box before the title: one digit.
            edit->SetType(15, true);
            edit->SetAllowedChars(UniformTitleFields::kIndicatorChars);
            edit->setMaxLength(1);
            edit->setFixedWidth(28);
            // The indicator takes no row of its own and its label is not shown. It sits in column
            // 1 of row 0, where the title leaves room by starting in column 2; the other edits
            // span both columns.
            grid->addWidget(edit, 0, 1);
            continue;
        }
        grid->addWidget(new QLabel(m_fields[i].label, host), row, 0);
        grid->addWidget(edit, row, i == UniformTitleFields::Title ? 2 : 1, 1, i == UniformTitleFields::Title ? 1 : 2);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    // By now row is the first unused one, so the spare height goes below the last edit.
    grid->setRowStretch(row, 1);
    if (m_group) {
        auto* outer = new QVBoxLayout(parent);
        outer->addWidget(m_group);
    }
}

void UniformTitleForm::Load()
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_edits[i]->setText(*m_fields[i].text);
}

void UniformTitleForm::Save()
{
    for (int i = 0; i < m_fields.size(); ++i)
        *m_fields[i].text = m_edits[i]->text();
}

// Finds an edit by its control number and gives null when no field has that number.
CVEYEdit* UniformTitleForm::Edit(int control) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].control == control)
            return m_edits[i];
    return nullptr;
}

CUniformTitleSubDlg::CUniformTitleSubDlg()
    : COpisSubDlg(CDescriptionEditorDlg::TPL_UNIFORM_TITLE)
{
}

void CUniformTitleSubDlg::OnInitDialog()
{
    m_form.Build(this, UniformTitleFields::Of(*m_opis));
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // Filled also for a new description, whose texts are empty.
    m_form.Load();
}

void CUniformTitleSubDlg::SaveFields()
{
    if (!m_opis || !IsCreated())
        return;
    m_form.Save();
}

QWidget* CUniformTitleSubDlg::FocusWidget() const
{
    return m_form.Edit(1023);
}
