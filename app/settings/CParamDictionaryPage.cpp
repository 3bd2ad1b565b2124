/*
 * Runs one ordered dictionary list, with the table, texts, object names and item kind all taken
 * from the Definition passed in. Each button handler first checks the selection, then the fixed
 * entry where the definition asks for it, and only then opens a dialog or touches the table. After
 * a change the list is filled again from the database instead of being patched in place.
 */
#include "CParamDictionaryPage.h"

#include "CDictionaryItemDlg.h"
#include "ui/CVEYListCtrl.h"
#include "ParamPageRules.h"
#include "db/VeyMessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>

CParamDictionaryPage::CParamDictionaryPage(CParamHost& host, const Definition& definition, QWidget* parent)
    : CParamListPage(host, definition.dialogId, QString::fromUtf8(definition.caption), definition.kind, parent)
    , m_def(definition)
{
}

CParamDictionaryPage::~CParamDictionaryPage() = default;

void CParamDictionaryPage::CreateControls()
{
    auto* buttons = new QHBoxLayout;
    // Each call appends to the row, so the order of the three calls below is the order on screen.
    auto button = [&](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(id));
        buttons->addWidget(b);
        return b;
    };
    m_add = button("Dodaj", m_def.buttonIds[0]);
    m_edit = button("Edytuj", m_def.buttonIds[1]);
    m_delete = button("Usuń", m_def.buttonIds[2]);
    buttons->addStretch(1);
    // m_list is used right after this call, so the list has to be created before it gets its
    // object name.
    CreateList(QLatin1String(m_def.spinId), buttons);
    m_list->setObjectName(QLatin1String(m_def.listId));
    connect(m_add, &QPushButton::clicked, this, &CParamDictionaryPage::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CParamDictionaryPage::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CParamDictionaryPage::OnDelete);
}

QString CParamDictionaryPage::SpinNothingSelected() const
{
    return QString::fromUtf8(m_def.spinNothingSelected);
}

QString CParamDictionaryPage::ColumnTitle() const
{
    return QString::fromUtf8(m_def.heading);
}

bool CParamDictionaryPage::RunItemDialog(bool isNew, int id, const QString& text)
{
    // A set hook replaces the dialog completely, and its answer decides whether the caller refills
    // the list.
    if (m_runItemDialog)
        return m_runItemDialog(m_def.itemKind, isNew, id, text);
    CDictionaryItemDlg dlg(&MainConnection(), this);
    dlg.m_nKind = m_def.itemKind;
    // Mode 1 adds an entry and mode 0 edits the one with the given id; OnAdd passes id 0 and an
    // empty text.
    dlg.m_nMode = isNew ? 1 : 0;
    dlg.m_nId = id;
    dlg.m_strText = text;
    return dlg.exec() == QDialog::Accepted;
}

void CParamDictionaryPage::OnAdd()
{
    if (RunItemDialog(true, 0, QString()))
        Fill();
}

void CParamDictionaryPage::OnEdit()
{
    const int id = SelectedId();
    // A negative id means that no row is selected.
    if (id < 0) {
        VeyMessageBox(QString::fromUtf8(m_def.nothingSelected), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    const QString text = SelectedText();
    // The fixed entry is recognised by its text, not by its id, and only on a page whose
    // definition sets the flag.
    if (m_def.setBooksFixed && ParamRules::IsSetBooksKind(text)) {
        VeyMessageBox(QStringLiteral("Tego rodzaju książki nie można zmodyfikować"),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    if (RunItemDialog(false, id, text))
        Fill();
}

void CParamDictionaryPage::OnDelete()
{
    const int id = SelectedId();
    if (id < 0) {
        VeyMessageBox(QString::fromUtf8(m_def.nothingSelected), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    if (m_def.setBooksFixed && ParamRules::IsSetBooksKind(SelectedText())) {
        VeyMessageBox(QStringLiteral("Tego rodzaju książki nie można usunąć"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    const COrderedTable table = Table();
    // A failed look-up also counts as in use, so a database error ends here with the in-use
    // message and the row stays.
    if (table.IsInUse(id)) {
        VeyMessageBox(QString::fromUtf8(m_def.inUse));
        return;
    }
    // A failure is reported inside the call, so the result is not looked at. The list is refilled
    // either way, to show what the table now holds.
    DeleteOrderedRow(table, id, QStringLiteral("pozycji"));
    Fill();
}
