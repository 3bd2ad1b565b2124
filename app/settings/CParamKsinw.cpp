/*
 * Builds a list page with four columns for the inventory books and the buttons that add, edit and
 * delete a book. The base classes call CreateControls, AddColumns and ApplyColumnWidths, fill the
 * list and move its rows, while this class supplies the buttons, the columns and the rules for
 * deletion. OnEdit and OnDelete work on the id kept with the selected row, and the list is read
 * again after a change.
 */
#include "CParamKsinw.h"

#include "CParamHost.h"
#include "ui/CVEYListCtrl.h"
#include "ParamPageRules.h"
#include "db/VeyMessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>

CParamKsinw::CParamKsinw(CParamHost& host, QWidget* parent)
    : CParamListPage(host, 227, QStringLiteral("Księgi inwentarzowe"), COrderedTable::InventoryBooks, parent)
{
}

CParamKsinw::~CParamKsinw() = default;

void CParamKsinw::CreateControls()
{
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(id));
        buttons->addWidget(b);
        return b;
    };
    m_add = button("Dodaj", "1376");
    m_edit = button("Edytuj", "1377");
    m_delete = button("Usuń", "1327");
    buttons->addStretch(1);
    CreateList(QStringLiteral("1379"), buttons);
    // m_list exists only once CreateList has run, so its name is set here and not with the
    // buttons.
    m_list->setObjectName(QStringLiteral("1378"));
    connect(m_add, &QPushButton::clicked, this, &CParamKsinw::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CParamKsinw::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CParamKsinw::OnDelete);
}

void CParamKsinw::AddColumns()
{
    m_list->InsertColumn(0, QStringLiteral("Nazwa"), Qt::AlignLeft);
    m_list->InsertColumn(1, QStringLiteral("Wyr.lit."), Qt::AlignLeft);
    m_list->InsertColumn(2, QStringLiteral("Ost num.ub."), Qt::AlignRight);
    m_list->InsertColumn(3, QStringLiteral("Wart.ub."), Qt::AlignRight);
}

void CParamKsinw::ApplyColumnWidths()
{
    // A resize can come before the list or its columns exist, so the widths wait until all four
    // columns are there.
    if (!m_list || m_list->columnCount() != 4)
        return;
    const int w = qMax(0, m_list->viewport()->width() - 16);
    // The shares add up to 1: a viewport 416 pixels wide leaves 400, split into 160, 60, 100 and
    // 80.
    const double share[4] = {0.4, 0.15, 0.25, 0.2};
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, int(share[c] * w));
}

void CParamKsinw::OnAdd()
{
    if (m_host.RunInventoryBookDialog(this, &MainConnection(), true, 0))
        Fill();
}

void CParamKsinw::OnEdit()
{
    const int id = SelectedId();
    if (id < 0) {
        VeyMessageBox(QStringLiteral("Nie wybrano księgi inwentarzowej"));
        return;
    }
    if (m_host.RunInventoryBookDialog(this, &MainConnection(), false, id))
        Fill();
}

void CParamKsinw::OnDelete()
{
    const int id = SelectedId();
    if (id < 0) {
        VeyMessageBox(QStringLiteral("Nie wybrano księgi inwentarzowej"));
        return;
    }
    // The main book is recognised by its text in the first column, not by its id.
    if (ParamRules::IsMainInventoryBook(SelectedText())) {
        VeyMessageBox(QStringLiteral("Głównej księgi inwentarzowej nie można usunąć."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    const COrderedTable table = Table();
    if (table.IsInUse(id)) {
        VeyMessageBox(QStringLiteral("Księga inwentarzowa ma egzemplarze - nie można usunąć"));
        return;
    }
    if (table.IsNamedByStocktaking(id)) {
        VeyMessageBox(QStringLiteral("Księgę inwentarzową wymienia skontrum - nie można usunąć"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    // Reached only when none of the checks above has refused; the list is filled again whatever
    // the outcome.
    DeleteOrderedRow(table, id, QStringLiteral("księgi inwentarzowej"));
    Fill();
}
