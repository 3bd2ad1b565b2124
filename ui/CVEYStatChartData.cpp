/*
 * Collects chart values with labels and colours and keeps a running total, from which each item's
 * percentage is worked out on request.
 */
#include "CVEYStatChartData.h"

#include "PrintNumbers.h"

QColor CVEYStatChartData::PaletteColour(int index)
{
    static const QColor palette[6] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                      QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255)};
    return palette[((index % 6) + 6) % 6];
}

void CVEYStatChartData::Add(int value, const QString& label, const QColor& colour)
{
    CVEYStatChartItem item;
    item.value = value;
    item.label = label;
    // Counted before the append, so the first item has index 0.
    item.colour = colour.isValid() ? colour : PaletteColour(int(m_items.size()));
    m_items.append(item);
    m_total += value;
}

void CVEYStatChartData::Clear()
{
    m_items.clear();
    m_total = 0;
}

double CVEYStatChartData::GetPercentF(int index) const
{
    // The guard avoids dividing by zero; values 1 and 3 give 25 and 75.
    return m_total != 0 ? m_items.at(index).value * 100.0 / m_total : 0.0;
}

int CVEYStatChartData::GetPercent(int index) const
{
    return VeyNum::RoundHalfAway(GetPercentF(index));
}
