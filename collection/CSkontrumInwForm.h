#pragma once
// The stocktaking window. Mode 0 (marking, "Inwentaryzacja"): per inventory book the entries still to be
// found; an inventory number or barcode typed or scanned into the field marks its copy found. Mode 1
// (closing, "Skontrum - zakończenie"): the shortages and the close through the finish dialog. Mode 2
// (reports, "Skontrum - raporty"): the lists of a closed stocktaking by report kind.

#include "CSkontrumInwDoc.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class CSQLConnection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CVEYGrid;

class CSkontrumInwForm : public QWidget {
    Q_OBJECT
public:
    // documentName: "" a new document (marking), else the mode as text. The caller checks IsValid(): false
    // for a mode outside 0..2, for marking or closing while no stocktaking is open, and for reports while
    // there is no stocktaking.
    explicit CSkontrumInwForm(const QString& documentName, CSQLConnection* connection = nullptr, QWidget* parent = nullptr);
    ~CSkontrumInwForm() override;

    bool IsValid() const { return m_valid; }
    CSkontrumInwDoc& Document() { return *m_doc; }

    // Marks the code of the field (Enter in the field).
    void MarkFromEdit();
    // "&Usuń": marks the current row found.
    void MarkCurrentRow();
    // "&Inw.": the mark dialog for a run of scans.
    void RunMarkDialog();
    // "Za&kończ": the finish dialog, then the close.
    void RunClose();
    // Re-reads the list; moves on to the next book, or to the close, when nothing is left.
    void Refresh();
    // Selects the book of the combo by index and shows its list.
    void SelectBook(int index);
    int RowCount() const;
    // The inventory number of the current row (0 with no rows).
    int CurrentNumber() const;

    QLineEdit* m_code = nullptr;
    QComboBox* m_book = nullptr;
    QComboBox* m_reportKind = nullptr;
    CVEYGrid* m_grid = nullptr;
    QPushButton* m_printButton = nullptr;

    // Columns of the list of the current storage (SK_LISTA_2) and of the old one (sk_lista).
    enum { ColType = 0, ColNri = 1, ColInventoryNumber = 9, ColBookId = 10, ColStatus = 12 };
    enum { OldColNri = 5, OldColDescriptionId = 6, OldColStatus = 9 };
    // "I&nfo": the information dialog of the stocktaking shown.
    void ShowInfo();
    // "&Wydruk": the report of the chosen kind (old storage: its report for the selected book).
    void PrintReport();
    // Opens the description of the current row (double-click, Enter).
    void OpenDescription();
    // A click on a column header: ascending by that column ("Nr inw." by the number).
    void SortBy(int column);
    QPushButton* m_markButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_infoButton = nullptr;
    QPushButton* m_finishButton = nullptr;
    QPushButton* m_closeButton = nullptr;

    // The window was activated: its buttons are enabled for the list shown.
    void OnActivateView();
    // Shows the controls of the mode, places them and enables the buttons.
    void Layout();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fills the book combo for the mode; with closeWhenDone, marking with nothing left to find runs the close.
    bool FillBooks(bool closeWhenDone = false);
    // The first book of the combo with entries still to find (the first book when none has; -1 when empty).
    int FirstOpenBook() const;
    void SetupList();
    void RefreshList();
    void PlaceControls();
    void EnableButtons();
    void OpenList(const QString& seek = QString(), int row = -1);
    bool eventFilter(QObject* watched, QEvent* event) override;
    int BookId() const;
    // Marks the code in the selected book (asking first, with the boxes of the marking) and refreshes;
    // false when the code was refused before the marking (the list stays as it is).
    bool MarkAndRefresh(const QString& code, const QString& letterMark);
    void CloseWindow();

    std::unique_ptr<CSkontrumInwDoc> m_doc;
    bool m_valid = true;
    bool m_closing = false;
    bool m_refreshing = false;
    bool m_shown = false;
    int m_sortColumn = -1;
    QString m_listFilter;
};
