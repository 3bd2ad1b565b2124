#pragma once
// The state of the upgrade library while it is loaded: its own connection to the library's data source
// ("VEY2000" unless the program names the one it upgrades) under the database administrator's login, the login-done flag and the log; and the frame in which each
// of the four steps 1.00 to 1.04 runs (single-user mode, one transaction, the version write).

#include "db/CRunLogin.h"
#include "db/CSQLConnection.h"
#include "db/Logger.h"

#include <QString>
#include <functional>

class CUpgradeLibrary {
public:
    // Asks for the administrator's password (the user name is shown); false when the user cancels.
    using PasswordPrompt = std::function<bool(const QString& user, QString& password)>;

    enum Step { Step100to101 = 0, Step101to102, Step102to103, Step103to104 };

    CUpgradeLibrary();
    ~CUpgradeLibrary();

    void SetPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }

    // The library the steps run on: its data source and the name of its database (the steps run only when
    // the data source leads to that database), and the administrator's login to use in place of the stored
    // one (an empty user: the stored one). An open connection to another source is closed.
    void SetSource(const QString& dataSource, const QString& database, const QString& user, const QString& password);

    // 0 connected with the administrator login setting, 1 connected through the password dialog,
    // -1 not connected (after "Nie udało się połączyć z bazą VEY2000").
    int MakeConnect();

    // One step in its frame: 1 on success, otherwise the step's failure result.
    int RunStep(Step step);

    CSQLConnection& Connection() { return m_connection; }
    bool LoginDone() const { return m_loginDone; }

    // The administrator login setting: [VEYDBUpgrade] "AdminUser" (default "postgres") and "AdminPasswd"
    // (kept protected) of the program's INI file.
    static QString AdminUser();
    static QString AdminPassword();

private:
    // Opens the connection; its statements then run as the database's owner.
    bool OpenAsOwner();
    bool SetSingleUser(bool on);
    bool SwitchDatabase(Step step);
    int Work(Step step);
    int WriteVersionByTable(int version);

    CSQLConnection m_connection;
    CRunLogin m_runLogin; // the login the steps run with when an administrator connected
    Logger m_log;
    bool m_loginDone = false;
    QString m_database; // the database the connection works on
    QString m_dataSource = QStringLiteral("VEY2000");
    QString m_expectedDatabase; // empty: whatever database the data source names
    QString m_givenUser;
    QString m_givenPassword;
    PasswordPrompt m_prompt;
};
