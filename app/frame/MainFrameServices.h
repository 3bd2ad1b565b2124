#pragma once
// What the main window's commands call in other subsystems: the lending desk's controller, the
// description editor, and the collection and import dialogs. Each is a function that
// the application fills when the subsystem that owns it is linked in; an empty one makes its command
// do nothing. Tests put stand-ins here.

#include <QString>
#include <QVariant>
#include <functional>

class CVEYPrinter;
class QWidget;

struct MainFrameServices {
    // ---- lending desk (circulation controller) ----
    std::function<void()> openReadersList;
    std::function<void()> openRepository;
    std::function<void()> openBookCardsByNumber;
    std::function<void()> openBookCardsByCatalogue;
    std::function<void()> openReservationsList;
    std::function<void()> openLoansReport;
    std::function<void()> openOverdueReport;
    std::function<void()> showStatistics;
    std::function<void()> enterReadingRoomVisits;
    std::function<void()> importReaders;
    std::function<void()> promotion;
    // Prints the lending desk's printout (the main print command when the frame has none of its own).
    std::function<void()> printDocument;
    // Prints the printout a print preview shows through the window that laid it out; false when no
    // window of this subsystem holds that printer.
    std::function<bool(CVEYPrinter& shown)> printShown;

    // ---- catalogue editing ----
    // The document-type choice dialog: false unless OK; way 0 new description, 1 from the internet.
    std::function<bool(int& way, int& majorType, int& variant)> chooseDocumentType;
    // A new description of the type in the description editor.
    std::function<void(int majorType, int variant)> createNewDescription;

    // ---- browsing ----
    std::function<void()> openBarcodeLabels;

    // ---- collection management ----
    // The stocktaking start dialog: true on OK.
    std::function<bool()> startStocktaking;
    // Reopens the last closed stocktaking: 0 done, 1 failed, 2 none, 3 one is open.
    std::function<int()> reopenLastStocktaking;
    // The range dialog in the collection-value (0) or the losses (1) mode.
    std::function<void(int mode)> collectionValue;
    // The parameters and count dialogs of the number of descriptions.
    std::function<void()> descriptionCount;
    // The range and collection-structure dialogs.
    std::function<void()> collectionStructure;

    // ---- import and export ----
    std::function<void()> importDescriptions;
    std::function<void()> exportDescriptions;
    std::function<void()> importFromInternet;
    std::function<void()> deleteBankDescriptions;
    std::function<void()> takeOverBankCards;
    // The Z39.50 search dialog for a new description: true on OK with its title and its search (which
    // the results window takes over).
    std::function<bool(QString& title, QVariant& search)> searchZ3950ForNew;
    // Hands the search to the results window just opened.
    std::function<void(QWidget* resultsView, const QVariant& search)> applyZ3950Search;
};

// The one set of services of the program.
MainFrameServices& FrameServices();
