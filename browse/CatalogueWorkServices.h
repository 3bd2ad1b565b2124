#pragma once
// What the description list, the free-text search and the copy barcodes windows call in other parts of
// the program: the description editor and its document-type choice, the Z39.50 search for a new
// description, the description bank catalogue, the statements window and the barcode dialog. The
// application fills them when it makes the main window; an empty one makes its command do nothing.
// Tests put stand-ins here.

#include <QString>
#include <functional>

class QWidget;

// The copy whose barcode the barcode dialog edits.
struct CopyBarcodeRequest {
    int copyId = 0;
    QString inventoryNumber; // the number with the book's letter mark
    QString bookName;
    QString description;     // "title / author", or the author alone
    QString barcode;
    int inventoryNumberValue = 0;
};

struct CatalogueWorkServices {
    // The document-type choice: false unless OK; way 0 new description, 1 from the internet.
    std::function<bool(QWidget* parent, int& way, int& majorType, int& variant)> chooseDocumentType;
    // A new description of the type in the description editor.
    std::function<void(QWidget* parent, int majorType, int variant)> createNew;
    // The editor over an existing description; asNew 1 makes a new description on its basis.
    std::function<void(QWidget* parent, int typeCode, int opisId, int asNew)> editExisting;
    // The editor over a bank description, saved as a new library description.
    std::function<void(QWidget* parent, int typeCode, int bankOpisId)> createFromBank;
    // The Z39.50 search for a new description; OK opens a results window with the search.
    std::function<void(QWidget* parent)> searchInternetForNew;
    // Opens the bank catalogue in its import mode unless a bank catalogue window is open.
    std::function<void()> openBankCatalogueForImport;
    // Opens (or brings forward) the statements window.
    std::function<void()> openStatementsWindow;
    // The barcode dialog of one copy; true after OK.
    std::function<bool(QWidget* parent, const CopyBarcodeRequest& copy)> editCopyBarcode;
    // Opens the copy barcodes window unless one is open (the application command).
    std::function<bool()> openBarcodeWindow;
};

// The one set of services of the program.
CatalogueWorkServices& CatalogueWork();
