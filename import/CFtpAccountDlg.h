#pragma once
// "Serwer opisów FTP": the account of the descriptions server (server, port, login, password and the
// connection mode) as the librarian types it. OK stores it in the program's settings, the password only in its protected form;
// "Test połączenia" lists the server's folders with the values typed, the way the import does. Opened
// from the import window and from the settings sheet.

#include "FtpImportLists.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CFtpAccountDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFtpAccountDlg(QWidget* parent = nullptr);

    // The account as typed, in the mode ticked (the import uses the same mode).
    FtpAccount Account() const;
    // Runs the connection test on a worker thread and shows its outcome; returns it too.
    FtpImport::ConnectionTest OnTest();
    // Stores the values; false (with a message) when the password cannot be protected.
    bool Save();

    QLineEdit* m_server = nullptr;
    QSpinBox* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_passive = nullptr;
    QPushButton* m_test = nullptr;

public slots:
    void accept() override;

private:
    FtpImport::ServerSettings m_settings;
};

// Opens the dialog; true when the librarian stored new values.
bool RunFtpAccountDialog(QWidget* parent);
