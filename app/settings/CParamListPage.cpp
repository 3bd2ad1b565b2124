/*
 * Shows an ordered table as list rows and lets two arrows move the selected row.
 * CParamPage::EnsureCreated first calls CreateControls, where pages such as CParamKsinw call
 * CreateList, and then OnInitDialog, which adds the columns, sets their widths and fills the rows.
 * Each row carries its table id as item data, so a row can be identified wherever it stands.
 * OnSpin changes the list before the table and returns to the table's state when the exchange
 * fails.
 */
#include "CParamListPage.h"

#include "ui/CVEYListCtrl.h"
#include "db/VeyMessageBox.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

CParamListPage::CParamListPage(CParamHost& host, int dialogId, const QString& caption, COrderedTable::Kind kind,
                               QWidget* parent)
    : CParamPage(host, dialogId, caption, parent)
    , m_kind(kind)
{
}

CParamListPage::~CParamListPage() = default;

void CParamListPage::CreateList(const QString& spinId, QLayout* buttons)
{
    auto* layout = new QGridLayout(this);
    m_list = new CVEYListCtrl(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 0, 0);

    auto* spin = new QWidget(this);
    spin->setObjectName(spinId);
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    m_spinUp = new QToolButton(spin);
    m_spinUp->setArrowType(Qt::UpArrow);
    m_spinDown = new QToolButton(spin);
    m_spinDown->setArrowType(Qt::DownArrow);
    spinLayout->addWidget(m_spinUp);
    spinLayout->addWidget(m_spinDown);
    spinLayout->addStretch(1);
    layout->addWidget(spin, 0, 1);
    // The button layout spans the list and the spin, and adding it here makes the page's layout
    // its owner.
    layout->addLayout(buttons, 1, 0, 1, 2);
    connect(m_spinUp, &QToolButton::clicked, this, [this] { OnSpin(-1); });
    connect(m_spinDown, &QToolButton::clicked, this, [this] { OnSpin(1); });
}

void CParamListPage::AddColumns()
{
    m_list->InsertColumn(0, ColumnTitle());
    m_list->horizontalHeader()->setStretchLastSection(false);
}

void CParamListPage::ApplyColumnWidths()
{
    // Does nothing until the one column exists, since a resize can come before OnInitDialog.
    if (m_list && m_list->columnCount() == 1)
        m_list->setColumnWidth(0, qMax(0, m_list->viewport()->width() - 16));
}

void CParamListPage::OnInitDialog()
{
    CParamPage::OnInitDialog();
    // The columns must exist before widths are set and rows are filled, because Fill writes its
    // texts into columns by number.
    AddColumns();
    ApplyColumnWidths();
    Fill();
}

void CParamListPage::resizeEvent(QResizeEvent* event)
{
    CParamPage::resizeEvent(event);
    ApplyColumnWidths();
}

void CParamListPage::showEvent(QShowEvent* event)
{
    CParamPage::showEvent(event);
    ApplyColumnWidths();
}

void CParamListPage::Fill()
{
    if (!m_list)
        return;
    m_list->DeleteAllItems();
    QList<COrderedTable::Row> rows;
    Table().Fill(rows);
    for (const COrderedTable::Row& row : rows) {
        // Inserting at the current count keeps the table's order; value(0) gives an empty string
        // for a row without texts.
        const int index = m_list->InsertItem(m_list->GetItemCount(), row.texts.value(0));
        for (int c = 1; c < row.texts.size(); ++c)
            m_list->SetItemText(index, c, row.texts[c]);
        m_list->SetItemData(index, row.id);
    }
}

COrderedTable CParamListPage::Table()
{
    return COrderedTable(m_kind, &MainConnection());
}

int CParamListPage::SelectedId() const
{
    const int row = m_list ? m_list->GetSelectedItem() : -1;
    return row < 0 ? -1 : int(m_list->GetItemData(row));
}

QString CParamListPage::SelectedText() const
{
    const int row = m_list ? m_list->GetSelectedItem() : -1;
    return row < 0 ? QString() : m_list->GetItemText(row, 0);
}

void CParamListPage::OnSpin(int step)
{
    const int row = m_list->GetSelectedItem();
    if (row < 0) {
        VeyMessageBox(SpinNothingSelected());
        return;
    }
    // A negative step moves up by one, any other moves down by one; at either end of the list the
    // click does nothing.
    const int target = row + (step < 0 ? -1 : 1);
    if (target < 0 || target >= m_list->GetItemCount())
        return;

    // The list first: the two rows exchange their texts and ids, the moved row keeps the selection.
    m_list->setFocus();
    // With id 7 above id 9, moving 9 up or moving 7 down both end in SwapNumbers(7, 9): the id
    // that stood higher goes first.
    const qint64 idMoved = m_list->GetItemData(row);
    const qint64 idOther = m_list->GetItemData(target);
    for (int c = 0; c < m_list->columnCount(); ++c) {
        const QString moved = m_list->GetItemText(row, c);
        m_list->SetItemText(row, c, m_list->GetItemText(target, c));
        m_list->SetItemText(target, c, moved);
    }
    // The ids must change places along with the texts, or SelectedId would return the id of the
    // other row.
    m_list->SetItemData(row, idOther);
    m_list->SetItemData(target, idMoved);
    m_list->SelectItem(target);
    m_list->setCurrentCell(target, 0);
    m_list->scrollToItem(m_list->item(target, 0));

    // Then the order numbers. When they cannot be exchanged the list shows the table as it is.
    if (!(step < 0 ? Table().SwapNumbers(int(idOther), int(idMoved)) : Table().SwapNumbers(int(idMoved), int(idOther)))) {
        // Fill rebuilds the rows from the table, so the moved row is looked up by its id and
        // selected where it now stands.
        Fill();
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            if (m_list->GetItemData(r) == idMoved)
                m_list->SelectItem(r);
    }
}
