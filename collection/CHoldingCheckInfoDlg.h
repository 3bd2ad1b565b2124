#pragma once
// "Informacje": the facts of one stocktaking of the current storage, shown without changing anything: its
// dates and notes, its ways of acquisition, the earlier stocktaking it was compared with, and for every
// inventory book of its scope the number and value of the entries by status.

#include <QDialog>

#include "db/Money.h"

class CSQLConnection;
class QLabel;
class QLineEdit;
class QTextEdit;
class QTreeWidget;

class CHoldingCheckInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHoldingCheckInfoDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    // The stocktaking shown (HOLDINGCHECK.id); the previous id.
    int SetHoldingCheckId(int id);

    int exec() override;
    void OnInitDialog();
    void FillInfo();

    // The totals of a book's entries of the stocktaking of one kind: 1 all, 2 subject to the stocktaking
    // (status < 4), 3 withdrawn (4), 4 on loan (5), 5 to be found (1, 2), 6 relative shortages (1),
    // 7 absolute shortages (2), 8 found (3). Each 0 when there is nothing to add; read is false when a
    // figure could not be read (the figures are then no figures to show).
    struct Totals {
        int count = 0;
        Money::Amount current = 0; // sum of the prices in the current currency, in hundredths
        Money::Amount old = 0;     // sum of the prices in the old currency, in hundredths
        Money::Amount value = 0;   // value in grosze, each entry valued by itself (Money::PriceValueSql)
        bool read = true;
    };
    static Totals GetBookTotals(CSQLConnection* connection, int holdingCheckId, int bookId, int kind);
    Totals GetBookTotals(int bookId, int kind) const { return GetBookTotals(m_connection, m_id, bookId, kind); }
    // The label of a kind's row ("  * podlegających skontrum" ...); empty for kind 1 (the book's name).
    static QString KindLabel(int kind);

    QLineEdit* StartDate() const { return m_startDate; }
    QLineEdit* EndDate() const { return m_endDate; }
    QTextEdit* StartNotes() const { return m_startNotes; }
    QTextEdit* EndNotes() const { return m_endNotes; }
    QLabel* Previous() const { return m_previous; }
    QLabel* Ways() const { return m_ways; }
    QTreeWidget* Books() const { return m_books; }

    // Whether the row of kind 5 ("do inwentaryzacji") is listed under each book.
    bool m_bShowToFindRow = false;

private:
    void AddRow(const QString& label, const Totals& totals);

    CSQLConnection* m_connection;
    int m_id = 0;
    QLineEdit* m_startDate = nullptr; // 1549
    QLineEdit* m_endDate = nullptr;   // 1551
    QTextEdit* m_startNotes = nullptr; // 1548
    QTextEdit* m_endNotes = nullptr;  // 1550
    QLabel* m_previous = nullptr;     // 1968
    QLabel* m_ways = nullptr;         // 1967
    QTreeWidget* m_books = nullptr;   // 1303
};
