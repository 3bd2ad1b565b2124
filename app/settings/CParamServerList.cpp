/*
 * Lists the servers in one column and adds buttons for adding, editing, deleting and testing. The
 * base page makes that column from ColumnTitle and does the filling and the moving of rows. Adding
 * and editing are left to the host's dialog, and the list is read again only when it returns true;
 * deleting runs its own SQL statement after a question. The handlers other than OnAdd start from
 * SelectedId, so they act on the row selected at that moment.
 */
#include "CParamServerList.h"

#include "CParamHost.h"
#include "db/CSQLQuery.h"
#include "ui/CVEYListCtrl.h"
#include "db/VeyMessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>

CParamServerList::CParamServerList(CParamHost& host, QWidget* parent)
    : CParamListPage(host, 359, QStringLiteral("Lista serwerów"), COrderedTable::Servers, parent)
{
}

CParamServerList::~CParamServerList() = default;

void CParamServerList::CreateControls()
{
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(id));
        buttons->addWidget(b);
        return b;
    };
    m_add = button("Dodaj", "1673");
    m_edit = button("Edytuj", "1671");
    m_delete = button("Usuń", "1672");
    m_test = button("Test", "1684");
    buttons->addStretch(1);
    CreateList(QStringLiteral("1670"), buttons);
    m_list->setObjectName(QStringLiteral("1669"));
    connect(m_add, &QPushButton::clicked, this, &CParamServerList::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CParamServerList::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CParamServerList::OnDelete);
    connect(m_test, &QPushButton::clicked, this, &CParamServerList::OnTest);
}

void CParamServerList::OnAdd()
{
    if (m_host.RunServerDialog(this, 0))
        Fill();
}

void CParamServerList::OnEdit()
{
    const int id = SelectedId();
    // With nothing selected the click is ignored, whereas OnDelete shows a message in the same
    // case.
    if (id < 0)
        return;
    if (m_host.RunServerDialog(this, id))
        Fill();
}

void CParamServerList::OnDelete()
{
    const int id = SelectedId();
    if (id < 0) {
        VeyMessageBox(QStringLiteral("Nie zaznaczono elementu do usunięcia"));
        return;
    }
    // Any answer other than IDYES ends the method before the table is touched.
    if (VeyMessageBox(QStringLiteral("Czy usunąć informacje o serwerze: ") + SelectedText(),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    CSQLQuery q;
    q.SetConnection(&MainConnection());
    // id is an int that is not negative here, so arg puts in digits only. The error text is read
    // before Close ends the query.
    if (!q.Execute(QStringLiteral("DELETE FROM SERVER WHERE SRV_ID = %1").arg(id)))
        VeyMessageBox(QStringLiteral("Nie usunięto informacji o serwerze.\n\n") + q.GetErrorText(), Vey::MB_OK | Vey::MB_ICONERROR);
    q.Close();
    // Runs after a failed delete as well, so the list shows what the table still holds.
    Fill();
}

// Names the server only; no connection is made.
void CParamServerList::OnTest()
{
    if (SelectedId() < 0)
        return;
    VeyMessageBox(QStringLiteral("Testowanie połączenia z zerwerem: ") + SelectedText());
}
