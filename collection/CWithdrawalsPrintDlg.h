#pragma once
// "Wydruk ubytków": the book and the range of withdrawal numbers of the printed register, its extra
// columns, the first ordinal number, and the committee protocol with its members and "Przekazano:".

#include "WithdrawalsPrintout.h"

#include <QDialog>

class CSQLConnection;
class CVEYComboBox;
class CVEYEdit;
class NumberRangeEdits;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CWithdrawalsPrintDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWithdrawalsPrintDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    int m_nBookIndex = 0; // the book to preselect
    WithdrawalsPrintOptions Options() const { return m_options; }

    CVEYComboBox* BookCombo() const { return m_books; }
    NumberRangeEdits* Numbers() const { return m_numbers; }
    QCheckBox* Check(int id) const;
    CVEYEdit* OrdinalEdit() const { return m_ordinal; }
    QPlainTextEdit* CommitteeEdit() const { return m_committee; }
    CVEYEdit* HandedToEdit() const { return m_handedTo; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void LoadRange();
    void OnProtocol();

    CSQLConnection* m_connection;
    CVEYComboBox* m_books;
    NumberRangeEdits* m_numbers;
    QList<QCheckBox*> m_checks;
    CVEYEdit* m_ordinal;
    QPlainTextEdit* m_committee;
    CVEYEdit* m_handedTo;
    QLabel* m_committeeLabel;
    QLabel* m_handedToLabel;
    QPushButton* m_ok;
    WithdrawalsPrintOptions m_options;
    bool m_initialised = false;
};
