#pragma once
// What the stocktaking reports share on paper: their font table and shades, the cells they place (widths
// in per cent of the printable width, heights in tenths of a millimetre), the height a text needs, and
// the page header and footer.

#include <QString>

#include "db/Money.h"

class CVEYPrinter;

class StocktakingReportLayout {
public:
    // The styles of the reports, in the order they are registered.
    enum Font {
        Courier6 = 0,
        Courier10Bold,
        Courier12,
        Verdena9,
        Verdena9Bold,
        Verdena9BoldItalic,
        Verdena10,
        Verdena10Bold,
        Verdena11,
        Verdena11Bold,
        Verdena12,
        Verdena12Bold,
        FontCount
    };
    // Text formats (DrawText flags).
    enum Format {
        LeftOneLine = 36,        // DT_VCENTER | DT_SINGLELINE
        LeftOneLineWrap = 52,    // DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE
        CentredOneLine = 37,
        RightOneLine = 38,
        CentredWrapped = 21,
        LeftWrappedCentred = 20,
        LeftWrappedTop = 16,
        LeftCentred = 4,
        LeftWrappedBottom = 24,
        HeaderCentred = 33,
        ProbeCentredWrapped = 17 // DT_CENTER | DT_WORDBREAK: measuring column headers
    };
    enum Border { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Boxed = 15 };

    explicit StocktakingReportLayout(CVEYPrinter& printer);

    // Empties the printer, names the report and registers the fonts and the two shades.
    void Begin(const QString& title);
    // The page header on every page (the first too), with a line along its bottom edge.
    void PageHeader(const QString& text, int font, int format, int height);
    // The footer of every report: the printed-on line and "Strona n/m" at its right end.
    void PageFooter();

    // Width of the printable area in tenths of a millimetre.
    int PrintableWidth() const;
    // The height the text needs in the font and format, in a box of that width (0: the printable width).
    int Need(const QString& text, int font, int format, int width = 0) const;

    // The rows of the entry tables (text in Verdena 9): the height of a row of one line, and the height of
    // a row holding the text in a box of that width (whole lines when it wraps; wrapped says whether it does).
    int EntryOneLine() const;
    int EntryHeight(const QString& text, int width, bool& wrapped) const;

    // A flowing cell; width in per cent; shade 0 none, else GreyA() or GreyB().
    void Cell(const QString& text, int percent, int height, int font, int format, int borders = Boxed, int shade = 0);
    // A plain line end (down by the tallest cell of the row).
    void LineEnd();
    // A fixed line end: down by that many tenths of a millimetre.
    void Down(int tenths);

    // A titled note after a gap of 5 mm: the title in a shaded box of that height, then the note wrapped
    // below it.
    void Note(const QString& title, const QString& note, int titleHeight, int titleFont, int noteFont);
    // The closing line of a report that lists nothing: every entry of the books was found.
    void AllInventoried(const QString& books);
    // After a gap of 5 mm, the head row of the summary table: "Podsumowanie", "Liczba" and the values.
    void SummaryHead();
    // A row of the summary table: the shaded label, the count, the two sums and their total in PLN.
    // value: the entries' value in the current currency, each entry converted by itself.
    void SummaryRow(const QString& label, int count, Money::Amount pln, Money::Amount plz, Money::Amount value, int valuesFont,
                    int totalFont);

    int GreyA() const { return m_greyA; }
    int GreyB() const { return m_greyB; }
    CVEYPrinter& Printer() { return m_printer; }

private:
    CVEYPrinter& m_printer;
    int m_fonts[FontCount] = {};
    int m_greyA = 0;
    int m_greyB = 0;
    mutable int m_entryLine = 0;
};
