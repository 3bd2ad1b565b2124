// The statistics grid: cells, columns, calculations, the table view, scrolling, cursor, keyboard and
// mouse. The chart views and the export are in CVEYStatGridCharts.cpp.

#include "CVEYStatGrid.h"

#include "PrintDrawText.h"
#include "PrintNumbers.h"
#include "db/VeyMessageBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

#include <algorithm>

using namespace VeyDT;

CVEYStatGrid::CVEYStatGrid(QWidget* parent, const QRect& rect) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("VEYStatGrid"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and the resize cursor over
    // column borders would not appear.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Windows "Arial" fonts of cell height 15 and 13 pixels.
    m_largeChartFont = QFont(QStringLiteral("Arial"));
    m_largeChartFont.setPixelSize(13);
    m_smallChartFont = QFont(QStringLiteral("Arial"));
    m_smallChartFont.setPixelSize(11);
    const QPalette pal = palette();
    m_cellBackground = pal.color(QPalette::Base);
    m_gridLineColour = pal.color(QPalette::Button);
    m_textColour = pal.color(QPalette::Text);
    m_focusCursorColour = QColor(255, 255, 0);
    m_cursorColour = pal.color(QPalette::Highlight);
    if (rect.isValid())
        setGeometry(rect);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CVEYStatGrid::OnVScrollAction);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &CVEYStatGrid::OnHScrollAction);
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &CVEYStatGrid::OnVScrollMoved);
    connect(horizontalScrollBar(), &QScrollBar::sliderMoved, this, &CVEYStatGrid::OnHScrollMoved);
    SetColCount(1);
    // The grid starts with one row, the header, so the new column needs its one cell.
    for (CVEYStatGridColumn& c : m_columns)
        c.m_Cells = QStringList(QString());
    m_cursorPos = 1;
    m_topRow = 1;
    SetupVScroll();
    Invalidate();
}

CVEYStatGrid::~CVEYStatGrid() = default;

void CVEYStatGrid::Invalidate()
{
    viewport()->update();
}

// ---- Shape ---------------------------------------------------------------------------------------

void CVEYStatGrid::SetColCount(int count)
{
    if (count < 0)
        count = 0;
    if (count == GetColCount())
        return;
    // Read before the columns change, so that added columns get as many cells as the existing
    // ones.
    const int rows = GetRowCount();
    while (GetColCount() > count)
        m_columns.removeLast();
    while (GetColCount() < count) {
        CVEYStatGridColumn c;
        for (int r = 0; r < rows; ++r)
            c.m_Cells.append(QString());
        m_columns.append(c);
    }
    // The old cursor column may be gone, so the cursor returns to whole-row mode. Column 0 holds
    // the row titles and does not scroll, so scrolling starts at column 1.
    m_cursorCol = -1;
    m_firstColumn = 1;
    SetupHScroll();
    if (m_redraw)
        Invalidate();
}

void CVEYStatGrid::SetRowCount(int count)
{
    if (count < 0)
        count = 0;
    if (count == GetRowCount())
        return;
    // Each column is cut or filled to the same length, which the row checks in Set and GetText
    // depend on.
    for (CVEYStatGridColumn& c : m_columns) {
        while (c.m_Cells.size() > count)
            c.m_Cells.removeLast();
        while (c.m_Cells.size() < count)
            c.m_Cells.append(QString());
    }
    m_cursorPos = 1;
    m_topRow = 1;
    SetupVScroll();
    if (m_redraw)
        Invalidate();
}

// Row 0 holds the column titles, so the title is written as a cell; a grid without rows drops it.
void CVEYStatGrid::SetColumn(int index, const QString& title, int width, int widthMode, int alignment)
{
    if (index < 0 || index >= GetColCount())
        return;
    CVEYStatGridColumn& c = m_columns[index];
    if (!c.m_Cells.isEmpty())
        c.m_Cells[0] = title;
    c.m_Width = width;
    // Mode 2 leaves the column's present width mode as it is.
    if (widthMode != 2)
        c.m_WidthMode = widthMode;
    c.m_Alignment = alignment;
    if (m_redraw)
        viewport()->repaint();
}

// ---- Cells ---------------------------------------------------------------------------------------

void CVEYStatGrid::Set(int column, int row, const QString& text)
{
    // Writing outside the grid shows a message, while reading outside it in GetText quietly gives
    // an empty string.
    if (column < 0 || column >= GetColCount() || row < 0 || row >= GetRowCount()) {
        VeyMessageBox(QStringLiteral("CVEYStatGrid::Set() Out of COL/ROW"));
        return;
    }
    m_columns[column].m_Cells[row] = text;
    if (!m_redraw)
        return;
    // Repaints just for cells in view. m_endRow is set by the last PaintTable and is one past the
    // last row drawn. Column 0 is in view at any horizontal scroll position, so it is not tested
    // further.
    if (column == 0 || (row >= m_topRow && row < m_endRow && column >= m_firstColumn && column <= GetLastColumnShown()))
        Invalidate();
}

void CVEYStatGrid::SetInt(int column, int row, int value)
{
    Set(column, row, VeyNum::IntToStr(value));
}

QString CVEYStatGrid::GetText(int column, int row) const
{
    // A negative row means the row under the cursor; GetInt and GetFloat inherit this.
    if (row < 0)
        row = GetCursorRow();
    if (column < 0 || column >= GetColCount() || row >= GetRowCount())
        return QString();
    return m_columns.at(column).m_Cells.at(row);
}

int CVEYStatGrid::GetInt(int column, int row) const
{
    return VeyNum::StrToInt(GetText(column, row));
}

double CVEYStatGrid::GetFloat(int column, int row) const
{
    return VeyNum::StrToFloat(GetText(column, row));
}

// ---- Drawing control -----------------------------------------------------------------------------

void CVEYStatGrid::BeginUpdate()
{
    // A plain flag, not a counter: the first EndUpdate turns drawing on again, even after several
    // BeginUpdate calls.
    m_redraw = false;
}

void CVEYStatGrid::EndUpdate()
{
    m_redraw = true;
    Invalidate();
}

void CVEYStatGrid::SetRowSelectMode(bool rowCursor)
{
    // A cursor column of -1 means the cursor covers the whole row.
    m_cursorCol = rowCursor ? -1 : 1;
    Invalidate();
}

// ---- Calculations --------------------------------------------------------------------------------

int CVEYStatGrid::SumColumns(int firstColumn, int lastColumn, int firstRow, int lastRow, int targetRow)
{
    // Both ranges include their ends. The result is the sum of the last column alone, or 0 for an
    // empty column range; a negative targetRow only calculates.
    int sum = 0;
    for (int c = firstColumn; c <= lastColumn; ++c) {
        sum = 0;
        for (int r = firstRow; r <= lastRow; ++r)
            sum += GetInt(c, r);
        if (targetRow >= 0)
            SetInt(c, targetRow, sum);
    }
    return sum;
}

void CVEYStatGrid::SumRows(int firstColumn, int lastColumn, int firstRow, int lastRow, int targetColumn)
{
    for (int r = firstRow; r <= lastRow; ++r) {
        int sum = 0;
        for (int c = firstColumn; c <= lastColumn; ++c)
            sum += GetInt(c, r);
        if (targetColumn >= 0)
            SetInt(targetColumn, r, sum);
    }
}

void CVEYStatGrid::DivideColumn(int sourceColumn, int targetColumn, int firstRow, int lastRow, int divisor)
{
    for (int r = firstRow; r <= lastRow; ++r) {
        // The cast keeps the fraction: 7 divided by 2 gives 3.5, not 3. A divisor of 0 gives 0.
        const double value = divisor == 0 ? 0.0 : double(GetInt(sourceColumn, r)) / divisor;
        Set(targetColumn, r, VeyNum::FormatFloat(value, 2));
    }
}

void CVEYStatGrid::PercentColumn(int sourceColumn, int targetColumn, int firstRow, int lastRow)
{
    // The total is complete before the first result is written, and each row is read before it is
    // overwritten, so source and target may be the same column.
    int total = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        total += GetInt(sourceColumn, r);
    for (int r = firstRow; r <= lastRow; ++r) {
        const double value = total == 0 ? 0.0 : GetInt(sourceColumn, r) * 100.0 / total;
        const QString s = VeyNum::FormatFloat(value, 1);
        // The test is on the rounded text, so a small share counts as zero too: 1 of 3000 is 0.03
        // per cent and shows as "0%".
        Set(targetColumn, r, s == QLatin1String("0,0") ? QStringLiteral("0%") : s + QLatin1Char('%'));
    }
}

void CVEYStatGrid::RankColumn(int sourceColumn, int targetColumn, int firstRow, int lastRow)
{
    struct Entry {
        int row;
        double value;
    };
    // The values are read before ranks are written, so the ranks cannot disturb the comparison.
    QList<Entry> list;
    for (int r = firstRow; r <= lastRow; ++r)
        list.append({r, GetFloat(sourceColumn, r)});
    // Bubble sort by descending value; equal values keep their row order.
    for (int pass = 0; pass + 1 < list.size(); ++pass)
        for (int k = 0; k + 1 < list.size() - pass; ++k)
            if (list[k].value < list[k + 1].value)
                std::swap(list[k], list[k + 1]);
    // Equal values get different ranks by row order: 5, 9, 5 become 2, 1, 3.
    for (int k = 0; k < list.size(); ++k)
        SetInt(targetColumn, list[k].row, k + 1);
}

// ---- Geometry ------------------------------------------------------------------------------------

int CVEYStatGrid::ClientWidth() const
{
    return viewport()->width();
}

int CVEYStatGrid::ClientHeight() const
{
    return viewport()->height();
}

int CVEYStatGrid::GetShownRows() const
{
    const int h = ClientHeight();
    if (h <= 0 || m_rowHeight <= 0)
        return 0;
    // One row's height goes to the header: 200 pixels with rows of 18 hold 11 lines, so 10 data
    // rows.
    return std::max(0, h / m_rowHeight - 1);
}

int CVEYStatGrid::GetMaxPosition() const
{
    // Cursor positions count lines below the header from 1. With 6 rows and room for 10 the
    // highest is 5; with only the header row it is 0, and no position is valid.
    return std::min(GetRowCount() - 1, GetShownRows());
}

// Returns the last column at least partly in view: the loop stops at the first one that does not
// fit whole, and that one counts. With columns of 100 in a width of 350, columns 1 and 2 fit
// beside column 0 and the result is 3.
int CVEYStatGrid::GetLastColumnShown() const
{
    const int cols = GetColCount();
    if (cols == 0)
        return -1;
    int x = Width(0);
    int i = m_firstColumn;
    while (i < cols && Width(i) + x <= ClientWidth()) {
        x += Width(i);
        ++i;
    }
    return std::min(i, cols - 1);
}

// Counts column 0 and the columns from m_firstColumn on, not those scrolled off to the left. It
// therefore turns true as soon as the last column is fully in view, which is where scrolling right
// ends.
bool CVEYStatGrid::AllColumnsFit() const
{
    if (m_columns.isEmpty())
        return true;
    int w = Width(0);
    for (int i = m_firstColumn; i < GetColCount(); ++i)
        w += Width(i);
    return ClientWidth() >= w;
}

int CVEYStatGrid::ColumnLeft(int column) const
{
    if (column <= 0)
        return 0;
    int x = Width(0);
    for (int i = m_firstColumn; i < column && i < GetColCount(); ++i)
        x += Width(i);
    return x;
}

// The column under x: a point over column 0 gives the first column shown.
int CVEYStatGrid::ColumnAt(int x) const
{
    int x0 = Width(0);
    int i = m_firstColumn;
    const int last = GetLastColumnShown();
    // Past the last shown column the result is one higher and may equal the column count, so
    // callers must check it before using it as an index.
    while (i <= last) {
        if (x0 + Width(i) >= x)
            break;
        x0 += Width(i);
        ++i;
    }
    return i;
}

// Gives the column whose right edge lies within one pixel of the point, or -1. Only the header row
// counts, and the first edge that matches decides, even if its column is not resizable.
int CVEYStatGrid::HitTestBorder(const QPoint& pt) const
{
    if (pt.y() > m_rowHeight || pt.x() < 3 || m_columns.isEmpty())
        return -1;
    QList<QPair<int, int>> edges; // (edge, column)
    int edge = Width(0);
    edges.append({edge, 0});
    for (int i = m_firstColumn; i < GetColCount(); ++i) {
        edge += Width(i);
        edges.append({edge, i});
    }
    // The first edge at or right of x is tried before the last edge left of it.
    int right = -1;
    int left = -1;
    for (int k = 0; k < edges.size(); ++k) {
        if (edges[k].first >= pt.x()) {
            right = k;
            break;
        }
        left = k;
    }
    // With edges at 100 and 180 and x at 101, the right candidate 180 is too far off and the left
    // one 100 matches.
    for (int k : {right, left}) {
        if (k < 0)
            continue;
        if (pt.x() >= edges[k].first - 1 && pt.x() <= edges[k].first + 1) {
            const int column = edges[k].second;
            return m_columns.at(column).m_Resizable ? column : -1;
        }
    }
    return -1;
}

// ---- Scroll bars ---------------------------------------------------------------------------------

void CVEYStatGrid::SetupVScroll()
{
    QScrollBar* sb = verticalScrollBar();
    const int shown = GetShownRows();
    const int rows = GetRowCount();
    if (m_view == TableView && shown < rows) {
        // The bar's value is m_topRow - 1. With 31 rows and 10 shown, the top row runs from 1 to
        // 21 and the range from 0 to 20.
        sb->setRange(0, std::max(0, rows - shown - 1));
        sb->setPageStep(std::max(1, shown));
        sb->setValue(0);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void CVEYStatGrid::SetupHScroll()
{
    QScrollBar* sb = horizontalScrollBar();
    const int count = GetColCount();
    // Column 0 is fixed, so it takes at least two more columns for any scrolling. The value is
    // m_firstColumn - 1: 5 columns give 0 to 3.
    if (m_view == TableView && count >= 3) {
        sb->setRange(0, count - 2);
        sb->setPageStep(1);
        sb->setValue(0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void CVEYStatGrid::scrollContentsBy(int, int)
{
    // The grid scrolls by rows and columns itself.
}

// Treats the bar's arrows and page areas like the matching keys, so they move the cursor first and
// scroll only at the window's edge. Dragging falls to the default case and is handled by
// OnVScrollMoved.
void CVEYStatGrid::OnVScrollAction(int action)
{
    if (m_view != TableView)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        KeyUp();
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        KeyDown();
        break;
    case QAbstractSlider::SliderPageStepSub:
        KeyPageUp();
        break;
    case QAbstractSlider::SliderPageStepAdd:
        KeyPageDown();
        break;
    case QAbstractSlider::SliderToMinimum:
        KeyHome();
        break;
    case QAbstractSlider::SliderToMaximum:
        KeyEnd();
        break;
    default:
        return;
    }
    // Qt sends actionTriggered before the bar takes on its new value, so the slider can still be
    // set to the row the grid chose. Otherwise the bar would move although only the cursor did.
    verticalScrollBar()->setSliderPosition(m_topRow - 1);
}

void CVEYStatGrid::OnHScrollAction(int action)
{
    if (m_view != TableView)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        KeyLeft();
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        KeyRight();
        break;
    default:
        return;
    }
    horizontalScrollBar()->setSliderPosition(m_firstColumn - 1);
}

// The cursor keeps its line in the window, so dragging changes which row it stands on.
void CVEYStatGrid::OnVScrollMoved(int position)
{
    m_topRow = position + 1;
    Invalidate();
}

void CVEYStatGrid::OnHScrollMoved(int position)
{
    // Once the last column is fully in view, a drag further right is refused and the slider put
    // back; a drag to the left goes through.
    if (AllColumnsFit() && position + 1 >= m_firstColumn) {
        horizontalScrollBar()->setSliderPosition(m_firstColumn - 1);
        return;
    }
    m_firstColumn = position + 1;
    // A column cursor moves to the first scrolled column, so that it stays in view.
    if (m_cursorCol != -1)
        m_cursorCol = m_firstColumn;
    Invalidate();
}

// ---- Cursor movement -----------------------------------------------------------------------------

void CVEYStatGrid::ScrollUp()
{
    --m_topRow;
    verticalScrollBar()->setValue(m_topRow - 1);
    Invalidate();
}

void CVEYStatGrid::ScrollDown()
{
    ++m_topRow;
    verticalScrollBar()->setValue(m_topRow - 1);
    Invalidate();
}

void CVEYStatGrid::SetPosition(int p)
{
    // Positions outside the filled lines are ignored, which is what stops KeyDown in a grid
    // shorter than the window.
    if (p >= 1 && p <= GetMaxPosition() && p != m_cursorPos) {
        m_cursorPos = p;
        Invalidate();
    }
}

void CVEYStatGrid::PageForward()
{
    const int shown = GetShownRows();
    const int rows = GetRowCount();
    // Turns a whole page while more than a page remains, otherwise shows the last page. With 31
    // rows and 10 shown, the top row goes from 1 to 11 and then to 21, so rows 21 to 30 fill the
    // window.
    if (m_topRow + 2 * shown < rows) {
        if (ClientHeight() != 0)
            m_topRow += shown;
    } else {
        m_topRow = rows - shown;
    }
    // A grid shorter than the window would give a top row below 1, which is the header's own row.
    if (m_topRow < 1)
        m_topRow = 1;
    verticalScrollBar()->setValue(m_topRow - 1);
    Invalidate();
}

void CVEYStatGrid::KeyUp()
{
    if (m_cursorPos == 1) {
        if (m_topRow > 1)
            ScrollUp();
    } else {
        SetPosition(m_cursorPos - 1);
    }
}

void CVEYStatGrid::KeyDown()
{
    const int shown = GetShownRows();
    if (m_cursorPos == shown) {
        // With 31 rows, 10 shown and top row 21, the sum is 31, so the last row is in view and
        // scrolling stops.
        if (m_topRow + shown < GetRowCount())
            ScrollDown();
    } else {
        SetPosition(m_cursorPos + 1);
    }
}

void CVEYStatGrid::KeyPageUp()
{
    // The first press brings the cursor to the window's top line; only the next one turns the
    // page. KeyPageDown does the same at the bottom.
    if (m_cursorPos == 1) {
        m_topRow = std::max(1, m_topRow - GetShownRows());
        verticalScrollBar()->setValue(m_topRow - 1);
        Invalidate();
    } else {
        SetPosition(1);
    }
}

void CVEYStatGrid::KeyPageDown()
{
    if (m_cursorPos == GetShownRows())
        PageForward();
    else
        SetPosition(GetMaxPosition());
}

void CVEYStatGrid::KeyHome()
{
    m_topRow = 1;
    verticalScrollBar()->setValue(0);
    Invalidate();
    SetPosition(1);
}

void CVEYStatGrid::KeyEnd()
{
    // 31 rows with 10 shown give top row 21; 6 rows would give -4 and so start at 1.
    const int top = GetRowCount() - GetShownRows();
    m_topRow = top > 0 ? top : 1;
    verticalScrollBar()->setValue(m_topRow - 1);
    Invalidate();
    SetPosition(GetMaxPosition());
}

void CVEYStatGrid::ScrollLeftColumn()
{
    if (m_firstColumn > 1) {
        --m_firstColumn;
        horizontalScrollBar()->setValue(m_firstColumn - 1);
        Invalidate();
    }
}

void CVEYStatGrid::ScrollRightColumn()
{
    // Keeps at least one scrolled column, and stops when the rest already fits.
    if (m_firstColumn < GetColCount() - 1 && !AllColumnsFit()) {
        ++m_firstColumn;
        horizontalScrollBar()->setValue(m_firstColumn - 1);
        Invalidate();
    }
}

void CVEYStatGrid::KeyLeft()
{
    // With a whole-row cursor there is no column to move, so the key scrolls the view.
    if (m_cursorCol == -1) {
        ScrollLeftColumn();
        return;
    }
    // Away from the first visible column only the cursor moves. On it, the cursor steps back and
    // the view scrolls along to show the column. On column 1 there is nothing further left to
    // select, since column 0 holds titles.
    if (m_cursorCol > m_firstColumn) {
        --m_cursorCol;
        Invalidate();
    } else if (m_cursorCol > 1) {
        --m_cursorCol;
        ScrollLeftColumn();
    } else {
        ScrollLeftColumn();
    }
}

void CVEYStatGrid::KeyRight()
{
    if (m_cursorCol == -1) {
        ScrollRightColumn();
        return;
    }
    const int last = GetLastColumnShown();
    if (m_cursorCol < last) {
        ++m_cursorCol;
        Invalidate();
        // The last shown column may be cut off at the edge, so reaching it scrolls by one to bring
        // more of it into view.
        if (m_cursorCol == last)
            ScrollRightColumn();
    } else {
        ScrollRightColumn();
    }
}

// ---- Events --------------------------------------------------------------------------------------

void CVEYStatGrid::keyPressEvent(QKeyEvent* event)
{
    // The chart views have no cursor, so keys go to the base class.
    if (m_view != TableView) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        KeyUp();
        break;
    case Qt::Key_Down:
        KeyDown();
        break;
    case Qt::Key_PageUp:
        KeyPageUp();
        break;
    case Qt::Key_PageDown:
        KeyPageDown();
        break;
    case Qt::Key_Home:
        KeyHome();
        break;
    case Qt::Key_End:
        KeyEnd();
        break;
    case Qt::Key_Left:
        KeyLeft();
        break;
    case Qt::Key_Right:
        KeyRight();
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CVEYStatGrid::mousePressEvent(QMouseEvent* event)
{
    if (m_view != TableView || event->button() != Qt::LeftButton)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const QPoint pt = event->position().toPoint();
    // Borders are tested first, so a press on one starts resizing and neither selects a cell nor
    // reports a header click.
    m_resizingColumn = HitTestBorder(pt);
    if (m_resizingColumn >= 0) {
        // The column's left edge stays put while dragging, so the new width is the pointer's x
        // minus this value.
        m_resizeOrigin = ColumnLeft(m_resizingColumn);
        return;
    }
    const int i = ColumnAt(pt.x());
    if (i >= GetColCount())
        return;
    if (pt.y() > m_rowHeight) {
        if (m_cursorCol != -1)
            m_cursorCol = i;
        const int pos = pt.y() / m_rowHeight;
        if (pos >= 1 && pos <= GetMaxPosition())
            m_cursorPos = pos;
        Invalidate();
    } else if (m_bHeaderClicks) {
        m_pressedHeader = i;
        Invalidate();
        Q_EMIT HeaderClick(i);
    }
}

void CVEYStatGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (m_view != TableView) {
        viewport()->unsetCursor();
        return;
    }
    const QPoint pt = event->position().toPoint();
    if (m_resizingColumn >= 0) {
        // The width follows the pointer only while it is in the header row, and widths under 25
        // are ignored, so a column cannot be dragged shut. With the origin at 100, x = 160 gives
        // 60 and x = 110 changes nothing.
        if (m_rowHeight > 0 && pt.y() / m_rowHeight == 0) {
            const int width = pt.x() - m_resizeOrigin;
            if (width >= 25) {
                m_columns[m_resizingColumn].m_Width = width;
                Invalidate();
            }
        }
        return;
    }
    if (HitTestBorder(pt) >= 0)
        viewport()->setCursor(Qt::SizeHorCursor);
    else
        viewport()->unsetCursor();
}

void CVEYStatGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_view != TableView || event->button() != Qt::LeftButton)
        return;
    if (m_resizingColumn >= 0) {
        const int limit = ClientWidth() - Width(0);
        if (m_columns[m_resizingColumn].m_Width > limit)
            m_columns[m_resizingColumn].m_Width = limit;
        // Back to -1, so that mouse moves choose the pointer shape again instead of dragging.
        m_resizingColumn = -1;
        Invalidate();
    }
}

void CVEYStatGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_view != TableView || event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    const int i = ColumnAt(pt.x());
    if (i >= GetColCount())
        return;
    // The first press of the double click has already moved the cursor and set m_pressedHeader
    // through mousePressEvent; this handler only reports them.
    if (pt.y() > m_rowHeight)
        Q_EMIT DblClk(GetCursorRow());
    else if (m_bHeaderClicks)
        Q_EMIT HeaderDblClk(m_pressedHeader);
}

void CVEYStatGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The window may have shrunk, so cursor column and position are pulled back into view. A
    // window too low for a data row leaves the position alone, as 0 would point at the header.
    const int last = GetLastColumnShown();
    if (m_cursorCol != -1 && m_cursorCol > last)
        m_cursorCol = last;
    const int maxPos = GetMaxPosition();
    if (m_cursorPos > maxPos && maxPos >= 1)
        m_cursorPos = maxPos;
    const int shown = GetShownRows();
    // A taller window must not leave empty lines below the last row. With 31 rows, top row 21 and
    // room grown to 20, the top row moves back to 11.
    if (GetRowCount() < shown + m_topRow) {
        m_topRow = GetRowCount() - shown;
        if (m_topRow < 1)
            m_topRow = 1;
    }
    SetupVScroll();
}

void CVEYStatGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The cursor's colour depends on the focus, so it has to be redrawn here and on losing it.
    Invalidate();
}

void CVEYStatGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    Invalidate();
}

void CVEYStatGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A font merely inherited from the parent or application also raises FontChange; the attribute
    // is set only when this widget was given its own.
    if (event->type() == QEvent::FontChange && testAttribute(Qt::WA_SetFont))
        OnSetFont(font());
}

void CVEYStatGrid::OnSetFont(const QFont& font)
{
    m_tableFont = font;
    m_hasTableFont = true;
    // The extent of "ÓĄyg" in the font: its full line height.
    const QFontMetrics fm(font, viewport());
    // Line height plus two pixels. The number of rows shown, the cursor rectangle and the mouse
    // hit tests all follow from this value.
    m_rowHeight = fm.height() + 2;
    Invalidate();
}

// ---- Painting ------------------------------------------------------------------------------------

void CVEYStatGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    m_clientRect = viewport()->rect();
    p.fillRect(m_clientRect, palette().color(QPalette::Base));
    switch (m_view) {
    case TableView:
        PaintTable(p);
        break;
    case BarView:
        PaintBars(p);
        break;
    case PieView:
        PaintPie(p);
        break;
    default:
        break;
    }
}

// Paints in layers: cursor background, grid lines, header and title buttons, cell texts, and the
// cursor frame on top. Changing this order would let the cursor's fill cover lines and texts.
void CVEYStatGrid::PaintTable(QPainter& p)
{
    const int cols = GetColCount();
    if (cols == 0)
        return;
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(13); // Windows cell height 16
    p.setFont(f);
    const QColor cursorBg = hasFocus() ? m_focusCursorColour : m_cursorColour;
    const int rows = GetRowCount();
    const int count = std::max(0, std::min(rows - 1, GetShownRows()));
    // One past the last row drawn; Set uses it later to tell whether a cell is in view.
    m_endRow = m_topRow + count;
    const int last = GetLastColumnShown();
    const int w0 = Width(0);
    int tableWidth = w0;
    for (int c = m_firstColumn; c <= last; ++c)
        tableWidth += Width(c);
    const int tableHeight = (m_endRow - m_topRow + 1) * m_rowHeight;

    QRect cursor;
    if (m_cursorCol == -1) {
        // Built from two corner points, which QRect counts as inside, hence the -1: at position 2
        // with rows of 18 it covers y 36 to 53.
        cursor = QRect(QPoint(w0, m_cursorPos * m_rowHeight), QPoint(tableWidth - 1, (m_cursorPos + 1) * m_rowHeight - 1));
    } else {
        const int left = ColumnLeft(m_cursorCol);
        const int width = m_cursorCol < cols ? Width(m_cursorCol) : 0;
        cursor = QRect(QPoint(left, m_cursorPos * m_rowHeight), QPoint(left + width - 1, (m_cursorPos + 1) * m_rowHeight - 1));
    }
    // A grid with only the title column or only the header row has no cell to mark.
    const bool showCursor = cols > 1 && rows > 1;
    if (showCursor)
        p.fillRect(cursor, cursorBg);

    p.setPen(QPen(m_gridLineColour, 0));
    if (m_hLines)
        for (int i = m_topRow; i <= m_endRow; ++i) {
            // The loop includes m_endRow, so the first line runs under the header and the last one
            // under the last row.
            const int y = (i - m_topRow + 1) * m_rowHeight - 1;
            p.drawLine(w0, y, tableWidth, y);
        }
    if (m_vLines) {
        int x = w0;
        for (int c = m_firstColumn; c <= last; ++c) {
            x += Width(c);
            p.drawLine(x - 1, m_rowHeight, x - 1, tableHeight);
        }
    }
    // Applies to the texts below; until a font is set they keep the one chosen above.
    if (m_hasTableFont)
        p.setFont(m_tableFont);

    const QPalette pal = palette();
    const QBrush buttonFace = pal.brush(QPalette::Button);
    auto button = [&](const QRect& r, bool pushed, const QString& text, int format, int leftExtra, int rightLess) {
        qDrawWinButton(&p, r, pal, pushed, &buttonFace);
        // Keeps the text off the button's raised edge; the extra margins serve left- and
        // right-aligned row titles.
        QRect t = r.adjusted(1, 2, -1, -2);
        t.adjust(leftExtra, 0, -rightLess, 0);
        p.setPen(pal.color(QPalette::ButtonText));
        VeyDT::DrawText(p, t, text, format);
    };
    const int centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // Corner cell and the header row.
    button(QRect(0, 0, w0, m_rowHeight), false, m_columns[0].m_Cells.value(0), centred, 0, 0);
    int x = w0;
    for (int c = m_firstColumn; c <= last; ++c) {
        // value(0) yields an empty string when the grid has no rows, where plain indexing would
        // fail.
        button(QRect(x, 0, Width(c), m_rowHeight), c == m_pressedHeader, m_columns[c].m_Cells.value(0), centred, 0, 0);
        x += Width(c);
    }
    // Row titles.
    const int align0 = m_columns[0].m_Alignment;
    for (int r = m_topRow; r < m_endRow; ++r) {
        const int y = (r - m_topRow + 1) * m_rowHeight;
        int format = DT_VCENTER | DT_SINGLELINE;
        int leftExtra = 0;
        int rightLess = 0;
        if (align0 == 0) {
            format |= DT_LEFT;
            leftExtra = 2;
        } else if (align0 == 1) {
            format |= DT_CENTER;
        } else if (align0 == 2) {
            format |= DT_RIGHT;
            rightLess = 3;
        }
        button(QRect(0, y, w0, m_rowHeight), false, m_columns[0].m_Cells.value(r), format, leftExtra, rightLess);
    }
    // Data cells.
    x = w0;
    const int cursorRow = GetCursorRow();
    for (int c = m_firstColumn; c <= last; ++c) {
        // Two pixels of margin on either side keep the text off the vertical lines.
        const QRect colRect(x + 2, 0, Width(c) - 4, 0);
        int format = DT_SINGLELINE | DT_VCENTER;
        const int a = m_columns[c].m_Alignment;
        format |= a == 1 ? DT_CENTER : a == 2 ? DT_RIGHT : DT_LEFT;
        for (int r = m_topRow; r < m_endRow; ++r) {
            const int y = (r - m_topRow + 1) * m_rowHeight;
            QColor text = m_textColour;
            if (r == cursorRow && showCursor) {
                const bool inCursor = m_cursorCol == -1 || m_cursorCol == c;
                // Without focus the cursor is filled with the highlight colour, and white text
                // stands out on it; on the yellow used with focus the normal text colour stays.
                if (inCursor && !hasFocus())
                    text = QColor(255, 255, 255);
            }
            p.setPen(text);
            VeyDT::DrawText(p, QRect(colRect.left(), y + 1, colRect.width(), m_rowHeight - 2), m_columns[c].m_Cells.value(r), format);
        }
        x += Width(c);
    }
    if (showCursor) {
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        // The frame lies one pixel outside the cursor's fill. drawRect draws its right and bottom
        // lines one pixel beyond the given size, which the next adjustment takes back.
        const QRect frame = cursor.adjusted(-1, -1, 1, 1);
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
}
