// The command line of the start-up and the unattended modes it selects: command-line archiving, the
// command-line update, and the update set up by the installer with its server backup first.
#include "db/AppContext.h"
#include "backup/CSchemaUpgrade.h"
#include "backup/UpgradeLock.h"
#include "db/AppPaths.h"
#include "CBackupAge.h"
#include "CRegistryReader.h"
#include "db/CDatabaseCheck.h"
#include "db/CSQLQuery.h"
#include "db/CRunLogin.h"
#include "db/DatabaseOwner.h"
#include "CStartupChecks.h"
#include "CVEY2000App.h"
#include "IStartupServices.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/UnattendedRun.h"

#include <QDir>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

const QString kUpdateSettingsKey = QStringLiteral("SOFTWARE\\Korfin\\VEY Lumetra\\Program\\UpdateSettings");

// The wait cursor while an unattended job runs, when there is a screen to show it on.
class WaitCursor {
public:
    WaitCursor()
        : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_on;
};

// The file of a backup made before an unattended update: "vey2000_", the schema version, "_", the local
// time and ".bak" in the folder (which ends with "/").
QString UpdateBackupFile(const QString& folder, int schema, const QDateTime& now)
{
    return folder + QStringLiteral("vey2000_") + QString::number(schema) + QLatin1Char('_') +
           now.toString(QStringLiteral("yyyy_MM_dd_HH_mm")) + QStringLiteral(".bak");
}

} // namespace

bool CVEY2000App::ParseCommandLineSwitches()
{
    CStartupChecks& checks = CStartupChecks::Of(*this);
    m_commandLineUpdate = false;
    m_registryUpdate = false;
    m_settings.m_bArchiveBackupMode = 0;
    m_settings.m_bArchiveDeleteMode = 0;

    CCommandLineOptions o = CCommandLine::Parse(m_arguments.mid(1), SqlLoginIni::AdminLogin());
    Logger log = AppLog();
    for (const QString& line : o.logLines)
        log.WriteLine(line);
    if (!o.jobMistake.isEmpty()) {
        // A job written wrong is no job to start the program for: it says what is wrong where the
        // scheduler sees it and ends as a failed job.
        if (o.logLines.isEmpty())
            log.WriteLine(o.jobMistake);
        checks.PrintLine(o.jobMistake);
        m_stageOneExitCode = 1;
        return false;
    }
    if (!o.passwordFile.isEmpty()) {
        QString password, error;
        if (!CCommandLine::ReadPasswordFile(o.passwordFile, password, error)) {
            // The job would otherwise go on without the password it was given: the run ends with the reason.
            checks.ReportUnattended(error, !(o.silent || o.archiveBackup || o.archiveDelete));
            return false;
        }
        o.updatePassword = password;
    } else if (o.passwordFromStdin) {
        QString password;
        if (CCommandLine::ReadPasswordInput(STDIN_FILENO, password))
            o.updatePassword = password;
    }

    m_settings.m_bAdminSwitch = o.admin ? 1 : 0;
    m_settings.m_bDiagAuth = o.diagAuth ? 1 : 0;
    m_settings.m_bZ3950 = o.z3950 ? 1 : 0;
    m_settings.m_bArchiveBackupMode = o.archiveBackup ? 1 : 0;
    m_settings.m_bArchiveDeleteMode = o.archiveDelete ? 1 : 0;
    m_commandLineUpdate = o.update;
    m_silent = o.silent;
    m_updateDsn = o.updateDsn;
    checks.m_options = o;
    return true;
}

int CVEY2000App::RunCommandLineArchive()
{
    const CCommandLineOptions& o = CStartupChecks::Of(*this).m_options;
    CArchiveParams params;
    params.fastPath = o.archiveFolder;
    params.localPath = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("LocalPath"));
    params.databaseName = o.databaseName;
    if (params.databaseName.isEmpty())
        params.databaseName = CStartupChecks::DataSourceValue(QStringLiteral("VEY2000"), QStringLiteral("Database")).left(100);
    if (params.databaseName.isEmpty())
        params.databaseName = QStringLiteral("vey2000");
    params.schemaVersion = 227;
    params.sqlUser = o.updateUser;
    params.sqlPassword = o.updatePassword;
    params.tempFolder = (m_workingFolder.isEmpty() ? VeyPaths::WorkingFolder() : m_workingFolder) + QStringLiteral("/TEMP/");

    Logger log = AppLog();
    // The quick archive works in a folder of its own under TEMP, removed with everything in it when it
    // ends: a copy of the program open beside the job, or another job, works there too.
    IStartupServices& services = StartupServices();
    int exitCode = 0;
    if (m_settings.m_bArchiveDeleteMode) {
        log.WriteLine(QStringLiteral("------Początek usunięcia plików archiwizacji------"));
        QString result;
        bool succeeded = false;
        {
            WaitCursor wait;
            result = services.DeleteOldQuickArchives(params, o.deletionDate, succeeded);
        }
        log.WriteLine(result);
        log.WriteLine(QStringLiteral("------Koniec usunięcia plików archiwizacji------"));
        CStartupChecks::Of(*this).PrintLine(result);
        exitCode = succeeded ? 0 : 1;
    } else if (m_settings.m_bArchiveBackupMode) {
        log.WriteLine(QStringLiteral("------Początek archiwizacji------"));
        QString result;
        bool succeeded = false;
        {
            WaitCursor wait;
            result = services.RunQuickArchive(params, succeeded);
        }
        log.WriteLine(result);
        log.WriteLine(QStringLiteral("------Koniec archiwizacji------"));
        // A scheduled archive tells its outcome where the scheduler sees it.
        CStartupChecks::Of(*this).PrintLine(result);
        exitCode = succeeded ? 0 : 1;
    }
    return exitCode;
}

namespace {

// One text of the library's tables and views with their columns: it changes whenever a table, a view or a
// column is made or dropped. (The keys and indexes an earlier upgrade left undone, which the pass at 2.27
// tries again, are told as the work left, not as an update.)
QString SchemaShapeSql()
{
    return QStringLiteral(
        "SELECT md5(COALESCE(string_agg(x, ',' ORDER BY x), '')) FROM ("
        "SELECT CAST(c.relkind AS text) || ' ' || c.relname || ' ' || COALESCE(a.attname, '') AS x FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
        "AND a.attnum > 0 AND NOT a.attisdropped WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm')) o");
}

} // namespace

int CVEY2000App::RunCommandLineUpdate()
{
    CStartupChecks& checks = CStartupChecks::Of(*this);
    const bool box = !m_silent;
    auto report = [&](const QString& text) { checks.ReportUnattended(text, box); };
    // A silent update has nobody to answer: every question of the version check, the upgrade library and
    // the maintenance windows answers for itself and is logged. A job keeps the answers its start set up,
    // which tell each box on standard error too (where the scheduler keeps what the job said, such as the
    // warning of a successful upgrade).
    std::optional<Vey::UnattendedAnswers> unattended;
    if (m_silent && !checks.AnswersBoxesForJob())
        unattended.emplace();

    // 1, 2.
    m_dbVersionBeforeUpgrade = 0;
    const QString user = checks.m_options.updateUser;
    if (user.isEmpty()) {
        report(QStringLiteral("Nie podano użytkownika!\r\nMusisz podać dane użytkownika (parametry -U oraz -H), który ma "
                              "pełne uprawienia na serwerze SQL (najlepiej użytkownika \"sa\")."));
        return 1;
    }

    // One upgrade of the library at a time: its lock is taken first, before anything of the library is read
    // or changed, and held to the end of the run; a second update of the library ends at once, having
    // changed nothing. The lock's session is the administrator's, beside the run's own login below.
    CSQLConnection lockLogin;
    lockLogin.SetDSN(m_updateDsn);
    lockLogin.SetLogin(user, checks.m_options.updatePassword);
    const UpgradeLock::Hold upgradeLock(lockLogin, nullptr, UpgradeLock::AtOnce);
    if (upgradeLock.Busy()) {
        report(UpgradeLock::BusyText(upgradeLock.Database(), upgradeLock.Holder()));
        return kUpdateBusy;
    }
    if (!upgradeLock.Taken()) {
        // The login is blamed only when the server refused it; any other reason (no such data source or
        // database, no server) is told as the server or the driver gives it.
        if (upgradeLock.State() == QLatin1String("28000"))
            report(QStringLiteral("Błąd połączenia (1)!\r\nUpewnij się, że podany użytkownik (") + user +
                   QStringLiteral(") i hasło są prawidłowe (parametry -U oraz -H).\r\n") + upgradeLock.Error().trimmed());
        else
            report(QStringLiteral("Błąd połączenia (1)!\r\n") + upgradeLock.Error());
        return 1;
    }

    // 3. the update's own login; the connection stays open for the statements below. The administrator's
    // part: the consistency check's extension for the database's owner, on a session that resolves names in
    // the catalogue only. Every other statement of the update runs as the owner, through a login made for
    // this run that acts as it.
    CSQLConnection& main = VeyApp().m_mainConnection;
    main.Close();
    main.SetDSN(m_updateDsn);
    main.SetLogin(user, checks.m_options.updatePassword);
    CRunLogin runLogin;
    // The upgrade library's steps connect with the login given here, not with the one stored for it.
    SchemaUpgrade::SetLibraryLogin(user, checks.m_options.updatePassword);
    struct EndRun {
        CSQLConnection& main;
        CRunLogin& login;
        QString user, password;
        ~EndRun()
        {
            SchemaUpgrade::SetLibraryLogin(QString(), QString());
            if (login.IsCreated()) {
                main.Close();
                (void)login.Drop();
                main.SetLogin(user, password);
            }
        }
    } endRun{main, runLogin, user, checks.m_options.updatePassword};
    {
        const CRunLogin::AdminExec asAdmin = CRunLogin::Through(m_updateDsn, user, checks.m_options.updatePassword);
        runLogin.SetDatabase(asAdmin);
        QString error;
        const auto prepare = [](CSQLConnection& admin, const DatabaseOwner::Roles& roles, QString*) {
            QString why;
            if (!CDatabaseCheck::Prepare(&admin, roles.owner, &why))
                AppLog().WriteLine(QStringLiteral("Nie można przygotować sprawdzenia bazy: ") + why);
            // The program's login builds the schema its backups are checked against (a login the setup
            // program made before it was given that right gets it here).
            const QString programLogin = VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"));
            if (!programLogin.isEmpty() && !Sql::Exec(&admin, DatabaseOwner::ProgramLoginRightsSql(programLogin), &why))
                AppLog().WriteLine(QStringLiteral("Nie nadano użytkownikowi programu prawa tworzenia baz: ") + why);
            return true;
        };
        if (!DatabaseOwner::OpenAsOwner(main, runLogin, asAdmin, nullptr, &error, prepare)) {
            // The login is blamed only when the server refused it; any other reason (no such data source or
            // database, no server) is told as the server or the driver gives it.
            if (!runLogin.IsCreated() && error == main.m_lastConnectMessage && main.m_lastState == QLatin1String("28000"))
                report(QStringLiteral("Błąd połączenia (1)!\r\nUpewnij się, że podany użytkownik (") + user +
                       QStringLiteral(") i hasło są prawidłowe (parametry -U oraz -H).\r\n") + error.trimmed());
            else
                report(QStringLiteral("Błąd połączenia (1)!\r\n") + error);
            return 1;
        }
    }
    // What an update killed meanwhile still commits on the server ends before anything of the library is
    // read or copied.
    {
        Logger log = AppLog();
        QString error;
        if (!UpgradeLock::AwaitEarlierSteps(&main, log, &error)) {
            report(QStringLiteral("Nie można odczytać wersji bazy: ") + error);
            main.Close();
            return 1;
        }
    }

    // 4. a backup made today. A database older than 2.27 has no history of its backups yet (the upgrade
    // makes it), nor has one at 2.27 whose completion was stopped before it made it: the update then makes
    // its own backup first, into the archive folder given with "-A" or else the working folder's ARCH, and
    // goes on once it is made.
    // A library with an open old stocktaking is not upgraded (the version check below says so and why):
    // it gets no backup for an upgrade that does not come, nor the note that goes with it.
    CSQLQuery probe;
    probe.SetConnection(&main);
    const bool refused = StartupServices().IsLegacySkontrumOpen(probe) != 0;
    probe.Close();
    int age = refused ? 0 : GetBackupAge(true);
    int oldSchema = -1;
    QString historyMissing;
    if (age == CBackupAge::Unreadable &&
        probe.ExecScalarString(historyMissing, QStringLiteral("SELECT CAST(to_regclass('backup_history') IS NULL AS integer)")) &&
        historyMissing == QLatin1String("1") &&
        probe.ExecScalarInt(oldSchema, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 11")) && oldSchema <= 227) {
        probe.Close();
        QString folder = checks.m_options.archiveFolder.isEmpty() ? VeyPaths::WorkingSubfolder(QStringLiteral("ARCH"))
                                                                   : checks.m_options.archiveFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        QDir().mkpath(folder);
        const QString file = UpdateBackupFile(folder, oldSchema, checks.Now());
        // The copy is made, and the update goes on, under the login the update runs as (the run's own
        // login where one was made), acting as the database's owner again.
        const QString runUser = runLogin.IsCreated() ? runLogin.User() : user;
        const QString runPassword = runLogin.IsCreated() ? runLogin.Password() : checks.m_options.updatePassword;
        QString written;
        if (!checks.BackupDatabaseToFile(runUser, runPassword, file, m_updateDsn, &written)) {
            report(QStringLiteral("Tworzenie archiwizacji danych nie powiodło się!\r\nPrzed aktualizacją danych należy "
                                  "wykonać archiwizację bazy!"));
            return 1;
        }
        AppLog().WriteLine(QStringLiteral("Archiwizacja bazy przed aktualizacją: ") + written);
        // The copy holds the old version's objects, which the program's restore may refuse: it is no way
        // back through the program, and the update says so.
        report(QStringLiteral("Kopia bazy sprzed aktualizacji (wersja %1.%2) zapisana w pliku %3 nie jest "
                              "drogą powrotu w programie: program odtwarza archiwa bazy w bieżącej wersji, a z kopii "
                              "starszej wersji może bazy nie odtworzyć. Bazę sprzed aktualizacji odtworzy z tej kopii "
                              "administrator serwera (pg_restore). Po aktualizacji wykonaj archiwizację bazy.")
                   .arg(QString::number(oldSchema / 100), QStringLiteral("%1").arg(oldSchema % 100, 2, 10, QLatin1Char('0')),
                        written));
        main.Close();
        main.SetDSN(m_updateDsn);
        main.SetLogin(runUser, runPassword);
        QString error;
        if (!main.Open()) {
            report(QStringLiteral("Błąd połączenia (1)!\r\nUpewnij się, że podany użytkownik (") + user +
                   QStringLiteral(") i hasło są prawidłowe (parametry -U oraz -H)."));
            return 1;
        }
        if (!DatabaseOwner::ActAs(&main, nullptr, &error)) {
            report(QStringLiteral("Błąd połączenia (1)!\r\n") + error);
            main.Close();
            return 1;
        }
        age = CBackupAge::Recent;
    }
    probe.Close();
    if (age != 0) {
        report(age == -3 ? QStringLiteral("Błąd połączenia (2)!\r\nUpewnij się, że podany użytkownik (") + user +
                               QStringLiteral(") ma pełne uprawienia na serwerze SQL.")
                         : QStringLiteral("W dniu dzisiejszym nie wykonano archiwizacji!\r\nPrzed aktualizacją wykonaj "
                                          "archiwizację bazy danych na serwerze!"));
        main.Close();
        return 1;
    }

    // 5, 6.
    CSQLQuery q;
    q.SetConnection(&main);
    int schema = -1, program = -1;
    if (!q.ExecScalarInt(schema, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 11")))
        schema = -1;
    if (!q.ExecScalarInt(program, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 12")) || program < 0)
        program = 0;
    m_dbVersionBeforeUpgrade = schema;
    int exitCode = 1;
    // A current library gets the pass at 2.27 as well: it tries again what an earlier upgrade left undone
    // (the keys its data did not allow), and the result says what is still left, as after any upgrade.
    const bool current = schema == 227 && program >= 1600;
    // The pass at 2.27 may still make what the library lacks of its schema: a library to which it added a
    // table or a column was updated, not current.
    QString shapeBefore;
    if (current && !q.ExecScalarString(shapeBefore, SchemaShapeSql()))
        shapeBefore.clear();
    q.Close();
    m_mainDbName = QueryDatabaseName(main);
    const int result = CheckDatabaseVersion(kVersionCheckStartup);
    if (checks.ReportVersionCheck(result)) {
        int now = -1;
        QString shapeAfter;
        const bool completed = current && !shapeBefore.isEmpty() && q.ExecScalarString(shapeAfter, SchemaShapeSql()) &&
                               shapeAfter != shapeBefore;
        q.Close();
        if (q.ExecScalarInt(now, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 11")) && now == 227) {
            // What the library still has undone (kept in it, whichever run left it) makes no full success.
            const QString& left = m_upgradeLeft;
            if (current && !completed)
                report(left.isEmpty() ? QStringLiteral("Baza jest już zaktualizowana (aktualizacja nie jest konieczna).")
                                      : QStringLiteral("Baza jest już zaktualizowana, ale nie w całości.\r\n") + left);
            else
                report(left.isEmpty() ? QStringLiteral("Baza została zaktualizowana.")
                                      : QStringLiteral("Baza została zaktualizowana, ale nie w całości.\r\n") + left);
            exitCode = left.isEmpty() ? 0 : 2;
        } else {
            report(QStringLiteral("Brak informacji o wersji bazy"));
        }
    }

    // 7.
    q.Close();
    main.Close();
    return exitCode;
}

int CVEY2000App::BackupBeforeRegistryUpdate()
{
    CRegistryReader reg;
    if (!reg.KeyExists(QStringLiteral("HKLM"), kUpdateSettingsKey))
        return 0;
    const QString user = reg.ReadString(QStringLiteral("HKLM"), kUpdateSettingsKey, QStringLiteral("User"));
    QString path = reg.ReadString(QStringLiteral("HKLM"), kUpdateSettingsKey, QStringLiteral("RemoteBackupPath"));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');

    CStartupChecks& checks = CStartupChecks::Of(*this);
    int schema = checks.ReadSchemaVersion(user);
    const int program = checks.ReadProgramVersion(user);
    if (schema >= 227 && program >= 1600)
        return 0;

    Logger log = AppLog();
    log.WriteLine(QStringLiteral("[VEYserver]archiwizacji bazy danych - wersja: ") + QString::number(schema));
    log.WriteLine(QStringLiteral("[VEYserver]archiwizacji bazy danych - User: ") + user);
    log.WriteLine(QStringLiteral("[VEYserver]archiwizacji bazy danych - RemoteBackupPath: ") + path);
    log.WriteLine(m_settings.m_bServerMachine ? QStringLiteral("[VEYserver]archiwizacji bazy danych - serwer.")
                                              : QStringLiteral("[VEYserver]archiwizacji bazy danych - klient."));
    if (!m_settings.m_bServerMachine)
        schema = checks.ReadSchemaVersion(user);
    const QString file = UpdateBackupFile(path, schema, checks.Now());
    // The installer names only the login: it connects without a password, as the server allows it.
    if (!checks.BackupDatabaseToFile(user, QString(), file)) {
        log.WriteLine(QStringLiteral("[VEYserver]startup: Błąd podczas archiwizacji bazy danych."));
        return -1;
    }
    checks.SetRegistryUpdateMode(user);
    return 1;
}
