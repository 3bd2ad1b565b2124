/*
 * Paints a block of query rows under a header band and turns keys, wheel, mouse and scroll bar
 * actions into moves of one current row inside that block. Where a move would leave the block, the
 * handlers call LineUp, LineDown, PageUp, PageDown or the first and last block moves, and set the
 * current row from the result. Input, layout and painting share m_curRow, m_blockPos, m_rowHeight
 * and m_firstShownColumn; row r is drawn at m_rowHeight * (r + 1), below the header. Typed letters
 * and digits are handed to a separate search field under the list. PushView and PopView stack and
 * restore the whole set-up.
 */
#include "CVEYGrid.h"

#include "CVEYGridSearchEdit.h"
#include "CVEYToolTip.h"
#include "db/VeyMessageBox.h"
#include "VeyResources.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWheelEvent>

namespace {
// Marked cells are yellow on red. A marked cell in the current row is yellow on blue while the
// grid has focus, and on the palette's highlight colour otherwise.
const QColor kMarkText(255, 255, 0);
const QColor kMarkBack(255, 0, 0);
const QColor kMarkedCurrentFocus(0, 0, 255);
// Accents above a capital, a hook below one and two descenders make the sample's bounding box
// cover the tall and low parts of Polish text; OnSetFont takes the row height from it.
const QString kRowHeightSample = QString::fromUtf8("ÓĄyg");
} // namespace

// This form creates no search field, tooltip or menu, so the other methods must test those
// pointers before they use them.
CVEYGrid::CVEYGrid()
    : QAbstractScrollArea(nullptr)
{
    Init();
}

CVEYGrid::CVEYGrid(QWidget* parent, const QRect& rect, bool showSearchBox)
    : QAbstractScrollArea(parent)
{
    Init();
    m_showSearchBox = showSearchBox;
    m_parentWnd = parent;
    m_popup = new QMenu(this);
    setObjectName(QStringLiteral("VEYGrid"));
    // The rectangle covers the list and the search field together. The 31 pixels taken off are a
    // gap of 8 and a field of 23: with a height of 331 the list gets 300 and the field starts 308
    // below the top.
    setGeometry(rect.left(), rect.top(), rect.width(), qMax(0, rect.height() - 31));
    m_toolTip = new CVEYToolTip(this);
    m_toolTip->SetTipFont(QApplication::font());
    // In tooltip mode 3 the text comes from the owner: the tooltip asks, OnCellTipRequest finds
    // the cell under the pointer and passes the question on as the CellTip signal.
    connect(m_toolTip, &CVEYToolTip::NeedText, this, [this](CVEYToolTip*) { OnCellTipRequest(); });
    ShowHorzScrollBar(false);
    m_searchBox = new CVEYGridSearchEdit(this, parent);
    m_searchBox->setGeometry(rect.left(), rect.top() + rect.height() - 23, rect.width(), 23);
    m_searchBox->setVisible(showSearchBox);
    show();
}

void CVEYGrid::Init()
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar has three positions, not one for each row: 0 is the first block, 2 the last
    // and 1 anything between. m_blockPos holds the position that the bar has to show.
    verticalScrollBar()->setRange(0, 2);
    verticalScrollBar()->setPageStep(1);
    verticalScrollBar()->setValue(0);
    // actionTriggered reports what the user does with the bar and is not emitted by setValue, so
    // the code can move the bar to m_blockPos without starting another scroll.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnVScroll(action, verticalScrollBar()->sliderPosition()); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnHScroll(action, horizontalScrollBar()->sliderPosition()); });
    m_ascArrow = QPolygon({QPoint(0, 5), QPoint(8, 5), QPoint(4, 0)});
    m_descArrow = QPolygon({QPoint(1, 1), QPoint(4, 5), QPoint(8, 1)});
    m_cursor.SetRowsetSize(1);
}

CVEYGrid::~CVEYGrid()
{
    if (m_open)
        Close(true);
    if (m_searchBox) {
        // The back pointer is cleared before the delete, so the field cannot reach a
        // half-destroyed grid from its own destructor.
        m_searchBox->m_grid = nullptr;
        delete m_searchBox;
    }
}

int CVEYGrid::GetVisibleRowCount() const
{
    const int h = viewport()->height();
    if (h <= 0 || m_rowHeight <= 0)
        return 0;
    // One row height goes to the header. A viewport 210 high with rows of 20 gives 210 / 20 - 1 =
    // 9 rows. The result can be 0, so callers that need a usable block size wrap it in qMax(1,
    // ...).
    return qMax(0, h / m_rowHeight - 1);
}

void CVEYGrid::ShowErrorOnce(const QString& text)
{
    if (m_errorShown)
        return;
    // The flag is set before the box opens, so a repeated error that arrives while the box is
    // still on screen returns at once.
    m_errorShown = true;
    VeyMessageBox(text, Vey::MB_OK);
}

// ---------------------------------------------------------------------------------------------------
// Hooks of the query object

void CVEYGrid::OnSelChange(int row)
{
    emit SelChange(row, this);
}

void CVEYGrid::Invalidate()
{
    viewport()->update();
}

void CVEYGrid::Redraw()
{
    viewport()->update();
}

void CVEYGrid::SyncScrollBar()
{
    if (verticalScrollBar()->value() != m_blockPos)
        verticalScrollBar()->setValue(m_blockPos);
}

void CVEYGrid::ShowMessage(const QString& text, unsigned flags)
{
    VeyMessageBox(text, flags);
}

void CVEYGrid::ShowBlockError(const QString& text)
{
    ShowErrorOnce(text);
}

// Switches the field's change handling off and returns the earlier state, which the caller must
// hand back to RestoreSearchBox. Because the old state is returned rather than assumed, such pairs
// can be nested. Without a field both calls do nothing.
bool CVEYGrid::SuspendSearchBox()
{
    if (!m_searchBox)
        return false;
    const bool state = m_searchBox->m_changeHandling;
    m_searchBox->m_changeHandling = false;
    return state;
}

void CVEYGrid::RestoreSearchBox(bool state)
{
    if (m_searchBox)
        m_searchBox->m_changeHandling = state;
}

void CVEYGrid::PutSearchBoxText(const QString& text)
{
    // An equal text leaves the field alone, so the user's cursor and selection survive. A new text
    // is selected as a whole, so that the next typed character replaces it.
    if (!m_searchBox || m_searchBox->text() == text)
        return;
    m_searchBox->setText(text);
    m_searchBox->selectAll();
}

void CVEYGrid::ClearSearchBox()
{
    if (!m_searchBox)
        return;
    // Change handling is off during the clear, so that emptying the field from code is not taken
    // for the user's typing.
    const bool state = m_searchBox->m_changeHandling;
    m_searchBox->m_changeHandling = false;
    m_searchBox->clear();
    m_searchBox->m_changeHandling = state;
}

void CVEYGrid::OnClosed()
{
    if (m_toolTip)
        m_toolTip->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------------
// Columns and layout

int CVEYGrid::ClientWidth() const
{
    return viewport()->width();
}

int CVEYGrid::PixelWidth(int column) const
{
    // An index out of range counts as width 0, so the loops that add up widths need no check of
    // their own.
    if (column < 0 || column >= m_columns.size())
        return 0;
    return m_columns.at(column).GetWidth(false);
}

// Existing columns keep their settings: a smaller count drops columns from the end, a larger one
// appends default columns that point back to this grid. A negative count is taken as 0.
void CVEYGrid::SetColumnCount(int count, int shown)
{
    if (count < 0)
        count = 0;
    while (m_columns.size() > count)
        m_columns.removeLast();
    while (m_columns.size() < count) {
        CVEYGridColumn c;
        c.m_owner = this;
        m_columns.append(c);
    }
    // A shown count of 0 means all columns. With 5 columns and 3 shown, columns 3 and 4 stay in
    // the list but are neither painted nor hit by the mouse.
    m_shownColumnCount = shown != 0 ? shown : count;
}

void CVEYGrid::SetColumn(int index, const QString& title, int width, int widthMode, int alignment, bool headerClick,
                         bool resizable)
{
    if (index < 0 || index >= m_columns.size())
        return;
    CVEYGridColumn& c = m_columns[index];
    c.m_title = title;
    c.SetWidth(width, widthMode);
    c.m_alignment = alignment;
    c.m_headerClick = headerClick;
    c.m_resizable = resizable;
    viewport()->update();
}

// Walks from the first shown column until the widths exceed the viewport, so the column returned
// may be cut off at the right. Three columns of 100 in a width of 250 reach 300 at column 2, which
// is the result. If the columns all fit, the last one is returned; without columns the result is
// -1.
int CVEYGrid::GetLastShownColumn() const
{
    if (m_columns.isEmpty())
        return -1;
    const int client = ClientWidth();
    const int last = qMin(m_shownColumnCount, int(m_columns.size())) - 1;
    int sum = 0;
    int c = m_firstShownColumn;
    for (; c <= last; ++c) {
        sum += PixelWidth(c);
        if (sum > client)
            return c;
    }
    return qMax(0, last);
}

// The right edge used by HitTest and the double click: the width from the first shown column on,
// adding up just the columns with m_counted set.
int CVEYGrid::ClampWidth() const
{
    int w = 0;
    const int n = qMin(m_shownColumnCount, int(m_columns.size()));
    for (int c = m_firstShownColumn; c < n; ++c)
        if (m_columns.at(c).m_counted)
            w += PixelWidth(c);
    return w;
}

int CVEYGrid::ColumnAtX(int x) const
{
    int sum = 0;
    const int n = qMin(m_shownColumnCount, int(m_columns.size()));
    for (int c = m_firstShownColumn; c < n; ++c) {
        sum += PixelWidth(c);
        // A column's right edge still belongs to it. With two columns of 100, x = 100 gives column
        // 0 and x = 101 gives column 1; a point beyond the last column gives -1.
        if (sum >= x)
            return c;
    }
    return -1;
}

// Converts a viewport point to a cell. Row -2 is the header and row -1 together with column -1
// means no cell. With rows of 20, y = 45 falls in band 2, which is row 1 because band 0 is the
// header.
CVEYGrid::Hit CVEYGrid::HitTest(int x, int y) const
{
    Hit h;
    const int clamp = ClampWidth();
    // A point right of the columns is moved to 10 pixels inside the right edge, so the empty space
    // beside a row counts as its last column.
    if (x >= clamp)
        x = clamp - 10;
    int col = ColumnAtX(x);
    const int band = m_rowHeight > 0 ? y / m_rowHeight : 0;
    if (!(band == 0 || band - 1 < GetRowCount()))
        col = -1;
    h.column = col;
    if (col == -1)
        h.row = -1;
    else if (band == 0)
        h.row = -2;
    else if (band - 1 < GetRowCount())
        h.row = band - 1;
    else
        h.row = -1;
    return h;
}

// Finds the column whose right border lies under the pointer, in the header band only. The border
// can be caught from both sides: with widths 100 and 80, x = 99 and 100 match the edge of column 0
// directly, while x = 101 already lies in column 1 and is passed back to column 0 by the test on
// the left edge. A column that is not resizable gives -1.
int CVEYGrid::HitTestColumnBorder(int x, int y) const
{
    if (y > m_rowHeight || x <= 2)
        return -1;
    const int n = qMin(m_shownColumnCount, int(m_columns.size()));
    int sum = 0;
    int c = -1;
    for (int i = m_firstShownColumn; i < n && sum < x; ++i) {
        sum += PixelWidth(i);
        c = i;
    }
    if (c < 0)
        return -1;
    if (qAbs(x - sum) <= 1)
        return m_columns.at(c).m_resizable ? c : -1;
    const int left = sum - PixelWidth(c);
    if (x - left < 2 && c - 1 >= 0 && m_columns.at(c - 1).m_resizable)
        return c - 1;
    return -1;
}

void CVEYGrid::ShowHorzScrollBar(bool on)
{
    m_horzScrolling = on;
    // Both bars start afresh here, and the vertical one returns to its top position. The
    // horizontal bar counts columns, not pixels: with 5 shown columns it runs from 0 to 4, and its
    // value is the first shown column.
    verticalScrollBar()->setRange(0, 2);
    verticalScrollBar()->setValue(0);
    if (on) {
        horizontalScrollBar()->setRange(0, qMax(0, m_shownColumnCount - 1));
        horizontalScrollBar()->setPageStep(1);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void CVEYGrid::ShowWindow(bool show)
{
    if (m_searchBox)
        m_searchBox->setVisible(show);
    setVisible(show);
}

void CVEYGrid::ShowSearchBox(bool show)
{
    m_showSearchBox = show;
    if (m_searchBox)
        m_searchBox->setVisible(show);
    OnSize();
}

void CVEYGrid::EnableSearchBox(bool enable)
{
    if (m_searchBox)
        m_searchBox->setEnabled(enable);
}

void CVEYGrid::MoveWindow(int x, int y, int width, int height, bool repaint)
{
    // isVisibleTo tells whether the field would show once the parent does, so its room is reserved
    // even while the window itself is still hidden.
    const bool box = m_searchBox && m_searchBox->isVisibleTo(parentWidget());
    if (box)
        height -= m_searchBox->height();
    // The system's move takes a width and a height here given as right and bottom edges.
    setGeometry(x, y, x + width, y + height);
    // The search field goes under the list where the list is now, not where it was: a window that changes
    // its size at one go (put to fill the main window) keeps its field off the list.
    if (box)
        m_searchBox->setGeometry(geometry().left(), geometry().bottom() + 1 + 8, geometry().width(), m_searchBox->height());
    if (repaint)
        update();
}

// Divides one area between the list, a gap of 8 and the field. An area 400 high with a field of 23
// gives the list 369 and puts the field at 377, so it ends exactly at 400. The list keeps at least
// one pixel, however small the area. The field is positioned even when hidden, and then no height
// is taken off for it.
void CVEYGrid::PlaceInArea(const QRect& area)
{
    const bool box = m_searchBox && m_searchBox->isVisibleTo(parentWidget());
    const int boxH = box ? m_searchBox->height() : 0;
    const int gridH = qMax(1, area.height() - (box ? boxH + 8 : 0));
    setGeometry(area.left(), area.top(), qMax(1, area.width()), gridH);
    if (m_searchBox)
        m_searchBox->setGeometry(area.left(), area.top() + gridH + 8, qMax(1, area.width()), m_searchBox->height());
}

void CVEYGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    OnSize();
}

void CVEYGrid::OnSize()
{
    // Seeking, setting the row and moving the focus below may lead back here; the flag makes such
    // a nested call return at once.
    if (m_inSize)
        return;
    m_inSize = true;
    if (m_searchBox) {
        // QRect::bottom() is top + height - 1, so the 1 reaches the first free pixel row and the 8
        // is the gap.
        m_searchBox->setGeometry(geometry().left(), geometry().bottom() + 1 + 8, geometry().width(),
                                 m_searchBox->height());
        if (m_open) {
            // The current row and the key of the block's top row are read before the rowset
            // changes its size. Seeking that key afterwards keeps the list at its place, and
            // updates are off so that the steps between are not painted. Without a sort column
            // there is no key to keep. The row is then limited to LastRow, as the new block may be
            // shorter.
            const int row = m_curRow;
            const QString key = m_sortColumn != -1 ? KeyOfRow(0) : QString();
            ResizeRowset(GetVisibleRowCount());
            setUpdatesEnabled(false);
            Seek(key);
            setUpdatesEnabled(true);
            SetCurRow(qMin(row, LastRow()));
            // The focus is moved only in the active window, so a resize in the background takes it
            // from nobody. The grid's own call comes last and so it ends up with the focus.
            if (isVisible() && window()->isActiveWindow()) {
                if (m_searchBox->isVisible())
                    m_searchBox->setFocus();
                setFocus();
            }
        }
    } else {
        ResizeRowset(GetVisibleRowCount());
    }
    m_inSize = false;
}

void CVEYGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        OnSetFont();
}

// Recomputes the row height and, if another number of rows now fits, opens the query again with
// the new rowset size. In a viewport 420 high, rows of 20 give 20 and rows of 28 give 14. The
// query then starts at its first block, so the current row goes to 0. With the same number of rows
// a repaint is enough.
void CVEYGrid::OnSetFont()
{
    const int oldV = GetVisibleRowCount();
    QFontMetrics fm(font());
    m_rowHeight = fm.boundingRect(kRowHeightSample).height() + 2;
    const int V = GetVisibleRowCount();
    if (V != oldV && m_open) {
        m_cursor.SetRowsetSize(qMax(1, V));
        if (!BuildQuery(true).isEmpty())
            m_cursor.OpenFirst();
        SetCurRow(0);
    }
    Invalidate();
}

void CVEYGrid::AutoFitColumn(int column)
{
    if (column < 0 || column >= m_columns.size())
        return;
    CVEYGridColumn& c = m_columns[column];
    QFontMetrics fm(font());
    int widest = 0;
    // Only the rows of the present block are measured, and the title is not, so the result can
    // differ from one block to another.
    for (int r = 0; r < GetRowCount(); ++r)
        widest = qMax(widest, fm.horizontalAdvance(GetCellText(column, r)));
    // Icon columns get 40 extra pixels for the 32-pixel icon and a margin, the others 8: a widest
    // text of 120 gives 160 or 128. The inner qMax keeps the upper bound from falling below 25, as
    // qBound needs ordered limits.
    int w = widest + (c.m_iconColumn ? 40 : 8);
    w = qBound(25, w, qMax(25, ClientWidth()));
    c.SetWidth(w, 2);
    Invalidate();
}

// Returns the text whole if it leaves 20 pixels free, otherwise a prefix and " ...". For a width
// of 100, text up to 80 stays whole; longer text is collected until the prefix reaches 73. The
// check comes before each character is added, so the prefix may pass that mark by one character. A
// width of 27 or less leaves just the dots.
QString CVEYGrid::FitText(const QFontMetrics& fm, const QString& text, int width)
{
    if (fm.horizontalAdvance(text) <= width - 20)
        return text;
    QString prefix;
    for (const QChar ch : text) {
        if (fm.horizontalAdvance(prefix) >= width - 27)
            break;
        prefix += ch;
    }
    return prefix + QStringLiteral(" ...");
}

const QIcon& CVEYGrid::DefaultIcon()
{
    // Loaded at the first use. The separate flag, rather than a test for a null icon, keeps a
    // failed load from being repeated at every paint.
    if (!m_defaultIconLoaded) {
        m_defaultIcon = VeyResources::Icon(207);
        m_defaultIconLoaded = true;
    }
    return m_defaultIcon;
}

// ---------------------------------------------------------------------------------------------------
// Painting

void CVEYGrid::paintEvent(QPaintEvent* event)
{
    // The order of painting matters: background, current row's band, grid lines, header, cells and
    // last the frame. Marked cells cover the band with their own colour, and the frame must lie on
    // top of everything.
    QPainter p(viewport());
    const QPalette& pal = palette();
    const bool focus = hasFocus();
    p.fillRect(event->rect(), pal.color(QPalette::Base));
    const QColor sel = focus ? m_focusSelColor : pal.color(QPalette::Highlight);
    const int client = ClientWidth();
    const int lastShown = GetLastShownColumn();
    // The total can exceed the viewport because the last column may be cut off; the band and the
    // frame are therefore limited to the client width.
    int total = 0;
    for (int c = m_firstShownColumn; c <= lastShown && c >= 0; ++c)
        total += PixelWidth(c);
    const int rh = m_rowHeight;
    const int rows = GetRowCount();

    // The current row's band.
    if (m_open && rows > 0)
        p.fillRect(QRect(QPoint(0, rh * (m_curRow + 1)), QPoint(qMin(total - 1, client), rh * (m_curRow + 2) - 1)), sel);

    // Grid lines.
    p.setPen(QPen(pal.color(QPalette::Button), 1));
    if (m_horzLines)
        for (int k = 1; k <= rows + 1; ++k)
            p.drawLine(0, rh * k - 1, total, rh * k - 1);
    if (m_vertLines) {
        int x = 0;
        const int bottom = qMin(rh * (rows + 1), viewport()->height());
        for (int c = m_firstShownColumn; c <= lastShown && c >= 0; ++c) {
            x += PixelWidth(c);
            p.drawLine(x - 1, 0, x - 1, bottom);
        }
    }

    // Header.
    p.setFont(font());
    int x = 0;
    for (int c = m_firstShownColumn; c <= lastShown && c >= 0; ++c) {
        const int w = PixelWidth(c);
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = QRect(x, 0, w, rh);
        opt.state = QStyle::State_Enabled | (c == m_selectedHeader ? QStyle::State_Sunken : QStyle::State_Raised);
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
        const QRect inner = opt.rect.adjusted(1, 2, -1, -2);
        p.setPen(pal.color(QPalette::ButtonText));
        const QString& title = m_columns.at(c).m_title;
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, title);
        if (c == m_selectedHeader) {
            const int tw = p.fontMetrics().horizontalAdvance(title);
            QPolygon arrow = m_ascending ? m_ascArrow : m_descArrow;
            // The title is centred, so its right end lies at x + w / 2 + tw / 2 and the arrow
            // follows 4 pixels later: at 74 for a column at 0 that is 100 wide with a title of 40.
            arrow.translate(x + tw / 2 + w / 2 + 4, inner.height() / 2);
            QPainterPath path;
            path.addPolygon(arrow);
            path.closeSubpath();
            p.fillPath(path, pal.color(QPalette::WindowText));
        }
        x += w;
    }

    if (m_open)
        PaintCells(p, total, lastShown);

    // The current row's frame.
    if (m_open && rows > 0) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(0, rh * (m_curRow + 1) - 1), QPoint(qMin(total, client), rh * (m_curRow + 2))).adjusted(0, 0, -1, -1));
    }
}

void CVEYGrid::PaintCells(QPainter& p, int /*totalWidth*/, int lastShown)
{
    const QPalette& pal = palette();
    const bool focus = hasFocus();
    const QColor markedCur = focus ? kMarkedCurrentFocus : pal.color(QPalette::Highlight);
    const int rh = m_rowHeight;
    const int rows = GetRowCount();
    const QFontMetrics fm = p.fontMetrics();
    int x = 0;
    for (int c = m_firstShownColumn; c <= lastShown && c >= 0; ++c) {
        const CVEYGridColumn& col = m_columns.at(c);
        const int w = PixelWidth(c);
        for (int j = 0; j < rows; ++j) {
            // The rectangle stops one pixel short of the grid lines, so filling a marked cell does
            // not erase them. With a row height of 20, a column at 0 of width 100 and row 0 it
            // covers x 0 to 98 and y 20 to 38; the lines are at 99 and 39.
            QRect cell(QPoint(x, rh * (j + 1)), QPoint(x + w - 2, rh * (j + 2) - 2));
            const bool marked = IsRowMarked(j);
            const bool current = j == m_curRow;
            QColor text = pal.color(QPalette::Text);
            // An unmarked current row needs no fill, as paintEvent has already drawn its band.
            // Without focus the band has the highlight colour, so the text changes to the base
            // colour to stay readable.
            if (current && !marked) {
                text = focus ? pal.color(QPalette::Text) : pal.color(QPalette::Base);
            } else if (current && marked) {
                text = kMarkText;
                p.fillRect(cell, markedCur);
            } else if (marked) {
                text = kMarkText;
                p.fillRect(cell, kMarkBack);
            }
            p.setPen(text);
            QString s = GetCellText(c, j);
            // Trailing blanks would push right-aligned and centred text off its place and falsify
            // the text width that icon placements 3 and 4 use.
            while (!s.isEmpty() && s.back().isSpace())
                s.chop(1);
            int flags = Qt::TextSingleLine | Qt::AlignVCenter;
            QRect tr = cell;
            if (col.m_alignment == 1) {
                flags |= Qt::AlignHCenter;
            } else if (col.m_alignment == 2) {
                flags |= Qt::AlignRight;
                tr.adjust(0, 0, -2, 0);
            } else {
                flags |= Qt::AlignLeft;
                tr.adjust(2, 0, 0, 0);
            }
            auto drawText = [&](const QRect& r) { p.drawText(r, flags, FitText(fm, s, w)); };
            if (!col.m_iconColumn) {
                drawText(tr);
                continue;
            }
            // Icon cells.
            const int value = m_cursor.GetInt(col.m_iconSourceColumn, j);
            int index = value;
            // With a map the cell's value is translated first, and a value missing from it becomes
            // -1. Without a map the value is the index itself.
            if (!col.m_iconMap.isEmpty())
                index = col.m_iconMap.value(value, -1);
            QIcon icon;
            // Entry 0 of the icon list is the fallback, not a match. With 4 icons, value 2 draws
            // icon 2, while 7 draws entry 0, or the default icon in a column that shows text too.
            if (index >= 1 && index < col.m_icons.size())
                icon = col.m_icons.at(index);
            else if (col.m_iconWithText)
                icon = DefaultIcon();
            else if (!col.m_icons.isEmpty())
                icon = col.m_icons.at(0);
            p.save();
            // The icon is 32 pixels high and may be taller than the row; the clip keeps it off the
            // neighbouring cells.
            p.setClipRect(cell);
            const int iy = cell.top() + cell.height() / 2 - 16;
            const int textW = fm.horizontalAdvance(s);
            int ix = -1;
            QRect textRect = tr;
            // Placements 0 and 2 put the icon at the left or right edge and narrow the text by 32;
            // 1 centres it. Placement 3 puts it just before the text and 4 just after it, which
            // depends on the alignment. Where no position is set, ix stays -1 and no icon is
            // drawn: for example placement 3 with left-aligned text.
            switch (col.m_iconPlacement) {
            case 0: ix = cell.left(); textRect.setLeft(textRect.left() + 32); break;
            case 1: ix = cell.center().x() - 16; break;
            case 2: ix = cell.right() - 32; textRect.setRight(textRect.right() - 32); break;
            case 3:
                if (col.m_alignment == 1)
                    ix = cell.center().x() - textW / 2 - 32;
                else if (col.m_alignment == 2)
                    ix = cell.right() - textW - 32;
                break;
            case 4:
                if (col.m_alignment == 0)
                    ix = cell.left() + textW;
                else if (col.m_alignment == 1)
                    ix = cell.center().x() + textW / 2;
                break;
            default: break;
            }
            if (ix >= 0 || col.m_iconPlacement < 3)
                icon.paint(&p, QRect(ix, iy, 32, 32));
            if (col.m_iconWithText)
                drawText(textRect);
            p.restore();
        }
        x += w;
    }
}

// ---------------------------------------------------------------------------------------------------
// Keyboard

void CVEYGrid::ShiftMark(bool shift, int row)
{
    if (m_marking && shift)
        MarkRow(row, false, true);
}

// Sorts keys into moves and characters. Navigation keys go to OnKeyDown. Space and A go there only
// as marking commands with their modifiers; otherwise they count as typed text and go to OnChar.
// What neither takes goes to the base class.
void CVEYGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        OnKeyDown(key, mods);
        event->accept();
        return;
    case Qt::Key_Space:
        if (m_marking && (mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
            OnKeyDown(key, mods);
            event->accept();
            return;
        }
        break;
    case Qt::Key_A:
        if (m_marking && (mods & Qt::ControlModifier)) {
            OnKeyDown(key, mods);
            event->accept();
            return;
        }
        break;
    default: break;
    }
    if (OnChar(event->text(), mods)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CVEYGrid::OnKeyDown(int key, Qt::KeyboardModifiers mods)
{
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const int V = qMax(1, GetVisibleRowCount());
    switch (key) {
    // Pressing Shift fixes the state for a range, the opposite of the current row's mark, before
    // any arrow key starts to mark rows.
    case Qt::Key_Shift:
        if (m_marking)
            m_rangeState = !IsRowMarked(m_curRow);
        break;
    case Qt::Key_Space:
        if (m_marking && (ctrl || shift))
            MarkRow(-1, true, false);
        break;
    case Qt::Key_PageUp:
        // Page Up works in two stages: the first press goes to the top row of the block, and only
        // a press on row 0 fetches the block before. After such a fetch the new last row is marked
        // too, because it adjoins the row that was left.
        if (m_curRow != 0) {
            ShiftMark(shift, 0);
            SetCurRow(0);
            m_blockPos = 1;
        } else {
            ShiftMark(shift, 0);
            if (PageUp()) {
                SetCurRow(0);
                ShiftMark(shift, LastRow());
            }
        }
        break;
    case Qt::Key_PageDown:
        // The mirror of Page Up, but the bottom is row V - 1 and not LastRow. With V = 20 and a
        // block of 7 rows the current row goes to 6 and no further block is asked for.
        if (m_curRow == V - 1) {
            ShiftMark(shift, m_curRow);
            if (PageDown()) {
                SetCurRow(LastRow());
                ShiftMark(shift, 0);
            }
        } else {
            ShiftMark(shift, LastRow());
            SetCurRow(LastRow());
            m_blockPos = 1;
        }
        break;
    case Qt::Key_End:
        if (MoveLastBlock())
            SetCurRow(LastRow());
        break;
    case Qt::Key_Home:
        if (MoveFirstBlock())
            SetCurRow(0);
        break;
    case Qt::Key_Left:
        // With horizontal scrolling on, Left and Right move the columns; otherwise they fall
        // through and act as Up and Down.
        if (m_horzScrolling) {
            if (m_firstShownColumn > 0)
                MoveColumns(-1);
            break;
        }
        [[fallthrough]];
    case Qt::Key_Up:
        if (m_curRow != 0) {
            SetCurRow(m_curRow - 1);
            m_blockPos = 1;
        } else if (LineUp()) {
            // LineUp can leave m_reanchored set; the current row is then left as it is instead of
            // being forced to the top.
            if (!m_reanchored)
                SetCurRow(0);
        } else if (m_showSearchBox && m_searchBox) {
            // Up on the top row with nothing above it empties the search field.
            m_searchBox->clear();
        }
        // Marks the row just left, not the one reached: going from row 5 to 4 marks 5. When LineUp
        // has scrolled by one, the former top row is now row 1, which the same sum gives. Down
        // does the same with m_curRow - 1.
        ShiftMark(shift, m_curRow + 1);
        break;
    case Qt::Key_Right:
        if (m_horzScrolling) {
            if (m_firstShownColumn < m_shownColumnCount - 1)
                MoveColumns(1);
            break;
        }
        [[fallthrough]];
    case Qt::Key_Down:
        if (m_curRow != V - 1) {
            SetCurRow(qMin(m_curRow + 1, LastRow()));
            m_blockPos = 1;
        } else if (LineDown()) {
            SetCurRow(LastRow());
        }
        ShiftMark(shift, m_curRow - 1);
        break;
    case Qt::Key_A:
        // Ctrl+A marks all rows, and with Shift added it passes false to unmark them.
        if (m_marking && ctrl)
            MarkAllRows(!shift);
        break;
    default: break;
    }
}

void CVEYGrid::MoveColumns(int delta)
{
    m_firstShownColumn = qBound(0, m_firstShownColumn + delta, qMax(0, m_shownColumnCount - 1));
    horizontalScrollBar()->setValue(m_firstShownColumn);
    Invalidate();
}

// Hands text typed in the list to the search field and returns whether the key was used. A letter
// or digit moves the focus, then goes out as a new key event; sendEvent delivers it before it
// returns, so an event on the stack is enough. Without a visible and enabled field the letter is
// refused and left to the base class.
bool CVEYGrid::OnChar(const QString& text, Qt::KeyboardModifiers mods)
{
    if (text.isEmpty())
        return false;
    const QChar ch = text.at(0);
    const bool boxReady = m_searchBox && m_searchBox->isVisible() && m_searchBox->isEnabled();
    if (ch.isLetterOrNumber()) {
        if (!boxReady)
            return false;
        m_searchBox->setFocus(Qt::OtherFocusReason);
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(m_searchBox, &ev);
        // Without completion no part of the field may stay selected, or the next typed character
        // would replace it.
        if (!m_completion) {
            m_searchBox->deselect();
            m_searchBox->setCursorPosition(int(m_searchBox->text().size()));
        }
        return true;
    }
    if (ch == QLatin1Char(' ')) {
        if (boxReady) {
            if (m_marking && !(mods & (Qt::ControlModifier | Qt::ShiftModifier)))
                m_searchBox->setFocus(Qt::OtherFocusReason);
            // Ctrl and Shift are removed so that the field receives a plain blank. The key counts
            // as used even when there is no field to take it.
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_Space, mods & ~(Qt::ControlModifier | Qt::ShiftModifier), text);
            QApplication::sendEvent(m_searchBox, &ev);
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Mouse

void CVEYGrid::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->modifiers(), event->angleDelta().y());
    event->accept();
}

void CVEYGrid::OnMouseWheel(Qt::KeyboardModifiers mods, int delta)
{
    if (delta == 0)
        return;
    const bool ctrl = mods & Qt::ControlModifier;
    const int V = qMax(1, GetVisibleRowCount());
    // The wheel moves columns when horizontal scrolling is on and rows when it is off, and Ctrl
    // swaps the two. One event moves one step whatever the size of delta; only its sign counts.
    if ((m_horzScrolling && !ctrl) || (!m_horzScrolling && ctrl)) {
        MoveColumns(delta > 0 ? -1 : 1);
        return;
    }
    if (delta > 0) {
        if (m_curRow != 0) {
            SetCurRow(m_curRow - 1);
            m_blockPos = 1;
        } else if (LineUp()) {
            SetCurRow(0);
        } else if (m_showSearchBox && m_searchBox) {
            m_searchBox->clear();
        }
    } else {
        if (m_curRow == V - 1) {
            if (LineDown())
                SetCurRow(LastRow());
        } else {
            SetCurRow(qMin(m_curRow + 1, LastRow()));
            m_blockPos = 1;
        }
    }
}

void CVEYGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->modifiers(), pos.x(), pos.y());
    event->accept();
}

void CVEYGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp();
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(pos.x(), pos.y());
    event->accept();
}

void CVEYGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(pos.x(), pos.y());
    event->accept();
}

void CVEYGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    OnMouseMove(pos.x(), pos.y());
    event->accept();
}

bool CVEYGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        OnMouseLeave();
    return QAbstractScrollArea::viewportEvent(event);
}

void CVEYGrid::OnLButtonDown(Qt::KeyboardModifiers mods, int x, int y)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // A column border takes precedence over selecting. The left edge of the dragged column is
    // kept, so that the new width is simply x minus it. Grabbing the mouse keeps the moves coming
    // outside the viewport until OnLButtonUp releases it.
    m_dragColumn = HitTestColumnBorder(x, y);
    if (m_dragColumn >= 0) {
        m_dragLeft = 0;
        for (int c = m_firstShownColumn; c < m_dragColumn; ++c)
            m_dragLeft += PixelWidth(c);
        viewport()->grabMouse();
        return;
    }
    int sum = 0;
    int col = -1;
    const int last = GetLastShownColumn();
    for (int c = m_firstShownColumn; c <= last && c >= 0; ++c) {
        sum += PixelWidth(c);
        if (sum >= x) {
            col = c;
            break;
        }
    }
    if (col < 0 || col >= m_columns.size())
        return;
    if (y > m_rowHeight) {
        // A click below the last row is taken as the last row. MarkRow runs while m_curRow is
        // still the old row, and SetCurRow moves it afterwards.
        const int row = qMin(y / m_rowHeight - 1, LastRow());
        MarkRow(row, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
        SetCurRow(row);
    } else if (m_headerClick && m_columns.at(col).m_headerClick) {
        // The grid does not sort here. It stores the new header for the arrow and gives the owner
        // the previous one, so that a second click on the same header can be told from a change of
        // column.
        const int previous = m_selectedHeader;
        m_selectedHeader = col;
        Invalidate();
        emit HeaderClick(previous, this);
    }
}

void CVEYGrid::OnLButtonUp()
{
    if (m_dragColumn >= 0)
        viewport()->releaseMouse();
    m_dragColumn = -1;
}

// Qt delivers a press and a release before the double click, so OnLButtonDown has already set the
// row and header that are reported here, and a drag begun on a border has ended. A double click on
// a border fits that column to its contents.
void CVEYGrid::OnLButtonDblClk(int x, int y)
{
    const int clamp = ClampWidth();
    if (x >= clamp)
        x = clamp - 10;
    const int col = ColumnAtX(x);
    const int border = HitTestColumnBorder(x, y);
    if (border == -1) {
        if (col >= 0 && col < m_shownColumnCount && y / m_rowHeight - 1 < GetRowCount()) {
            if (y > m_rowHeight)
                emit DblClk(m_curRow, this);
            else if (m_headerClick && m_columns.at(col).m_headerClick)
                emit HeaderDblClk(m_selectedHeader, this);
        }
    } else {
        AutoFitColumn(border);
    }
}

void CVEYGrid::OnRButtonUp(int x, int y)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (m_firstShownColumn < m_shownColumnCount && y > m_rowHeight && y / m_rowHeight - 1 < GetRowCount()) {
        // The row under the pointer becomes current before the menu opens, so that a menu command
        // applies to it. The menu is moved left by its own width, so its right edge is at the
        // pointer. An empty menu is not shown.
        SetCurRow(qMin(y / m_rowHeight - 1, LastRow()));
        if (m_popup && !m_popup->isEmpty())
            m_popup->popup(viewport()->mapToGlobal(QPoint(x, y)) - QPoint(m_popup->sizeHint().width(), 0));
        Invalidate();
    }
}

void CVEYGrid::OnMouseMove(int x, int y)
{
    // The column-border drag.
    viewport()->setCursor(HitTestColumnBorder(x, y) >= 0 || m_dragColumn >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if (m_dragColumn >= 0 && y <= m_rowHeight) {
        // The width follows the pointer from the column's left edge. With the edge at 100, x = 180
        // gives 80, while x = 120 gives 20, which is below 25 and leaves the last accepted width.
        const int w = x - m_dragLeft;
        if (w >= 25) {
            m_columns[m_dragColumn].SetWidth(w, 2);
            Invalidate();
        }
    }
    if (m_shownColumnCount <= 0 || !m_toolTip)
        return;
    const Hit h = HitTest(x, y);
    // The first move into a cell takes this branch; from the second move on, the cell equals the
    // stored one and the tip gets the column title and the value. m_hoverCol and m_hoverRow must
    // therefore be updated after the comparison.
    if (h.column != m_hoverCol || h.row != m_hoverRow) {
        m_toolTip->SetEnabled(true);
    } else if (h.row >= 0 && h.column >= 0) {
        QString text = m_open ? m_cursor.GetStringChecked(h.column, h.row) : QString();
        while (!text.isEmpty() && text.front().isSpace())
            text.remove(0, 1);
        m_toolTip->SetText(m_columns.at(h.column).m_title + QStringLiteral(": ") + text);
        m_toolTip->Arm();
    }
    m_hoverCol = h.column;
    m_hoverRow = h.row;
    if (m_toolTipMode == 1) {
        m_toolTip->Arm();
    } else if ((m_toolTipMode == 2 || m_toolTipMode == 3) && y > m_rowHeight && y / m_rowHeight - 1 < GetRowCount()) {
        // m_tipCol and m_tipRow remember the cell the tip was last armed for, so that small moves
        // inside it do not arm it again. In mode 3 no text is set, as the owner is asked for it.
        if ((h.column != m_tipCol || h.row != m_tipRow) && h.column != -1 && h.row >= 0 && m_open) {
            m_tipCol = h.column;
            m_tipRow = h.row;
            if (m_toolTipMode == 2) {
                QString text = m_cursor.GetStringChecked(h.column, h.row);
                while (!text.isEmpty() && text.front().isSpace())
                    text.remove(0, 1);
                m_toolTip->SetText(text);
            }
            m_toolTip->SetEnabled(true);
            m_toolTip->Arm();
        } else if (h.row == -1) {
            m_toolTip->SetText(QString());
        }
    }
}

void CVEYGrid::OnMouseLeave()
{
    if (m_toolTip)
        m_toolTip->SetEnabled(true);
    // Forgetting the cell lets the tip be armed again when the pointer comes back to the same one.
    m_tipCol = -1;
    m_tipRow = -1;
}

void CVEYGrid::OnCellTipRequest()
{
    // The request carries no position, so the pointer is read at this moment. The owner can
    // receive row -2 for the header or -1 for no cell.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const Hit h = HitTest(pos.x(), pos.y());
    emit CellTip(h.row, h.column, this);
}

void CVEYGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The selection and text colours depend on the focus, so gaining or losing it needs a repaint.
    Invalidate();
}

void CVEYGrid::focusOutEvent(QFocusEvent* event)
{
    if (m_toolTip)
        m_toolTip->SetEnabled(true);
    QAbstractScrollArea::focusOutEvent(event);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------------
// Scroll bars

void CVEYGrid::OnVScroll(int action, int position)
{
    const int V = qMax(1, GetVisibleRowCount());
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        if (m_curRow > 0)
            SetCurRow(m_curRow - 1);
        else if (LineUp())
            SetCurRow(0);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        if (m_curRow != V - 1)
            SetCurRow(qMin(m_curRow + 1, LastRow()));
        else if (LineDown())
            SetCurRow(LastRow());
        break;
    case QAbstractSlider::SliderPageStepSub:
        if (m_curRow != 0)
            SetCurRow(0);
        else if (PageUp())
            SetCurRow(0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        if (m_curRow != V - 1)
            SetCurRow(LastRow());
        else if (PageDown())
            SetCurRow(LastRow());
        break;
    case QAbstractSlider::SliderMove:
        if (position == 0) {
            if (MoveFirstBlock())
                SetCurRow(0);
        } else if (position == 2) {
            if (MoveLastBlock())
                SetCurRow(LastRow());
        }
        break;
    case QAbstractSlider::SliderToMinimum:
        if (MoveFirstBlock())
            SetCurRow(0);
        break;
    case QAbstractSlider::SliderToMaximum:
        if (MoveLastBlock())
            SetCurRow(LastRow());
        break;
    default: break;
    }
    // The bar shows the block position, not the slider's own idea of it.
    QMetaObject::invokeMethod(this, [this] { verticalScrollBar()->setValue(m_blockPos); }, Qt::QueuedConnection);
}

void CVEYGrid::OnHScroll(int action, int position)
{
    switch (action) {
    // A page step moves by one column just as a single step does.
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        m_firstShownColumn = qMax(0, m_firstShownColumn - 1);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        m_firstShownColumn = qMin(qMax(0, m_shownColumnCount - 1), m_firstShownColumn + 1);
        break;
    case QAbstractSlider::SliderMove:
        if (position <= m_columns.size())
            m_firstShownColumn = position;
        break;
    default: break;
    }
    Invalidate();
    // The slider takes over its own position after actionTriggered returns and would overwrite a
    // value set directly here. The queued call runs later and puts the real column back.
    QMetaObject::invokeMethod(this, [this] { horizontalScrollBar()->setValue(m_firstShownColumn); },
                              Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------------
// Tooltips, menu, views

void CVEYGrid::SetToolTipMode(int mode, const QString& text)
{
    m_toolTipMode = mode;
    if (!m_toolTip)
        return;
    // Only mode 1 keeps the given text. In mode 2 OnMouseMove fills in the cell's value, and mode
    // 3 makes the tooltip ask the owner.
    m_toolTip->SetText(mode == 1 ? text : QString());
    m_toolTip->SetAskOwner(mode == 3);
}

bool CVEYGrid::AppendMenuItem(int commandId, const QString& text)
{
    if (!m_popup)
        return false;
    QAction* a = m_popup->addAction(text);
    connect(a, &QAction::triggered, this, [this, commandId] { emit MenuCommand(commandId); });
    return true;
}

// Saves the query, columns, tooltip and search field settings on a stack, so that the owner can
// show something else and return with PopView. The rows are not saved, only the key of the top
// one, by which they can be found again.
void CVEYGrid::PushView(bool close)
{
    CVEYGridView v;
    v.showSearchBox = m_showSearchBox;
    v.filter = m_filter;
    // The key can be read only from an open, sorted and non-empty list, so this must happen before
    // the Close below.
    if (m_open && m_sortColumn != -1 && GetRowCount() > 0)
        v.firstRowKey = KeyOfRow(0);
    v.prevAnchor = m_prevAnchor;
    v.curRow = m_curRow;
    v.headerClick = m_headerClick;
    v.selectedHeader = m_selectedHeader;
    v.table = m_table;
    v.selectList = m_selectList;
    v.ascending = m_ascending;
    v.groupBy = m_groupBy;
    v.orderBy = m_orderBy;
    v.sortColumn = m_sortColumn;
    v.completion = m_completion;
    v.fullSQL = m_fullSQL;
    v.firstShownColumn = m_firstShownColumn;
    v.shownColumnCount = m_shownColumnCount;
    v.horzScrolling = m_horzScrolling;
    v.columns = m_columns;
    v.toolTipMode = m_toolTipMode;
    v.toolTipText = m_toolTip ? m_toolTip->GetText() : QString();
    if (m_searchBox) {
        v.boxText = m_searchBox->text();
        // Without a selection both ends are the cursor position, so PopView restores the cursor as
        // a selection of length 0.
        v.boxSelStart = m_searchBox->hasSelectedText() ? m_searchBox->selectionStart() : m_searchBox->cursorPosition();
        v.boxSelEnd = m_searchBox->hasSelectedText() ? m_searchBox->selectionEnd() : m_searchBox->cursorPosition();
        v.boxChangeHandling = m_searchBox->m_changeHandling;
        v.boxMaskType = m_searchBox->GetType();
        v.boxAllowedChars = m_searchBox->GetAllowedChars();
        v.boxMin = m_searchBox->Mask().Minimum();
        v.boxMax = m_searchBox->Mask().Maximum();
        v.boxMinDate = m_searchBox->GetMinDate();
        v.boxMaxDate = m_searchBox->GetMaxDate();
        v.boxToolTipText = m_searchBox->ToolTip() ? m_searchBox->ToolTip()->GetText() : QString();
    }
    m_views.append(v);
    if (close && m_open)
        Close(true);
}

void CVEYGrid::PopView(bool reopen)
{
    if (m_views.isEmpty())
        return;
    // The query is closed while the members still describe it; after this point they belong to the
    // saved view.
    if (m_open)
        Close(true);
    const CVEYGridView v = m_views.takeLast();
    m_showSearchBox = v.showSearchBox;
    m_filter = v.filter;
    m_headerClick = v.headerClick;
    m_selectedHeader = v.selectedHeader;
    m_table = v.table;
    m_selectList = v.selectList;
    m_ascending = v.ascending;
    m_groupBy = v.groupBy;
    m_orderBy = v.orderBy;
    m_sortColumn = v.sortColumn;
    m_completion = v.completion;
    m_fullSQL = v.fullSQL;
    m_shownColumnCount = v.shownColumnCount;
    m_columns = v.columns;
    SetToolTipMode(v.toolTipMode, v.toolTipText);
    // The order matters: the bar takes its range from m_shownColumnCount, which has to be restored
    // first, and its value can be set only once the range allows it.
    ShowHorzScrollBar(v.horzScrolling);
    m_firstShownColumn = v.firstShownColumn;
    if (m_horzScrolling)
        horizontalScrollBar()->setValue(m_firstShownColumn);
    // Without reopening, the caller gets the definition of the view but not its place in the list
    // or the search field's state. The saved view is off the stack in either case.
    if (!reopen)
        return;
    Open();
    m_searchText = v.firstRowKey;
    m_prevAnchor = v.prevAnchor;
    if (!m_searchText.isEmpty())
        Seek(m_searchText);
    if (m_searchBox) {
        // Change handling stays off until the text is in, so that restoring it does not start a
        // search. SetType comes first, because the mask stores a character set with the type,
        // which the saved characters then replace.
        m_searchBox->m_changeHandling = false;
        m_searchBox->SetType(v.boxMaskType, false);
        m_searchBox->SetAllowedChars(v.boxAllowedChars);
        m_searchBox->SetRange(v.boxMin, v.boxMax);
        m_searchBox->SetMinDate(v.boxMinDate);
        m_searchBox->SetMaxDate(v.boxMaxDate);
        m_searchBox->SetToolTipText(v.boxToolTipText);
        m_searchBox->setText(v.boxText);
        m_searchBox->m_changeHandling = v.boxChangeHandling;
        m_searchBox->setSelection(v.boxSelStart, v.boxSelEnd - v.boxSelStart);
    }
    // The window may have shrunk or rows may have gone since the view was saved. A saved row 15
    // with room for 10 rows becomes 9, and with 8 rows in the block it becomes 7.
    SetCurRow(qMin(qMin(v.curRow, qMax(1, GetVisibleRowCount()) - 1), LastRow()));
    Invalidate();
}
