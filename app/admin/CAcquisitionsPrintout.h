#pragma once
// The list of acquisitions: the copies of one inventory book within a range of inventory numbers with
// author, title and price, the count and the value in new and old złoty, and the opening and closing
// texts; built into a printer object for the preview and the main print command.

#include <QString>

#include "db/Money.h"
#include <functional>

class CSQLConnection;
class CVEYPrinter;
class QWidget;

struct AcquisitionsParams {
    int bookId = 0;      // KSINW_ID
    int fromNumber = 0;  // inventory numbers, inclusive
    int toNumber = 0;
    QString opening;     // "Tekst wprowadzający"
    QString closing;     // "Podsumowanie"
};

struct AcquisitionsTotals {
    int count = 0;
    Money::Amount sumPln = 0;   // prices recorded in new złoty, in grosze
    Money::Amount sumPlz = 0;   // prices recorded in old złoty, in hundredths
    Money::Amount totalPln = 0; // every copy's value in złoty (Money::PriceValue), added up
};

class CAcquisitionsPrintout {
public:
    // Resets the printer, sets it up (fonts, brush, bands; the margins are the printer's) and fills it.
    // False when the query fails.
    static bool Build(CVEYPrinter& printer, CSQLConnection* connection, const AcquisitionsParams& params,
                      AcquisitionsTotals* totals = nullptr);

    // The cells' texts and the row height, as the rows print them.
    static QString AuthorCell(const QString& author);
    static QString TitleCell(const QString& title);
    static int RowHeight(const QString& author, const QString& title);
};

// The command "Wydruk nabytków...": the choice dialog (dialog 283 of the collection management), the page
// set-up, the report, the own-printout mark of the main window and the preview. Nothing happens when the
// dialog or the page set-up is cancelled.
struct AcquisitionsCommand {
    std::function<bool(AcquisitionsParams& params)> chooseRange;  // the dialog; false unless OK
    std::function<bool(CVEYPrinter& printer)> pageSetup;          // default: the printer's page set-up dialog
    std::function<void()> markOwnPrintout;                        // the main window's own-printout flag
};
void RunAcquisitionsPrintout(CVEYPrinter& printer, QWidget* owner, const AcquisitionsCommand& command);

// The range dialog of the command ("Wydruk nabytków", dialog 283), filled by the collection management
// when it is linked in; empty, the command does nothing.
std::function<bool(AcquisitionsParams& params)>& AcquisitionsRangeDialog();
