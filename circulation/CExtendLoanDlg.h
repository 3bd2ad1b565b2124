#pragma once
// The new return date of loans: picked in a date box, or the current date extended by a number of
// days, weeks or months (a month counts as 30 days).

#include <QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CExtendLoanDlg : public QDialog {
    Q_OBJECT
public:
    CExtendLoanDlg(const QString& caption, const QString& initialDate, bool dateOnly, QWidget* parent = nullptr);

    // The days an extension of count units adds (unit 0 days, 1 weeks, 2 months).
    static int DaysFor(int unit, int count);

    void OnExtensionToggled();
    void OnUnit(int unit);
    void OnOK();
    void accept() override { OnOK(); }

    QString m_resultDate;
    int m_daysAdded = 0;

    QDateEdit* m_date;         // 1938
    QCheckBox* m_extend;       // 1937
    QRadioButton* m_units[3];  // 1933 days, 1932 weeks, 1931 months
    QSpinBox* m_counts[3];     // 1936/1941, 1935/1942, 1934/1943
    QGroupBox* m_group;        // 1921
    QPushButton* m_ok;
    QPushButton* m_cancel;

private:
    int CheckedUnit() const;
    QString m_initialDate;
};

// Runs the dialog; 1 with the new date ("%Y-%m-%d") and the days added on OK, 0 on Cancel (nothing
// handed out).
int AskDateDialog(QString& date, int& days, const QString& caption, const QString& initialDate, bool dateOnly,
                  QWidget* parent = nullptr);
// Runs a dialog modally (tests answer it here).
extern std::function<int(QDialog&)> g_runExtendLoanDialog;
