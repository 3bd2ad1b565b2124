#pragma once
// The statistics grid: a custom-drawn table of texts that its owner fills cell by cell, with sums,
// quotients, percentages and ranks over the cells, and a bar-chart and a pie-chart view of one row or
// column. Row 0 holds the column titles, column 0 the row titles; column 0 is never scrolled away.

#include "CVEYStatChartData.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

class CVEYStatGridColumn {
public:
    int m_Width = 25;     // pixels
    int m_WidthMode = 0;  // 0: pixels (the only mode in use)
    QStringList m_Cells;  // one per row; element 0 is the title
    int m_Alignment = 0;  // 0 left, 1 centred, 2 right
    bool m_Resizable = true;

    // The width in pixels; widths in per cent of a reference window (no window is ever set) count as 0.
    int GetWidth(bool inPercent) const { return (inPercent || m_WidthMode != 0) ? 0 : m_Width; }
};

class CVEYStatGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum View { TableView = 0, BarView = 1, PieView = 2 };

    // A grid with one column and one row (the header row) in the parent at the rectangle.
    explicit CVEYStatGrid(QWidget* parent = nullptr, const QRect& rect = QRect());
    ~CVEYStatGrid() override;

    // ---- Shape ----------------------------------------------------------------------------------
    void SetColCount(int count);
    void SetRowCount(int count);
    int GetColCount() const { return int(m_columns.size()); }
    int GetRowCount() const { return m_columns.isEmpty() ? 0 : int(m_columns.first().m_Cells.size()); }
    // widthMode 2 changes only the width.
    void SetColumn(int index, const QString& title, int width, int widthMode, int alignment);
    const CVEYStatGridColumn& GetColumn(int index) const { return m_columns.at(index); }

    // ---- Cells ----------------------------------------------------------------------------------
    void Set(int column, int row, const QString& text);
    void SetInt(int column, int row, int value);
    // A negative row stands for the cursor row.
    QString GetText(int column, int row) const;
    int GetInt(int column, int row) const;
    double GetFloat(int column, int row) const;

    // ---- Drawing control ------------------------------------------------------------------------
    void BeginUpdate();
    void EndUpdate();
    // TRUE: the cursor covers the whole row; FALSE: one cell, in the first data column.
    void SetRowSelectMode(bool rowCursor);

    // ---- Calculations (ranges inclusive) --------------------------------------------------------
    int SumColumns(int firstColumn, int lastColumn, int firstRow, int lastRow, int targetRow);
    void SumRows(int firstColumn, int lastColumn, int firstRow, int lastRow, int targetColumn);
    void DivideColumn(int sourceColumn, int targetColumn, int firstRow, int lastRow, int divisor);
    void PercentColumn(int sourceColumn, int targetColumn, int firstRow, int lastRow);
    void RankColumn(int sourceColumn, int targetColumn, int firstRow, int lastRow);

    // ---- Charts and export ----------------------------------------------------------------------
    // The positive values of column `index` over rows first..last (fromColumn) or of row `index` over
    // columns first..last; a negative index stands for the cursor row.
    void SetChartData(int first, int last, int index, bool fromColumn);
    const CVEYStatChartData& GetChartData() const { return m_chart; }
    // Returns the previous view.
    int SetViewMode(int view);
    int GetViewMode() const { return m_view; }
    // The spreadsheet export of the grid's cells.
    void ExportToOffice(const QString& title);

    // The table font (and the row height measured from it).
    virtual void OnSetFont(const QFont& font);

    // ---- Cursor and scrolling state -------------------------------------------------------------
    int GetTopRow() const { return m_topRow; }
    int GetCursorPos() const { return m_cursorPos; }
    int GetCursorColumn() const { return m_cursorCol; }
    int GetCursorRow() const { return m_topRow + m_cursorPos - 1; }
    int GetFirstColumn() const { return m_firstColumn; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetPressedHeader() const { return m_pressedHeader; }
    int GetShownRows() const;
    int GetMaxPosition() const;
    int GetLastColumnShown() const;

    // Public settings read by the owner and the printer.
    bool m_bHeaderClicks = false;
    QString m_Title;
    int m_LabelFlags = 3;    // bit 0 values, bit 1 percentages on bars and slices
    int m_LegendMode = 4;    // 0 none, 1 labels, 2 + values, 3 + percentages, 4 + values and percentages
    int m_LegendFormat = 2;  // DrawText format of the legend texts

Q_SIGNALS:
    // A data row was double-clicked: the cursor row.
    void DblClk(int row);
    // A header cell was clicked (header clicks enabled): its column.
    void HeaderClick(int column);
    // A header cell was double-clicked (header clicks enabled): the pressed header.
    void HeaderDblClk(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Invalidate();
    void SetupVScroll();
    void SetupHScroll();
    void OnVScrollAction(int action);
    void OnHScrollAction(int action);
    void OnVScrollMoved(int position);
    void OnHScrollMoved(int position);
    void ScrollUp();
    void ScrollDown();
    void SetPosition(int p);
    void PageForward();
    void KeyUp();
    void KeyDown();
    void KeyPageUp();
    void KeyPageDown();
    void KeyHome();
    void KeyEnd();
    void KeyLeft();
    void KeyRight();
    void ScrollLeftColumn();
    void ScrollRightColumn();
    bool AllColumnsFit() const;
    int ColumnAt(int x) const;
    int HitTestBorder(const QPoint& pt) const;
    int ColumnLeft(int column) const;
    int Width(int column) const { return m_columns.at(column).GetWidth(false); }
    int ClientWidth() const;
    int ClientHeight() const;

    void PaintTable(QPainter& p);
    void PaintBars(QPainter& p);
    void PaintPie(QPainter& p);
    QString LegendSuffix(int index) const;

    int m_resizeOrigin = 0;
    int m_resizingColumn = -1;
    bool m_redraw = true;
    int m_pressedHeader = -1;
    int m_firstColumn = 1;
    int m_topRow = 1;
    int m_endRow = 1;
    int m_rowHeight = 18;
    bool m_hLines = true;
    bool m_vLines = true;
    bool m_hasTableFont = false;
    QFont m_tableFont;
    CVEYStatChartData m_chart;
    QRect m_clientRect;
    QRect m_pieRect;
    QFont m_largeChartFont;
    QFont m_smallChartFont;
    QList<CVEYStatGridColumn> m_columns;
    int m_cursorPos = 1;
    int m_cursorCol = -1;
    QColor m_cellBackground;
    QColor m_gridLineColour;
    QColor m_textColour;
    QColor m_focusCursorColour;
    QColor m_cursorColour;
    int m_view = TableView;
    bool m_chartFromColumn = true;
    int m_chartFirst = 0;
    int m_chartLast = 0;
    bool m_settingUpBars = false;
};
