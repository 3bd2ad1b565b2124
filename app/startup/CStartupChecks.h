#pragma once
// State of the start-up checks of one run, kept by the application object (CVEY2000App::m_checks):
// the command line's values, the single-instance lock, the restart-wait window, and the seams through
// which tests give the checks a clock, answer their database-login dialogs and read what an unattended
// run prints. Also the small steps of the unattended modes that other parts do not call.

#include "CCommandLine.h"
#include "CInstanceLock.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

// The program's own log (vey.log).
Logger AppLog();

class CRestartWaitDlg;
class CSqlLoginDlg;
class CVEY2000App;

class CStartupChecks : public QObject {
    Q_OBJECT
public:
    explicit CStartupChecks(CVEY2000App* app);
    ~CStartupChecks() override;

    // The checks of the application, made on first use as a child of it.
    static CStartupChecks& Of(CVEY2000App& app);

    // ---- the command line ----
    CCommandLineOptions m_options;

    // ---- seams ----
    std::function<QDateTime()> m_clock;                  // the current local time
    std::function<int(CSqlLoginDlg&)> m_runSqlDialog;    // runs the administrator / new-password dialog
    std::function<void(const QString&)> m_printLine;     // standard output of a silent unattended run
    QDateTime Now() const;
    int RunSqlDialog(CSqlLoginDlg& dlg);

    // ---- single instance and restart ----
    CInstanceLock m_lock;
    bool m_restartAfterReset = false;  // the administrator reset restarted the program: this run ends
    CRestartWaitDlg* RestartWaitDlg(); // made on first use
    // Waits until no other copy of the program of this user runs (restart mode).
    void WaitForPredecessor();
    // The lock file of the single-instance check: "VEYLumetra.lock" in the configuration folder.
    static QString LockFilePath();

    // ---- unattended modes ----
    // The command line asks for a job that shows no window (CCommandLine::RunsWithoutWindows): the
    // archive, the deletion of old archives or the silent update.
    bool IsJob() const;
    // From now until the checks end every message box of the run answers itself with its default button
    // (Vey::UnattendedAnswers): it goes to the log and to standard error, and nothing waits for an answer.
    void AnswerBoxesForJob();
    // Whether the boxes are answered so (AnswerBoxesForJob was called).
    bool AnswersBoxesForJob() const { return m_jobAnswers != nullptr; }
    // A message box (OK) with the text, or the text on standard output; the text also goes to the log.
    void ReportUnattended(const QString& text, bool showBox);
    // The text on standard output (m_printLine when set).
    void PrintLine(const QString& text);
    // The outcome of the version check for an unattended update; false when the update failed.
    bool ReportVersionCheck(int result);
    // PARAM 11 / 12 read over the main connection set to "VEY2000" with the user and an empty password;
    // -1 when that fails.
    int ReadSchemaVersion(const QString& user);
    int ReadProgramVersion(const QString& user);
    // A full backup of the main database into the file (pg_dump in its custom format), made over the
    // data source (by default "VEY2000") with the user and password; recorded in BACKUP_HISTORY. The copy
    // takes its name only when whole; where a file of that name exists it is kept and the copy is named
    // file_2 (_3, ...), whose name goes to written when given.
    bool BackupDatabaseToFile(const QString& user, const QString& password, const QString& file,
                              const QString& dataSource = QStringLiteral("VEY2000"), QString* written = nullptr);
    void SetRegistryUpdateMode(const QString& user);

    // The "Database" of the data source "VEY2000" in the ODBC settings.
    static QString DataSourceValue(const QString& dsn, const QString& key);

private:
    struct JobAnswers;
    std::unique_ptr<JobAnswers> m_jobAnswers;
    int ReadParamWithUser(const QString& user, int paramId, bool logFailures);

    CVEY2000App* m_app;
    CRestartWaitDlg* m_restartWaitDlg = nullptr;
};

// The version text of a number: decimal, with a full stop after the first character when that is a digit
// from 3 to 9, else after the second (1600 gives 16.00, 650 gives 6.50).
QString FormatVersionNumber(int number);
// The database version text: a full stop after the first character (227 gives 2.27).
QString DatabaseVersionText(const QString& digits);
