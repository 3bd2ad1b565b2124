/*
 * Dialog that adds one arrears row or edits a stored one. exec fills the form before showing it
 * and gives up when a read fails; OnOK checks the fields, resolves the institution and saves.
 * m_row holds the row as it was read and changes only after a successful save, because Save
 * compares the stored row with it. An id of 0 in m_row means a new row throughout.
 */
#include "CArrearsEditDlg.h"

#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CArrearsEditDlg::CArrearsEditDlg(QWidget* parent, CSQLConnection* repository, int readerId, int arrearsId)
    : QDialog(parent), m_arrears(repository)
{
    m_row.id = arrearsId;
    m_row.readerId = readerId;
    m_school = new QComboBox(this);
    m_school->setEditable(true);
    // Without this, Enter would add the typed text to the list as an item that has no institution
    // id.
    m_school->setInsertPolicy(QComboBox::NoInsert);
    m_count = new CVEYEdit(this);
    m_count->SetType(2, true);
    m_count->setMaxLength(4);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Szkoła:"), m_school);
    form->addRow(QStringLiteral("Ilość:"), m_count);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_close = new QPushButton(QStringLiteral("&Zamknij"), this);
    CVEYEdit::MarkAsCancel(m_close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CArrearsEditDlg::OnOK);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns Rejected without showing the window when the form could not be filled; InitDialog has
// told the user why by then.
int CArrearsEditDlg::exec()
{
    if (!InitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CArrearsEditDlg::InitDialog()
{
    const bool editing = m_row.id != 0;
    setWindowTitle(editing ? QStringLiteral("Edycja zaległości") : QStringLiteral("Nowa zaległość"));
    m_school->clear();
    m_count->clear();
    m_schools.clear();
    // OK writes the institution chosen and every field: a form not filled whole is not offered.
    m_readFailed = true;
    if (!m_arrears.Schools(m_schools)) {
        Sql::TellReadFailure(QStringLiteral("listy szkół repozytorium"));
        return false;
    }
    for (const auto& s : std::as_const(m_schools))
        m_school->addItem(s.second, s.first);
    // The combo box selects its first item when items are added to an empty list. Undoing that
    // keeps a new row from silently getting the first institution.
    m_school->setCurrentIndex(-1);
    m_school->setEditText(QString());
    if (editing) {
        // Replaces the whole of m_row, the reader's id included, with the stored values; these are
        // what Save later compares against.
        const Loaded read = m_arrears.Load(m_row.id, m_row);
        if (read == Loaded::Failed) {
            Sql::TellReadFailure(QStringLiteral("zaległości"));
            return false;
        }
        if (read == Loaded::NoRow) {
            VeyMessageBox(QStringLiteral("Zaległość nie istnieje."), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
        const int index = m_school->findData(m_row.schoolId);
        if (index >= 0)
            m_school->setCurrentIndex(index);
        else
            m_school->setEditText(QString::number(m_row.schoolId));
        m_count->setText(QString::number(m_row.count));
    }
    m_readFailed = false;
    m_school->setFocus();
    return true;
}

void CArrearsEditDlg::OnOK()
{
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    // The text is read rather than the selected item, since the user may type a name or a number
    // without picking from the list.
    const QString school = m_school->currentText().trimmed();
    const QString count = m_count->text().trimmed();
    if (school.isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak nazwy szkoły!"), Vey::MB_OK | Vey::MB_ICONERROR);
        m_school->setFocus();
        return;
    }
    if (count.isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak ilości!"), Vey::MB_OK | Vey::MB_ICONERROR);
        m_count->setFocus();
        return;
    }
    const int schoolId = CArrears::FindSchool(m_schools, school);
    if (schoolId <= 0) {
        VeyMessageBox(QStringLiteral("Nie ma takiej szkoły w repozytorium!"), Vey::MB_OK | Vey::MB_ICONERROR);
        m_school->setFocus();
        return;
    }
    // The edits go into a copy. Written into m_row directly, they would also become the values
    // Save looks for in the stored row, and an edited row would never match.
    ArrearsRow row = m_row;
    row.schoolId = schoolId;
    row.count = count.toInt();
    bool changedElsewhere = false;
    // On failure the dialog stays open with m_row as it was. After a change made elsewhere,
    // another OK compares with the same old values, so the row has to be opened again.
    if (!m_arrears.Save(row, &m_row, &changedElsewhere)) {
        VeyMessageBox(changedElsewhere ? QStringLiteral("Nie zapisano zaległości: zaległość zmieniono lub usunięto w międzyczasie "
                                                        "(na innym stanowisku albo przy synchronizacji). Otwórz ją ponownie.")
                                       : QStringLiteral("Nie zapisano zaległości!"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // Takes over the id that Save set for a new row.
    m_row = row;
    accept();
}
