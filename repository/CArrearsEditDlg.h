#pragma once
// "Nowa zaległość" / "Edycja zaległości": one arrears row of a repository reader, the institution and
// the number of overdue loans there. The institution is chosen from the registered ones (or typed as
// its name or number).

#include "CArrears.h"

#include <QDialog>

class CSQLConnection;
class CVEYEdit;
class QComboBox;
class QPushButton;

class CArrearsEditDlg : public QDialog {
    Q_OBJECT
public:
    // arrearsId: the row to edit; 0 makes a new row for the reader.
    CArrearsEditDlg(QWidget* parent, CSQLConnection* repository, int readerId, int arrearsId = 0);

    int exec() override;
    // Titles the dialog and fills the fields (exec does it before showing). False, said to the user, when
    // the row to edit or the list of institutions could not be read: the dialog then does not open.
    bool InitDialog();
    // Checks the fields and stores the row; the dialog closes with IDOK when it was stored.
    void OnOK();

    const ArrearsRow& Row() const { return m_row; }

    QComboBox* m_school = nullptr;   // 1950 "Szkoła:"
    CVEYEdit* m_count = nullptr;     // 1951 "Ilość:"
    QPushButton *m_ok = nullptr, *m_close = nullptr; // 1734, 2

private:
    CArrears m_arrears;
    QList<QPair<int, QString>> m_schools;
    ArrearsRow m_row;
    bool m_readFailed = false;
};
