#pragma once
// The printed reports of a stocktaking. For the new storage: the shortages list, the list of inventoried
// entries, the list of entries not subject to the stocktaking, the control protocol and the inventory
// list; for the old storage one report of the copies not found. Each report lays its pages into a
// CVEYPrinter (Build*); Print* runs the steps around it: the print options, the page set-up, the status
// window, and the preview from which the user prints.
//
// Counts and sums come from the server (GROUP BY over the entries); values in złoty are each entry's
// price valued by itself (Money::PriceValueSql), and every amount is added exactly (Money::Amount).

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

#include "db/Money.h"

class CSQLConnection;
class CVEYPrinter;
class QWidget;

// The choices of the print options dialog.
struct StocktakingPrintOptions {
    bool notes = false;       // notes at the start and at the end
    bool summary = true;      // summary of the stocktaking
    bool bookSummary = true;  // summary under each inventory book
    bool word = false;        // "Inwentaryzacja" instead of "skontrum"
};

// The report kinds of a new-storage stocktaking, in the order the window lists them.
enum StocktakingReportKind {
    ReportShortages = 0,
    ReportInventoried = 1,
    ReportNotSubject = 2,
    ReportProtocol = 3,
    ReportInventoryList = 4
};

namespace StocktakingReport {

// Counts and sums of listed entries by status 1..5 (index 0 unused); sums separately for the current
// currency (PLN) and the old one (PLZ), and the entries' value in the current currency (each entry's price
// valued by itself, Money::PriceValue). Amounts in hundredths.
struct StatusSums {
    int count[6] = {};
    Money::Amount pln[6] = {};
    Money::Amount plz[6] = {};
    Money::Amount value[6] = {};
    int Count() const;
};

// ---- texts and rules the reports share -----------------------------------------------------------
// "skontrum" or "inwentaryzacji"; the participle "przeprowadzonego" or "przeprowadzonej".
QString Word(bool inwentaryzacja);
QString Participle(bool inwentaryzacja);
// The page header of a list kind (0, 1, 2, 4); "" for another kind.
QString ListTitle(int kind, bool inwentaryzacja);
// The letter of a list's status column: "B", "Z", "N", "" for the inventory list.
QString ListLetter(int kind);
// The mark of an entry status: 1 "?", 2 "!", 3 "v", 4 "U", 5 "W", any other "?".
QString StatusMark(int status);
// The status an entry counts under: 1..4 as they are, anything else 5.
int CountedStatus(int status);
// A title of exactly 50 characters gets "(…)" appended (it may have been cut when it was stored).
QString TitleCell(const QString& title);
// Whole lines of a wrapped text of that height in lines of lh: the quotient rounded half up.
int WrappedLines(int height, int lineHeight);
// A name with every "()" taken out (a book without a letter mark shows its name alone).
QString WithoutEmptyMark(const QString& name);

// The inventory books of the stocktaking's scope ("name (mark)", names joined by ", ") and their ids in
// the same order, which is the order the reports go through the books. ok, when given, is false when
// they cannot be read.
QString BooksText(CSQLConnection* connection, int holdingCheckId, QList<int>* order = nullptr, bool* ok = nullptr);
// The ways of acquisition of the scope joined by ", "; "wszystkie sposoby" when it holds every way.
QString WaysText(CSQLConnection* connection, int holdingCheckId, bool* ok = nullptr);

// ---- the lists (kinds 0, 1, 2 and 4) -------------------------------------------------------------
struct ListResult {
    QList<int> books;         // in report order
    QMap<int, StatusSums> byBook;
    StatusSums report;
    int rowsListed = 0;       // entry rows printed
    bool anyListed = false;
};
// False when the entries or their sums cannot be read: the user is told (ReportReadFailure) and nothing
// is laid out.
bool BuildList(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, int kind,
               const StocktakingPrintOptions& options, ListResult* result = nullptr);

// The entries of the stocktaking's report could not be read: the error box and the log line.
void ReportReadFailure(int stocktakingId);

// ---- the control protocol --------------------------------------------------------------------------
// One row of the table of the state found: the counts (and values) of kinds 1 to 5 of CountEntries.
struct ProtocolRow {
    QString caption;
    int subject = 0, found = 0, loaned = 0, missing = 0, missingAgain = 0;
    QString missingValue, missingAgainValue;
};
struct ProtocolResult {
    QList<ProtocolRow> books;
    ProtocolRow total;
    QString previous; // the previous-stocktaking line
};
// False when any of its figures cannot be read: the user is told (ReportReadFailure) and nothing is laid
// out, so that no protocol shows counts the database did not give.
[[nodiscard]] bool BuildProtocol(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId,
                                 const StocktakingPrintOptions& options, ProtocolResult* result = nullptr);

// ---- the old-storage report ------------------------------------------------------------------------
struct LegacyResult {
    int relative = 0, absolute = 0;
    Money::Amount relativePln = 0, relativePlz = 0, absolutePln = 0, absolutePlz = 0;
    Money::Amount relativeValue = 0, absoluteValue = 0; // in the current currency, entry by entry
    int rowsListed = 0;
};
// bookId below 1: every book. False when the shortages or their sums cannot be read: the user is told
// and nothing is laid out.
bool BuildLegacy(CVEYPrinter& printer, CSQLConnection* connection, int skontrumId, int bookId,
                 const StocktakingPrintOptions& options, LegacyResult* result = nullptr);

// ---- printing: options, page set-up, status window, layout, preview ------------------------------
// Each step may be replaced (tests; the application installs the status window).
struct Hooks {
    // The print options; protocolMode leaves only the word option to choose. False: nothing is printed.
    std::function<bool(StocktakingPrintOptions& options, bool protocolMode, QWidget* parent)> options;
    // The page set-up over the printer's margins. False: nothing is printed.
    std::function<bool(CVEYPrinter& printer, QWidget* parent)> pageSetup;
    // Opens the preview of what was laid out.
    std::function<void(CVEYPrinter& printer, QWidget* parent)> preview;
    // The application's status window: its text, shown or hidden.
    std::function<void(const QString& text, bool show)> status;
};
Hooks& ReportHooks();

// The new-storage reports by kind (kind 3 is the protocol). True when a report was laid out and handed
// to the preview.
bool PrintReport(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, int kind, QWidget* parent);
bool PrintProtocol(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, QWidget* parent);
// The old-storage report of one inventory book (below 1: all books).
bool PrintLegacyReport(CVEYPrinter& printer, CSQLConnection* connection, int skontrumId, int bookId, QWidget* parent);

} // namespace StocktakingReport
