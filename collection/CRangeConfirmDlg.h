#pragma once
// "Potwierdzenie wyboru": shows the four texts of the chosen range and, on "&Tak", runs the report dialog.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CRangeConfirmDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRangeConfirmDlg(QWidget* parent = nullptr);

    QString m_numbersText;
    QString m_booksText;
    QString m_datesText;
    QString m_waysText;
    int m_withdrawalsMode = 0;
    // The report dialog that "&Tak" runs (not owned).
    QDialog* m_report = nullptr;

    QLineEdit* NumbersEdit() const { return m_numbers; }
    QPlainTextEdit* BooksEdit() const { return m_books; }
    QLineEdit* DatesEdit() const { return m_dates; }
    QPlainTextEdit* WaysEdit() const { return m_ways; }
    QLabel* NumbersLabel() const { return m_numbersLabel; }
    QLabel* DatesLabel() const { return m_datesLabel; }
    QLabel* WaysLabel() const { return m_waysLabel; }

    void OnYes();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    QLineEdit* m_numbers;
    QPlainTextEdit* m_books;
    QLineEdit* m_dates;
    QPlainTextEdit* m_ways;
    QLabel* m_numbersLabel;
    QLabel* m_datesLabel;
    QLabel* m_waysLabel;
    bool m_initialised = false;
};
