#pragma once
// The application object of the main program. Stage one (InitApplication) runs before any window of the
// program exists: it checks the machine, the command line and the user's rights, connects to the
// database server, checks the databases, logs the user in and starts the background services. Stage
// two (InitInstance) builds the main window.

#include "browse/CSelectedBankStatement.h"
#include "db/CProgramSettings.h"
#include "db/CSQLConnection.h"
#include "editor/CDescriptionOpener.h"
#include "LoginLibrary.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class CSqlLoginDlg;
class QMainWindow;
class CWaitDlg;

class CVEY2000App : public QObject {
    Q_OBJECT
public:
    CVEY2000App();
    ~CVEY2000App() override;

    static CVEY2000App* Instance();
    // The main frame of the running application; null before it is made and outside the program.
    static QMainWindow* MainWindow();

    // Stage one; false ends the process.
    bool InitApplication();

    // ---- phases and services ----
    bool CheckShortDateFormat();
    bool CreateWorkingFolders();
    bool CheckServerLocation(bool force);
    // The connection phase: false ends the start-up (its messages have been shown).
    bool ConnectMainDatabase();
    bool ReadServerVersion();
    QString QueryDatabaseName(CSQLConnection& connection);
    bool CheckSqlPasswordWarnings(const QString& password);
    QString GetSqlPasswordWarning(const QString& password) const;
    bool ConnectBank();
    bool ConnectRepository();
    int DisconnectRepository();
    bool HasRepositoryDatabase();
    bool MoveOldDataFolders();
    void LoadOrderingModule();
    // Phase 33: loads the ordering module when its file is there (the status window hidden meanwhile).
    void StartOrderingModule();
    // The ordering module's file: "modules/veyzam.so" in the program's folder, never in the current one.
    static QString OrderingModulePath();
    void Restart();

    // Phases of the start-up checks: version, command line, single instance, backup age and state,
    // group permission.
    int CheckDatabaseVersion(int mode);
    int UpgradeBankDatabase();
    bool HandleFirstArgument();
    bool AcquireSingleInstance();
    bool ParseCommandLineSwitches();
    int BackupBeforeRegistryUpdate();
    bool CheckGroupPermission();
    // The unattended runs of the command line; the process's exit code: 0 done, 1 failed, 2 (update) done
    // but not in full, 3 (update) not run because another upgrade of the library was running.
    int RunCommandLineArchive();
    int RunCommandLineUpdate();
    static constexpr int kUpdateBusy = 3;
    // What the last CheckDatabaseVersion said of the upgrade: its failure (the message shown), and what the
    // upgrade has left undone in the library (UpgradeWorkLeft::Text); each empty when there is nothing.
    QString m_upgradeFailure;
    QString m_upgradeLeft;
    // The exit code of a run that ended in stage one: a command-line run's own, otherwise -1.
    int m_stageOneExitCode = -1;
    int CheckDatabaseState();
    int CheckBackupAge();

    // ---- state of the run ----
    CProgramSettings m_settings;
    CLoginLibrary m_login;
    std::unique_ptr<CWaitDlg> m_waitDlg;
    QStringList m_arguments;           // the command line, program first

    QString m_sqlUser;                 // the database login of the run
    QString m_sqlPassword;
    QString m_mainDbName;
    QString m_bankDbName;
    QString m_serverVersion;
    int m_serverMajorVersion = 0;
    QString m_programFolder;           // folder of the executable, with a trailing "/"
    QString m_workingFolder;
    QString m_oldDataFolder;
    int m_dbVersionBeforeUpgrade = 0;
    QString m_dbVersionText = QStringLiteral("0.0");
    QString m_conversionNote;
    int m_userId = 0;
    QString m_userName;
    quint8 m_multiUser = 0;
    quint8 m_isAdmin = 0;
    int m_repositoryFlag = 0;
    int m_repositoryKnown = 0;         // 1 the repository exists, -1 it does not, 0 not known yet
    bool m_restartMode = false;
    bool m_commandLineUpdate = false;
    bool m_registryUpdate = false;
    bool m_silent = false;
    QString m_updateDsn;
    void* m_orderingModule = nullptr;
    // The one way other windows open the read-only view of a description.
    CDescriptionOpener m_descriptionOpener;

    // The statement holders of the run: the library database's, bound to the main connection at start-up,
    // and the description bank's, bound and linked by ConnectBank (both links empty while the bank is not
    // connected).
    CSelectedStatement m_selectedStatement;
    CSelectedBankStatement m_selectedBankStatement;

    // The login dialog of the connection phase; tests answer it here.
    std::function<int(CSqlLoginDlg&)> m_runLoginDialog;

    // The configured fallback and repository passwords: settings of the installation, kept protected
    // in the INI file ([MSSQL] "FallbackPasswd" and "RepoPasswd").
    QString FallbackPassword() const;
    QString RepositoryPassword() const;

    // ---- stage two: the main window (app/startup/StageTwo.cpp, CStageTwo.cpp) ----
    bool InitInstance();
    int ExitInstance();
    QMainWindow* m_mainWindow = nullptr; // the main frame
    QObject* m_stageTwo = nullptr;       // state of stage two, a child of this object
    // The database rebuild, at most once per run (the status window is hidden first): 1 when it has run
    // to its end in this run, 0 when it was cancelled or failed (it is then offered again).
    int RunDatabaseRebuild(bool subjectHeadings, bool personalHeadings, bool descriptions, bool copyNumbering);
    void OnRepositoryCreate();

    // ---- start-up checks (app/startup/CStartupChecks.h and the Startup*.cpp files) ----
    QObject* m_checks = nullptr;         // state of the start-up checks, a child of this object
    // Modes of CheckDatabaseVersion: start-up (stage one, unattended updates) or after a restore.
    static constexpr int kVersionCheckStartup = 0;
    static constexpr int kVersionCheckRestore = 1;
    // Backup age class (start-up mode) or whether a whole day passed (today mode); -3 unreadable.
    int GetBackupAge(bool todayMode);
    bool RunBackupWizard(bool quiet);
    bool CloseAllChildWindows(const QString& question);
    bool ResetAdministratorPassword();
    bool ExecuteAsSa(const QString& statement);

    // Text of the last phase the start-up reached (for the log and tests).
    QString m_lastPhase;

    void SetStatus(const QString& text);
    void ShowStatus(bool show);

    // True when the login of the open main connection must not become the program's stored login: the
    // server's administrator ([Reviver] "AdminLogin") or any superuser (also when that cannot be read).
    bool IsAdministratorLogin(const QString& user);

private:
    bool TryConnect(const QString& user, const QString& password);
    static CVEY2000App* s_instance;
};

// The login of the database server the run uses, as kept in the INI file.
namespace SqlLoginIni {
QString ReadUser();
QString ReadPassword(bool* wasClear = nullptr);
bool WriteUser(const QString& user);
bool WritePassword(const QString& password);
void RemovePassword();
// The database server's administrator, as the setup program keeps it ([Reviver] "AdminLogin",
// "postgres" when it is not set).
QString AdminLogin();
// Settings that hold a password ([MSSQL] "RepoPasswd" and "FallbackPasswd") found in clear text, as an
// administrator may type them into the INI file, are written back in the protected form.
void ProtectClearPasswords();
} // namespace SqlLoginIni
