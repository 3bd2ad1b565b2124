#pragma once
// "Wydruk nabytków": the inventory book, the range of inventory numbers and the introductory and summary
// texts of the list of acquisitions. The main window's command runs it and lays out the list itself.

#include "InventoryBooks.h"

#include <QDialog>

class CSQLConnection;
class CVEYComboBox;
class NumberRangeEdits;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CAcquisitionsPrintDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAcquisitionsPrintDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    // After Accepted.
    int m_nBookId = 0;
    int m_nFrom = 0;
    int m_nTo = 0;
    QString m_strIntro;
    QString m_strSummary;

    CVEYComboBox* BookCombo() const { return m_books; }
    NumberRangeEdits* Numbers() const { return m_numbers; }
    QLineEdit* IntroEdit() const { return m_intro; }
    QPlainTextEdit* SummaryEdit() const { return m_summary; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void LoadNumberRange();

    CSQLConnection* m_connection;
    CVEYComboBox* m_books;
    NumberRangeEdits* m_numbers;
    QLineEdit* m_intro;
    QPlainTextEdit* m_summary;
    QPushButton* m_ok;
    bool m_initialised = false;
};
