#pragma once
// The chart data of a statistics grid: the positive values of one row or column with their labels and
// colours, and the total of the values.

#include <QColor>
#include <QList>
#include <QString>

struct CVEYStatChartItem {
    int value = 0; // always > 0
    QString label;
    QColor colour;
};

class CVEYStatChartData {
public:
    // The colour of the item at that index: red, green, blue, yellow, magenta, cyan, then again.
    static QColor PaletteColour(int index);

    // Appends an item; an invalid colour takes the palette colour of the item's index.
    void Add(int value, const QString& label, const QColor& colour = QColor());
    void Clear();

    int GetCount() const { return int(m_items.size()); }
    int GetTotal() const { return m_total; }
    int GetValue(int index) const { return m_items.at(index).value; }
    QString GetLabel(int index) const { return m_items.at(index).label; }
    QColor GetColour(int index) const { return m_items.at(index).colour; }
    // The item's share of the total in per cent, rounded to a whole number (halves up).
    int GetPercent(int index) const;
    // The share as a floating value (0 when the total is 0).
    double GetPercentF(int index) const;

private:
    QList<CVEYStatChartItem> m_items;
    int m_total = 0;
};
