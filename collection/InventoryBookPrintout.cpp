/*
 * Lays an inventory book out as printed pages that open and close with a running sum of value.
 * Build reads the copies of a number range in ascending order, PlanPages turns their numbers into
 * pages of slots, and the page loop draws headings, slots and sums into the printer. A slot is an
 * index into the copy list, or -1 for an empty line, so that list and the numbers given to
 * PlanPages must keep the same order. Build takes the range as given: NumbersToPrint, which widens
 * it to whole pages, has to be applied before.
 */
#include "InventoryBookPrintout.h"

#include "InventoryBooks.h"

#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"

#include <QWidget>

#include <cmath>

using namespace VeyDT;

namespace {

constexpr int kSingle = DT_SINGLELINE | DT_VCENTER;
constexpr int kWrapped = DT_WORDBREAK;

// Font indexes, in the order they are added.
enum Font { Courier6 = 0, Courier6Bold, Courier8, Courier8Bold, Courier10, Courier10Bold, Courier12, Courier12Bold,
            Arial10, Arial10Bold };

struct Copy {
    int number = 0;
    QString date, callMark, author, title, volume, publisher, year, document, way, price, withdrawal, remarks;
    Money::Amount value = 0; // in grosze
};

// Pads to eight characters so that amounts of different length end at the same place in the
// fixed-width Courier; a longer amount is not cut.
QString AmountText(Money::Amount value)
{
    return Money::Text(value).rightJustified(8, QLatin1Char(' ')) + QStringLiteral(" PLN");
}

} // namespace

// Number 20 gives 1.0 and stays on page 1, 21 gives 1.05 and goes up to page 2. The tiny
// subtraction keeps a product that rounding leaves a hair above a whole number from moving to the
// next page.
int InventoryBookPrintout::PageOf(int number)
{
    return int(std::ceil(number * 0.05 - 1e-9));
}

// With wholePages, 25 to 47 lie on pages 2 and 3 and become 21 to 60; without it both bounds pass
// unchanged.
void InventoryBookPrintout::NumbersToPrint(int from, int to, bool wholePages, int& first, int& last)
{
    if (wholePages) {
        first = kSlotsPerPage * PageOf(from) - (kSlotsPerPage - 1);
        last = kSlotsPerPage * PageOf(to);
    } else {
        first = from;
        last = to;
    }
}

bool InventoryBookPrintout::AmountTextValid(const QString& text)
{
    const int commas = int(text.count(QLatin1Char(',')));
    if (commas > 1)
        return false;
    // Counts the characters after the comma: "12,5" and "12," pass, "12,345" does not.
    if (commas == 1 && text.size() - text.indexOf(QLatin1Char(',')) - 1 > 2)
        return false;
    return true;
}

// Walks expected up from first and takes a copy when its number matches, so the numbers must rise
// strictly and none may lie below first. Numbers {3, 5} from 1 to 20 give one page: with empty
// lines -1, -1, 0, -1, 1 and fifteen more -1; with skipEmpty just 0, 1. No numbers give no pages,
// and pages wholly after the last copy are not made.
QList<QList<int>> InventoryBookPrintout::PlanPages(const QList<int>& numbers, int first, int last, bool skipEmpty)
{
    QList<QList<int>> pages;
    int next = 0;
    int expected = first;
    while (next < numbers.size()) {
        QList<int> page;
        while (page.size() < kSlotsPerPage) {
            if (next < numbers.size() && numbers.at(next) == expected) {
                page.append(next);
                ++next;
            } else if (!skipEmpty) {
                page.append(-1);
            }
            ++expected;
            // With skipEmpty a short page never fills once the copies run out, so the end of the
            // range has to stop it; in the other mode the -1 entries fill the page up.
            if (skipEmpty && expected > last)
                break;
        }
        pages.append(page);
        if (skipEmpty && expected > last)
            break;
    }
    return pages;
}

QString InventoryBookPrintout::DateCell(const QString& date)
{
    if (date.size() < 10)
        return date;
    return date.left(4) + QLatin1Char(' ') + date.mid(5, 2) + QLatin1Char('-') + date.mid(8, 2);
}

bool InventoryBookPrintout::Build(CVEYPrinter& printer, CSQLConnection* connection, const InventoryBookPrintRange& range,
                                  Result* result)
{
    printer.Reset();
    printer.SetDefaultBorders(0);
    printer.m_Title = QStringLiteral("Księga inwentarzowa z VEY Lumetra");
    const QString courier = QStringLiteral("Courier New");
    // Each size adds the regular face and then the bold one, which gives indexes 0 to 7, and the
    // two Arial fonts follow as 8 and 9; the Font enum relies on this order.
    for (int points : {6, 8, 10, 12}) {
        printer.AddFont(points, 400, false, false, false, courier);
        printer.AddFont(points, 700, false, false, false, courier);
    }
    printer.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    printer.AddFont(10, 700, false, false, false, QStringLiteral("Arial"));
    printer.m_bHeader = false;
    printer.m_bFooter = false;
    printer.m_PageNumberMode = 0;

    QList<QStringList> rows;
    const QString sql =
        QStringLiteral("SELECT ZKS_DATA_WPS, ZAS_NRI, ZKS_SYGNAT, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_WYDAWCA, "
                       "OPIS_RWYD, ZKS_NR_DOW_WPL, SPN_TEKST, ZKS_CENA, UB_NUMER, KSINW_WYR_LIT, ZKS_R_CENY, ZAS_UWAGI "
                       "FROM ZASOB_KSINW WHERE KSINW_ID = %1 AND ZAS_NRI >= %2 AND ZAS_NRI <= %3 ORDER BY ZAS_NRI")
            .arg(QString::number(range.bookId), QString::number(range.first), QString::number(range.last));
    // On failure result is left as it was, though the printer has already been reset.
    if (!Sql::Rows(connection, sql, rows))
        return false;
    QList<Copy> copies;
    QList<int> numbers;
    for (const QStringList& r : rows) {
        Copy c;
        c.date = r.value(0);
        c.number = r.value(1).toInt();
        c.callMark = r.value(2);
        c.author = r.value(3);
        c.title = r.value(4);
        c.volume = r.value(5);
        c.publisher = r.value(6);
        c.year = r.value(7);
        c.document = r.value(8);
        c.way = r.value(9);
        c.price = Money::Shown(r.value(10));
        c.withdrawal = r.value(11);
        c.remarks = r.value(14);
        c.value = Money::PriceValue(r.value(10), r.value(13));
        copies.append(c);
        numbers.append(c.number);
    }

    const QList<QList<int>> pages = PlanPages(numbers, range.first, range.last, range.skipEmpty);
    // The widths add up to 100, as do the 20, 70 and 10 of the heading line. The sum rows follow
    // the same grid: 55 covers the first five columns, 21 the next two, and 19 the four up to the
    // withdrawal number.
    static const int widths[12] = {4, 6, 8, 14, 23, 13, 8, 4, 6, 4, 5, 5};
    static const char* titles[12] = {"Data wpisu", "Nr inwent.", "Znak miejsca", "Autor - Twórca", "Tytuł - Tom - Rocznik",
                                     "Wydawca - Rok wydania", "Nr dowodu wpływu / akcesji", "Spos. nab.",
                                     "Cena lub wartość", "", "Nr ubytku", "Uwagi"};
    static const char* columnNumbers[12] = {"1", "2", "3", "4", "5", "6", "7", "8-12", "13", "14", "15", "16"};
    constexpr int kAll = CVEYPrintItem::BorderAll;
    auto cell = [&](const QString& text, int width, int height, int font, int format, int borders) {
        CVEYPrintItem* item = printer.AddText(text, -width, height, CVEYPrintItem::Flow, font, format);
        if (item)
            item->SetBorders(borders);
    };

    // Runs over all pages: starting at 12550 grosze, a page with copies worth 2000 and 350 closes
    // with 14900, and the next one opens with the same.
    Money::Amount sum = range.carryOver;
    int page = range.firstPage;
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            printer.NewPage();
        // The year of the next copy to print, on this page or, for a page of empty numbers, a later one
        // (the last one printed when none follows).
        QString year;
        // The break leaves only the slot loop. If the copy found has an empty date, year stays
        // empty and the search goes on with the next page.
        for (int q = p; q < pages.size() && year.isEmpty(); ++q)
            for (int slot : pages.at(q))
                if (slot >= 0) {
                    year = copies.at(slot).date.left(4);
                    break;
                }
        if (year.isEmpty() && !copies.isEmpty())
            year = copies.last().date.left(4);
        cell(year.toInt() > 0 ? QStringLiteral("Rok: %1").arg(year.toInt()) : QStringLiteral("Rok:"), 20, 45, Courier12Bold,
             kSingle, 0);
        cell(QStringLiteral("  Księga inwentarzowa: '%1'.").arg(range.bookName), 70, 45, Courier12Bold, kSingle, 0);
        cell(QStringLiteral("str. %1").arg(page), 10, 45, Courier12Bold, kSingle | DT_RIGHT, 0);
        printer.NewLine();
        for (int i = 0; i < 12; ++i) {
            const QString t = QString::fromUtf8(titles[i]);
            const bool oneLine = t.isEmpty() || i == 11;
            cell(t, widths[i], 130, Arial10Bold, (oneLine ? kSingle : (kWrapped | DT_VCENTER)) | DT_CENTER, kAll);
        }
        printer.NewLine();
        for (int i = 0; i < 12; ++i)
            cell(QString::fromLatin1(columnNumbers[i]), widths[i], 35, Courier8, kSingle | DT_CENTER, kAll);
        printer.NewLine();
        cell(QString(), 55, 55, Courier12Bold, kSingle, 0);
        cell(QStringLiteral("Z przeniesienia:"), 21, 55, Courier12Bold, kSingle, CVEYPrintItem::BorderLeft);
        cell(AmountText(sum), 19, 55, Courier12Bold, kSingle, CVEYPrintItem::BorderRight);
        printer.NewLine();
        for (int slot : pages.at(p)) {
            // An empty line gets the same twelve bordered cells and height as a copy, so the grid
            // keeps its shape, and adds nothing to the sum.
            if (slot < 0) {
                for (int i = 0; i < 12; ++i)
                    cell(QString(), widths[i], 75, Courier8, kSingle, kAll);
                printer.NewLine();
                continue;
            }
            const Copy& c = copies.at(slot);
            cell(DateCell(c.date), widths[0], 75, Courier8, kWrapped | DT_CENTER, kAll);
            cell(QString::number(c.number), widths[1], 75, Courier8Bold, kSingle | DT_RIGHT, kAll);
            cell(c.callMark, widths[2], 75, Courier8, kSingle, kAll);
            cell(c.author, widths[3], 75, Courier8, kWrapped, kAll);
            cell(c.title + QLatin1Char(' ') + c.volume, widths[4], 75, Courier8, kWrapped, kAll);
            cell(c.publisher + QLatin1Char(' ') + c.year, widths[5], 75, Courier8, kWrapped, kAll);
            cell(c.document, widths[6], 75, Courier8, kSingle, kAll);
            cell(c.way, widths[7], 75, Courier8, kSingle | DT_CENTER, kAll);
            cell(c.price, widths[8], 75, InventoryBooks::IsLongPrice(c.price) ? Courier6Bold : Courier8Bold, kSingle | DT_RIGHT,
                 kAll);
            cell(QString(), widths[9], 75, Courier8, kSingle, kAll);
            cell(c.withdrawal, widths[10], 75, Courier8, kSingle, kAll);
            cell(c.remarks, widths[11], 75, Courier8, kWrapped, kAll);
            printer.NewLine();
            sum += c.value;
        }
        cell(QString(), 55, 75, Courier6, kSingle, 0);
        cell(QStringLiteral("Do przeniesienia:"), 21, 55, Courier12Bold, kSingle,
             CVEYPrintItem::BorderLeft | CVEYPrintItem::BorderBottom);
        cell(AmountText(sum), 19, 55, Courier12Bold, kSingle, CVEYPrintItem::BorderRight | CVEYPrintItem::BorderBottom);
        printer.NewLine();
        ++page;
    }
    // With no copies in the range the result is 0 pages and the carried-over sum, and Build still
    // answers true.
    if (result) {
        result->pages = int(pages.size());
        result->finalSum = sum;
    }
    return true;
}
