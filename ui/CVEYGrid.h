#pragma once
// The program's data-bound grid: a window that shows the rows of one SQL query a block at a time. A form
// creates it over a rectangle (the search box takes the bottom 23 pixels), binds it to a connection,
// describes the columns, sets the query members and opens it. The query, paging and marks live in
// CVEYGridQuery; this class paints, lays out and answers the keyboard and the mouse, and tells its
// parent form what the user did through the signals below.

#include "CVEYGridColumn.h"
#include "CVEYGridQuery.h"
#include "CVEYGridView.h"

#include <QAbstractScrollArea>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QPolygon>

class CVEYGridSearchEdit;
class CVEYToolTip;
class QMenu;

class CVEYGrid : public QAbstractScrollArea, public CVEYGridQuery {
    Q_OBJECT
public:
    // Creates the grid over rect minus its bottom 31 pixels, and the search box (a sibling of the grid)
    // over the bottom 23 pixels.
    CVEYGrid(QWidget* parent, const QRect& rect, bool showSearchBox = true);
    // For dynamic creation: members only, no search box, menu or tooltip.
    CVEYGrid();
    ~CVEYGrid() override;

    // ---- members the forms read and write ----
    int m_hoverCol = -1, m_hoverRow = -1;
    QMenu* m_popup = nullptr;
    CVEYToolTip* m_toolTip = nullptr;
    bool m_showSearchBox = true;
    bool m_errorShown = false;
    int m_dragLeft = 0;
    int m_dragColumn = -1;
    int m_firstShownColumn = 0;
    int m_shownColumnCount = 0;
    int m_rowHeight = 18;
    bool m_horzLines = true;
    bool m_vertLines = true;
    bool m_horzScrolling = false;
    int m_tipCol = -1, m_tipRow = -1;
    int m_toolTipMode = 3;
    QList<CVEYGridColumn> m_columns;
    QList<CVEYGridView> m_views;
    CVEYGridSearchEdit* m_searchBox = nullptr;
    QPointer<QWidget> m_parentWnd;
    bool m_headerClick = false;
    int m_selectedHeader = -1;
    QColor m_focusSelColor = QColor(255, 255, 0);

    int GetVisibleRowCount() const override;
    void ShowErrorOnce(const QString& text);

    // ---- columns and layout ----
    void SetColumnCount(int count, int shown = 0);
    void SetColumn(int index, const QString& title, int width, int widthMode = 0, int alignment = 0,
                   bool headerClick = true, bool resizable = true);
    int GetColumnCount() const { return int(m_columns.size()); }
    int GetLastShownColumn() const;
    int ClientWidth() const;
    struct Hit {
        int column = -1;
        int row = -1;
    };
    Hit HitTest(int x, int y) const;
    int HitTestColumnBorder(int x, int y) const;
    void ShowHorzScrollBar(bool on);
    void ShowWindow(bool show);
    void ShowSearchBox(bool show);
    void EnableSearchBox(bool enable);
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    // Places the grid and, when it shows, its search box 8 pixels below it so that the two fill the
    // rectangle of the parent, as a form lays them out above its row of buttons.
    void PlaceInArea(const QRect& area);
    void AutoFitColumn(int column);
    // The text a cell of a column of that pixel width shows: the whole text when it is at most the width
    // less 20 pixels wide, else its first characters (up to the width less 27) followed by " ...".
    static QString FitText(const QFontMetrics& fm, const QString& text, int width);
    CVEYGridSearchEdit* SearchBox() const { return m_searchBox; }

    // ---- keyboard, mouse and scroll bars (also driven by the search box and tests) ----
    void OnKeyDown(int key, Qt::KeyboardModifiers mods);
    bool OnChar(const QString& text, Qt::KeyboardModifiers mods);
    void OnMouseWheel(Qt::KeyboardModifiers mods, int delta);
    void OnLButtonDown(Qt::KeyboardModifiers mods, int x, int y);
    void OnLButtonUp();
    void OnLButtonDblClk(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseLeave();
    void OnVScroll(int action, int position);
    void OnHScroll(int action, int position);
    void OnCellTipRequest();

    // ---- tooltips, popup menu, saved views ----
    void SetToolTipMode(int mode, const QString& text = QString());
    QMenu* GetPopupMenu() const { return m_popup; }
    bool AppendMenuItem(int commandId, const QString& text);
    void PushView(bool close);
    void PopView(bool reopen);

signals:
    // The parent notices: double click on a data row, current-row change, header click (the header
    // column selected before the click), header double click, and a cell tip about to show (mode 3).
    void DblClk(int row, CVEYGrid* grid);
    void SelChange(int row, CVEYGrid* grid);
    void HeaderClick(int previousColumn, CVEYGrid* grid);
    void HeaderDblClk(int column, CVEYGrid* grid);
    void CellTip(int row, int column, CVEYGrid* grid);
    // A command of the popup menu (its identifier).
    void MenuCommand(int commandId);

protected:
    // CVEYGridQuery hooks
    void OnSelChange(int row) override;
    void Invalidate() override;
    void Redraw() override;
    void SyncScrollBar() override;
    void ShowMessage(const QString& text, unsigned flags) override;
    void ShowBlockError(const QString& text) override;
    bool SuspendSearchBox() override;
    void RestoreSearchBox(bool state) override;
    void PutSearchBoxText(const QString& text) override;
    void ClearSearchBox() override;
    void OnClosed() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    void Init();
    void OnSetFont();
    void OnSize();
    void PaintCells(class QPainter& p, int totalWidth, int lastShown);
    int PixelWidth(int column) const;
    int ClampWidth() const;
    int ColumnAtX(int x) const;
    void MoveColumns(int delta);
    void ShiftMark(bool shift, int row);
    const QIcon& DefaultIcon();

    QPolygon m_ascArrow;
    QPolygon m_descArrow;
    bool m_defaultIconLoaded = false;
    QIcon m_defaultIcon;
    bool m_inSize = false;
};
