/*
 * Edits the scale and the coordinates of a cartographic description, on one of two levels.
 * ScaleField and CoordinatesField choose the target by m_nLevelFlag, and loading and saving both
 * go through them, so text returns to the field it came from. OnBuildCoordinates only changes the
 * edit; the description gets the result with the next SaveFields.
 */
#include "CCartographicSubDlg.h"

#include "CDescriptionEditorDlg.h"
#include "CPropWsp.h"
#include "GeoCoordinates.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

CCartographicSubDlg::CCartographicSubDlg()
    : COpisSubDlg(CDescriptionEditorDlg::TPL_CARTOGRAPHIC)
{
}

// Level flag 1 selects scale2, any other value scale. The pointer leads into m_opis, so callers
// make sure of a description first, as SaveFields does.
QString* CCartographicSubDlg::ScaleField() const
{
    return m_nLevelFlag == 1 ? &m_opis->scale2 : &m_opis->scale;
}

QString* CCartographicSubDlg::CoordinatesField() const
{
    return m_nLevelFlag == 1 ? &m_opis->coordinates2 : &m_opis->coordinates;
}

void CCartographicSubDlg::OnInitDialog()
{
    auto* grid = new QGridLayout(this);
    m_scale = new CVEYEdit(this);
    m_scale->setObjectName(QStringLiteral("c1879"));
    m_build = new QPushButton(QStringLiteral("Ozn. wsp. geograficznych..."), this);
    m_build->setObjectName(QStringLiteral("c1912"));
    m_build->setAutoDefault(false);
    m_coordinates = new QPlainTextEdit(this);
    m_coordinates->setObjectName(QStringLiteral("c1878"));
    grid->addWidget(new QLabel(QStringLiteral("Oznaczenie skali:"), this), 0, 0);
    grid->addWidget(m_scale, 0, 1);
    grid->addWidget(m_build, 1, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_coordinates, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    connect(m_build, &QPushButton::clicked, this, &CCartographicSubDlg::OnBuildCoordinates);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    if (FillFromDescription()) {
        m_scale->setText(*ScaleField());
        m_coordinates->setPlainText(*CoordinatesField());
    }
}

void CCartographicSubDlg::SaveFields()
{
    if (!m_opis || !IsCreated())
        return;
    *ScaleField() = m_scale->text();
    *CoordinatesField() = m_coordinates->toPlainText();
}

QWidget* CCartographicSubDlg::FocusWidget() const
{
    return m_scale;
}

void CCartographicSubDlg::OnBuildCoordinates()
{
    // The text is read once, before the sheet runs: it decides the sheet's mode and is also what
    // the built range is appended to. Cancel leaves the edit alone.
    const QString text = m_coordinates->toPlainText();
    CPropWsp sheet(GeoCoordinates::ModeFor(text));
    if (sheet.exec() != QDialog::Accepted)
        return;
    m_coordinates->setPlainText(GeoCoordinates::Append(text, sheet.Result()));
}
