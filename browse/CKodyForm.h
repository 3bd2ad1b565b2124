#pragma once
// The copy barcodes window ("Kody kreskowe"): the book copies of one inventory book with their inventory
// numbers and barcodes; "&Nadaj" (Enter, a double click) gives the current copy its barcode through the
// barcode dialog, "&Braki" narrows the list to the copies without a barcode ("Kody kreskowe - braki").

#include <QWidget>

class CSQLConnection;
class CVEYComboBox;
class CVEYGrid;
class QPushButton;

class CKodyForm : public QWidget {
    Q_OBJECT
public:
    // Result columns of the grid.
    enum Column { NumberColumn = 0, BarcodeColumn, AuthorColumn, TitleColumn, CopyIdColumn, NriColumn, StatusColumn };

    // The grid's select list over ZASOB_BARCOD and its condition for one inventory book.
    static QString SelectList();
    static QString Condition(int bookId, bool missingOnly);
    // The description text the barcode dialog shows: "title / author", or the author alone.
    static QString DescriptionText(const QString& title, const QString& author);

    // Over the main connection (the application's when null).
    explicit CKodyForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CKodyForm() override;

    CVEYGrid* Grid() const { return m_grid; }
    CVEYComboBox* BookCombo() const { return m_books; }
    QPushButton* GiveButton() const { return m_give; }
    QPushButton* MissingButton() const { return m_missing; }
    QPushButton* CloseButton() const { return m_close; }
    bool MissingOnly() const { return m_missingOnly; }

    // ---- commands ----
    void FillBooks();
    void ListCopies();
    void OnToggleMissing();
    void OnGiveBarcode();
    void OnSelChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateTitle();
    void CloseWindow();

    CSQLConnection* m_connection;
    bool m_missingOnly = false;
    bool m_initialised = false;
    CVEYGrid* m_grid = nullptr;
    CVEYComboBox* m_books = nullptr;
    QPushButton *m_give = nullptr, *m_missing = nullptr, *m_close = nullptr;
};
