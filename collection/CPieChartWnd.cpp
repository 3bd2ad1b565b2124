/*
 * Puts label and value pairs into a two-column statistics grid and has that grid draw the value
 * column as a pie.
 */
#include "CPieChartWnd.h"

#include <algorithm>

CPieChartWnd::CPieChartWnd(QWidget* parent)
    : CVEYStatGrid(parent)
{
    setObjectName(QStringLiteral("1382"));
    setCursor(Qt::CrossCursor);
    SetViewMode(PieView);
}

CPieChartWnd::~CPieChartWnd() = default;

void CPieChartWnd::SetData(const QString& title, const QStringList& labels, const QList<int>& values)
{
    // Unequal lists are cut to the shorter: 5 labels with 3 values give 3 rows below the heading
    // row.
    const int n = int(std::min(labels.size(), values.size()));
    BeginUpdate();
    SetColCount(2);
    SetRowCount(n + 1);
    SetColumn(0, QString(), 150, 0, 0);
    SetColumn(1, title, 80, 0, 2);
    for (int i = 0; i < n; ++i) {
        Set(0, i + 1, labels[i]);
        SetInt(1, i + 1, values[i]);
    }
    EndUpdate();
    m_Title = title;
    SetChartData(1, n, 1, true);
    SetViewMode(PieView);
}
