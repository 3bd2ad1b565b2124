// Printing a statistics grid: its table as print items with a repeated grey header row, and its bar or
// pie chart as a page of its own.

#include "CVEYPrinter.h"

#include "CVEYStatGrid.h"
#include "PrintDrawText.h"
#include "PrintNumbers.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace VeyDT;

// Lays the grid out as one block in m_items: a begin marker, the header row's cells, a line end,
// the data rows with a line end after each, and an end marker. The order matters, because
// AddColumnCell takes its geometry from the header cells and AddRowCell copies the cells of grid
// row 1, both found by index. A null grid changes nothing.
void CVEYPrinter::SetStatGrid(CVEYStatGrid* grid)
{
    if (!grid)
        return;
    m_contentMode = 1;
    m_statGrid = grid;
    // The system's light-grey stock brush.
    const int grey = AddBrush(QBrush(QColor(192, 192, 192)));
    const int columns = grid->GetColCount();
    const int rows = grid->GetRowCount();

    CVEYPrintItem begin;
    begin.m_Special = CVEYPrintItem::BlockBegin;
    // The index the first header cell will get, one past the begin marker. In an empty list with 3
    // columns the marker is at 0, the header cells at 1 to 3, the line end at 4 and the first data
    // row at 5 to 7.
    const int first = GetItemCount() + 1;
    begin.m_X = first;
    begin.m_Y = first + columns - 1;
    begin.m_Width = columns;
    m_items.push_back(begin);
    m_blockBeginIndex = first - 1;
    m_blockFirst = first;
    m_blockLast = first + columns - 1;
    m_nextColumn = first;
    // The list is changing, so a page count worked out earlier no longer holds.
    m_pageCount = -1;

    for (int i = 0; i < columns; ++i) {
        // A column is at least as wide as its caption in the header's font, with a millimetre on either
        // side: a centred caption wider than its cell would lose letters at both ends.
        const QString caption = grid->GetText(i, 0);
        CVEYPrintRect need(0, 0, 10000, 80);
        CalcTextRect(need, caption, 1, 37);
        // The grid's width is scaled by 2.3 and cut to a whole number. A width of 75 gives 172,
        // and a caption 160 wide needs 180, so that column gets 180.
        const int w = std::max(int(grid->GetColumn(i).GetWidth(false) * 2.3), need.Width() + 20);
        AddText(caption, w, 80, CVEYPrintItem::Flow, 1, 37, grey);
    }
    NewLine(-1);
    if (rows > 1) {
        for (int i = 0; i < columns; ++i) {
            const int a = grid->GetColumn(i).m_Alignment;
            // Sums of DT_ flags: 32 for a single line and 4 for vertical centring, plus 1 for
            // centred or 2 for right-aligned text.
            const int format = a == 1 ? 37 : a == 2 ? 38 : 36;
            // Row 1 fixes font, brush, format and height for its column, since the later rows are
            // copies of it.
            AddColumnCell(grid->GetText(i, 1), 70, i == 0 ? 1 : 2, format, i == 0 ? grey : 0);
        }
        NewLine(-1);
    }
    // Rows 0 and 1 are done, so with one or two rows this loop does not run.
    for (int r = 2; r < rows; ++r) {
        for (int i = 0; i < columns; ++i)
            AddRowCell(grid->GetText(i, r));
        NewLine(-1);
    }
    CVEYPrintItem end;
    end.m_Special = CVEYPrintItem::BlockEnd;
    m_items.push_back(end);
}

// Appends a cell to the column m_nextColumn points to, with position and width from that column's
// header cell, then steps to the next column. Returns the stored item, or null when there is no
// item at that index.
CVEYPrintItem* CVEYPrinter::AddColumnCell(const QString& text, int height, int font, int format, int brush)
{
    const CVEYPrintItem* header = GetItem(m_nextColumn);
    if (!header)
        return nullptr;
    CVEYPrintItem item;
    item.m_Special = header->m_Special;
    item.m_Place = header->m_Place;
    item.m_Borders = header->m_Borders;
    item.m_X = header->m_X;
    item.m_Y = header->m_Y;
    item.m_Width = header->m_Width;
    item.m_Font = header->m_Font;
    item.m_Height = height;
    // A font of -1 keeps the current font; another value also stays current for later calls.
    if (font != -1)
        m_currentFont = font;
    item.m_Font = m_currentFont;
    item.m_Format = format;
    item.m_Brush = brush;
    item.m_Borders = m_defaultBorders;
    item.m_Text = text;
    m_items.push_back(item);
    m_pageCount = -1;
    // Wraps at the block's last column: with header cells at 1 to 3 the index runs 1, 2, 3, 1.
    m_nextColumn = m_nextColumn >= m_blockLast ? m_blockFirst : m_nextColumn + 1;
    return &m_items.back();
}

// Appends a cell that differs from its column's cell in the first data row only in the text. That
// row and its line end must be complete before the first call, or the index below misses the
// model.
CVEYPrintItem* CVEYPrinter::AddRowCell(const QString& text)
{
    // The first data row's cell of the same column follows the header row and its line end.
    const int cells = m_blockLast - m_blockFirst + 1;
    // With header cells at 1 to 3 and m_nextColumn at 2, the model is item 2 + 3 + 1 = 6, the
    // second cell of the first data row.
    const CVEYPrintItem* model = GetItem(m_nextColumn + cells + 1);
    if (!model)
        return nullptr;
    CVEYPrintItem item = *model;
    item.m_Text = text;
    m_items.push_back(item);
    m_pageCount = -1;
    m_nextColumn = m_nextColumn >= m_blockLast ? m_blockFirst : m_nextColumn + 1;
    return &m_items.back();
}

// The legend text of a chart item by the grid's legend mode, with the whole-number percentage.
static QString PrintLegendText(const CVEYStatGrid& grid, int k)
{
    const CVEYStatChartData& data = grid.GetChartData();
    const QString value = VeyNum::IntToStr(data.GetValue(k));
    const QString percent = VeyNum::IntToStr(data.GetPercent(k)) + QLatin1Char('%');
    QString text = data.GetLabel(k);
    // For label "A", value 5 and 25 per cent, mode 2 gives "A - 5", mode 3 "A - 25%" and mode 4 "A
    // - 5, 25%". Other modes give the label alone.
    switch (grid.m_LegendMode) {
    case 2:
        text += QStringLiteral(" - ") + value;
        break;
    case 3:
        text += QStringLiteral(" - ") + percent;
        break;
    case 4:
        text += QStringLiteral(" - ") + value + QStringLiteral(", ") + percent;
        break;
    default:
        break;
    }
    return text;
}

// Draws straight to m_painter, without print items: the base line, the bars with their labels and
// numbers, the legend below and the title last. The painter's state is saved and restored around
// it. With no data only the base line and the title appear.
void CVEYPrinter::PrintStatGridBars()
{
    if (!m_painter || !m_statGrid)
        return;
    QPainter& p = *m_painter;
    const CVEYStatGrid& grid = *m_statGrid;
    const CVEYStatChartData& data = grid.GetChartData();
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    const QFont font0 = m_fonts.value(0);
    const QFont font1 = m_fonts.value(1);
    p.setFont(font0);
    const CVEYPrintRect body = GetBodyRect();
    const int L = body.left, T = body.top, R = body.right, B = body.bottom;
    const int n = data.GetCount();
    // n bars of width u with gaps of u / 2, and room at the sides. Four bars in a width of 1600
    // give u = 1600 / 8 = 200, with left edges at 200, 500, 800 and 1100. The added 2 keeps the
    // divisor above zero when n is 0.
    const int u = (R - L) / (n / 2 + n + 2);
    // The bars stand on Y, two thirds down the body; the lower third holds the numbers and the
    // legend.
    const int Y = B - (B - T) / 3;
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(QPointF(ToDeviceX(L + u / 2), ToDeviceY(Y - 1)), QPointF(ToDeviceX(R - u / 2), ToDeviceY(Y - 1)));
    CVEYPrintRect qy(0, 0, 0, 0);
    CalcTextRect(qy, QStringLiteral("Qy"), 0, DT_SINGLELINE);
    const int h = qy.Height();
    for (int k = 0; k < n; ++k) {
        const int left = L + u + k * u + (k * u) / 2;
        const int right = L + 2 * u + k * u + (k * u) / 2;
        // Height follows the share of the total, not the largest value: with T = 0 and Y = 1000,
        // 25 per cent puts the top at 750 and 100 per cent at T.
        const int top = Y - data.GetPercent(k) * (Y - T) / 100;
        const CVEYPrintRect bar(left, top, right, Y);
        const QRectF r = ToDevice(bar);
        p.fillRect(r, data.GetColour(k));
        p.setPen(QPen(Qt::black, 0));
        // No brush, so the outline leaves the fill visible. The legend boxes further down rely on
        // this setting too.
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        if (grid.m_LabelFlags != 0) {
            p.setFont(font0);
            p.setPen(Qt::black);
            // With both labels on, the value moves up and the percentage down by half a line, so
            // they stand one above the other around the bar's centre. A single label stays
            // centred.
            const int both = (grid.m_LabelFlags & 3) == 3 ? h / 2 : 0;
            if (grid.m_LabelFlags & 1) {
                CVEYPrintRect t = bar;
                t.top -= both;
                t.bottom -= both;
                VeyDT::DrawText(p, ToDevice(t), VeyNum::IntToStr(data.GetValue(k)), 37 | DT_NOCLIP);
            }
            if (grid.m_LabelFlags & 2) {
                CVEYPrintRect t = bar;
                t.top += both;
                t.bottom += both;
                VeyDT::DrawText(p, ToDevice(t), VeyNum::IntToStr(data.GetPercent(k)) + QLatin1Char('%'), 37 | DT_NOCLIP);
            }
        }
        p.setFont(font0);
        p.setPen(Qt::black);
        // Half a unit wider than the bar on either side, so a number may be broader than its bar.
        const CVEYPrintRect number(left - u / 2, Y + 10, right + u / 2, Y + 10 + h);
        VeyDT::DrawText(p, ToDevice(number), VeyNum::IntToStr(k + 1) + QLatin1Char('.'), 37 | DT_NOCLIP);
    }
    if (grid.m_LegendMode != 0 && n > 0) {
        p.setFont(font1);
        CVEYPrintRect m(0, 0, 0, 0);
        CalcTextRect(m, QStringLiteral("Qy"), 1, DT_SINGLELINE);
        const int lh = m.Height();
        int wmax = 0;
        for (int k = 0; k < n; ++k) {
            CVEYPrintRect t(0, 0, 0, 0);
            CalcTextRect(t, PrintLegendText(grid, k), 1, DT_SINGLELINE);
            wmax = std::max(wmax, t.Width());
        }
        CVEYPrintRect w99(0, 0, 0, 0);
        CalcTextRect(w99, QStringLiteral("99."), 1, DT_SINGLELINE);
        const int entryWidth = wmax + lh * 3 / 2;
        const int firstTop = Y + lh + 150;
        int x = L;
        int top = firstTop;
        for (int k = 0; k < n; ++k) {
            // Starts a new legend column when the entry would pass the body's bottom. With
            // firstTop 1000, lh 40 and B 1150, entries go at 1000 and 1060, and the one due at
            // 1120 moves over. The second test stops a first entry that does not fit from leaving
            // an empty column.
            if (top + lh > B && top != firstTop) {
                top = firstTop;
                x += entryWidth + 80;
            }
            const CVEYPrintRect entry(x, top, x + entryWidth, top + lh);
            p.setPen(Qt::black);
            // Right-aligned in a field as wide as "99.", so the dots of one- and two-digit numbers
            // line up.
            VeyDT::DrawText(p, ToDevice(CVEYPrintRect(x - 55, top, x - 55 + w99.Width(), top + lh)),
                            VeyNum::IntToStr(k + 1) + QLatin1Char('.'), DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
            VeyDT::DrawText(p, ToDevice(entry), PrintLegendText(grid, k), grid.m_LegendFormat | DT_NOCLIP);
            const int boxTop = top + lh / 10 - 2;
            const QRectF box = ToDevice(CVEYPrintRect(x, boxTop, x + lh * 9 / 10, boxTop + lh * 9 / 10 - 2));
            p.fillRect(box, data.GetColour(k));
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(box);
            top += lh * 3 / 2;
        }
    }
    p.setFont(font1);
    p.setPen(Qt::black);
    CVEYPrintRect th(0, 0, 0, 0);
    CalcTextRect(th, QStringLiteral("Qy"), 1, DT_SINGLELINE);
    // Drawn after the bars, so the title stays readable over a bar that reaches T.
    VeyDT::DrawText(p, ToDevice(CVEYPrintRect(L, T, R, T + th.Height())), grid.m_Title, 33 | DT_NOCLIP);
    p.restore();
}

void CVEYPrinter::PrintStatGridPie()
{
    if (!m_painter || !m_statGrid)
        return;
    QPainter& p = *m_painter;
    const CVEYStatGrid& grid = *m_statGrid;
    const CVEYStatChartData& data = grid.GetChartData();
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    const QFont font0 = m_fonts.value(0);
    const QFont font1 = m_fonts.value(1);
    p.setFont(font0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0));
    const CVEYPrintRect body = GetBodyRect();
    const int L = body.left, T = body.top, R = body.right, B = body.bottom;
    const int s = std::min(R - L, B - T);
    // Insets the pie by a fifth of the shorter body side, which leaves a margin for the labels: a
    // side of 1000 gives a diameter of 600.
    const CVEYPrintRect square(L + s / 5, T + s / 5, L + s - s / 5, T + s - s / 5);
    const double cx = (square.left + square.right) / 2.0;
    const double cy = (square.top + square.bottom) / 2.0;
    const double radius = square.Height() / 2.0;
    // Maps degrees clockwise from twelve o'clock, at a percentage of the radius, to a device
    // point. The modulo is applied twice because % keeps the sign in C++: -59 becomes 301.
    auto point = [&](int a, int scale) {
        a = ((a % 360) + 360) % 360;
        const double r = radius * scale / 100.0;
        return QPointF(ToDeviceX(cx + r * std::sin(a * VeyNum::Pi / 180)), ToDeviceY(cy - r * std::cos(a * VeyNum::Pi / 180)));
    };
    const QRectF pieRect = ToDevice(square);
    const int n = data.GetCount();
    CVEYPrintRect qy(0, 0, 0, 0);
    CalcTextRect(qy, QStringLiteral("Qy"), 0, DT_SINGLELINE);
    int running = 0;
    QPointF start = point(0, 100);
    for (int k = 0; k < n; ++k) {
        const int previous = running;
        const int angle = data.GetPercent(k) * 360 / 100;
        // The last slice ends at 0 and so absorbs what rounding lost. Three items of 33 per cent
        // take 118 degrees each; the ends are 118, 236 and 0, and the last slice sweeps 124.
        running = k == n - 1 ? 0 : running + angle;
        const QPointF end = point(running, 100);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(data.GetColour(k));
        bool drawn = false;
        // A slice whose ends lie within half a device unit of each other is left out, along with
        // its label.
        if (std::abs(end.x() - start.x()) > 0.5 || std::abs(end.y() - start.y()) > 0.5) {
            const int sweep = k == n - 1 ? 360 - previous : running - previous;
            // Qt counts sixteenths of a degree anticlockwise from three o'clock, hence 90 minus
            // the start and a negative sweep.
            p.drawPie(pieRect, (90 - previous) * 16, -sweep * 16);
            drawn = true;
        } else if (k == n - 1 && previous == 0 && angle >= 360) {
            // A single item of the whole: the full circle.
            p.drawEllipse(pieRect);
            drawn = true;
        }
        if (grid.m_LabelFlags != 0 && drawn) {
            // Measured back from the slice's end. For the last slice running is 0, so an angle of
            // 118 gives -59, which point() wraps.
            const int middle = running - angle / 2;
            p.setPen(QPen(Qt::black, 0));
            p.drawLine(point(middle, 50), point(middle, 110));
            QString text;
            const QString percent = VeyNum::IntToStr(data.GetPercent(k)) + QLatin1Char('%');
            // Flag 1 is the value, flag 2 the percentage; both together read "5 (25%)".
            if (grid.m_LabelFlags & 1)
                text = VeyNum::IntToStr(data.GetValue(k));
            if (grid.m_LabelFlags & 2)
                text += (grid.m_LabelFlags & 1) ? QStringLiteral(" (") + percent + QLatin1Char(')') : percent;
            CVEYPrintRect t(0, 0, 0, 0);
            CalcTextRect(t, text, 0, DT_SINGLELINE);
            const QPointF c = point(middle, 125);
            const double tw = ToDeviceX(t.Width());
            const double th = ToDeviceY(t.Height());
            p.setFont(font0);
            p.setPen(Qt::black);
            p.drawText(QRectF(c.x() - tw / 2 - 1, c.y() - th / 2, tw + 2, th), Qt::AlignCenter, text);
        }
        start = end;
    }
    // The brush still holds the last slice's colour and would fill the legend boxes when they are
    // outlined.
    p.setBrush(Qt::NoBrush);
    if (grid.m_LegendMode != 0 && n > 0) {
        p.setFont(font1);
        CVEYPrintRect m(0, 0, 0, 0);
        CalcTextRect(m, QStringLiteral("Qy"), 1, DT_SINGLELINE);
        const int h = m.Height();
        int wmax = 0;
        for (int k = 0; k < n; ++k) {
            CVEYPrintRect t(0, 0, 0, 0);
            CalcTextRect(t, PrintLegendText(grid, k), 1, DT_SINGLELINE);
            wmax = std::max(wmax, t.Width());
        }
        int x, top;
        // On a tall body the legend goes below the pie, otherwise to its right.
        if (R - L < B - T) {
            x = int(cx) - wmax / 2;
            top = square.bottom + square.Height() / 5;
        } else {
            x = square.right + square.Width() / 3;
            // Lines are 1.5 h apart, so half the legend's height is n * h * 3 / 4, which centres
            // it on the pie.
            top = int(cy) - n * h * 3 / 4;
        }
        for (int k = 0; k < n; ++k) {
            p.setPen(Qt::black);
            VeyDT::DrawText(p, ToDevice(CVEYPrintRect(x, top, x + wmax, top + h)), PrintLegendText(grid, k),
                            grid.m_LegendFormat | DT_NOCLIP);
            // With h = 40 the box starts 64 left of the text and is 40 wide, leaving a gap of 24.
            const int boxLeft = x - h * 16 / 10;
            const QRectF box = ToDevice(CVEYPrintRect(boxLeft, top, boxLeft + h, top + h));
            p.fillRect(box, data.GetColour(k));
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(box);
            top += h * 3 / 2;
        }
    }
    p.setFont(font0);
    p.setPen(Qt::black);
    VeyDT::DrawText(p, ToDevice(CVEYPrintRect(L, T + 100, R, T + 100 + qy.Height())), grid.m_Title, 33 | DT_NOCLIP);
    p.restore();
}
