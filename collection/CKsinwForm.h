#pragma once
// "Księgi inwentarzowe - egzemplarze": the book copies of one inventory book, optionally of one way of
// acquisition, with editing of copies and descriptions, deletion and withdrawal of copies and the
// printed inventory book. The copy dialog, the description editor and the withdraw dialog belong to
// other parts of the program and are reached through CopiesWindowHooks().

#include "CCollectionForm.h"
#include "InventoryBookPrintout.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class CSQLConnection;
class CVEYComboBox;
class CVEYGrid;
class CVEYPrinter;
class QPushButton;

struct CopiesWindowHooks {
    // The copy dialog: one copy (copyId), or many (copyId -1 and ids); annualVolume tells whether the
    // current copy is the annual volume of a periodical. True on OK.
    std::function<bool(QWidget* parent, int copyId, const QList<int>& ids, bool annualVolume)> editCopies;
    // The copy dialog in its withdrawals mode, from the register of withdrawals: one copy (copyId), or
    // many (copyId -1, ids and the ZKS_UB_ID of each). True on OK.
    std::function<bool(QWidget* parent, int copyId, const QList<int>& ids, const QStringList& withdrawalIds)>
        editWithdrawnCopies;
    // The description editor over the description for modification.
    std::function<void(QWidget* parent, int descriptionId, int documentType)> editDescription;
    // The withdraw-copy dialog for copies of the book, for one copy or (listMode) for the marked ones:
    // true on OK when something was committed; number is the withdrawal number given (one copy), numbers
    // the numbers given, handedOver how many copies were withdrawn.
    std::function<bool(QWidget* parent, int bookId, const QList<int>& copies, bool listMode, int& number,
                       QString& numbers, int& handedOver)>
        withdrawCopies;
    // The page set-up of the printout (default: the printer's dialog in landscape) and its preview
    // (default: the printer's preview window).
    std::function<bool(CVEYPrinter& printer, QWidget* parent)> pageSetup;
    std::function<void(CVEYPrinter& printer, QWidget* owner)> preview;
    // The print dialog of the printout: true with a range on OK (default: CInventoryBookPrintDlg).
    std::function<bool(QWidget* parent, int bookIndex, InventoryBookPrintRange& range)> printRange;
};
CopiesWindowHooks& CopiesHooks();

class CKsinwForm : public CCollectionForm {
    Q_OBJECT
public:
    explicit CKsinwForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CKsinwForm() override;

    static QString Title() { return QStringLiteral("Księgi inwentarzowe - egzemplarze"); }

    CVEYGrid* Grid() const { return m_grid; }
    CVEYComboBox* BookCombo() const { return m_books; }
    CVEYComboBox* WayCombo() const { return m_ways; }
    CVEYPrinter& Printer() { return *m_printer; }

    // The commands of the buttons.
    void EditCopies();
    void EditDescription();
    void DeleteCopy();
    void WithdrawCopies();
    void PrintInventoryBook();
    // The main print command while this window is active: prints the laid-out printout.
    void PrintPrepared();
    // Whether a printout is laid out and waits for the print command.
    bool HasPrintout() const;

    // Opens the list for the selected book and way, sorted by the column (16 number, 1 barcode).
    void OpenList(int sortColumn);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitialUpdate();
    void FillCombos();
    void UpdateButtons();
    void OnSelChange();
    void OnHeaderClick();
    void KeepPlace(int row, const QString& sortValue);
    bool HandleKey(int key) override;

    CSQLConnection* m_connection;
    CVEYGrid* m_grid;
    CVEYComboBox* m_books;
    CVEYComboBox* m_ways;
    std::unique_ptr<CVEYPrinter> m_printer;
    int m_sortColumn = InventoryCopiesSortNumber;
    bool m_ascending = true;
    bool m_initialised = false;
    bool m_removeFromStocktaking = false;

    static constexpr int InventoryCopiesSortNumber = 16;
};
