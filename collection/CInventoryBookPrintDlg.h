#pragma once
// "Wydruk księgi inwentarzowej": the book, the range of inventory numbers, the amount carried onto the
// first page, the number of the first page and the options whole pages and skip empty numbers of the
// printed inventory book. Accepted hands over Range().

#include "InventoryBookPrintout.h"
#include "InventoryBooks.h"

#include <QDialog>

class CSQLConnection;
class CVEYComboBox;
class CVEYEdit;
class NumberRangeEdits;
class QCheckBox;
class QPushButton;
class QSpinBox;

class CInventoryBookPrintDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInventoryBookPrintDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    // The index of the book selected in the copies window (the same order as the dialog's books).
    int m_nBookIndex = 0;

    // After Accepted: book, numbers to print, first page, carry-over amount and skip option.
    InventoryBookPrintRange Range() const { return m_range; }

    // The controls, for tests.
    CVEYComboBox* BookCombo() const { return m_books; }
    NumberRangeEdits* Numbers() const { return m_numbers; }
    CVEYEdit* AmountEdit() const { return m_amount; }
    CVEYEdit* PageEdit() const { return m_page; }
    QCheckBox* WholePagesCheck() const { return m_wholePages; }
    QCheckBox* SkipEmptyCheck() const { return m_skipEmpty; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* RecountAmountButton() const { return m_recountAmount; }
    QPushButton* RecountPageButton() const { return m_recountPage; }
    // The numbers to print as they stand now.
    int FirstToPrint() const { return m_first; }
    int LastToPrint() const { return m_last; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void FillBooks();
    void LoadNumberRange(bool bookChanged);
    void ComputeNumbers();
    void ComputeFirstPage();
    void ComputeCarryOver();
    void OnAmountChanged();
    void OnSkipClicked();
    int BookId() const;

    CSQLConnection* m_connection;
    bool m_carryOverFailed = false;
    QList<InventoryBooks::Book> m_bookList;
    CVEYComboBox* m_books;
    NumberRangeEdits* m_numbers;
    CVEYEdit* m_amount;
    CVEYEdit* m_page;
    QSpinBox* m_pageSpin;
    QCheckBox* m_wholePages;
    QCheckBox* m_skipEmpty;
    QPushButton* m_ok;
    QPushButton* m_recountAmount;
    QPushButton* m_recountPage;
    InventoryBookPrintRange m_range;
    int m_first = 0;
    int m_last = 0;
    bool m_initialised = false;
};
