#pragma once
// Dialog 362 "Informacje o serwerze:": one row of the Z39.50 server table SERVER. The password is kept
// in SRV_PASS in its protected form (SharedSecret), never in clear text, and its edit masks it.

#include "db/ChangedColumns.h"

#include <QDialog>
#include <QStringList>

class CSQLConnection;
class CVEYEdit;

class CServerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CServerDlg(CSQLConnection* connection, QWidget* parent = nullptr);
    ~CServerDlg() override;

    // The row's SRV_ID; 0 for a new server. Set before the dialog is shown.
    int m_nServerId = 0;

    CVEYEdit* m_name = nullptr;     // 1676
    CVEYEdit* m_address = nullptr;  // 1686
    CVEYEdit* m_port = nullptr;     // 1677
    CVEYEdit* m_database = nullptr; // 1678
    CVEYEdit* m_user = nullptr;     // 1679
    CVEYEdit* m_password = nullptr; // 1680

    // Fills the edits from the row (done when the dialog is first shown).
    void OnInitDialog();
    // Writes a new row, or the fields of the row changed since it was read (another workstation's change
    // of the others stays); true when the database took it.
    bool Save();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Address, port, database and user as they are written.
    QStringList Typed() const;

    CSQLConnection* m_connection;
    bool m_initialised = false;
    QString m_storedPassword;   // SRV_PASS as read
    QStringList m_read;         // address, port, database and user as read: a save writes what changed
    StoredColumns m_stored;     // the written columns as stored when read: a change is written over them only
    bool m_passwordClear = false; // it was found in clear text
    bool m_readDone = false;      // an existing server's stored values were read (a save compares with them)
    bool m_passwordEdited = false;
};
