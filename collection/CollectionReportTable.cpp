#include "CollectionReportTable.h"

#include "ui/CVEYListCtrl.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

int CollectionReportTable::AddRow(const QStringList& cells, qint64 data)
{
    rows << cells;
    rowData << data;
    return int(rows.size()) - 1;
}

QString CollectionReportTable::Cell(int row, int column) const
{
    if (row < 0 || row >= rows.size())
        return QString();
    return rows[row].value(column);
}

int CollectionReportTable::FindRow(const QString& first) const
{
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].value(0) == first)
            return r;
    return -1;
}

void CollectionReportTable::FillList(CVEYListCtrl* list, int reserve) const
{
    if (!list)
        return;
    list->DeleteAllItems();
    const int client = std::max(list->viewport()->width(), list->width() - 4);
    const int width = std::max(client - reserve, 100);
    if (list->columnCount() == 0)
        for (int c = 0; c < columns.size(); ++c)
            list->InsertColumn(c, columns[c].title, columns[c].align, int(width * columns[c].fraction));
    for (int r = 0; r < rows.size(); ++r) {
        const int row = list->InsertItem(r, rows[r].value(0));
        for (int c = 1; c < columns.size(); ++c)
            list->SetItemText(row, c, rows[r].value(c));
        list->SetItemData(row, rowData.value(r));
    }
}
