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
    FitColumnsToTexts(list);
}

// A column too narrow for its texts (a longer name of a kind, a larger font) takes the room it lacks from
// the columns that have more than they need; what none can give widens the list's content, which then
// scrolls rather than cut a text.
void CollectionReportTable::FitColumnsToTexts(CVEYListCtrl* list)
{
    const int count = list->columnCount();
    QList<int> need(count), spare(count);
    int lacking = 0, spared = 0;
    for (int c = 0; c < count; ++c) {
        need[c] = std::max(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c),
                           list->horizontalHeader()->sectionSizeHint(c));
        const int width = list->columnWidth(c);
        lacking += std::max(0, need[c] - width);
        spare[c] = std::max(0, width - need[c]);
        spared += spare[c];
    }
    if (lacking == 0)
        return;
    const int taken = std::min(lacking, spared);
    for (int c = 0; c < count; ++c) {
        const int width = list->columnWidth(c);
        if (width < need[c])
            list->setColumnWidth(c, need[c]);
        else if (spared > 0)
            list->setColumnWidth(c, width - spare[c] * taken / spared);
    }
}
