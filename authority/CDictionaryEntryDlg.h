#pragma once
// Dialog 451: adds one entry to, or changes one entry of, a free-text dictionary (publishers, places of
// publication, statements of responsibility). The caller names the table and its columns; the table
// must be one of the three. OK saves through DictionaryStore: an empty text, a duplicate (letter case
// ignored) and a write the database refused are reported and the dialog stays open, so IDOK always
// means the entry is in the table as typed (or, when modifying, was left unchanged).

#include <QDialog>
#include <QString>

class CSQLConnection;
class CVEYEdit;
class QPushButton;

class CDictionaryEntryDlg : public QDialog {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    explicit CDictionaryEntryDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CDictionaryEntryDlg() override;

    QString m_strDodatColumn;  // prefix column, e.g. SLMSCWYD_DODAT
    bool m_bAddMode = true;    // false: modify
    QString m_strText;         // modify: the entry as shown; after OK: the text as saved
    QString m_strTextColumn;
    QString m_strIdColumn;     // modify mode
    QString m_strTable;
    QString m_strId;           // modify mode: the entry's id as decimal text

    CVEYEdit* m_edit = nullptr;  // 1816
    QPushButton* m_ok = nullptr; // 1

    // The dictionary kind (1 to 3) the table and column names denote, 0 when they denote none.
    int Kind() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSQLConnection* m_connection;
    QString m_openingText;
    bool m_initialised = false;
};
