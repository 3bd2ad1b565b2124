/*
 * Places the pieces the stocktaking reports are made of on a CVEYPrinter: cells, notes, summary
 * rows, page header and footer. Begin has to run first, because it fills the table that turns a
 * Font index into the id the printer gave for that style, and the measuring and placing methods
 * read that table. A row is made by placing its cells from left to right and then ending the line,
 * either by the tallest cell or by a fixed distance. Heights are measured beforehand with the same
 * font and format the cell will use, and the entry tables round them to whole lines.
 */
#include "StocktakingReportLayout.h"

#include "StocktakingReport.h"
#include "StocktakingStore.h"
#include "db/Convert.h"

#include "ui/CVEYPrinter.h"

#include <QWidget>

#include <QColor>

namespace {

// Arguments for one AddFont call. The weight is on the usual scale where 400 is normal and 700
// bold; the face is read as Latin-1.
struct Style {
    int points;
    int weight;
    bool italic;
    const char* face;
};

// In the order of StocktakingReportLayout::Font. "Verdena" is passed as written: the system puts its
// default face in its place.
const Style kStyles[StocktakingReportLayout::FontCount] = {
    {6, 400, false, "Courier New"}, {10, 700, false, "Courier New"}, {12, 400, false, "Courier New"},
    {9, 400, false, "Verdena"},     {9, 700, false, "Verdena"},      {9, 700, true, "Verdena"},
    {10, 400, false, "Verdena"},    {10, 700, false, "Verdena"},     {11, 400, false, "Verdena"},
    {11, 700, false, "Verdena"},    {12, 400, false, "Verdena"},     {12, 700, false, "Verdena"},
};

} // namespace

StocktakingReportLayout::StocktakingReportLayout(CVEYPrinter& printer) : m_printer(printer) {}

void StocktakingReportLayout::Begin(const QString& title)
{
    // Emptying comes before the fonts and brushes are registered, so the ids kept below belong to
    // the emptied printer.
    m_printer.Reset();
    // Every cell gets its borders explicitly.
    m_printer.SetDefaultBorders(0);
    m_printer.m_Title = title;
    // The index is both the Font value and the position in kStyles, so a new font needs its enum
    // value and its table entry at the same place. An entry missing at the end would compile and
    // register a style of 0 points without a face.
    for (int i = 0; i < FontCount; ++i)
        m_fonts[i] = m_printer.AddFont(kStyles[i].points, kStyles[i].weight, kStyles[i].italic, false, false,
                                       QString::fromLatin1(kStyles[i].face));
    m_greyA = m_printer.AddBrush(QColor(224, 224, 224));
    m_greyB = m_printer.AddBrush(QColor(238, 238, 238));
}

void StocktakingReportLayout::PageHeader(const QString& text, int font, int format, int height)
{
    m_printer.m_bHeader = true;
    m_printer.m_bHeaderFirstPage = true;
    m_printer.m_Header.m_Text = text;
    m_printer.m_Header.m_Font = m_fonts[font];
    m_printer.m_Header.m_Format = format;
    m_printer.m_Header.m_Height = height;
    m_printer.m_Header.m_Borders = Bottom;
}

void StocktakingReportLayout::PageFooter()
{
    m_printer.m_bFooter = true;
    m_printer.m_Footer.m_Text = Stocktaking::MakePrintedOnText();
    m_printer.m_Footer.m_Font = m_fonts[Courier6];
    m_printer.m_Footer.m_Format = LeftWrappedBottom;
    m_printer.m_Footer.m_Height = 65;
    m_printer.m_Footer.m_Borders = None;
    m_printer.m_PageLabel = QStringLiteral("Strona");
    m_printer.m_PageNumberMode = 8;
    m_printer.m_bPageNumberFirstPage = true;
}

int StocktakingReportLayout::PrintableWidth() const
{
    const int width = m_printer.GetPrintRect().Width();
    return width > 0 ? width : 1850; // A4 portrait less the report margins when no printer is known
}

int StocktakingReportLayout::Need(const QString& text, int font, int format, int width) const
{
    // Only the width matters going in; the height of 10 is a starting value and the measured
    // height is what is returned. Zero or a negative width falls back to the printable width.
    CVEYPrintRect rect(0, 0, width > 0 ? width : PrintableWidth(), 10);
    return m_printer.CalcTextRect(rect, text, m_fonts[font], format).Height();
}

void StocktakingReportLayout::Cell(const QString& text, int percent, int height, int font, int format, int borders,
                                   int shade)
{
    // Callers give a positive per cent and it is negated here. Since Begin turns the default
    // borders off, a cell has exactly the borders set on the next line, and none are set when the
    // printer returns no item.
    if (CVEYPrintItem* item = m_printer.AddText(text, -percent, height, CVEYPrintItem::Flow, m_fonts[font], format, shade))
        item->SetBorders(borders);
}

void StocktakingReportLayout::LineEnd()
{
    m_printer.NewLine();
}

void StocktakingReportLayout::Down(int tenths)
{
    m_printer.NewLine(tenths);
}

void StocktakingReportLayout::Note(const QString& title, const QString& note, int titleHeight, int titleFont, int noteFont)
{
    Down(50);
    Cell(title, 101, titleHeight, titleFont, LeftOneLineWrap, Boxed, m_greyA);
    LineEnd();
    // The height is measured in a box of 1750, while 101 per cent of a 1850 wide area is about
    // 1868. The narrower box can only give as many lines or more, so the note fits there; 20 adds
    // 2 mm of air.
    Cell(note, 101, Need(note, noteFont, LeftWrappedTop, 1750) + 20, noteFont, LeftWrappedTop);
    LineEnd();
}

void StocktakingReportLayout::AllInventoried(const QString& books)
{
    Down(160);
    const QString text = QStringLiteral("Wszystkie pozycje z księgi %1 zostały zainwentaryzowane. Nie stwierdzono braków.").arg(books);
    Cell(text, 100, Need(text, Courier12, LeftWrappedCentred, 500), Courier12, LeftWrappedCentred, None);
    LineEnd();
}

void StocktakingReportLayout::SummaryHead()
{
    Down(50);
    // The widths 26, 9, 18, 20 and 28 add up to 101 and are repeated in SummaryRow; changing one
    // place alone would put the heads out of line with the figures.
    Cell(QStringLiteral("Podsumowanie"), 26, 60, Verdena10Bold, LeftOneLine, Boxed, m_greyA);
    Cell(QStringLiteral("Liczba"), 9, 60, Verdena10Bold, CentredOneLine, Boxed, m_greyA);
    Cell(QStringLiteral("Wartość w PLN"), 18, 60, Verdena10Bold, CentredOneLine, Boxed, m_greyA);
    Cell(QStringLiteral("Wartość w PLZ"), 20, 60, Verdena10Bold, CentredOneLine, Boxed, m_greyA);
    Cell(QStringLiteral("Razem wartość w PLN"), 28, 60, Verdena10Bold, CentredOneLine, Boxed, m_greyA);
    LineEnd();
}

// The total is printed as the caller passes it and is not worked out from the two sums, which are
// in different currencies and cannot simply be added.
void StocktakingReportLayout::SummaryRow(const QString& label, int count, Money::Amount pln, Money::Amount plz, Money::Amount value,
                                          int valuesFont, int totalFont)
{
    const auto fixed = [](Money::Amount value) { return Money::Text(value); };
    Cell(label, 26, 60, Verdena10Bold, LeftOneLine, Boxed, m_greyA);
    Cell(QString::number(count), 9, 60, valuesFont, CentredOneLine);
    Cell(fixed(pln), 18, 60, valuesFont, RightOneLine);
    Cell(fixed(plz), 20, 60, valuesFont, RightOneLine);
    Cell(fixed(value), 28, 60, totalFont, RightOneLine);
    LineEnd();
}

int StocktakingReportLayout::EntryOneLine() const
{
    // Zero means not measured yet. The result is kept for the life of the layout, so the first
    // call has to come after Begin has registered the font. The sample mixes descenders with
    // accented capitals, to cover the full height of a line.
    if (m_entryLine == 0)
        m_entryLine = Need(QStringLiteral("ABCDWLKJjpqygŃŚŻŹ"), Verdena9, LeftWrappedTop);
    return m_entryLine + 18;
}

int StocktakingReportLayout::EntryHeight(const QString& text, int width, bool& wrapped) const
{
    const int oneLine = EntryOneLine();
    const int need = Need(text, Verdena9, LeftWrappedTop, width);
    // The bare text height is compared with a row that includes the 18 of padding. With a line of
    // 35 the one-line row is 53: a text needing 35 stays on one line, one needing 70 wraps, and
    // two whole lines make a row of 2 * 35 + 18 = 88. EntryOneLine has to be called before
    // m_entryLine is used here, as it fills it.
    wrapped = need > oneLine;
    return wrapped ? StocktakingReport::WrappedLines(need, m_entryLine) * m_entryLine + 18 : oneLine;
}
