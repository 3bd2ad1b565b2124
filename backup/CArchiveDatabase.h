#pragma once
// The database side of the archive runs, without windows: the backup of the main database into the
// work folder (pg_dump), the quick archive made of it (packed, masked, named after its checksum, read
// back and tested, recorded in BACKUP_HISTORY), the deletion of old quick archives, and the restore of
// a backup (pg_restore into a new database that replaces the old one only when it is complete).
//
// The wizard pages and the unattended runs call it from any thread: messages for the user go through
// m_notify and server errors through m_showSqlError, which a window shows on its own thread; a login
// asked of the user comes through m_askLogin. Every step is written to the run's log ("vey.log").

#include "ArchiveToc.h"
#include "CVolumeArchive.h"
#include "PgTools.h"

#include "db/CDatabaseCheck.h"
#include "db/CRunLogin.h"
#include "db/Logger.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class CSQLConnection;
namespace ArchiveCode {
struct Checked;
}

class CArchiveDatabase {
public:
    explicit CArchiveDatabase(const CVolumeArchiveParams& params);
    virtual ~CArchiveDatabase();

    // Results of the quick archive (RunQuickArchive) and of its restore (RestoreQuickArchive).
    enum QuickResult {
        QuickOk = 0,
        QuickBackupFailed = -1,
        QuickPackFailed = -2,
        QuickMaskFailed = -3,
        QuickRenameFailed = -4,
        QuickNoFolder = -5,
        QuickNoSpace = -6,
        QuickTestFailed = -7,
        QuickCancelled = -8,
        // The archive is written and tested, but its row in BACKUP_HISTORY could not be written.
        QuickHistoryFailed = -9,
        // The dump is one the program's own restore would refuse (named in the report): no archive is made.
        QuickRestoreRefused = -10,
        // The archive is written and tested, but the database could not be checked before its backup.
        QuickUnchecked = 1,
    };
    enum RestoreQuickResult {
        RestoreQuickOk = 0,
        RestoreQuickDecodeFailed = -1,
        RestoreQuickUnpackFailed = -2,
        RestoreQuickImportFailed = -3,
        RestoreQuickBadChecksum = -4,
        // The data restored, but the restored database could not be opened: the program must start again.
        RestoreQuickRestart = -5,
    };

    // ---- The backup step ----
    // Backs the database up into the work folder as "<database>.bak": the size in kilobytes, or -90
    // login, -103 check, -104 version (unattended), -106 dump, -107 size query, -108 space.
    // Unattended: the parameters' login, no dialog, the schema version checked.
    int BackupDatabase(IArchiveProgress* progress, bool unattended);

    // ---- The quick archive ----
    // Backup, pack, mask, name, test and record; QuickResult. The report collects what happened.
    // bars: the three steps' progress (any may be null).
    int RunQuickArchive(QString& report, bool unattended, IArchiveProgress* backupBar = nullptr,
                        IArchiveProgress* packBar = nullptr, IArchiveProgress* testBar = nullptr);
    // The last step that failed (1 backup, 2 packing and space, 3 test) after RunQuickArchive.
    int m_failedStep = 0;
    // The file the last quick archive wrote (full path).
    QString m_archivePath;
    // The archive a restore reads, as the history of restores names it; empty: the dump's own file name.
    QString m_restoredArchive;

    // Deletes this library's quick archives (those whose zip entry is the dump of databaseName) of this
    // prefix and schema version dated on or before the date ("yyyy-mm-dd"), or all of them for "*"; the
    // library's newest file always stays, and nothing is deleted while it is damaged (its checksum is not
    // the one in its name) or holds an unchecked database. Archives whose library cannot be told stay and
    // are named. The report ends with "Usunięto plików: %d"; succeeded tells whether everything asked was
    // done (false: a wrong date, no folder, a refusal or a file that could not be deleted).
    QString DeleteOldQuickArchives(const QString& date, bool* succeeded = nullptr);

    // ---- The restore ----
    // Restores the backup file into the database: 1, or -90 login, -91 reconnect, -101 database in use,
    // -102 restore, -103 check, -106 new database, -107 program login, -110 replacing the database,
    // RestoredNotReopened (the data restored, the program must be started again).
    static constexpr int RestoredNotReopened = -92;
    // What the user is told then.
    static QString RestoredNotReopenedText();
    int RestoreDatabaseFromBackup(const QString& backupPath, IArchiveProgress* progress);
    // The most the data of an archive may take once decompressed, in megabytes: INI [Archiwizacja]
    // "MaxRestoreDataMB", else the default. A larger archive is refused before anything is written.
    static qint64 RestoreDataLimitMb();
    // Why the restore refuses an archive whose data pass that limit once decompressed.
    static QString RestoreLimitText(qint64 limitMb);
    static constexpr qint64 kDefaultRestoreDataLimitMb = 4096;
    // The restore's own check of a dump, made before anything of it would be written (its table of contents
    // read as pg_restore reads it, compared with pg_restore's listing and with the program's schema: the one
    // the program's login keeps, built anew when missing or of another script (BuildReference), or the one
    // taken already in this run of the program for the server, whatever login the check has now): 0 the restore would take it, 1 it would refuse it
    // (m_sqlError names why, m_refused), -1 the check could not be made (m_sqlError says why). version: the
    // schema version the dumped library says it is of (PARAM 11), -1 not known; one of the current version
    // must hold the schema's own tables and sequences, as the restore holds the restored database to them.
    int RestoreWouldTake(const QString& backupPath, int version = -1);
    // The program's schema the restore compares archives with is made again at the next check (it is kept
    // for each server for as long as the program runs).
    static void ForgetReferences();
    // Whether that schema is made already for the server of the data source.
    static bool ReferenceMade(const QString& dataSource);
    // Decodes the quick archive (checksum against its name), unpacks it and restores it;
    // RestoreQuickResult.
    int RestoreQuickArchive(const QString& bkcPath, IArchiveProgress* decodeBar = nullptr,
                            IArchiveProgress* unpackBar = nullptr, IArchiveProgress* importBar = nullptr);

    // Removes the run's temporary files from the work folder (volumes, parity files, backup, zip).
    void CleanTempFiles();
    // Removes the files of a folder matching a wildcard pattern: the count removed minus the failures.
    static int DeleteFiles(const QString& folder, const QString& pattern);

    // ---- The administrator login tried first (INI [Archiwizacja] "AdminUser", "AdminPasswd") ----
    static void LoadAdminLogin(QString& user, QString& password);
    static bool SaveAdminLogin(const QString& user, const QString& password);

    // Writes a backup ('D') or restore ('R') row into BACKUP_HISTORY of the database.
    // False when it could not be written, with the server's reason in reason.
    bool RecordHistory(const QString& type, const QString& file, QString* reason = nullptr);

    CVolumeArchiveParams m_params;
    CVolumeArchive m_engine;
    Logger m_log;
    const std::atomic_bool* m_cancel = nullptr;

    // Whether the database's own rights and settings are exactly those of a new database of the setup
    // program owned by owner, with CONNECT and TEMPORARY granted to users; what differs is refused (false,
    // with m_sqlError naming it). The administrator's session on any database of the server.
    bool NewDatabaseState(CSQLConnection& admin, const QString& database, const QString& owner, const QStringList& users);

    // What the window shows; defaults: VeyMessageBox and a box with the error text.
    std::function<int(const QString& text, unsigned flags)> m_notify;
    std::function<void(const QString& text)> m_showSqlError;
    // Told before DeleteOldQuickArchives deletes each archive (its path); unset: nothing.
    std::function<void(const QString& path)> m_beforeDelete;
    // Asks the user for a login ("Podaj hasło"); false when cancelled. Unset: no asking.
    std::function<bool(QString& user, QString& password)> m_askLogin;

    // The consistency check of the last backup, and why it could not run.
    CDatabaseCheck::Result m_checkResult = CDatabaseCheck::CheckFailed;
    // The last quick archive was written, but the program's restore would not take it (QuickUnchecked).
    bool m_restoreRefuses = false;
    QString m_checkReport;
    // The mark beside a quick archive whose database was not checked before its backup.
    static QString UncheckedMarkPath(const QString& archivePath);
    // What the user is told of an archive whose restore could not be checked, with the real reason.
    static QString UncheckedRestoreText(const QString& reason);
    // What the user is told of an archive written that the program's restore would not take, with why.
    static QString NotRestoredText(const QString& reason);
    // Why the program's login cannot build the schema the check compares with: it may make no database.
    static QString NoCreateDbText(const QString& login);
    // Why the restore refuses the program's login (its name from the INI file): none given, not on the
    // server, or one with the server administrator's rights; refusal stays empty when it takes it. False
    // when the server could not be asked (error).
    static bool RestoreLoginRefusal(CSQLConnection* connection, const QString& login, QString& refusal, QString* error);

    QString m_errorText;       // the failures of the last unattended run, each after "\r\n"
    QString m_sqlError;        // the server's or the program's last error text
    bool m_refused = false;    // m_sqlError is the restore's own refusal, not a server's error
    bool m_databaseInUse = false;
    qint64 m_backupSizeKb = 0;
    // The steps of the last quick archive with their times in milliseconds, in the order they ended (also
    // written to the log): login, dump, check (beside the dump), packing, checksum, read-back (beside the
    // packing, the checksum and the test), test.
    QList<QPair<QString, qint64>> m_stepTimes;
    // The login that worked for the last step (the dump and restore programs use it too).
    QString m_user;
    QString m_password;
    // The login the run connected with, before any login of the run's own acted for it: the one that may
    // make logins and databases (an administrator's).
    QString m_loginUser;
    QString m_loginPassword;

    // The work folder with a trailing "/".
    QString WorkFolder() const;
    QString BackupPath() const { return WorkFolder() + m_params.databaseName + QStringLiteral(".bak"); }

private:
    void LogSql(const QString& sql);
    void Fail(const QString& text, bool unattended);
    // Keeps the result of the consistency check of the database made beside its backup (amcheck).
    CDatabaseCheck::Result RecordCheck(CDatabaseCheck::Result result, const QString& report);
    bool Connect(CSQLConnection& connection, const QString& database, bool unattended);
    // Right after connecting to the library database: its statements run as the database's owner. An
    // administrator's login is exchanged for a login of this run that acts as the owner (m_runLogin); the
    // program's login acts as the owner when it may (SET ROLE). False when neither could be arranged.
    bool ActAsOwner(CSQLConnection& connection, const QString& database);
    // Runs a statement as the administrator whose login the run has now (on the maintenance database).
    CRunLogin::AdminExec AdminExecutor() const;
    // SET ROLE to the role the run acts as, on a new connection to the library database.
    bool SetRunRole(CSQLConnection& connection);
    std::unique_ptr<CRunLogin> m_runLogin;
    QString m_actAs; // the role the run acts as, empty: the login's own
    // What the last backup found that keeps the restore from taking its archive, besides its contents: the
    // rows breaking foreign keys (each key a line; when the check could not run, why), and why the restore
    // refuses the program's login (empty: it takes it).
    QStringList m_brokenKeys;
    bool m_keysChecked = false;
    QString m_loginRefusal;
    int m_dumpedVersion = -1; // the schema version of the library the last backup dumped (PARAM 11), -1 not known
    int TryLogin(CSQLConnection& connection, const QString& database, const QString& user, const QString& password);
    PgTarget Target(const QString& database) const;
    // The database with the login the run connected with (m_loginUser), as itself.
    PgTarget AdminTarget(const QString& database) const;
    // What keeps an archive from being restored, from its check against the reference and pg_restore's
    // listing (the ids it lists): empty when nothing does.
    static QString Refusal(const ArchiveCode::Checked& checked, const QSet<int>& listed);
    // The CREATE DATABASE options that give a new database the collation of the one in the row
    // (datcollate, datctype, datlocprovider, daticulocale), or the setup program's for none.
    static QString CreateOptions(const QStringList& row);
    // Creates a database closed to connections and opens it once only its owner may connect (created: it
    // was made, whatever followed).
    bool CreateClosedDatabase(CSQLConnection& admin, const QString& name, const QString& options, const QString& owner,
                              bool& created);
    bool ReplaceDatabase(CSQLConnection& admin, const QString& fresh);
    bool ResetDatabaseSettings(CSQLConnection& admin, const QString& database);
    // The database's own rights as a new database of the setup program has them: its owner's alone
    // (the program's logins are granted theirs afterwards); whatever else was granted on it goes.
    bool ResetDatabaseRights(CSQLConnection& admin, const QString& database, const QString& owner);
    // Every right on the database goes, its owner's too: only a server administrator may connect to it.
    bool RevokeDatabaseRights(CSQLConnection& admin, const QString& database);
    // Drops a database the restore made (a template too), putting out whoever is connected.
    bool DropRestoreDatabase(CSQLConnection& admin, const QString& database, QString* error);
    // A database under the new database's name that an earlier run of the restore left (owned by a run
    // login of a run that has ended) is dropped, with a line in the log; any other is refused (-106), named.
    int ClearLeftoverDatabase(CSQLConnection& admin, const QString& fresh);
    // Right after pg_restore: the run's login may log in no more and its sessions have ended, no right on
    // the new database is left, and no session there is left either (each ended and waited for). False
    // when something is left.
    bool CloseRestoredDatabase(CSQLConnection& admin, CRunLogin& runLogin, const QString& fresh);
    // The table of contents of a schema-only dump of the target's database (ArchiveToc), made through
    // fileName in the work folder (and removed again).
    bool SchemaToc(const PgTarget& target, const QString& fileName, QList<ArchiveToc::Entry>& entries);
    // The tables and sequences of the restored database (dumped by the administrator's login) that differ
    // from the definitions expected, either way: the reference's for a database of the program's current
    // version (or one that says no version), else the archive's own as they were checked. The version is
    // read on adminFresh, the administrator's catalogue-only session in the restored database.
    bool ChangedDefinitions(CSQLConnection& adminFresh, const QString& fresh, const QList<ArchiveToc::Entry>& archive,
                            const QList<ArchiveToc::Entry>& reference, QStringList& changed);
    // The restored database's tidying as its owner: version check, leftover work tables, the texts' refill,
    // the rights of the program's logins outside the owner, the history row. 0, or the restore's result.
    int TidyRestoredDatabase(const QString& fresh, const QString& backupPath, const QString& login, const QString& owner);
    // The run's login may write no more temporary files on the server than the restore may write.
    bool BoundRunLogin(CSQLConnection& admin, const CRunLogin& runLogin, qint64 limitMb);
    // The archive is refused for the reason given (m_sqlError, m_refused, the log): false.
    bool RefuseArchive(const QString& why);
    // Reads the archive's table of contents (ArchiveToc) and compares it with pg_restore's listing of it:
    // any entry the two read differently refuses the archive (-102 then, m_refused). listed gets the ids
    // pg_restore lists.
    bool ReadArchiveContents(const QString& backupPath, QList<ArchiveToc::Entry>& toc, QSet<int>& listed);
    // Checks every entry of the archive against the reference (ArchiveCode::Check) and writes useList, the
    // list file that names exactly the entries that passed, in the archive's order; refuses the archive
    // (m_refused, the entries named) when one does not pass, or when pg_restore does not list one it is to run.
    bool CheckArchiveContents(const QList<ArchiveToc::Entry>& toc, const QSet<int>& listed,
                              const QList<ArchiveToc::Entry>& reference, QString& useList);
    // The program's own schema, built from its script by the run's login in a database of its own beside
    // the restored one (created with createOptions, dropped again unless kept): the table of contents of its dump,
    // its code as the catalogue names it (ArchiveCode) and its size on the server's disk.
    // The reference of the restore's check of a dump (MakeReference), when none was taken for the server in
    // this run: by the run's login, which builds or takes the one the program's login keeps (the program's
    // login itself with CREATEDB; a superuser acting as the program's login), else one of its own for this
    // run (an administrator through a login of the check's own); failing that, by the administrator's login
    // stored for the archive runs (AdminUser). False when it cannot be (m_sqlError says why).
    bool BuildReference(QList<ArchiveToc::Entry>& reference);
    bool BuildReferenceAs(QList<ArchiveToc::Entry>& reference); // by the login the run connected with (m_loginUser)
    // owner owns the database the schema is built in, builder (the login connecting, owner itself or an
    // administrator acting as owner) runs the script and dumps it; keep: it stays between runs of the
    // program, stamped with the script it was built from, and a kept one of the same script and owner is
    // used as it is.
    bool MakeReference(CSQLConnection& admin, const QString& owner, const QString& builder, const QString& builderPassword,
                       const QString& createOptions, bool keep, QList<ArchiveToc::Entry>& entries, QStringList& code, qint64& size);
    // The code rows (ArchiveCode::CodeObjectsSql) of a database that its reference lacks.
    bool ForeignCode(CSQLConnection& connection, const QStringList& reference, QStringList& foreign);
};
