#pragma once
// The global statistics dialog "Statystyka globalna": for every institution registered in the readers
// repository, the summary figures its library exported with the statistics dialog: the synthetic figures
// of one month or of the whole school year, and the quantities of readers and loans by group. Reads the
// repository only; rows are placed by institution id.

#include <QDialog>

class CSQLConnection;
class CVEYComboBox;
class CVEYPrinter;
class CVEYStatGrid;
class QLabel;
class QProgressBar;
class QPushButton;

class CGlobalStatsDlg : public QDialog {
    Q_OBJECT
public:
    // connection: the repository connection (the application's when none is given).
    explicit CGlobalStatsDlg(CVEYPrinter* printer, CSQLConnection* connection = nullptr, QWidget* parent = nullptr);

    // The number of institutions; false when it could not be read.
    [[nodiscard]] bool CountSchools(int& n);
    // Each fills the grid; false, with the grid emptied, when a statement failed (ReadError says why).
    [[nodiscard]] bool BuildSynthetic();
    [[nodiscard]] bool BuildQuantities();
    const QString& ReadError() const { return m_readError; }

    void OnKindChange();
    void OnOK();
    void OnPrint();
    // Lays the printout out in the printer without showing it (OnPrint previews it).
    void PreparePrintout();

    CVEYStatGrid* Grid() const { return m_grid; }

    QLabel* m_rangeLabel = nullptr;
    CVEYComboBox* m_rangeList = nullptr;
    CVEYComboBox* m_kindList = nullptr;
    QLabel* m_kindLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_ok = nullptr;

private:
    bool Unread(const QString& error);

    CVEYStatGrid* m_grid = nullptr;
    QString m_readError;
    CSQLConnection* m_connection = nullptr;
    CVEYPrinter* m_printer = nullptr;
};

// Runs the dialog modally over the application's repository connection (the readers repository
// window's "Statystyka").
void RunGlobalStatisticsDialog(QWidget* parent);
