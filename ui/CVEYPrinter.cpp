// Content and layout of the print engine: items, fonts, brushes, the page layout with its bands, page
// numbers and the repeated block. The device side (printer, print dialog, preview) is in
// CVEYPrinterDevice.cpp, the statistics grid in CVEYPrinterStat.cpp.

#include "CVEYPrinter.h"

#include "CVEYStatGrid.h"
#include "PrintDrawText.h"
#include "PrintNumbers.h"
#include "db/VeyMessageBox.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPainter>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>

using namespace VeyDT;

// ---- Content -------------------------------------------------------------------------------------

void CVEYPrinter::Reset()
{
    ResetContent();
    // Set after ResetContent, which selects the default printer last, so the estimate starts from
    // the print rectangle in force once that is done.
    m_estimatedY = m_printRect.top;
    m_pendingLineHeight = 0;
}

// Empties the content and puts the settings back to their defaults. Font and brush indexes handed
// out before no longer hold; fonts must be added again.
void CVEYPrinter::ResetContent()
{
    m_printing = false;
    m_blockBeginIndex = -1;
    m_blockFirst = -1;
    m_blockLast = -1;
    m_nextColumn = -1;
    m_Title.clear();
    m_bHeader = false;
    m_bFooter = false;
    m_bHeaderFirstPage = false;
    m_PageNumberMode = 0;
    m_bPageNumberFirstPage = false;
    m_PageLabel.clear();
    // -1 means not counted yet. The methods that add items set it again, so GetPageCount lays the
    // content out afresh when it is next asked.
    m_pageCount = -1;
    m_defaultBorders = 15;
    m_Header = CVEYPrintItem();
    // The width is a per cent, so the whole print rectangle; the height is a length, 100 tenths or
    // 10 mm.
    m_Header.m_Width = -100;
    m_Header.m_Height = 100;
    m_Header.m_Borders = CVEYPrintItem::BorderBottom;
    m_Footer = CVEYPrintItem();
    m_Footer.m_Width = -100;
    m_Footer.m_Height = 100;
    m_Footer.m_Borders = CVEYPrintItem::BorderTop;
    m_fonts.clear();
    m_fontPoints.clear();
    m_brushes.clear();
    m_items.clear();
    m_currentFont = 0;
    // Index 0 is taken by an empty brush, so AddBrush hands out indexes from 1 and DrawItem can
    // read 0 as no fill.
    m_brushes.append(QBrush(Qt::NoBrush));
    m_contentMode = 0;
    m_statGrid = nullptr;
    SelectDefaultPrinter();
}

QFont CVEYPrinter::NewFont(int points, int weight, bool italic, bool underline, bool strikeOut, const QString& face) const
{
    QFont f(face);
    if (points > 0) // 0 keeps the default size
        f.setPointSize(points);
    // A weight of zero or less becomes 400; others are held within 1 to 1000, the range QFont
    // takes.
    f.setWeight(QFont::Weight(std::clamp(weight > 0 ? weight : 400, 1, 1000)));
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    return f;
}

// A font description cannot fail to be made here; the point size is kept for rebuilding the font.
int CVEYPrinter::AddFont(int points, int weight, bool italic, bool underline, bool strikeOut, const QString& face)
{
    m_fonts.append(NewFont(points, weight, italic, underline, strikeOut, face));
    // Kept in step with m_fonts: both lists share one index.
    m_fontPoints.append(points);
    return int(m_fonts.size()) - 1;
}

int CVEYPrinter::AddBrush(const QBrush& brush)
{
    m_brushes.append(brush);
    return int(m_brushes.size()) - 1;
}

void CVEYPrinter::SetDefaultBorders(int flags)
{
    m_defaultBorders = flags;
}

// Adds a cell whose position is settled only at layout, where GetCellRC takes it from the running
// position unless the cell is Absolute. The pointer returned is to the stored item, so a caller
// can still set what has no parameter, as AddGoingOnText does with m_GoesOn.
CVEYPrintItem* CVEYPrinter::AddText(const QString& text, int width, int height, int place, int font, int format, int brush)
{
    CVEYPrintItem item;
    item.m_Text = text;
    item.m_Special = CVEYPrintItem::Text;
    item.m_Place = place;
    item.m_Width = width;
    item.m_Height = height;
    item.m_Format = format;
    item.m_Brush = brush;
    item.m_Borders = m_defaultBorders;
    item.m_X = m_layout.x;
    item.m_Y = 0;
    // -1 goes on with the font last used; another index also becomes the font of later cells that
    // pass -1.
    if (font != -1)
        m_currentFont = font;
    item.m_Font = m_currentFont;
    // The tallest cell, as given, sets how far a plain line end moves the estimate: cells of 40,
    // 60 and 40 count as 60.
    if (height > m_pendingLineHeight)
        m_pendingLineHeight = height;
    m_items.push_back(item);
    m_pageCount = -1;
    return &m_items.back();
}

// Places a cell from the margins, apart from the flow. The pending line height is left alone, so
// the page estimate does not see the cell; GetMaxRowHeight does count it if it stands among a
// row's cells.
CVEYPrintItem* CVEYPrinter::AddTextAt(int x, int y, int width, int height, const QString& text, int font, int format, int brush)
{
    CVEYPrintItem item;
    item.m_Text = text;
    item.m_Special = CVEYPrintItem::Text;
    item.m_Place = CVEYPrintItem::Absolute;
    item.m_X = m_Margins.left + x;
    item.m_Y = m_Margins.top + y;
    item.m_Width = width;
    item.m_Height = height;
    item.m_Format = format;
    item.m_Brush = brush;
    item.m_Borders = m_defaultBorders;
    if (font != -1)
        m_currentFont = font;
    item.m_Font = m_currentFont;
    m_items.push_back(item);
    m_pageCount = -1;
    return &m_items.back();
}

void CVEYPrinter::NewLine(int height)
{
    CVEYPrintItem item;
    // -1 asks for a line end as high as the row turns out, which is known only at layout; another
    // value is the advance itself.
    if (height == -1) {
        item.m_Special = CVEYPrintItem::LineEnd;
        m_estimatedY += m_pendingLineHeight;
        m_pendingLineHeight = 0;
    } else {
        item.m_Special = CVEYPrintItem::LineEndFixed;
        item.m_Height = height;
        m_estimatedY += height;
        m_pendingLineHeight = height;
    }
    // Past the page's height the estimate starts again at the top, as if a new page had begun.
    if (m_estimatedY > m_printRect.Height())
        m_estimatedY = m_printRect.top;
    m_items.push_back(item);
    m_pageCount = -1;
}

void CVEYPrinter::NewPage()
{
    CVEYPrintItem item;
    item.m_Special = CVEYPrintItem::PageBreak;
    m_items.push_back(item);
    m_pageCount = -1;
    m_estimatedY = m_printRect.top;
    m_pendingLineHeight = 0;
}

// Answers from the running estimate, not from a layout: heights count as they were given, so the
// growth of wrapped texts is not in it. A height that would end exactly at the limit counts as not
// fitting.
bool CVEYPrinter::FitsOnPage(int height) const
{
    if (height < 0)
        height = PercentY(height);
    const int footer = m_bFooter ? BandHeight(m_Footer) : 0;
    return m_estimatedY + height < m_printRect.Height() - footer;
}

CVEYPrintRect CVEYPrinter::GetBodyRect() const
{
    CVEYPrintRect r = m_printRect;
    if (m_bHeader)
        r.top += BandHeight(m_Header);
    if (m_bFooter)
        r.bottom -= BandHeight(m_Footer);
    return r;
}

// Measures the text in rect and writes the result back to rect, and to out if given. Wrapped text
// keeps its width and gets a new bottom; other text gets a new right and bottom. Device sizes are
// divided by dpi / 254, an inch being 254 tenths of a millimetre, and rounded up so that no part
// of the text is lost.
CVEYPrintRect CVEYPrinter::CalcTextRect(CVEYPrintRect* out, CVEYPrintRect& rect, const QString& text, int font, int format)
{
    CVEYPrintRect r = rect;
    if (r.left < 0)
        r.left = PercentX(r.left);
    if (r.right < 0)
        r.right = PercentX(r.right);
    if (r.top < 0)
        r.top = PercentY(r.top);
    if (r.bottom < 0)
        r.bottom = PercentY(r.bottom);
    const QFont f = m_fonts.value(font);
    const double sx = m_dc ? m_dc->logicalDpiX() / 254.0 : 1.0;
    const double sy = m_dc ? m_dc->logicalDpiY() / 254.0 : 1.0;
    // Single line wins when both flags are set; WrappedHeight makes the same test.
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        // A wrapped text is drawn in its cell's text rectangle: measured there, the height is the cell's.
        CVEYPrintRect inner = TextRect(r, format);
        // A cell narrower than the inset would turn inside out: 8 wide gives left 10 and right 8,
        // and is measured as 1 wide instead.
        if (inner.right <= inner.left)
            inner.right = inner.left + 1;
        const QRectF measured = VeyDT::CalcRect(f, m_dc, ToDevice(inner), text, format);
        r.bottom = r.top + int(std::ceil(measured.height() / sy)) + 1;
    } else {
        const QRectF measured = VeyDT::CalcRect(f, m_dc, ToDevice(r), text, format);
        r.right = r.left + int(std::ceil(measured.width() / sx));
        r.bottom = r.top + int(std::ceil(measured.height() / sy));
    }
    rect = r;
    if (out)
        *out = r;
    return r;
}

void CVEYPrinter::AddGoingOnText(const QString& text, int indent, int width, int font, int format)
{
    // A line's height as given: the cell grows to its part of the text as it is laid out.
    constexpr int kLine = 40;
    // The empty indent cell belongs to the row, so it is laid out again with each part of the text
    // and keeps the rest indented on later pages.
    if (indent != 0)
        AddText(QString(), indent, kLine, CVEYPrintItem::Flow, font, format & ~DT_WORDBREAK);
    AddText(text, width, kLine, CVEYPrintItem::Flow, font, format)->m_GoesOn = true;
    NewLine();
}

// Copies the view's model into flow cells: a heading row, then one row for each top-level row of
// the model; children of tree nodes are not visited. The texts are read here, once, so later
// changes to the model do not reach the printout.
void CVEYPrinter::AddListCtrl(QAbstractItemView* list, int rowHeight, int rowFont, int headerFont, int headerBrush)
{
    if (!list || !list->model())
        return;
    QAbstractItemModel* model = list->model();
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(list))
        header = tree->header();
    else if (auto* table = qobject_cast<QTableView*>(list))
        header = table->horizontalHeader();
    const int columns = model->columnCount();
    // At least 1, because the column widths are divided by it.
    const int clientWidth = std::max(1, list->viewport()->width());
    QList<int> widths;
    QList<int> formats;
    int alignment = DT_LEFT;
    for (int c = 0; c < columns; ++c) {
        const int px = header ? header->sectionSize(c) : clientWidth / std::max(1, columns);
        // Pixels become a negative per cent, cut to a whole number: in a view 600 wide, 150 gives
        // -25 and 100 gives -16. Heading and rows share these widths, which keeps the columns in
        // line.
        widths.append(-100 * px / clientWidth);
        const QVariant a = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        // An alignment without a horizontal part leaves the previous column's in force; a column
        // that gives none at all goes back to left.
        if (a.isValid()) {
            const int h = a.toInt() & Qt::AlignHorizontal_Mask;
            if (h & Qt::AlignRight)
                alignment = DT_RIGHT;
            else if (h & Qt::AlignHCenter)
                alignment = DT_CENTER;
            else if (h & (Qt::AlignLeft | Qt::AlignJustify))
                alignment = DT_LEFT;
        } else {
            alignment = DT_LEFT;
        }
        formats.append(alignment | 36);
        AddText(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), widths[c], rowHeight,
                CVEYPrintItem::Flow, headerFont, formats[c], headerBrush);
    }
    NewLine(-1);
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            AddText(model->data(model->index(r, c), Qt::DisplayRole).toString(), widths[c], rowHeight,
                    CVEYPrintItem::Flow, rowFont, formats[c], 0);
        NewLine(-1);
    }
}

// ---- Geometry ------------------------------------------------------------------------------------

int CVEYPrinter::PercentX(int v) const
{
    // On a print rectangle 1900 wide, -25 gives 475; fractions are dropped. Zero and positive
    // values are tenths already.
    return v < 0 ? (-v) * m_printRect.Width() / 100 : v;
}

int CVEYPrinter::PercentY(int v) const
{
    return v < 0 ? (-v) * m_printRect.Height() / 100 : v;
}

int CVEYPrinter::BandHeight(const CVEYPrintItem& band) const
{
    return PercentY(band.m_Height);
}

CVEYPrintRect CVEYPrinter::GetItemRect(const CVEYPrintItem& item) const
{
    const int x = PercentX(item.m_X);
    const int y = PercentY(item.m_Y);
    return CVEYPrintRect(x, y, x + PercentX(item.m_Width), y + PercentY(item.m_Height));
}

// Gives the cell at the height it was added with; growth by wrapping is added in LaidOutCell.
// Places other than Absolute read m_layout, so the position is right only while the layout stands
// at that cell.
CVEYPrintRect CVEYPrinter::GetCellRC(int index)
{
    const CVEYPrintItem& item = m_items[size_t(index)];
    int x = PercentX(item.m_X);
    int y = PercentY(item.m_Y);
    const int w = PercentX(item.m_Width);
    const int h = PercentY(item.m_Height);
    switch (item.m_Place) {
    case CVEYPrintItem::Absolute:
        break;
    case CVEYPrintItem::Flow:
        x = m_layout.x;
        y = m_layout.y;
        break;
    case CVEYPrintItem::Right: {
        y = m_layout.y;
        // Consecutive right-placed cells stack leftwards from the right edge.
        int first = index;
        // Line ends and page breaks keep the default Absolute place, so the walk back stops at the
        // row's start. With the right edge at 1900 and widths of 300 and 200, the first cell
        // starts at 1600 and the second at 1400.
        while (first > 0 && m_items[size_t(first - 1)].m_Place == CVEYPrintItem::Right)
            --first;
        x = m_printRect.right;
        for (int k = first; k <= index; ++k)
            x -= PercentX(m_items[size_t(k)].m_Width);
        break;
    }
    case CVEYPrintItem::Centre:
        y = m_layout.y;
        x = m_Margins.left + (m_printRect.Width() - w) / 2;
        break;
    default:
        VeyMessageBox(QStringLiteral("void CVEYPrinter::GetCellRC switch() DEFAULT"));
        break;
    }
    return CVEYPrintRect(x, y, x + w, y + h);
}

// Measures the cells from index to the next item that is not text. rowBase gets the tallest height
// as given, rowGrown the tallest after wrapping. The cached answer takes no account of index, so
// the cache must go back to -1 before another row is measured.
int CVEYPrinter::GetMaxRowHeight(int index)
{
    if (m_layout.rowHeightCache != -1)
        return m_layout.rowHeightCache;
    int height = 0, grown = 0;
    const int n = GetItemCount();
    for (int i = index; i < n; ++i) {
        const int kind = m_items[size_t(i)].m_Special;
        if (kind != CVEYPrintItem::Text) {
            if (kind < 1 || kind > 5)
                VeyMessageBox(QStringLiteral("CVEYPrinter::GetMaxRowHeight switch m_Special default"));
            break;
        }
        // Only the width and height of this rectangle count here, as the flow position still
        // stands at the row's start.
        const CVEYPrintRect r = GetCellRC(i);
        height = std::max(height, r.Height());
        grown = std::max(grown, std::max(r.Height(), WrappedHeight(i, r)));
    }
    m_layout.rowBase = height;
    m_layout.rowGrown = grown;
    m_layout.rowHeightCache = grown;
    return grown;
}

// Text keeps 1 mm off the side it is aligned to; centred text has the whole cell. Wrapped text is
// measured and drawn through this same inset, so its lines break alike in both.
CVEYPrintRect CVEYPrinter::TextRect(const CVEYPrintRect& cell, int format)
{
    CVEYPrintRect t = cell;
    if (format & DT_CENTER) {
    } else if (format & DT_RIGHT) {
        t.right -= 10;
    } else {
        t.left += 10;
    }
    return t;
}

void CVEYPrinter::MeasuresFor(QPaintDevice* dc)
{
    // Measures belong to one device and resolution.
    const int dpi = dc ? dc->logicalDpiX() * 100000 + dc->logicalDpiY() : 0;
    // The address alone does not tell, since one device can change its resolution; a change of
    // either drops the kept heights and text ends.
    if (m_wrapDevice != dc || m_wrapDpi != dpi) {
        m_wrapMeasures.clear();
        m_fittingEnds.clear();
        m_wrapDevice = dc;
        m_wrapDpi = dpi;
    }
}

QString CVEYPrinter::CellText(int index) const
{
    const CVEYPrintItem& item = m_items[size_t(index)];
    // The text being carried over pages gives only its current part, up to but not including cut:
    // from 0 and cut 5 give characters 0 to 4.
    if (index != m_layout.goingOn)
        return item.m_Text;
    return item.m_Text.mid(m_layout.from, m_layout.cut - m_layout.from);
}

// Searches to the end of the row only and stops at the first such cell, so one text in a row is
// carried over pages.
int CVEYPrinter::GoingOnCell(int index) const
{
    for (int i = index; i < GetItemCount() && m_items[size_t(i)].m_Special == CVEYPrintItem::Text; ++i)
        if (m_items[size_t(i)].m_GoesOn)
            return i;
    return -1;
}

// Finds how much of the text, starting at from, fits the height. Returns the end of the last word
// that fits, or from itself when not even the first word does.
int CVEYPrinter::FittingEnd(int index, int from, int height)
{
    const CVEYPrintItem& item = m_items[size_t(index)];
    const int width = PercentX(item.m_Width);
    MeasuresFor(m_dc);
    // The index alone would not do: one cell is asked about for several parts and heights, and the
    // text's hash tells new content at an old index.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5").arg(QString::number(index), QString::number(from), QString::number(height), QString::number(width), QString::number(qHash(item.m_Text)));
    if (const auto found = m_fittingEnds.constFind(key); found != m_fittingEnds.cend())
        return found.value();
    const QString& text = item.m_Text;
    const auto fits = [&](int end) {
        CVEYPrintRect r{0, 0, width, 0};
        return CalcTextRect(r, text.mid(from, end - from), item.m_Font, item.m_Format).Height() <= height;
    };
    // The ends of words, the text's own end last; the longest run of them that fits.
    QList<int> ends;
    for (int i = from + 1; i < text.size(); ++i)
        if (text[i].isSpace() && !text[i - 1].isSpace())
            ends << i;
    ends << int(text.size());
    // Halving the list rests on the height not falling as words are added. For "aa bb cc" the ends
    // are 2, 5 and 8; if 5 fits and 8 does not, the result is 5.
    int lo = 0, hi = int(ends.size()) - 1, best = from;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (fits(ends[mid])) {
            best = ends[mid];
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    m_fittingEnds.insert(key, best);
    return best;
}

// Chooses where the text is cut on the current page. This must come before the row is measured,
// since CellText, and with it the row's height, depends on the cut. Returns false once the page
// asked for has been passed.
bool CVEYPrinter::PlaceGoingOnPart(int& p, int page)
{
    Layout& L = m_layout;
    const int footer = m_bFooter ? BandHeight(m_Footer) : 0;
    int end = FittingEnd(L.goingOn, L.from, m_printRect.bottom - footer - L.y);
    // Nothing fits below what the page already holds, so the whole body of the next page is tried.
    // On a page still empty a new one would gain nothing.
    if (end == L.from && L.placedOnPage) {
        StartNewPage(p);
        if (page != -1 && p > page)
            return false;
        end = FittingEnd(L.goingOn, L.from, m_printRect.bottom - footer - L.y);
    }
    // Not a line fits a whole page (a font taller than the page): the first word goes alone, rather
    // than never.
    if (end == L.from) {
        const QString& text = m_items[size_t(L.goingOn)].m_Text;
        // At least one character is taken, so each pass moves on through the text and the layout
        // comes to an end.
        end = L.from + 1;
        while (end < text.size() && !text[end].isSpace())
            ++end;
    }
    L.cut = end;
    return true;
}

// The height the text needs at the cell's width, or 0 if the cell does not wrap, is empty or has
// no device to be measured on. Callers take the larger of this and the given height.
int CVEYPrinter::WrappedHeight(int index, const CVEYPrintRect& cell)
{
    const CVEYPrintItem& item = m_items[size_t(index)];
    if (!(item.m_Format & DT_WORDBREAK) || (item.m_Format & DT_SINGLELINE) || item.m_Text.isEmpty() || !m_dc)
        return 0;
    MeasuresFor(m_dc);
    if (m_wrapMeasures.size() < m_items.size())
        m_wrapMeasures.resize(m_items.size());
    WrapMeasure& m = m_wrapMeasures[size_t(index)];
    const QString text = CellText(index);
    const size_t hash = qHash(text);
    // All four must match: ResetContent does not clear these measures, and a text carried over
    // pages has another part, so another hash, on each page.
    if (m.width == cell.Width() && m.font == item.m_Font && m.format == item.m_Format && m.textHash == hash)
        return m.height;
    CVEYPrintRect r{0, 0, cell.Width(), 0};
    m.height = CalcTextRect(r, text, item.m_Font, item.m_Format).Height();
    m.width = cell.Width();
    m.font = item.m_Font;
    m.format = item.m_Format;
    m.textHash = hash;
    return m.height;
}

// Gives the rectangle that is drawn. In a row of 40, 40 and 20 where one 40 wraps to 120, both 40s
// become 120 high and the 20 stays as it is. GetMaxRowHeight must have run for the row first, as
// it sets rowBase and rowGrown.
CVEYPrintRect CVEYPrinter::LaidOutCell(int index)
{
    CVEYPrintRect r = GetCellRC(index);
    const int given = r.Height();
    r.bottom = r.top + std::max(given, WrappedHeight(index, r));
    // The row's other cells of its full height (a table's row) keep its borders level.
    if (m_items[size_t(index)].m_Place != CVEYPrintItem::Absolute && given == m_layout.rowBase &&
        m_layout.rowGrown > r.Height())
        r.bottom = r.top + m_layout.rowGrown;
    return r;
}

// ---- Layout and drawing --------------------------------------------------------------------------

void CVEYPrinter::StartNewPage(int& p)
{
    // Only the layout moves on; no page is ejected here. Callers compare p with the page they
    // want.
    ++p;
    m_layout.x = m_printRect.left;
    // The header's room is left free on each page, whether or not the header is drawn there.
    m_layout.y = m_printRect.top + (m_bHeader ? BandHeight(m_Header) : 0);
    m_layout.lineHeight = 0;
    m_layout.rowHeightCache = -1;
    m_layout.placedOnPage = false;
    m_layout.rowStarted = false;
}

// Lays out the content from its first item on each call and draws only what falls on the page
// asked for. With -1 nothing is drawn and the layout runs to the end, so the result is the number
// of pages. With a page given it stops once that page is passed and returns at most page + 1.
int CVEYPrinter::PrintPage(int page)
{
    if (m_painter) {
        m_painter->save();
        m_painter->setPen(QPen(Qt::black, 0));
        m_painter->setBackgroundMode(Qt::TransparentMode);
    }
    m_layout = Layout();
    m_layout.x = m_printRect.left;
    m_layout.y = m_printRect.top;
    // Sets the top of the body. For the page number it may run a whole layout of its own through
    // GetPageCount, which puts m_layout back afterwards.
    PrintPageHeader(page);
    m_layout.rowHeightCache = -1;
    int p = 1;
    int i = 0;
    const int n = GetItemCount();
    Layout& L = m_layout;
    while (i < n) {
        if (page != -1 && p > page)
            break;
        const CVEYPrintItem& item = m_items[size_t(i)];
        // The block's own first pass is laid out where it stands; only later breaks repeat it.
        const bool blockItself = L.blockActive && !L.replaying && i >= L.blockFirst && i <= L.blockLast + 1;
        // A row whose text goes on over pages takes the part of it that fits the page.
        const int goingOn = item.m_Special == CVEYPrintItem::Text && !L.rowStarted && !L.blockActive ? GoingOnCell(i) : -1;
        if (goingOn >= 0) {
            // Coming back to the same cell for its next part must keep from; only another text
            // starts at 0.
            if (goingOn != L.goingOn) {
                L.goingOn = goingOn;
                L.from = 0;
            }
            L.goingOnRow = i;
            if (!PlaceGoingOnPart(p, page))
                break;
        } else if (item.m_Special == CVEYPrintItem::Text && !L.rowStarted && L.placedOnPage) {
            // A row that does not fit starts a new page, unless the page holds nothing yet: a row taller
            // than the body is then drawn where it stands rather than pushed on for ever.
            const int footer = m_bFooter ? BandHeight(m_Footer) : 0;
            if (L.y + GetMaxRowHeight(i) > m_printRect.bottom - footer) {
                StartNewPage(p);
                if (L.blockActive && !blockItself) {
                    // The row at i is still to be laid out, so resume is the item before it. With
                    // a block of items 3 to 5, its line end at 6 and a row at 40, resume is 39:
                    // items 3 to 6 are laid out again, then the layout goes on at 39 + 1 = 40.
                    L.resume = i - 1;
                    L.replaying = true;
                    i = L.blockFirst;
                    continue;
                }
                if (page != -1 && p > page)
                    break;
            }
        }
        switch (item.m_Special) {
        case CVEYPrintItem::Text: {
            if (!L.rowStarted) {
                // At the row's first cell the whole row is measured, so that LaidOutCell knows its
                // full height before any of its cells is drawn.
                L.rowHeightCache = -1;
                GetMaxRowHeight(i);
            }
            const CVEYPrintRect r = LaidOutCell(i);
            L.x = r.right;
            L.lineHeight = std::max(L.lineHeight, r.Height());
            L.rowStarted = true;
            // A page holding only the repeated block still counts as empty. Otherwise a row too
            // tall for the space under the block would start a new page, repeat the block and fail
            // to fit again, without end.
            if (!L.replaying)
                L.placedOnPage = true;
            if (p == page) {
                if (i == L.goingOn) {
                    // The copy holds this page's part only; the stored item keeps its whole text
                    // for the pages that follow.
                    CVEYPrintItem part = item;
                    part.m_Text = CellText(i);
                    DrawItem(part, r);
                } else {
                    DrawItem(item, r);
                }
            }
            break;
        }
        case CVEYPrintItem::PageBreak:
            StartNewPage(p);
            if (L.blockActive && !blockItself) {
                // The break itself is done, so the layout resumes with the item after it, unlike a
                // row that did not fit, which is still to come.
                L.resume = i;
                L.replaying = true;
                i = L.blockFirst;
                continue;
            }
            break;
        case CVEYPrintItem::LineEnd:
        case CVEYPrintItem::LineEndFixed: {
            // A plain line end moves by the laid-out height, growth included, and by nothing if no
            // cell came since the last one. A fixed one of 50, after a row of 40 that grew to 120,
            // moves 50 + 80 = 130.
            const int advance = item.m_Special == CVEYPrintItem::LineEnd ? L.lineHeight : item.m_Height;
            L.y += advance < 0 ? PercentY(advance) : advance;
            // A fixed advance moves on by what the row's wrapped texts grew as well.
            if (item.m_Special == CVEYPrintItem::LineEndFixed && L.rowStarted)
                L.y += std::max(0, L.rowGrown - L.rowBase);
            L.rowBase = L.rowGrown = 0;
            L.x = m_printRect.left;
            L.lineHeight = 0;
            L.rowHeightCache = -1;
            // Worked out before rowStarted is cleared: it is true only at the line end that closes
            // the row holding the carried text.
            const bool goingOnRow = L.rowStarted && L.goingOn >= 0 && L.goingOnRow >= 0 && i > L.goingOn;
            L.rowStarted = false;
            if (goingOnRow) {
                // The rest of the text, if any, goes on in the same row on the next page.
                const QString& text = m_items[size_t(L.goingOn)].m_Text;
                // Spaces at the cut are dropped, so the rest starts with a word: cut at 612 with
                // one space there, it starts at 613. If only spaces are left, the text is
                // finished.
                int next = L.cut;
                while (next < text.size() && text[next].isSpace())
                    ++next;
                if (next < text.size()) {
                    L.from = next;
                    StartNewPage(p);
                    if (page != -1 && p > page) {
                        // The page asked for is complete. A break here would leave only the
                        // switch, so the loop is ended through its condition.
                        i = n;
                        continue;
                    }
                    // Back to the row's first cell, so that the row's other cells stand beside the
                    // next part as well.
                    i = L.goingOnRow;
                    continue;
                }
                // Forgotten only when the whole text is placed, so that CellText gives this cell's
                // full text again.
                L.goingOn = L.goingOnRow = -1;
                L.from = L.cut = 0;
            }
            break;
        }
        case CVEYPrintItem::BlockBegin:
            // From here to the block's end, a page break or a row that does not fit sends the
            // layout back to blockFirst.
            L.blockActive = true;
            L.blockFirst = item.m_X;
            L.blockLast = item.m_Y;
            L.resume = L.blockLast + 1;
            L.replaying = false;
            break;
        case CVEYPrintItem::BlockEnd:
            L.blockActive = false;
            L.blockFirst = -1;
            L.blockLast = -1;
            L.resume = -1;
            L.replaying = false;
            break;
        default:
            VeyMessageBox(QStringLiteral("CVEYPrinter::PrintPage switch m_Special default"));
            break;
        }
        // After a repeated block and the line end that follows it, the interrupted items go on.
        if (L.blockActive && L.replaying && i == L.blockLast + 1) {
            i = L.resume + 1;
            L.replaying = false;
            L.resume = L.blockLast + 1;
            continue;
        }
        ++i;
    }
    PrintPageFooter(page);
    if (m_painter)
        m_painter->restore();
    return p;
}

// Counts by a PrintPage(-1) and keeps the result until items are added or the content is reset. It
// is called while a page is being drawn, so the running layout is put aside and restored. With
// m_painter null the header and footer return early, which keeps the count from asking for itself
// again. When not printing, or without a device, the answer is -1.
int CVEYPrinter::GetPageCount()
{
    if (!m_printing || !m_dc)
        return -1;
    if (m_pageCount < 0) {
        const Layout saved = m_layout;
        QPainter* painter = m_painter;
        m_painter = nullptr;
        m_pageCount = PrintPage(-1);
        m_painter = painter;
        m_layout = saved;
    }
    return m_pageCount;
}

QRectF CVEYPrinter::ToDevice(const CVEYPrintRect& r) const
{
    return QRectF(QPointF(ToDeviceX(r.left), ToDeviceY(r.top)), QPointF(ToDeviceX(r.right), ToDeviceY(r.bottom)));
}

// At 600 dpi, 1900 tenths become 1900 * 600 / 254, about 4488 device units. Without a device,
// tenths stand as they are.
double CVEYPrinter::ToDeviceX(double tenths) const
{
    return m_dc ? tenths * m_dc->logicalDpiX() / 254.0 : tenths;
}

double CVEYPrinter::ToDeviceY(double tenths) const
{
    return m_dc ? tenths * m_dc->logicalDpiY() / 254.0 : tenths;
}

// Fill, borders and text come in this order, so that the fill covers neither lines nor text. A
// font index outside the list leaves the painter's font as it was.
void CVEYPrinter::DrawItem(const CVEYPrintItem& item, const CVEYPrintRect& rect)
{
    if (!m_painter)
        return;
    QPainter& p = *m_painter;
    const QRectF r = ToDevice(rect);
    if (item.m_Brush > 0 && item.m_Brush < m_brushes.size())
        p.fillRect(r, m_brushes[item.m_Brush]);
    // Width 0 is a cosmetic pen, one device pixel wide at whatever scale.
    p.setPen(QPen(Qt::black, 0));
    if (item.m_Borders & CVEYPrintItem::BorderLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (item.m_Borders & CVEYPrintItem::BorderTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (item.m_Borders & CVEYPrintItem::BorderRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (item.m_Borders & CVEYPrintItem::BorderBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
    const CVEYPrintRect t = TextRect(rect, item.m_Format);
    if (item.m_Font >= 0 && item.m_Font < m_fonts.size())
        p.setFont(m_fonts[item.m_Font]);
    VeyDT::DrawText(p, ToDevice(t), item.m_Text, item.m_Format);
}

void CVEYPrinter::DrawPageNumberAlone(const QString& number, const CVEYPrintRect& band, int format, int font)
{
    if (!m_painter)
        return;
    CVEYPrintRect r = band;
    if (format & DT_CENTER) {
    } else if (format & DT_RIGHT) {
        r.right -= 10;
    } else {
        r.left += 10;
    }
    // Saved so that the number's font does not stay set for what is drawn next.
    m_painter->save();
    if (font >= 0 && font < m_fonts.size())
        m_painter->setFont(m_fonts[font]);
    VeyDT::DrawText(*m_painter, ToDevice(r), number, format);
    m_painter->restore();
}

// Places the page number of a band by mode: 1 even pages left and odd pages right, 2 left, 3 centre,
// 4 right (5 to 8 the same in the footer). A number that cannot join the band's text is drawn on its own,
// before the band. Returns the band's text, extended when the number joins it.
QString CVEYPrinter::PlacePageNumber(int page, const CVEYPrintItem& band, const CVEYPrintRect& rect, bool footer)
{
    // With the label "Strona", page 3 of 12 reads "Strona 3/12".
    const QString number = m_PageLabel + QLatin1Char(' ') + VeyNum::IntToStr(page) + QLatin1Char('/') +
                           VeyNum::IntToStr(GetPageCount());
    // Footer modes 5 to 8 become 1 to 4. Mode 5 on page 4 gives 1, then 2 for left; on page 3 it
    // gives 4 for right.
    int where = m_PageNumberMode > 4 ? m_PageNumberMode - 4 : m_PageNumberMode;
    if (where == 1)
        where = page % 2 == 0 ? 2 : 4;
    const int base = footer ? 40 : 32; // single line, top- or bottom-aligned
    QString text = band.m_Text;
    if (where == 2) {
        // The number joins the text only when both stand on the left; a centred or right-aligned
        // text leaves that side to the number alone.
        if (!(band.m_Format & (DT_CENTER | DT_RIGHT)))
            text = number + QLatin1Char(' ') + text;
        else
            DrawPageNumberAlone(number, rect, base, band.m_Font);
    } else if (where == 3) {
        // Adding 1 to the base centres the number, adding 2 below puts it on the right.
        DrawPageNumberAlone(number, rect, base + 1, band.m_Font);
    } else if (where == 4) {
        if (band.m_Format & DT_RIGHT)
            text = text + QLatin1Char(' ') + number;
        else
            DrawPageNumberAlone(number, rect, base + 2, band.m_Font);
    }
    return text;
}

void CVEYPrinter::PrintPageHeader(int page)
{
    if (!m_bHeader)
        return;
    const CVEYPrintRect band(m_printRect.left, m_printRect.top, m_printRect.right, m_printRect.top + BandHeight(m_Header));
    // Set before the early returns, so that counting and drawing leave the same room, also on a
    // first page that shows no header.
    m_layout.y = band.bottom;
    if (!m_painter || page < 1)
        return;
    if (!(page > 1 || m_bHeaderFirstPage))
        return;
    CVEYPrintItem item = m_Header;
    // Page 1 gets a number here only if both first-page settings are on, as without the header
    // this point is not reached.
    if (m_PageNumberMode >= 1 && m_PageNumberMode <= 4 && (page > 1 || m_bPageNumberFirstPage)) {
        item.m_Text = PlacePageNumber(page, m_Header, band, false);
    }
    DrawItem(item, band);
}

// Leaves the layout alone: the row checks in PrintPage already keep the footer's height free.
// Unlike the header it is drawn on page 1 as well; only its number can be left out there.
void CVEYPrinter::PrintPageFooter(int page)
{
    if (!m_bFooter)
        return;
    const CVEYPrintRect band(m_printRect.left, m_printRect.bottom - BandHeight(m_Footer), m_printRect.right, m_printRect.bottom);
    if (!m_painter || page < 1)
        return;
    CVEYPrintItem item = m_Footer;
    if (m_PageNumberMode >= 5 && m_PageNumberMode <= 8 && (page > 1 || m_bPageNumberFirstPage)) {
        item.m_Text = PlacePageNumber(page, m_Footer, band, true);
    }
    DrawItem(item, band);
}
