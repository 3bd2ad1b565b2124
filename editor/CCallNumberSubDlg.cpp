/*
 * Edits the annotation and call number of one description in two text fields. OnInitDialog builds
 * the fields and fills them when FillFromDescription allows it, and SaveFields writes both back
 * into m_opis.
 */
#include "CCallNumberSubDlg.h"

#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"

#include <QFormLayout>

CCallNumberSubDlg::CCallNumberSubDlg()
    : COpisSubDlg(156)
{
}

void CCallNumberSubDlg::OnInitDialog()
{
    auto* form = new QFormLayout(this);
    m_annotation = new CVEYEdit(this);
    m_callNumber = new CVEYEdit(this);
    form->addRow(QStringLiteral("Adnotacja:"), m_annotation);
    form->addRow(QStringLiteral("Sygnatura:"), m_callNumber);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    if (FillFromDescription()) {
        m_annotation->setText(m_opis->annotation);
        m_callNumber->setText(m_opis->callNumber);
    }
}

QWidget* CCallNumberSubDlg::FocusWidget() const
{
    return m_annotation;
}

void CCallNumberSubDlg::SaveFields()
{
    // Before OnInitDialog the two edits are null pointers, so a page never opened must leave the
    // description as it is.
    if (!m_opis || !IsCreated())
        return;
    m_opis->annotation = m_annotation->text();
    m_opis->callNumber = m_callNumber->text();
}
