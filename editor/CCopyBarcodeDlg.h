#pragma once
// "Kod kreskowy": changes the barcode of one existing copy under the barcode rules (cut to 150
// characters, refused when a reader, a teacher, another copy or an inventory number holds the code).

#include <QDialog>

class CSQLConnection;
class QLineEdit;

class CCopyBarcodeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCopyBarcodeDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    CSQLConnection* m_pConnection = nullptr; // the main connection when none is given
    QString m_strStoredBarcode;
    int m_nCopyId = 0;
    QString m_strNumber;
    QString m_strBook;
    QString m_strTitle;

    int exec() override;
    void OnInitDialog();
    void OnOK();
    QLineEdit* CodeEdit() const { return m_code; }

private:
    QLineEdit* m_number = nullptr; // 1423
    QLineEdit* m_book = nullptr;   // 1425
    QLineEdit* m_title = nullptr;  // 1421
    QLineEdit* m_code = nullptr;   // 1426
};
