#pragma once
// "Zasób księgozbioru": adds one book copy or a range of them to a description, edits the accession data
// of one copy, and enters a periodical volume into an inventory book. The rules and the writes are
// CopiesStore's; the dialog gathers the fields and reports.

#include "CopiesStore.h"

#include <QDialog>

class CSQLConnection;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class CZasobAddKsiegDlg : public QDialog {
    Q_OBJECT
public:
    explicit CZasobAddKsiegDlg(QWidget* parent = nullptr);

    // Set by the caller before each run.
    bool m_bAddMode = true;
    int m_nCopyId = 0;
    int m_nDescriptionId = 0;
    bool m_bVolumeEnabled = true;
    bool m_bPeriodicalVolume = false;
    int m_nBookId = 0; // also the result: the book chosen
    bool m_bPreselectBook = false;
    QString m_strTitle;
    QString m_strHeading;
    CSQLConnection* m_pConnection = nullptr;

    // Results after OK.
    QString m_strVolume; // edit mode: the volume text as saved
    QString m_strResult; // after a range: its first number

    // Runs nothing (Rejected) when the copy to edit could not be read.
    int exec() override;
    // Clears and fills the fields for the settings (what exec does first). False when the copy to edit
    // could not be read (the reason has been shown); OK then writes nothing.
    bool OnInitDialog();

    QComboBox* BookCombo() const { return m_book; }
    QLineEdit* NumberEdit() const { return m_number; }
    QLineEdit* BarcodeEdit() const { return m_barcode; }
    QLineEdit* PriceEdit() const { return m_price; }
    QLineEdit* CallNumberEdit() const { return m_callNumber; }
    QLineEdit* VolumeEdit() const { return m_volume; }
    QLineEdit* TitleEdit() const { return m_title; }
    QLineEdit* AuthorEdit() const { return m_author; }
    QDateEdit* DateEdit() const { return m_date; }
    QComboBox* WayCombo() const { return m_way; }
    QLabel* VolumeLabel() const { return m_volumeLabel; }
    QPushButton* OkButton() const { return m_ok; }

    void OnOK();
    void OnBookChange();
    // The barcode check when the field is left and at OK: false after a conflict (reported, field emptied).
    bool ValidateBarcode();

private:
    bool m_readFailed = false;
    CopyEditValues m_loaded; // the copy as read
    void NumberLeft();
    BookCopyData Fields() const;

    QComboBox* m_book = nullptr;     // 1244
    QLineEdit* m_number = nullptr;   // 1235
    QDateEdit* m_date = nullptr;     // 1519
    QComboBox* m_way = nullptr;      // 1248
    QLabel* m_wayLabel = nullptr;
    QLineEdit* m_price = nullptr;    // 1241
    QLineEdit* m_document = nullptr; // 1247
    QLabel* m_documentLabel = nullptr;
    QLineEdit* m_callNumber = nullptr; // 1233
    QPushButton* m_callNumberButton = nullptr; // 1898
    QLineEdit* m_barcode = nullptr;  // 1242
    QLineEdit* m_volume = nullptr;   // 1234
    QLabel* m_volumeLabel = nullptr; // 1157
    QLineEdit* m_remarks = nullptr;  // 1243
    QLineEdit* m_title = nullptr;    // 1828
    QLineEdit* m_author = nullptr;   // 1829
    QLabel* m_titleHeading = nullptr; // 1331
    QPushButton* m_ok = nullptr;
    QString m_storedBarcode;
    bool m_okRan = false;
};
