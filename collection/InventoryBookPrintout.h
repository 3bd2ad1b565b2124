#pragma once
// The printed inventory book: landscape pages of 20 numbered slots, one inventory number a slot, with the
// value carried from page to page. The page and slot arithmetic is a plain function of the numbers
// present, so that it can be checked without a printer; Build lays the pages into a CVEYPrinter.

#include <QList>
#include <QString>

#include "db/Money.h"

class CSQLConnection;
class CVEYPrinter;

struct InventoryBookPrintRange {
    int bookId = 0;
    QString bookName;
    int first = 0;      // first and last inventory number to print
    int last = 0;
    int firstPage = 1;  // number of the first printed page
    Money::Amount carryOver = 0; // value carried onto the first page, in grosze
    bool skipEmpty = false; // numbers without a copy use no slot
};

class InventoryBookPrintout {
public:
    static constexpr int kSlotsPerPage = 20;

    // The page (from 1) that holds number n: page k holds 20k-19 .. 20k.
    static int PageOf(int number);
    // The numbers to print for the numbers asked for: whole pages widen them to the pages' bounds.
    static void NumbersToPrint(int from, int to, bool wholePages, int& first, int& last);
    // An amount as typed in the carry-over field is usable: at most one comma and two digits after it.
    static bool AmountTextValid(const QString& text);
    // The slots of each page for the copies' numbers (ascending, within first..last): a copy's index in
    // numbers, or -1 for an empty line.
    static QList<QList<int>> PlanPages(const QList<int>& numbers, int first, int last, bool skipEmpty);
    // The entry date "yyyy-mm-dd" as "yyyy mm-dd", so that a narrow cell wraps the year above the rest.
    static QString DateCell(const QString& date);

    struct Result {
        int pages = 0;
        Money::Amount finalSum = 0;  // "Do przeniesienia:" of the last page, in grosze
    };
    // Resets the printer and lays out the pages of the range from ZASOB_KSINW. False when the copies cannot
    // be read.
    static bool Build(CVEYPrinter& printer, CSQLConnection* connection, const InventoryBookPrintRange& range,
                      Result* result = nullptr);
};
