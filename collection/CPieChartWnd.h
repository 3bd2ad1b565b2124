#pragma once
// The pie chart of the collection structure report: the copies of each book kind as slices with their
// counts and shares and a legend, drawn by the statistics grid's pie view.

#include "ui/CVEYStatGrid.h"

#include <QList>
#include <QStringList>

class CPieChartWnd : public CVEYStatGrid {
    Q_OBJECT
public:
    explicit CPieChartWnd(QWidget* parent = nullptr);
    ~CPieChartWnd() override;

    // The values with their labels; the positive ones become slices.
    void SetData(const QString& title, const QStringList& labels, const QList<int>& values);
    int SliceCount() const { return GetChartData().GetCount(); }
};
