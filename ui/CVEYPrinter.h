#pragma once
// The program's report engine. A report fills the printer with fonts, brushes and a flat list of print
// items (text cells placed in lines, line ends, page breaks), sets the page header and footer bands and
// the page numbers, and asks for a printout (PrintDoc) or a preview (PrintPreview). The engine lays the
// items out page by page, breaks pages itself and repeats a marked block of items (the header row of a
// statistics table) at the top of every page.
//
// Units: tenths of a millimetre from the top-left corner of the printable area, y downwards; a negative
// x or width is a per cent of the print rectangle's width, a negative y or height of its height.

#include "CVEYPrintItem.h"

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>
#include <functional>
#include <memory>

class CVEYPrintPrev;
class CVEYStatGrid;
class QAbstractItemView;
class QPaintDevice;
class QPainter;
class QPrintDialog;
class QPrinter;
class QWidget;

class CVEYPrinter {
public:
    CVEYPrinter();
    ~CVEYPrinter();
    CVEYPrinter(const CVEYPrinter&) = delete;
    CVEYPrinter& operator=(const CVEYPrinter&) = delete;

    // ---- Content --------------------------------------------------------------------------------
    // Empties the content and puts the estimated writing position at the top of the print area.
    void Reset();
    // Empties items, fonts and brushes, returns bands and page numbers to their defaults and selects the
    // default printer.
    void ResetContent();

    int AddFont(int points, int weight, bool italic, bool underline, bool strikeOut, const QString& face);
    QFont NewFont(int points, int weight, bool italic, bool underline, bool strikeOut, const QString& face) const;
    // A copy of the brush; the first brush after a reset gets index 1 (0 is no fill).
    int AddBrush(const QBrush& brush);
    void SetDefaultBorders(int flags);

    // A text cell; place: 0 absolute, 1 flow, 2 right-aligned, 3 centred. font -1 keeps the current font.
    CVEYPrintItem* AddText(const QString& text, int width, int height, int place, int font = -1,
                           int format = 36, int brush = 0);
    // An absolutely placed text cell at (left margin + x, top margin + y).
    CVEYPrintItem* AddTextAt(int x, int y, int width, int height, const QString& text, int font = -1,
                             int format = 36, int brush = 0);
    // -1: a line end advancing by the tallest cell of the line; any other value: by that fixed height.
    void NewLine(int height = -1);
    void NewPage();
    // Whether a block of that height (negative: per cent) still fits below the estimated position.
    bool FitsOnPage(int height) const;
    // A row of a word-wrapped text of any length (an empty cell of indent before it when indent is not
    // 0): the text goes on over page breaks, cut at print time where each page ends, at the height its
    // lines take on the device printed on.
    void AddGoingOnText(const QString& text, int indent, int width, int font, int format);

    CVEYPrintRect GetPrintRect() const { return m_printRect; }
    CVEYPrintRect GetBodyRect() const;
    // Measures text in the font with the format within rect's width; the result replaces rect, is
    // copied to *out when given and returned. A word-wrapped text is measured as a cell of rect's width
    // draws it (1 mm in from its aligned edge), so the height is the cell's.
    CVEYPrintRect CalcTextRect(CVEYPrintRect* out, CVEYPrintRect& rect, const QString& text, int font, int format);
    CVEYPrintRect CalcTextRect(CVEYPrintRect& rect, const QString& text, int font, int format)
    {
        return CalcTextRect(nullptr, rect, text, font, format);
    }
    // The columns and rows of a list (a tree or table view) as a table of flowing cells.
    void AddListCtrl(QAbstractItemView* list, int rowHeight, int rowFont, int headerFont, int headerBrush);

    // ---- Layout ---------------------------------------------------------------------------------
    // Lays out pages 1..page and draws page `page` into the current painter (if any); -1 lays out
    // everything and draws nothing. Returns the number of the last page reached.
    int PrintPage(int page);
    // -1 unless printing (or previewing) with a device; otherwise the number of pages.
    int GetPageCount();
    CVEYPrintRect GetCellRC(int index);
    CVEYPrintRect GetItemRect(const CVEYPrintItem& item) const;
    int GetMaxRowHeight(int index);
    void DrawItem(const CVEYPrintItem& item, const CVEYPrintRect& rect);
    void PrintPageHeader(int page);
    void PrintPageFooter(int page);

    int GetItemCount() const { return int(m_items.size()); }
    CVEYPrintItem* GetItem(int index) { return index >= 0 && index < GetItemCount() ? &m_items[size_t(index)] : nullptr; }
    int GetFontCount() const { return int(m_fonts.size()); }
    QFont GetFont(int index) const { return m_fonts.value(index); }

    // ---- Statistics grid ------------------------------------------------------------------------
    // Turns the grid's table into items (a grey header row repeated on every page, a line per row) and
    // prints the grid's current view. Fonts 0, 1 and 2 must exist.
    void SetStatGrid(CVEYStatGrid* grid);
    CVEYPrintItem* AddColumnCell(const QString& text, int height, int font, int format, int brush);
    CVEYPrintItem* AddRowCell(const QString& text);
    void PrintStatGridBars();
    void PrintStatGridPie();
    CVEYStatGrid* GetStatGrid() const { return m_contentMode == 1 ? m_statGrid : nullptr; }

    // ---- Device ---------------------------------------------------------------------------------
    // The margins saved in the profile (a side not saved yet or not a margin: 10 mm), as a printout
    // that has none of its own takes them.
    void ReadMargins();
    void WriteMargins();
    // Page set-up dialog over the margins; silent returns the defaults without showing it.
    bool PageSetup(bool silent = false, bool landscape = false, QWidget* parent = nullptr);
    // Print dialog and printout; TRUE also when the dialog is cancelled, FALSE on failure.
    bool PrintDoc();
    // The preview window; the main window is hidden while it shows.
    void PrintPreview(QWidget* owner);
    QWidget* GetOwner() const { return m_owner; }
    // Makes a device (a printer, the preview's printer) the one drawn into; null: the printer's own.
    void SetDC(QPaintDevice* dc);
    void PrepareDC(bool rebuild);
    void RecreateFonts();
    // The steps of a preview pass: prepare the device (returns the last page), draw a page, end.
    int BeginPrinting(QPaintDevice* dc);
    void PrintInfoPage(QPaintDevice* dc, int page);
    void EndPrinting();

    bool IsPrinterSelected() const { return m_printerSelected; }
    bool IsPreviewOpen() const { return m_previewOpen; }
    bool IsPrinting() const { return m_printing; }
    int GetLastPrintStatus() const { return m_lastPrintStatus; }
    CVEYPrintPrev* GetPreview() const;
    // The device in use and its painter while drawing.
    QPaintDevice* GetDC() const { return m_dc; }
    QPainter* GetPainter() const { return m_painter; }
    // Tenths of a millimetre in device pixels of the current device.
    double ToDeviceX(double tenths) const;
    double ToDeviceY(double tenths) const;
    QRectF ToDevice(const CVEYPrintRect& r) const;

    // The printer and paper the program prints on: the default printer, or a PDF file when the machine
    // has none; page set-up changes it for every printer object.
    static QPrinter& ApplicationPrinter();
    // Copies the printer, paper, orientation and page margins of one printer object to another.
    static void CopyPrinterSettings(const QPrinter& from, QPrinter& to);
    // The title printed jobs and preview captions begin with.
    static QString ApplicationTitle();
    // Replaces the print dialog (tests, batch output): gets the printer to set up and the page range,
    // returns false for Cancel. Returns the previous hook.
    using PrintDialogHook = std::function<bool(QPrinter& printer, int& fromPage, int& toPage)>;
    static PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);
    // The print dialog of every printout ("Drukowanie"), shown modal: the machine's printers and a PDF
    // file (Qt's own PDF output); where the machine has no printer, or the printout goes to a PDF file
    // not named yet, the PDF file is chosen at first, named after the printout in the user's documents
    // folder. True when the user chose where to print (OK with a printer or a file); false for Cancel.
    // OK with neither a printer nor a file says so and shows the dialog again.
    // options sets the dialog's options and page range.
    static bool RunPrintDialog(QPrinter& printer, const QString& documentName, QWidget* parent,
                               const std::function<void(QPrintDialog&)>& options = {});
    // A printout can go to the printer: a PDF file with a name, or a printer of the machine. Where it
    // cannot, the user is told that nothing was printed and why, and the answer is false.
    static bool CanPrintTo(const QPrinter& printer);
    // After a printout the user sent to a PDF file in the print dialog: says in which file it is (on a
    // machine without a printer nothing else shows where the printout went). Nothing for a printer.
    static void TellPdfFile(const QPrinter& printer);

    // ---- Report members, set after Reset ---------------------------------------------------------
    QString m_Title;
    CVEYPrintRect m_Margins; // left, top, right, bottom
    // The margins of a profile that has none yet (tenths of a millimetre, on each side).
    static constexpr int kFirstRunMargin = 100;
    bool m_bHeader = false;
    bool m_bFooter = false;
    bool m_bHeaderFirstPage = false;
    CVEYPrintItem m_Header;
    CVEYPrintItem m_Footer;
    int m_PageNumberMode = 0; // 0 none, 1..4 in the header, 5..8 in the footer
    bool m_bPageNumberFirstPage = false;
    QString m_PageLabel;

private:
    friend class CVEYPrintPrev;

    // State of one layout pass.
    struct Layout {
        int x = 0;
        int y = 0;
        int lineHeight = 0;
        int rowHeightCache = -1;
        bool blockActive = false;
        int blockFirst = -1;
        int blockLast = -1;
        int resume = -1;
        bool replaying = false;
        bool placedOnPage = false; // something other than the repeated block is on the page
        bool rowStarted = false;
        int rowBase = 0;  // the tallest cell of the row as the report gave it
        int rowGrown = 0; // the same with every word-wrapped text of the row drawn whole
        // A text that goes on over page breaks: its cell, its row's first item, and the part of the text
        // laid out on this page (from, up to cut).
        int goingOn = -1;
        int goingOnRow = -1;
        int from = 0;
        int cut = 0;
    };

    // The rectangle a text cell draws its text in: 1 mm in from the edge it is aligned to.
    static CVEYPrintRect TextRect(const CVEYPrintRect& cell, int format);
    // The height a word-wrapped cell needs on the current device to draw all its text (0 for a single
    // line), measured the way DrawItem draws it and remembered per item.
    int WrappedHeight(int index, const CVEYPrintRect& cell);
    // The cell's rectangle in the row being laid out: a wrapped text grows its cell, and the row's
    // cells of its full height grow with it.
    CVEYPrintRect LaidOutCell(int index);
    // The text of a cell as this page draws it: the page's part of a text that goes on over pages.
    QString CellText(int index) const;
    // The cell of the row starting at index whose text goes on over pages; -1 when there is none.
    int GoingOnCell(int index) const;
    // At the start of a row going on over pages: the part of its text that fits below the layout's
    // position, after a new page when not a line fits on a page holding something. False when that new
    // page lies past the page asked for.
    bool PlaceGoingOnPart(int& p, int page);
    // The end of the longest run of whole lines of the text from `from` that fits the height in the
    // cell; from itself when not a line fits.
    int FittingEnd(int index, int from, int height);
    // Forgets the measures of another device or resolution.
    void MeasuresFor(QPaintDevice* dc);
    struct WrapMeasure {
        int width = -1;
        int font = 0;
        int format = 0;
        size_t textHash = 0;
        int height = 0;
    };

    void SelectDefaultPrinter();
    void DrawStatPage(int page);
    void DrawPageNumberAlone(const QString& number, const CVEYPrintRect& band, int format, int font);
    QString PlacePageNumber(int page, const CVEYPrintItem& band, const CVEYPrintRect& rect, bool footer);
    int BandHeight(const CVEYPrintItem& band) const;
    int PercentX(int v) const;
    int PercentY(int v) const;
    void StartNewPage(int& p);
    void OnPreviewClosed();

    QPaintDevice* m_dc = nullptr;                // current device
    std::unique_ptr<QPrinter> m_printerDevice;   // the printer object's own device
    QPainter* m_painter = nullptr;               // while drawing
    CVEYPrintRect m_printRect;
    QPointer<QWidget> m_owner;
    QList<QFont> m_fonts;
    QList<int> m_fontPoints;
    std::deque<CVEYPrintItem> m_items;
    int m_pageCount = -1;
    Layout m_layout;
    std::vector<WrapMeasure> m_wrapMeasures; // per item, for the device below
    QHash<QString, int> m_fittingEnds;       // FittingEnd's answers, for the device below
    const QPaintDevice* m_wrapDevice = nullptr;
    int m_wrapDpi = 0;
    int m_estimatedY = 0;
    int m_pendingLineHeight = 0;
    int m_currentFont = 0;
    int m_defaultBorders = 15;
    int m_blockBeginIndex = -1;
    int m_nextColumn = -1;
    int m_blockFirst = -1;
    int m_blockLast = -1;
    int m_lastPrintStatus = 0;
    bool m_printing = false;
    CVEYStatGrid* m_statGrid = nullptr;
    int m_contentMode = 0; // 0 item list, 1 statistics grid
    QPointer<CVEYPrintPrev> m_preview;
    QList<QBrush> m_brushes;
    bool m_printerSelected = false;
    bool m_previewOpen = false;
};
