#pragma once
// "Statystyka globalna": the statistics of every institution of the readers repository side by side.

#include <QDialog>

class CSQLConnection;
class QTableWidget;

class CGlobalStatsDlg : public QDialog {
    Q_OBJECT
public:
    CGlobalStatsDlg(QWidget* parent, CSQLConnection* repository);
    // Fills the table; false when the repository could not be read.
    bool Fill();

    QTableWidget* m_table = nullptr;

private:
    CSQLConnection* m_repo;
};
