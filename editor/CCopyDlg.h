#pragma once
// "Egzemplarz": edits copies that already exist, from the inventory-book window and the withdrawals window.
// One copy shows its accession data, its withdrawal entry, its loan history and (tab "Karta") its
// description's catalogue card; several copies show only the values all of them share, and only those can
// be changed. In the withdrawals mode the copies of withdrawn entries stay editable and their withdrawal
// entries (kind, date, number) are edited too. What is read and written is CopyEditSet's.

#include "CopyEditSet.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class CSQLConnection;
class CVEYGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;
class QTextEdit;

class CCopyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCopyDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CCopyDlg() override;

    // Set by the caller before the run.
    int m_nCopyId = -1;              // the copy, or -1 for several
    QStringList m_copyIds;           // several copies: their ZAS_IDs
    QStringList m_withdrawalIds;     // several copies from the withdrawals window: their UB_IDs
    bool m_bWithdrawalsMode = false; // opened from the withdrawals window
    bool m_bPeriodicalVolume = false;

    // Runs nothing (Rejected) when the copies could not be read: their form is not offered for saving.
    int exec() override;
    // False when the copies could not be read (the reason has been shown); OK then writes nothing.
    bool OnInitDialog();
    void OnOK();
    void OnTabChange(int tab);
    void OnReader();
    void OnFontSize(int height);

    bool IsMulti() const { return m_nCopyId == -1 && !m_copyIds.isEmpty(); }
    bool IsWithdrawn() const { return m_bWithdrawn; }

    QTabBar* Tabs() const { return m_tabs; }
    QComboBox* BookCombo() const { return m_book; }
    QLineEdit* NumberEdit() const { return m_number; }
    QDateEdit* DateEdit() const { return m_date; }
    QComboBox* WayCombo() const { return m_way; }
    QLineEdit* PriceEdit() const { return m_price; }
    QLineEdit* DocumentEdit() const { return m_document; }
    QLineEdit* CallNumberEdit() const { return m_callNumber; }
    QLineEdit* BarcodeEdit() const { return m_barcode; }
    QLineEdit* VolumeEdit() const { return m_volume; }
    QLabel* VolumeLabel() const { return m_volumeLabel; }
    QLineEdit* RemarksEdit() const { return m_remarks; }
    QLineEdit* TitleEdit() const { return m_title; }
    QLineEdit* AuthorEdit() const { return m_author; }
    QLabel* DescriptionLabel() const { return m_titleHeading; }
    QLineEdit* WithdrawalNumberEdit() const { return m_withdrawalNumber; }
    QComboBox* KindCombo() const { return m_kind; }
    QDateEdit* WithdrawalDateEdit() const { return m_withdrawalDate; }
    QTextEdit* CardText() const { return m_card; }
    QSlider* FontSlider() const { return m_slider; }
    QPushButton* ReaderButton() const { return m_reader; }
    CVEYGrid* Grid() const { return m_grid; }

    // The reader dialog ("&Dane"); the shell's reader dialog when unset.
    std::function<void(QWidget* parent, int readerId)> m_showReader;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The loans list's columns to the list's width: the dates whole, the reader's name in the rest.
    void FitLoanColumns();

private:
    bool InitPola();
    bool InitPolaMulti();
    bool m_readFailed = false;
    CopyEditValues m_loaded;        // one copy as read
    CopyEditSet::Shared m_shared;   // several copies as read
    void SetUpGrid();
    CopyEditValues Fields() const;
    CopyEditSet::OpenFields Open() const;
    QList<QWidget*> FieldWidgets() const;

    CSQLConnection* m_connection;
    int m_descriptionId = 0;
    bool m_bWithdrawn = false;
    int m_withdrawalId = 0;
    bool m_bNoWay = false;

    QTabBar* m_tabs = nullptr;          // 1863
    QComboBox* m_book = nullptr;        // 1244
    QLineEdit* m_number = nullptr;      // 1235
    QDateEdit* m_date = nullptr;        // 1519
    QComboBox* m_way = nullptr;         // 1248
    QLineEdit* m_price = nullptr;       // 1241
    QLineEdit* m_document = nullptr;    // 1247
    QLineEdit* m_callNumber = nullptr;  // 1233
    QPushButton* m_callNumberButton = nullptr; // 1880
    QLineEdit* m_barcode = nullptr;     // 1242
    QLineEdit* m_volume = nullptr;      // 1234
    QLabel* m_volumeLabel = nullptr;    // 1157
    QLineEdit* m_remarks = nullptr;     // 1243
    QLineEdit* m_title = nullptr;       // 1828
    QLineEdit* m_author = nullptr;      // 1829
    QLabel* m_titleHeading = nullptr;   // 1331
    QLabel* m_year = nullptr;           // 1335
    QLabel* m_publisher = nullptr;      // 1333
    QLineEdit* m_withdrawalNumber = nullptr; // 1238
    QComboBox* m_kind = nullptr;        // 1246
    QDateEdit* m_withdrawalDate = nullptr; // 1850
    QWidget* m_withdrawalCalendar = nullptr; // the picker's calendar window
    QList<QLabel*> m_withdrawalLabels;
    QWidget* m_fields = nullptr;        // every control of tab 0 but the grid
    QPushButton* m_reader = nullptr;    // 1734
    QTextEdit* m_card = nullptr;        // 1443
    QSlider* m_slider = nullptr;        // 1915
    QLabel* m_sliderLabel = nullptr;    // 1916
    CVEYGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
};
