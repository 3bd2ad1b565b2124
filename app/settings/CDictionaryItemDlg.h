#pragma once
// Dialog 233: a new entry of one of the three dictionaries, or a new text for an existing one. The
// entry is written when OK is pressed (an existing one only when its text changed); a write the database
// refuses (a text the dictionary already has, a lost connection, an entry deleted meanwhile at another
// workstation) is reported with its reason and the dialog stays open.

#include <QDialog>

class CSQLConnection;
class CVEYEdit;
class QLabel;

class CDictionaryItemDlg : public QDialog {
    Q_OBJECT
public:
    // Kinds: 0 ways of acquisition, 1 book kinds, 2 withdrawal kinds.
    explicit CDictionaryItemDlg(CSQLConnection* connection, QWidget* parent = nullptr);
    ~CDictionaryItemDlg() override;

    int m_nId = 0;   // the entry (edit mode)
    int m_nMode = 1; // 1 new, 0 edit
    int m_nKind = 0;
    QString m_strText;

    QLabel* m_label = nullptr; // 1388
    CVEYEdit* m_edit = nullptr; // 1008

    // Writes the entry; true when the database took it.
    bool Save();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSQLConnection* m_connection;
    bool m_initialised = false;
    QString m_readText; // the entry's text as given when the dialog opened (edit mode)
};
