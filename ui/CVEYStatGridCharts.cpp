// The chart views of the statistics grid (bar chart and pie chart of one row or column), the view
// switch and the spreadsheet export.

#include "CVEYStatGrid.h"

#include "COfficeExportDlg.h"
#include "PrintDrawText.h"
#include "PrintNumbers.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace VeyDT;

// Replaces the chart's entries with those cells of the range whose number is above zero. Row 0
// supplies the labels when a row is charted, column 0 when a column is. Skipped cells leave no
// gap, so a chart index k is not an offset from `first`. No repaint is requested here; SetViewMode
// does that.
void CVEYStatGrid::SetChartData(int first, int last, int index, bool fromColumn)
{
    m_chartFirst = first;
    m_chartLast = last;
    m_chartFromColumn = fromColumn;
    m_chart.Clear();
    for (int i = first; i <= last; ++i) {
        int value;
        QString label;
        if (fromColumn) {
            value = VeyNum::StrToInt(GetText(index, i));
            label = GetText(0, i);
        } else {
            // The cursor row stands in for a negative index here, because index is a row in this
            // branch; in the other branch it is a column.
            const int row = index < 0 ? GetCursorRow() : index;
            value = VeyNum::StrToInt(GetText(i, row));
            label = GetText(i, 0);
        }
        if (value > 0)
            m_chart.Add(value, label);
    }
}

// The new view is stored before the scroll bars are set up and the repaint is requested, so both
// steps already find it in m_view.
int CVEYStatGrid::SetViewMode(int view)
{
    const int previous = m_view;
    m_view = view;
    SetupHScroll();
    SetupVScroll();
    Invalidate();
    return previous;
}

// Runs the export dialog modally. The dialog holds a plain pointer to this grid, so the grid must
// stay alive until exec returns.
void CVEYStatGrid::ExportToOffice(const QString& title)
{
    COfficeExportDlg dlg(COfficeExportDlg::TargetExcel, nullptr);
    dlg.m_pGrid = this;
    dlg.m_Title = title;
    dlg.exec();
}

// Builds the text that follows a label in both chart legends. Modes 0 and 1 fall to the default
// and add nothing.
QString CVEYStatGrid::LegendSuffix(int k) const
{
    const QString value = VeyNum::IntToStr(m_chart.GetValue(k));
    const QString percent = VeyNum::FormatFloat(m_chart.GetPercentF(k), 1) + QLatin1Char('%');
    switch (m_LegendMode) {
    case 2:
        return QStringLiteral(" - ") + value;
    case 3:
        return QStringLiteral(" - ") + percent;
    case 4:
        return QStringLiteral(" - ") + value + QStringLiteral(", ") + percent;
    default:
        return QString();
    }
}

// Draws bars, legend and title from m_chart. Sizes come from m_clientRect, which must be current
// before the call.
void CVEYStatGrid::PaintBars(QPainter& p)
{
    const int W = m_clientRect.width();
    const int H = m_clientRect.height();
    const int n = m_chart.GetCount();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setFont(m_smallChartFont);
    QFontMetrics fmSmall(m_smallChartFont, viewport());
    int widest = 0;
    for (int k = 0; k < n; ++k)
        widest = std::max(widest, fmSmall.horizontalAdvance(m_chart.GetLabel(k)));
    // Keeps room for the legend to the right of the bars, measured in the small font.
    const int reserve = widest + fmSmall.horizontalAdvance(QStringLiteral(", 99%")) + 14;
    const int chartWidth = W - reserve;
    // Bars are w wide with gaps of about w / 2 and a margin of w on the left. With n = 4 and
    // chartWidth = 400, w is 400 / 8 = 50 and the bars start at 50, 125, 200 and 275. The + 2 also
    // keeps the divisor above zero for an empty chart.
    const int w = chartWidth / (n + n / 2 + 2);
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(w / 2, H - 41, chartWidth - w / 2, H - 41);
    p.setFont(m_largeChartFont);
    const QFontMetrics fmLarge(m_largeChartFont, viewport());
    const int qy = fmLarge.height();
    const int y0 = H - 40;
    // Eight per cent of the plot height H - 80; for H = 480 that is 32 pixels.
    const int d = (8 * H - 640) / 100;
    const int centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    for (int k = 0; k < n; ++k) {
        const int left = w + k * w + (k * w) / 2;
        const int right = 2 * w + k * w + (k * w) / 2;
        // The percentage is rounded to a whole number before scaling: with H = 480, 37.4% becomes
        // 37 and the bar is 400 * 37 / 100 = 148 high.
        const int h = (H - 80) * VeyNum::RoundHalfAway(m_chart.GetPercentF(k)) / 100;
        // A share that rounds to nothing still gets a bar one pixel high.
        const int top = h == 0 ? y0 - 1 : y0 - h;
        const QRect bar(QPoint(left, top), QPoint(right - 1, y0 - 1));
        p.fillRect(bar, m_chart.GetColour(k));
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        QRect label = bar;
        // A bar lower than d cannot hold its text, so the label moves to a box of height d
        // directly above it.
        if (y0 - top < d)
            label = QRect(QPoint(left, top - d), QPoint(right - 1, top - 1));
        int offset = 0;
        if (m_LabelFlags != 0) {
            // With both flags set, the value moves up and the percentage down by half a line, so
            // they do not overlap; a single text stays centred.
            offset = (m_LabelFlags & 3) == 3 ? qy / 2 : 0;
            p.setPen(Qt::black);
            if (m_LabelFlags & 1)
                VeyDT::DrawText(p, label.translated(0, -offset), VeyNum::IntToStr(m_chart.GetValue(k)), centred);
            if (m_LabelFlags & 2)
                VeyDT::DrawText(p, label.translated(0, offset),
                                VeyNum::FormatFloat(m_chart.GetPercentF(k), 1) + QLatin1Char('%'), centred);
        }
        p.setPen(Qt::black);
        VeyDT::DrawText(p, QRect(QPoint(left - w, y0 + 10), QPoint(right + w - 1, y0 + offset + qy - 1)),
                        VeyNum::IntToStr(k + 1) + QLatin1Char('.'), centred | DT_NOCLIP);
    }
    if (m_LegendMode > 0 && n > 0) {
        // Widths are measured in the large font although the entries are painted in the small one.
        int lw = 0;
        for (int k = 0; k < n; ++k)
            lw = std::max(lw, fmLarge.horizontalAdvance(VeyNum::IntToStr(k + 1) + QStringLiteral(". ") +
                                                        m_chart.GetLabel(k) + LegendSuffix(k)));
        const int blockWidth = lw + 14;
        const int blockHeight = n * qy;
        const int blockRight = W - 10;
        const int blockLeft = blockRight - blockWidth;
        int top = (H - blockHeight) / 2;
        p.setFont(m_smallChartFont);
        for (int k = 0; k < n; ++k) {
            const QString number = VeyNum::IntToStr(k + 1) + QLatin1Char('.');
            p.setPen(Qt::black);
            VeyDT::DrawText(p, QRect(QPoint(blockLeft - 14, top), QPoint(blockRight - 15, top + qy - 1)), number, DT_NOCLIP);
            // The colour swatch is placed after the entry number, so it shifts by the number's
            // width.
            const int shift = fmSmall.horizontalAdvance(number);
            const QRect swatch(QPoint(blockLeft - 12 + shift, top + 1), QPoint(blockLeft - 3 + shift, top + 11));
            p.fillRect(swatch, m_chart.GetColour(k));
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(swatch.adjusted(0, 0, -1, -1));
            VeyDT::DrawText(p, QRect(QPoint(blockLeft + 14, top), QPoint(blockRight - 1, top + qy - 1)),
                            m_chart.GetLabel(k) + LegendSuffix(k), m_LegendFormat | DT_NOCLIP);
            top += qy;
        }
    }
    // The legend may have left the small font selected.
    p.setFont(m_largeChartFont);
    p.setPen(Qt::black);
    VeyDT::DrawText(p, QRect(QPoint(m_clientRect.left(), 5), QPoint(m_clientRect.right(), 24)), m_Title, centred);
}

// Draws the slices clockwise from twelve o'clock, then legend and title. m_pieRect is updated on
// the way.
void CVEYStatGrid::PaintPie(QPainter& p)
{
    const int W = m_clientRect.width();
    const int H = m_clientRect.height();
    const int n = m_chart.GetCount();
    p.setFont(m_largeChartFont);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fmLarge(m_largeChartFont, viewport());
    const int qy = fmLarge.height();
    // The circle's diameter is s - 40: a 640 x 480 area gives s = 420, diameter 380 and centre
    // (260, 240). At 100 pixels or less on the shorter side no slice is drawn, but legend and
    // title still are.
    const int s = std::min(W, H) - 60;
    m_pieRect = QRect(QPoint(70, 50), QPoint(s + 30 - 1, s + 10 - 1));
    const double cx = 70 + (s + 30 - 70) / 2.0;
    const double cy = 50 + (s + 10 - 50) / 2.0;
    const double radius = (s + 10 - 50) / 2.0;
    // Maps an angle in degrees, clockwise from the top, to a pixel; factor is the distance from
    // the centre in per cent of the radius.
    auto point = [&](int a, int factor) {
        a = ((a % 360) + 360) % 360;
        const double r = factor == 100 ? radius : radius * factor / 100.0;
        return QPoint(int(r * std::sin(a * VeyNum::Pi / 180) + cx), int(cy - r * std::cos(a * VeyNum::Pi / 180)));
    };
    const QRectF pieRect(70, 50, s + 30 - 70, s + 10 - 50);
    int A = 0;
    QPoint start = point(0, 100);
    for (int k = 0; k < n && pieRect.width() > 0; ++k) {
        const int P = A;
        // Cut down to whole degrees, so the steps can add up to less than 360. Seven equal values
        // give 51 each.
        const int step = int(m_chart.GetPercentF(k) * 360) / 100;
        // The last slice ends at the top again and absorbs the lost degrees: in the case of seven,
        // it runs from 306 through 54 degrees.
        A = k == n - 1 ? 0 : A + step;
        const QPoint end = point(A, 100);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(m_chart.GetColour(k));
        bool drawn = false;
        // Equal points mean a slice too thin to show, which is skipped with its label, or a full
        // turn, handled below.
        if (end != start) {
            const int sweep = k == n - 1 ? 360 - P : A - P;
            // Qt counts sixteenths of a degree anticlockwise from three o'clock, hence 90 - P and
            // the negative sweep.
            p.drawPie(pieRect, (90 - P) * 16, -sweep * 16);
            drawn = true;
        } else if (k == n - 1 && P == 0 && step >= 360) {
            // A single item of the whole: the full circle.
            p.drawEllipse(pieRect);
            drawn = true;
        }
        if (m_LabelFlags != 0 && drawn) {
            // A is 0 for the last slice, so its middle is worked out from P: 306 + 54 / 2 = 333.
            const int middle = k == n - 1 ? P + (360 - P) / 2 : A - step / 2;
            p.setPen(QPen(Qt::black, 0));
            p.drawLine(point(middle, 50), point(middle, 110));
            QString text;
            const QString percent = VeyNum::FormatFloat(m_chart.GetPercentF(k), 1) + QLatin1Char('%');
            if (m_LabelFlags & 1)
                text = VeyNum::IntToStr(m_chart.GetValue(k));
            if (m_LabelFlags & 2)
                text += (m_LabelFlags & 1) ? QStringLiteral(" (") + percent + QLatin1Char(')') : percent;
            p.setFont(m_largeChartFont);
            p.setPen(Qt::black);
            const QPoint c = point(middle, 120);
            const int tw = fmLarge.horizontalAdvance(text);
            p.drawText(QRect(c.x() - tw / 2 - 1, c.y() - qy / 2, tw + 2, qy), Qt::AlignCenter, text);
        }
        start = end;
    }
    // Without this, the swatch frames below would be filled with the last slice's colour.
    p.setBrush(Qt::NoBrush);
    if (m_LegendMode > 0 && n > 0) {
        int lw = 0;
        for (int k = 0; k < n; ++k)
            lw = std::max(lw, fmLarge.horizontalAdvance(m_chart.GetLabel(k) + LegendSuffix(k)));
        const int left = W - 4 - lw;
        int top = (H - n * qy) / 2;
        p.setFont(m_smallChartFont);
        for (int k = 0; k < n; ++k) {
            p.setPen(Qt::black);
            VeyDT::DrawText(p, QRect(left, top, lw, qy), m_chart.GetLabel(k) + LegendSuffix(k), m_LegendFormat | DT_NOCLIP);
            const QRect swatch(QPoint(left - 14, top + 1), QPoint(left - 5, top + 11));
            p.fillRect(swatch, m_chart.GetColour(k));
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(swatch.adjusted(0, 0, -1, -1));
            top += qy;
        }
    }
    p.setFont(m_largeChartFont);
    p.setPen(Qt::black);
    VeyDT::DrawText(p, QRect(QPoint(m_clientRect.left(), 5), QPoint(m_clientRect.right() - 10, 24)), m_Title,
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}
