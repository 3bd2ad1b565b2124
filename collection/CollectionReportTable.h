#pragma once
// A table of a collection report as its dialog shows it and its printout prints it: column titles with
// alignment and share of the list's width, and rows of texts.

#include <QList>
#include <QString>
#include <QStringList>

class CVEYListCtrl;

struct CollectionReportTable {
    struct Column {
        QString title;
        Qt::Alignment align = Qt::AlignLeft;
        double fraction = 0; // of the list's client width less `reserve` pixels
    };
    QList<Column> columns;
    QList<QStringList> rows;
    QList<qint64> rowData; // item data of each row (0 when not given)

    int AddRow(const QStringList& cells, qint64 data = 0);
    // The cell's text; "" outside the table.
    QString Cell(int row, int column) const;
    // The first row whose first cell is the text, -1 when none.
    int FindRow(const QString& first) const;

    // Puts the rows into the list in place of its rows, and the columns when it has none yet; the widths
    // are fractions of the list's client width less `reserve` pixels.
    void FillList(CVEYListCtrl* list, int reserve = 16) const;
    // Widens the columns of a filled list that cut their texts, at the cost of those with room to spare.
    static void FitColumnsToTexts(CVEYListCtrl* list);
};
