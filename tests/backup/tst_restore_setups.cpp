// A library restores from its own backup whichever way its database was made: by
// scripts/create-databases.sh run as scripts/run.sh runs it (and as earlier releases shipped it), and by the
// setup program's creation. Each is
// backed up and restored by the archive wizards' engine, as the program's login: the quick archive (the
// unattended archive run makes the same) and the backup file that a folder archive carries; a row written
// before the backup comes back, and the restored database is closed to logins it was not given to.
#include "backup/CArchiveDatabase.h"
#include "backup/CArchiveWizard.h"
#include "backup/CBackupPages.h"
#include "backup/CWizardDlg.h"
#include "backup/PgTools.h"

#include "db/AppContext.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "db/VeySecret.h"
#include "reviver/DatabaseTask.h"
#include "reviver/ProductDefaults.h"
#include "reviver/SetupConnection.h"
#include "reviver/SetupLogins.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <utime.h>

namespace {

struct Library {
    QString database;
    QString login;
    QString password;
};

QString ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

class TestRestoreSetups : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_prefix;
    QByteArray m_clusterOdbc; // the cluster's data sources, as scripts/run.sh has them
    QStringList m_databases;
    QStringList m_roles;
    QMap<QString, Library> m_made;

    // scripts/create-databases.sh as scripts/run.sh runs it (the cluster's PG* variables, VEY_PG_DIR and
    // VEY_BUILD_DIR), with names of the test's own; "earlier" runs the script as earlier releases shipped it,
    // whose libraries are in use.
    bool MakeByScript(Library& lib, bool earlier)
    {
        const QString kind = earlier ? QStringLiteral("_dawny") : QStringLiteral("_skrypt");
        lib.database = m_prefix + kind;
        lib.login = m_prefix + kind + QStringLiteral("_vey");
        const QString opac = m_prefix + kind + QStringLiteral("_opac");
        m_databases << lib.database << lib.database + QStringLiteral("_bank") << lib.database + QStringLiteral("_repo")
                    << QStringLiteral("wzorzec_") + lib.database;
        m_roles << lib.login << opac << SetupLogins::OwnerRoleName(lib.database)
                << SetupLogins::OwnerRoleName(lib.database + QStringLiteral("_bank"))
                << SetupLogins::OwnerRoleName(lib.database + QStringLiteral("_repo"));
        const QString pgDir = m_dir.filePath(QStringLiteral("pg") + kind);
        QDir().mkpath(pgDir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEY_PG_DIR"), pgDir);
        env.insert(QStringLiteral("ODBCSYSINI"), QString::fromLocal8Bit(m_clusterOdbc));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("user-config")));
        env.insert(QStringLiteral("VEY_DATABASE"), lib.database);
        env.insert(QStringLiteral("VEY_LOGIN"), lib.login);
        env.insert(QStringLiteral("VEY_OPAC_LOGIN"), opac);
        env.insert(QStringLiteral("VEY_SOURCE_DIR"), QStringLiteral(VEY_SOURCE_DIR));
        QProcess script;
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(earlier ? QStringLiteral(VEY_SOURCE_DIR "/tests/support/data/earlier-create-databases.sh")
                             : QStringLiteral(VEY_SOURCE_DIR "/scripts/create-databases.sh"),
                     {});
        if (!script.waitForFinished(600000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            qWarning("create-databases.sh: %s", script.readAll().constData());
            return false;
        }
        lib.password = ReadFile(pgDir + QStringLiteral("/vey-password"));
        return !lib.password.isEmpty();
    }

    // The setup program's creation of a library database, and its program login.
    bool MakeBySetupProgram(Library& lib)
    {
        lib.database = m_prefix + QStringLiteral("_setup");
        lib.login = m_prefix + QStringLiteral("_prog");
        lib.password = QStringLiteral("Zażółć gęślą jaźń 7!");
        ProductDefaults defaults = ProductDefaults::MainRow();
        defaults.m_mainDsn = QStringLiteral("RSMAIN");
        defaults.m_opacLogin = m_prefix + QStringLiteral("_opac");
        defaults.m_opacPassword = QStringLiteral("Opac#Hasło1");
        m_databases << lib.database << QStringLiteral("wzorzec_") + lib.database;
        m_roles << lib.login << defaults.m_opacLogin << SetupLogins::OwnerRoleName(lib.database);
        SetupConnection c;
        c.m_appName = QStringLiteral("VEYLumetra");
        if (c.Connect(QStringLiteral("RSMAIN"), qEnvironmentVariable("PGUSER", QStringLiteral("postgres")), qEnvironmentVariable("PGPASSWORD")) != 0)
            return false;
        SetupLogins logins;
        logins.m_defaults = defaults;
        DatabaseTask task;
        task.m_defaults = defaults;
        task.SetConnection(&c);
        task.SetLogins(&logins);
        task.SetDatabase(lib.database);
        DatabaseTask::SetScriptFolder(QStringLiteral(VEY_SOURCE_DIR "/sql"));
        const int created = task.CreateOrAttachDatabase(QStringLiteral("vey2000"));
        DatabaseTask::SetScriptFolder(QString());
        if (created != 0) {
            qWarning("CreateOrAttachDatabase: %d", created);
            return false;
        }
        return task.CreateLoginAndUser(lib.database, lib.login, lib.password, task.GetServerProductVersion()) == 0;
    }

    // The library made the given way ("script", "earlier" or "setup"), made at the first call; an empty
    // password when it could not be made.
    Library Made(const QString& madeBy)
    {
        if (!m_made.contains(madeBy)) {
            Library lib;
            const bool made = madeBy == QLatin1String("setup") ? MakeBySetupProgram(lib)
                                                              : MakeByScript(lib, madeBy == QLatin1String("earlier"));
            if (!made)
                lib.password.clear();
            m_made.insert(madeBy, lib);
        }
        return m_made.value(madeBy);
    }

    // The first value of a query run in database by the login (the administrator when none is given):
    // "<refused>" when it may not connect, "<failed>" when the query fails.
    static QString ScalarIn(const QString& database, const QString& sql, const QString& login = QString(),
                           const QString& password = QString())
    {
        CSQLConnection c;
        c.SetDSN(TestDb::ConnectionString(database, login, password));
        QString out = QStringLiteral("<refused>");
        if (c.Open() && !Sql::Scalar(&c, sql, out))
            out = QStringLiteral("<failed>");
        c.Close();
        return out;
    }

    CVolumeArchiveParams Params(const Library& lib)
    {
        CVolumeArchiveParams p;
        p.databaseName = lib.database;
        p.fastPath = m_dir.filePath(QStringLiteral("fast")) + QLatin1Char('/');
        p.tempFolder = m_dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        p.sqlUser = lib.login;
        p.sqlPassword = lib.password;
        return p;
    }

    bool ExecAsProgram(const Library& lib, const QString& sql)
    {
        CSQLConnection c;
        c.SetDSN(TestDb::ConnectionString(lib.database, lib.login, lib.password));
        const bool ok = c.Open() && Sql::Exec(&c, sql);
        c.Close();
        return ok;
    }

    QString AsProgram(const Library& lib, const QString& sql) { return ScalarIn(lib.database, sql, lib.login, lib.password); }

    // The school's set-up for as long as it lives: no administrator login stored, none in the environment,
    // and a program started anew (no schema built in this run). The administrator's login as the tests keep
    // it comes back after.
    class SchoolSetup {
    public:
        explicit SchoolSetup(bool newRun) : m_password(qgetenv("PGPASSWORD"))
        {
            VeyApp().Profile().remove(QStringLiteral("Archiwizacja/AdminUser"));
            VeyApp().Profile().remove(QStringLiteral("Archiwizacja/AdminPasswd"));
            qunsetenv("PGPASSWORD");
            if (newRun)
                CArchiveDatabase::ForgetReferences();
        }
        ~SchoolSetup()
        {
            qputenv("PGPASSWORD", m_password);
            (void)CArchiveDatabase::SaveAdminLogin(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")), QString::fromLocal8Bit(m_password));
        }

    private:
        QByteArray m_password;
    };

    // A row that breaks two foreign keys (fk_wyst_tyt_kat_tytul, fk_wyst_tyt_opis), put in by hand as the
    // server's administrator with the triggers that keep the keys off; MendForeignKey takes it away again.
    static bool BreakForeignKey(const Library& lib)
    {
        CSQLConnection byHand;
        byHand.SetDSN(TestDb::ConnectionString(lib.database));
        QString error;
        const bool done = byHand.Open() && Sql::Exec(&byHand, QStringLiteral("SET session_replication_role = replica"), &error) &&
                          Sql::Exec(&byHand, QStringLiteral("INSERT INTO wyst_tyt VALUES (999999, 999998)"), &error);
        byHand.Close();
        if (!done)
            qWarning("%s", qPrintable(error));
        return done;
    }
    struct MendForeignKey {
        QString database;
        ~MendForeignKey() { (void)ScalarIn(database, QStringLiteral("DELETE FROM wyst_tyt WHERE wst_ktyt_id = 999999 RETURNING 1")); }
    };

    // An unattended "-ARCH -S" of the library with that login, as the command line runs it: whether it
    // succeeded (exit 0), its report.
    static bool ArchiveJob(const CVolumeArchiveParams& p, QString& report)
    {
        CArchiveWizard job;
        job.m_params = p;
        bool succeeded = false;
        report = job.RunQuickArchive(&succeeded);
        return succeeded;
    }
    // The library's archive runs with the server administrator's login, into a folder of their own.
    CVolumeArchiveParams AdminParams(const Library& lib, const QString& folder)
    {
        CVolumeArchiveParams p = Params(lib);
        p.fastPath = m_dir.filePath(folder) + QLatin1Char('/');
        QDir(p.fastPath).removeRecursively();
        p.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        p.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        return p;
    }
    // The first archive of the folder, made by "-ARCH -S" and dated days back: its path, empty when it was
    // not made alone (report says why).
    static QString GoodArchiveDatedBack(const CVolumeArchiveParams& p, QString& report)
    {
        if (!ArchiveJob(p, report))
            return QString();
        const QStringList archives = QDir(p.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files);
        if (archives.size() != 1)
            return QString();
        const QString path = p.fastPath + archives.first();
        const time_t older = time_t(QDateTime::currentDateTime().addDays(-3).toSecsSinceEpoch());
        utimbuf times{older, older};
        return utime(QFile::encodeName(path).constData(), &times) == 0 ? path : QString();
    }
    // The program's restore of the quick archive: whether it took it; shown, what it told the user.
    static bool Restored(const CVolumeArchiveParams& p, const QString& archive, QString& shown)
    {
        CArchiveDatabase restore(p);
        restore.m_showSqlError = [&](const QString& text) { shown = text; };
        restore.m_notify = [](const QString&, unsigned) { return 1; };
        return restore.RestoreQuickArchive(archive) == CArchiveDatabase::RestoreQuickOk;
    }
    // "-ARCH -D *" of the library's archives: what is left in the folder afterwards.
    static QStringList DeletionJob(const CVolumeArchiveParams& p)
    {
        CArchiveWizard job;
        job.m_params = p;
        bool succeeded = false;
        (void)job.DeleteOldQuickArchives(QStringLiteral("*"), &succeeded);
        return QDir(p.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        QVERIFY(m_dir.isValid());
        m_prefix = QStringLiteral("rs_%1_%2").arg(QString::number(QCoreApplication::applicationPid()),
                                                  QString::number(QRandomGenerator::global()->bounded(100000)));
        m_clusterOdbc = qgetenv("ODBCSYSINI");
        // The program's own data sources: the library's (host and port of the archive runs) and the setup
        // program's, both on the test cluster.
        QVERIFY(TestDb::WriteOdbcIni(m_dir.filePath(QStringLiteral("odbc")),
                                     {{QStringLiteral("VEY2000"), QStringLiteral("postgres")},
                                      {QStringLiteral("RSMAIN"), QStringLiteral("postgres")}}));
        qputenv("ODBCSYSINI", QFile::encodeName(m_dir.filePath(QStringLiteral("odbc"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
        QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG")));
        VeyApp().SetProfilePath(m_dir.filePath(QStringLiteral("VEYLumetra.ini")));
        VeySecret::SetKeyFilePath(m_dir.filePath(QStringLiteral("key")));
        // The administrator's login kept for the archive runs, as the settings sheet keeps it.
        QVERIFY(CArchiveDatabase::SaveAdminLogin(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                                 qEnvironmentVariable("PGPASSWORD")));
    }

    void cleanupTestCase()
    {
        for (const QString& db : std::as_const(m_databases))
            TestDb::DropDatabase(db);
        for (const QString& role : std::as_const(m_roles))
            TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
    }

    // The set-up a new user runs makes the library the setup program makes: each of its databases belongs
    // to a role of its own that cannot log in, lets in only the logins given it, and the program's login
    // works as that role; the schema's code is the same text, loaded by the same runner. Seen before any
    // restore, which gives a database rights of its own.
    void scriptMakesTheSetupProgramsLibrary()
    {
        const Library script = Made(QStringLiteral("script"));
        const Library setup = Made(QStringLiteral("setup"));
        QVERIFY(!script.password.isEmpty() && !setup.password.isEmpty());
        for (const QString& suffix : {QString(), QStringLiteral("_bank"), QStringLiteral("_repo")}) {
            const QString db = script.database + suffix;
            const QString owner = SetupLogins::OwnerRoleName(db);
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT r.rolname || ',' || r.rolcanlogin::int || ',' || "
                                                        "has_database_privilege('public', d.datname, 'CONNECT')::int || "
                                                        "has_database_privilege('public', d.datname, 'TEMPORARY')::int || ',' || "
                                                        "pg_has_role('%2', r.oid, 'MEMBER')::int FROM pg_database d "
                                                        "JOIN pg_roles r ON r.oid = d.datdba WHERE d.datname = '%1'")
                                             .arg(db, script.login)),
                     owner + QStringLiteral(",0,00,1"));
            // Every table, view, sequence and function of the scripts is the owner role's.
            QCOMPARE(ScalarIn(db, QStringLiteral("SELECT count(*) FROM (SELECT relowner AS o, oid, 'pg_class'::regclass AS k FROM pg_class "
                                                "WHERE relnamespace = 'public'::regnamespace UNION ALL SELECT proowner, oid, "
                                                "'pg_proc'::regclass FROM pg_proc WHERE pronamespace = 'public'::regnamespace) x "
                                                "WHERE pg_get_userbyid(o) <> '%1' AND NOT EXISTS (SELECT 1 FROM pg_depend d "
                                                "WHERE d.classid = x.k AND d.objid = x.oid AND d.deptype = 'e')")
                                 .arg(owner)),
                     QStringLiteral("0"));
        }
        const QString code = QStringLiteral("SELECT md5(string_agg(p.oid::regprocedure::text || ':' || p.prosrc, '|' ORDER BY "
                                            "p.oid::regprocedure::text)) FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace");
        const QString scriptCode = ScalarIn(script.database, code);
        QVERIFY(scriptCode.size() == 32);
        QCOMPARE(scriptCode, ScalarIn(setup.database, code));
    }

    void restoresFromItsOwnBackup_data()
    {
        QTest::addColumn<QString>("madeBy");
        QTest::addColumn<QString>("road");
        QTest::newRow("create-databases.sh, quick archive") << "script" << "quick";
        QTest::newRow("create-databases.sh, backup file") << "script" << "file";
        QTest::newRow("earlier create-databases.sh, quick archive") << "earlier" << "quick";
        QTest::newRow("earlier create-databases.sh, backup file") << "earlier" << "file";
        QTest::newRow("setup program, quick archive") << "setup" << "quick";
        QTest::newRow("setup program, backup file") << "setup" << "file";
    }

    void restoresFromItsOwnBackup()
    {
        QFETCH(QString, madeBy);
        QFETCH(QString, road);
        const Library lib = Made(madeBy);
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        const QString row = QStringLiteral("Zażółć gęślą jaźń, ") + road;
        QVERIFY(ExecAsProgram(lib, QStringLiteral("DELETE FROM opacusr WHERE id = 7; INSERT INTO opacusr VALUES (7, 7, '%1', 0, 0)").arg(row)));

        TestMessageBoxes boxes;
        CArchiveDatabase backup(Params(lib));
        QString report, archive;
        if (road == QLatin1String("quick")) {
            QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
            archive = backup.m_archivePath;
        } else {
            QVERIFY(backup.BackupDatabase(nullptr, true) > 0);
            archive = m_dir.filePath(QStringLiteral("kopia.bak"));
            QFile::remove(archive);
            QVERIFY(QFile::rename(backup.BackupPath(), archive));
        }
        QVERIFY(ExecAsProgram(lib, QStringLiteral("UPDATE opacusr SET nazim = 'po kopii' WHERE id = 7")));
        QCOMPARE(AsProgram(lib, QStringLiteral("SELECT nazim FROM opacusr WHERE id = 7")), QStringLiteral("po kopii"));

        CArchiveDatabase restore(Params(lib));
        QString shown;
        restore.m_showSqlError = [&](const QString& text) { shown = text; };
        restore.m_notify = [](const QString&, unsigned) { return 1; };
        if (road == QLatin1String("quick"))
            QVERIFY2(restore.RestoreQuickArchive(archive) == CArchiveDatabase::RestoreQuickOk, qPrintable(shown));
        else
            QVERIFY2(restore.RestoreDatabaseFromBackup(archive, nullptr) == 1, qPrintable(shown));
        QCOMPARE(AsProgram(lib, QStringLiteral("SELECT nazim FROM opacusr WHERE id = 7")), row);
        // The restored database has the rights of a new one: only the logins given it may connect.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT has_database_privilege('public', '%1', 'CONNECT')::int::text || "
                                                    "has_database_privilege('public', '%1', 'TEMPORARY')::int::text")
                                         .arg(lib.database)),
                 QStringLiteral("00"));
        QFile::remove(archive);
    }

    // A library made by scripts/create-databases.sh, run as a school runs it: an archive is reported good
    // on no path, with no login, unless the program's restore takes it, and the deletion of old archives
    // never takes the last archive known to restore. Each kind of object a school's administrator may
    // add to the library: F8 (the wizard's page) and "-ARCH -S" with the program's login and no
    // administrator's anywhere give a warning, a marked archive and exit 1; "-ARCH -S" with the
    // administrator's login refuses the library (no archive); F8 with the program's login once the run
    // has the program's schema built refuses it too; "-ARCH -D" after each keeps the archive made before
    // the object, and every archive reported good is then restored by the program.
    void schoolLibraryEveryPath_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused"); // the restore refuses the library with it
        QTest::newRow("nothing added") << QString() << false;
        QTest::newRow("index") << "CREATE INDEX ix_report ON opis (opis_rwyd)" << true;
        QTest::newRow("view") << "CREATE VIEW zz_view AS SELECT opis_id FROM opis" << true;
        QTest::newRow("function") << "CREATE FUNCTION zz_fn() RETURNS int LANGUAGE sql AS 'SELECT 1'" << true;
        QTest::newRow("trigger") << "CREATE FUNCTION zz_tg() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NEW; END$f$; "
                                    "CREATE TRIGGER zz_trigger BEFORE INSERT ON opacusr FOR EACH ROW EXECUTE FUNCTION zz_tg()"
                                 << true;
        QTest::newRow("comment") << "COMMENT ON TABLE opis IS 'opisy szkoły'" << true;
        QTest::newRow("schema") << "CREATE SCHEMA zz_school" << true;
        QTest::newRow("table with rows") << "CREATE TABLE zz_own (id int); INSERT INTO zz_own SELECT generate_series(1, 20)" << true;
        QTest::newRow("changed column") << "ALTER TABLE opacusr ALTER COLUMN proby TYPE bigint" << true;
        QTest::newRow("sequence") << "CREATE SEQUENCE zz_seq" << true;
        QTest::newRow("policy") << "ALTER TABLE opis ENABLE ROW LEVEL SECURITY; CREATE POLICY zz_policy ON opis USING (true)" << true;
        // An extension needs the server administrator.
        QTest::newRow("extension") << "RESET ROLE; CREATE EXTENSION unaccent" << true;
        QTest::newRow("default") << "ALTER TABLE opacusr ALTER COLUMN proby SET DEFAULT 7" << true;
        // Rights are never restored: the library's archive is the program's own with them.
        QTest::newRow("grant") << "GRANT SELECT ON opis TO PUBLIC" << false;
        QTest::newRow("default rights") << "ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO PUBLIC" << false;
    }

    void schoolLibraryEveryPath()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        TestMessageBoxes boxes;
        CVolumeArchiveParams program = Params(lib);
        program.fastPath = m_dir.filePath(QStringLiteral("school-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))) +
                           QLatin1Char('/');
        QDir(program.fastPath).removeRecursively();
        CVolumeArchiveParams admin = program;
        admin.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        admin.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        QVERIFY(ExecAsProgram(lib, QStringLiteral("DELETE FROM opacusr WHERE id = 9; INSERT INTO opacusr VALUES (9, 9, 'przed obiektem', 0, 0)")));

        // The archive known to restore, made before the object, dated days back.
        QStringList good;
        {
            CArchiveDatabase first(admin);
            QString report;
            QCOMPARE(first.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
            good << first.m_archivePath;
            const time_t older = time_t(QDateTime::currentDateTime().addDays(-3).toSecsSinceEpoch());
            utimbuf times{older, older};
            QCOMPARE(utime(QFile::encodeName(first.m_archivePath).constData(), &times), 0);
        }
        // Whatever way the row ends, the library goes on without the object (a restore below takes it away too).
        struct Undo {
            QString database;
            ~Undo()
            {
                CSQLConnection c;
                c.SetDSN(TestDb::ConnectionString(database));
                if (c.Open())
                    (void)Sql::Exec(&c, QStringLiteral("DROP INDEX IF EXISTS ix_report; DROP VIEW IF EXISTS zz_view; "
                                                       "DROP TRIGGER IF EXISTS zz_trigger ON opacusr; DROP FUNCTION IF EXISTS zz_tg(); "
                                                       "DROP FUNCTION IF EXISTS zz_fn(); COMMENT ON TABLE opis IS NULL; "
                                                       "DROP SCHEMA IF EXISTS zz_school; DROP TABLE IF EXISTS zz_own; "
                                                       "ALTER TABLE opacusr ALTER COLUMN proby TYPE integer; DROP SEQUENCE IF EXISTS zz_seq; "
                                                       "DROP POLICY IF EXISTS zz_policy ON opis; ALTER TABLE opis DISABLE ROW LEVEL SECURITY; "
                                                       "DROP EXTENSION IF EXISTS unaccent; ALTER TABLE opacusr ALTER COLUMN proby DROP DEFAULT; "
                                                       "REVOKE SELECT ON opis FROM PUBLIC; ALTER DEFAULT PRIVILEGES FOR ROLE %1 REVOKE SELECT "
                                                       "ON TABLES FROM PUBLIC")
                                                           .arg(SetupLogins::OwnerRoleName(database)));
                c.Close();
            }
        } undo{lib.database};
        if (!sql.isEmpty()) {
            CSQLConnection schoolAdmin;
            schoolAdmin.SetDSN(TestDb::ConnectionString(lib.database));
            QVERIFY(schoolAdmin.Open());
            QString error;
            QVERIFY2(Sql::Exec(&schoolAdmin, QStringLiteral("SET ROLE %1; %2").arg(SetupLogins::OwnerRoleName(lib.database), sql), &error),
                     qPrintable(error));
            schoolAdmin.Close();
        }
        const bool added = refused;
        const QString unchecked = QStringLiteral("nie sprawdzono, czy program je odtworzy");
        const auto stillThere = [&](const QStringList& left) {
            for (const QString& archive : std::as_const(good))
                if (left.contains(QFileInfo(archive).fileName()))
                    return true;
            return false;
        };
        // The archives a run added to the folder that are reported good.
        const auto addedGood = [&](const QStringList& before) {
            for (const QString& name : QDir(program.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files))
                if (!before.contains(name) && !QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(program.fastPath + name)))
                    good << program.fastPath + name;
        };
        {
            SchoolSetup school(true);
            // F8, as the wizard's page runs it, in a program started anew: the program's login builds the
            // program's schema itself and checks the archive with it.
            CArchiveDatabase f8(program);
            QString report;
            QCOMPARE(f8.RunQuickArchive(report, false), int(added ? CArchiveDatabase::QuickRestoreRefused : CArchiveDatabase::QuickOk));
            QVERIFY2(!report.contains(unchecked), qPrintable(report));
            if (added) {
                QVERIFY2(report.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu")), qPrintable(report));
            } else {
                QVERIFY2(report.contains(QStringLiteral("pomyślnie")), qPrintable(report));
                QVERIFY(!QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(f8.m_archivePath)));
                QCOMPARE(AsProgram(lib, QStringLiteral("SELECT BH_FILE FROM BACKUP_HISTORY WHERE BH_TYPE = 'D' ORDER BY BH_ID DESC LIMIT 1")),
                         QFileInfo(f8.m_archivePath).fileName());
                good << f8.m_archivePath;
            }
            QVERIFY(stillThere(DeletionJob(program)));
        }
        {
            // "-ARCH -S" with the program's login, as a new process runs it (nothing of the schema built in
            // this run): exit 0 only for an archive the restore takes.
            SchoolSetup school(true);
            QString report;
            const QStringList before = QDir(program.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files);
            QCOMPARE(ArchiveJob(program, report), !added);
            QVERIFY2(!report.contains(unchecked), qPrintable(report));
            addedGood(before);
            QVERIFY(stillThere(DeletionJob(program)));
        }
        // "-ARCH -S" with the administrator's login: the object refuses the library; nothing added, good.
        QString report;
        const QStringList before = QDir(program.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files);
        QCOMPARE(ArchiveJob(admin, report), !added);
        QStringList after = QDir(program.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files);
        if (added) {
            QVERIFY2(report.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu")), qPrintable(report));
            QCOMPARE(after, before);
        } else {
            for (const QString& name : std::as_const(after))
                if (!before.contains(name))
                    good << program.fastPath + name;
        }
        QVERIFY(stillThere(DeletionJob(program)));
        // F8 with the program's login once this run of the program has built its schema: checked.
        {
            SchoolSetup school(false);
            CArchiveDatabase f8(program);
            report.clear();
            const int result = f8.RunQuickArchive(report, false);
            QCOMPARE(result, int(added ? CArchiveDatabase::QuickRestoreRefused : CArchiveDatabase::QuickOk));
            if (!added)
                good << f8.m_archivePath;
        }
        after = DeletionJob(program);
        QVERIFY(stillThere(after));

        // Every archive reported good that is left is restored by the program (with the administrator's
        // login stored, as the restore asks for it): the library as it was before the object.
        for (const QString& archive : std::as_const(good)) {
            if (!after.contains(QFileInfo(archive).fileName()))
                continue;
            CArchiveDatabase restore(program);
            QString shown;
            restore.m_showSqlError = [&](const QString& text) { shown = text; };
            restore.m_notify = [](const QString&, unsigned) { return 1; };
            QVERIFY2(restore.RestoreQuickArchive(archive) == CArchiveDatabase::RestoreQuickOk, qPrintable(archive + QLatin1Char(' ') + shown));
            QCOMPARE(AsProgram(lib, QStringLiteral("SELECT nazim FROM opacusr WHERE id = 9")), QStringLiteral("przed obiektem"));
        }
        QDir(program.fastPath).removeRecursively();
    }

    // A library whose data pass the restore's limit of the settings once decompressed ([Archiwizacja]
    // MaxRestoreDataMB, which the restore holds every archive to before it writes anything): F8 and
    // "-ARCH -S", with the administrator's login (the restore's check runs), never report its archive good:
    // a warning that names the setting, the mark, exit 1, and "-ARCH -D" keeps the archive made before.
    // The restore refuses the new archive and takes the one reported good.
    void dataPastRestoreLimit()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        const CVolumeArchiveParams admin = AdminParams(lib, QStringLiteral("over-limit"));
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("MaxRestoreDataMB"), QStringLiteral("1")));
        struct Undo {
            Library lib;
            ~Undo()
            {
                VeyApp().Profile().remove(QStringLiteral("Archiwizacja/MaxRestoreDataMB"));
                CSQLConnection c;
                c.SetDSN(TestDb::ConnectionString(lib.database, lib.login, lib.password));
                if (c.Open())
                    (void)Sql::Exec(&c, QStringLiteral("DELETE FROM opacusr WHERE id > 100000"));
                c.Close();
            }
        } undo{lib};
        const QString before = AsProgram(lib, QStringLiteral("SELECT count(*) FROM opacusr"));

        QString report;
        const QString good = GoodArchiveDatedBack(admin, report);
        QVERIFY2(!good.isEmpty(), qPrintable(report));

        QVERIFY(ExecAsProgram(lib, QStringLiteral("INSERT INTO opacusr SELECT 100000 + g, 0, 'czytelnik ' || md5(g::text), 0, 0 "
                                                  "FROM generate_series(1, 30000) g")));
        const QString setting = QStringLiteral("[Archiwizacja] MaxRestoreDataMB");
        CArchiveDatabase f8(admin);
        report.clear();
        QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickUnchecked));
        const QString last = report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).last();
        QVERIFY2(last.contains(setting) && last.contains(QStringLiteral("starsze archiwa pozostają")), qPrintable(last));
        QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(f8.m_archivePath)));
        QVERIFY(DeletionJob(admin).contains(QFileInfo(good).fileName()));
        QVERIFY(!ArchiveJob(admin, report));
        QVERIFY2(report.contains(setting), qPrintable(report));
        QVERIFY(DeletionJob(admin).contains(QFileInfo(good).fileName()));

        // The oracle: the restore refuses the archive over the limit and takes the one reported good.
        QString shown;
        QVERIFY(!Restored(admin, f8.m_archivePath, shown));
        QVERIFY2(shown.contains(setting), qPrintable(shown));
        QVERIFY2(Restored(admin, good, shown), qPrintable(shown));
        QCOMPARE(AsProgram(lib, QStringLiteral("SELECT count(*) FROM opacusr")), before);
        QDir(admin.fastPath).removeRecursively();
    }

    // The backup wizard (F8's command and the start-up's forced backup run it) in the school's set-up, in a
    // program started anew: the program's login checks the archive against the restore. A library the
    // restore takes: the run page says all went well, Next and Finish; one with a foreign key broken by
    // hand: the archive is written but not called good (the steps done, the status says the program will
    // not restore it, the warning names the key), and the wizard ends with Finish, not with Cancel alone.
    // The archive reported good is restored by the program. A key the check cannot read (another session's
    // temporary table with a key of its own, which no dump holds): the archive is written and called
    // unchecked, not one the program will not restore; the restore takes it.
    void schoolWizard_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("library as made") << QStringLiteral("as made");
        QTest::newRow("foreign key broken") << QStringLiteral("key broken");
        QTest::newRow("a key the check cannot read") << QStringLiteral("key unread");
    }

    void schoolWizard()
    {
        QFETCH(QString, library);
        const bool brokenKey = library == QLatin1String("key broken");
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        CVolumeArchiveParams program = Params(lib);
        program.fastPath = m_dir.filePath(QStringLiteral("school-wizard")) + QLatin1Char('/');
        QDir(program.fastPath).removeRecursively();
        const MendForeignKey undo{lib.database};
        if (brokenKey)
            QVERIFY(BreakForeignKey(lib));
        // A workstation's session, open through the backup, with temporary tables of its own joined by a key.
        CSQLConnection workstation;
        if (library == QLatin1String("key unread")) {
            workstation.SetDSN(TestDb::ConnectionString(lib.database, lib.login, lib.password));
            QVERIFY(workstation.Open());
            QVERIFY(Sql::Exec(&workstation, QStringLiteral("CREATE TEMP TABLE zz_wybor (id integer PRIMARY KEY); CREATE TEMP TABLE "
                                                           "zz_wiersz (wybor integer REFERENCES zz_wybor); INSERT INTO zz_wybor "
                                                           "VALUES (1); INSERT INTO zz_wiersz VALUES (1)")));
        }
        QString status;
        bool nextEnabled = false, finishEnabled = false;
        TestMessageBoxes boxes;
        {
            SchoolSetup school(true);
            CArchiveWizard wizard;
            wizard.m_params = program;
            QTimer::singleShot(0, [&] {
                CWizardDlg* w = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<CWizardDlg*>(QApplication::activeModalWidget())) != nullptr, 5000);
                w->m_nextButton->click();
                w->m_nextButton->click();
                QTRY_VERIFY_WITH_TIMEOUT(w->m_nextButton->isEnabled() || w->m_finishButton->isEnabled() || w->m_cancelButton->isEnabled(),
                                         180000);
                status = dynamic_cast<CQuickArchiveRunPage*>(w->GetPage(2))->m_status->text();
                nextEnabled = w->m_nextButton->isEnabled();
                finishEnabled = w->m_finishButton->isEnabled();
                if (nextEnabled)
                    w->m_nextButton->click();
                if (w->m_finishButton->isEnabled())
                    w->m_finishButton->click();
                else
                    w->done(CWizardDlg::kCancel);
            });
            QVERIFY(wizard.RunBackup(nullptr));
        }
        workstation.Close();
        const QStringList archives = QDir(program.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        const QString archive = program.fastPath + archives.first();
        QString shown;
        if (library == QLatin1String("key unread")) {
            QCOMPARE(status, QStringLiteral("Archiwum zostało zapisane, ale nie sprawdzono, czy program je odtworzy."));
            QVERIFY(!nextEnabled && finishEnabled);
            QVERIFY2(boxes.anyContains(QStringLiteral("nie sprawdzono kluczy obcych")) &&
                         !boxes.anyContains(QStringLiteral("program go nie odtworzy")),
                     qPrintable(boxes.texts().join(QLatin1Char('|'))));
            QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(archive)));
            QVERIFY2(Restored(program, archive, shown), qPrintable(shown));
        } else if (brokenKey) {
            QCOMPARE(status, QStringLiteral("Archiwum zostało zapisane, ale program go nie odtworzy."));
            QVERIFY(!nextEnabled && finishEnabled);
            QVERIFY2(boxes.anyContains(QStringLiteral("fk_wyst_tyt_kat_tytul")), qPrintable(boxes.texts().join(QLatin1Char('|'))));
            QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(archive)));
            QVERIFY(!Restored(program, archive, shown));
            QVERIFY2(shown.contains(QStringLiteral("fk_wyst_tyt_kat_tytul")), qPrintable(shown));
        } else {
            QCOMPARE(status, QStringLiteral("Wszystkie operacje zakończyły się sukcesem. Naciśnij klawisz Następny w celu kontynuacji"));
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(QLatin1Char('|'))));
            QVERIFY(!QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(archive)));
            QVERIFY2(Restored(program, archive, shown), qPrintable(shown));
        }
        QDir(program.fastPath).removeRecursively();
    }

    // The program's login is the server's administrator ([MSSQL] UserName=postgres): the restore refuses
    // every archive while it is, so F8 and "-ARCH -S" never report one good (a warning that names the
    // login, the mark, exit 1) and "-ARCH -D" keeps the archive made before. The restore refuses the new
    // archive as it said, and takes the one reported good once the program has its own login again.
    void programLoginWithServerAdminRights()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        const CVolumeArchiveParams admin = AdminParams(lib, QStringLiteral("admin-login"));
        QString report;
        const QString good = GoodArchiveDatedBack(admin, report);
        QVERIFY2(!good.isEmpty(), qPrintable(report));
        struct Undo {
            QString login;
            ~Undo() { (void)VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), login); }
        } undo{lib.login};
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), admin.sqlUser));

        const QString refused = QStringLiteral("ma uprawnienia administratora serwera");
        CArchiveDatabase f8(admin);
        report.clear();
        QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickUnchecked));
        const QString last = report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).last();
        QVERIFY2(last.contains(refused) && last.contains(QStringLiteral("program go nie odtworzy")) && !report.contains(QStringLiteral("pomyślnie")),
                 qPrintable(report));
        QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(f8.m_archivePath)));
        QVERIFY(DeletionJob(admin).contains(QFileInfo(good).fileName()));
        QVERIFY(!ArchiveJob(admin, report));
        QVERIFY2(report.contains(refused), qPrintable(report));
        QVERIFY(DeletionJob(admin).contains(QFileInfo(good).fileName()));

        // The oracle: the restore refuses while the login is the administrator's, and takes the good one after.
        QString shown;
        QVERIFY(!Restored(admin, f8.m_archivePath, shown));
        QVERIFY2(shown.contains(refused), qPrintable(shown));
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        QVERIFY2(Restored(admin, good, shown), qPrintable(shown));
        QDir(admin.fastPath).removeRecursively();
    }

    // Rows that break a foreign key, put in by hand with the triggers off: pg_restore makes the key once the
    // rows are in and refuses them, so no backup reports such an archive good, whatever the login: F8 and
    // "-ARCH -S" with the program's login in the school's set-up and "-ARCH -S" with the administrator's
    // warn with the key and the rows named, mark the archive and exit 1; "-ARCH -D" after each keeps the
    // archive made before, which the restore takes (the new one it refuses).
    void brokenForeignKey()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        const CVolumeArchiveParams admin = AdminParams(lib, QStringLiteral("broken-key"));
        CVolumeArchiveParams program = Params(lib);
        program.fastPath = admin.fastPath;
        QString report;
        const QString good = GoodArchiveDatedBack(admin, report);
        QVERIFY2(!good.isEmpty(), qPrintable(report));
        const MendForeignKey undo{lib.database};
        QVERIFY(BreakForeignKey(lib));

        const auto named = [](const QString& text) {
            return text.contains(QStringLiteral("fk_wyst_tyt_kat_tytul")) && text.contains(QStringLiteral("999999")) &&
                   text.contains(QStringLiteral("program go nie odtworzy")) && !text.contains(QStringLiteral("pomyślnie"));
        };
        QStringList archives;
        {
            SchoolSetup school(true);
            CArchiveDatabase f8(program);
            QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickUnchecked));
            QVERIFY2(named(report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).last()), qPrintable(report));
            QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(f8.m_archivePath)));
            archives << f8.m_archivePath;
            QVERIFY(DeletionJob(program).contains(QFileInfo(good).fileName()));
        }
        {
            SchoolSetup school(true);
            QVERIFY(!ArchiveJob(program, report));
            QVERIFY2(named(report), qPrintable(report));
            QVERIFY(DeletionJob(program).contains(QFileInfo(good).fileName()));
        }
        QVERIFY(!ArchiveJob(admin, report));
        QVERIFY2(named(report), qPrintable(report));
        QVERIFY(DeletionJob(admin).contains(QFileInfo(good).fileName()));

        // The oracle: the restore refuses the new archive on that key and takes the one reported good.
        QString shown;
        QVERIFY(!Restored(admin, archives.first(), shown));
        QVERIFY2(shown.contains(QStringLiteral("fk_wyst_tyt_kat_tytul")), qPrintable(shown));
        QVERIFY2(Restored(admin, good, shown), qPrintable(shown));
        QCOMPARE(ScalarIn(lib.database, QStringLiteral("SELECT count(*) FROM wyst_tyt WHERE wst_ktyt_id = 999999")), QStringLiteral("0"));
        QDir(admin.fastPath).removeRecursively();
    }

    // The schema the program's login keeps for its checks (wzorzec_<database>, its own) changed by hand to
    // match an object added to the library: the restore builds its schema anew from the script and refuses
    // such an archive, so F8 in the school's set-up, in a new run of the program, refuses it too (it named
    // it good before); the kept one is built again, and the next F8 without the object is good and restores.
    void keptReferenceChangedByHand()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        CVolumeArchiveParams program = Params(lib);
        program.fastPath = m_dir.filePath(QStringLiteral("kept-changed")) + QLatin1Char('/');
        QDir(program.fastPath).removeRecursively();
        const QString kept = QStringLiteral("wzorzec_") + lib.database;
        const QString object = QStringLiteral("CREATE TABLE zz_dopisana (id integer PRIMARY KEY)");
        // Added to the library as the schools add objects: by the administrator, as the database's owner.
        const auto inLibrary = [&lib](const QString& sql) {
            CSQLConnection schoolAdmin;
            schoolAdmin.SetDSN(TestDb::ConnectionString(lib.database));
            const bool done =
                schoolAdmin.Open() &&
                Sql::Exec(&schoolAdmin, QStringLiteral("SET ROLE %1; %2").arg(SetupLogins::OwnerRoleName(lib.database), sql));
            schoolAdmin.Close();
            return done;
        };
        struct Undo {
            QString database;
            ~Undo() { (void)ScalarIn(database, QStringLiteral("DROP TABLE IF EXISTS zz_dopisana; SELECT 1")); }
        } undo{lib.database};
        QString report;
        {
            SchoolSetup school(true);
            CArchiveDatabase f8(program);
            QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickOk));
        }
        CSQLConnection byProgram;
        byProgram.SetDSN(TestDb::ConnectionString(kept, lib.login, lib.password));
        QVERIFY(byProgram.Open());
        QVERIFY(Sql::Exec(&byProgram, object));
        byProgram.Close();
        QVERIFY(inLibrary(object));

        {
            SchoolSetup school(true);
            CArchiveDatabase f8(program);
            report.clear();
            QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickRestoreRefused));
            QVERIFY2(report.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu")) &&
                         report.contains(QStringLiteral("zz_dopisana")) && !report.contains(QStringLiteral("pomyślnie")),
                     qPrintable(report));
        }
        QCOMPARE(ScalarIn(kept, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'zz_dopisana'")), QStringLiteral("0"));
        QVERIFY(inLibrary(QStringLiteral("DROP TABLE zz_dopisana")));
        QString good;
        {
            SchoolSetup school(true);
            CArchiveDatabase f8(program);
            report.clear();
            QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickOk));
            good = f8.m_archivePath;
        }
        // The oracle: the restore takes the one reported good (an added table it refuses: schoolLibraryEveryPath).
        CVolumeArchiveParams admin = program;
        admin.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        admin.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        QString shown;
        QVERIFY2(Restored(admin, good, shown), qPrintable(shown));
        QDir(program.fastPath).removeRecursively();
    }

    // The schema the program's login keeps for its checks stands for the script and the collation of the
    // library it was built for: kept from one check to the next while the library's collation is the same,
    // built again under its own when a library of that name was made anew under another (the setup
    // program's repair, a move to a new server); the archive is checked against it.
    void keptReferenceFollowsTheLibrarysCollation()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        const QString name = m_prefix + QStringLiteral("_kolacja");
        const QString kept = QStringLiteral("wzorzec_") + name;
        m_databases << name << kept;
        const QString dump = m_dir.filePath(QStringLiteral("kolacja.bak"));
        PgTarget admin;
        admin.host = qEnvironmentVariable("PGHOST");
        admin.port = qEnvironmentVariable("PGPORT");
        admin.user = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        admin.password = qEnvironmentVariable("PGPASSWORD");
        admin.database = lib.database;
        const PgTools::Result dumped = PgTools::Dump(admin, dump);
        QVERIFY2(dumped.ok(), qPrintable(dumped.errors));
        const QString locale = QStringLiteral("SELECT datlocprovider::text || '|' || datcollate || '|' || COALESCE(daticulocale, '') FROM "
                                              "pg_database WHERE datname = '%1'");
        const QString keptOid = QStringLiteral("SELECT oid FROM pg_database WHERE datname = '%1'").arg(kept);
        QString before, lastCollation;
        const std::pair<const char*, const char*> collations[] = {
            {"LOCALE_PROVIDER libc LOCALE 'C'", "c|C|"},
            {"LOCALE_PROVIDER libc LOCALE 'C'", "c|C|"},
            {"LOCALE_PROVIDER libc LOCALE 'C.UTF-8'", "c|C.UTF-8|"},
            {"LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8'", "i|C.UTF-8|pl-PL"}};
        for (const auto& [options, collation] : collations) {
            QVERIFY(TestDb::AdminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(name)));
            QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 %2").arg(name, QLatin1String(options))));
            QCOMPARE(TestDb::AdminScalar(locale.arg(name)), QString::fromLatin1(collation));
            int took = -2;
            {
                SchoolSetup school(true);
                CVolumeArchiveParams p = Params(lib);
                p.databaseName = name;
                CArchiveDatabase check(p);
                check.m_loginUser = lib.login;
                check.m_loginPassword = lib.password;
                took = check.RestoreWouldTake(dump);
            }
            QCOMPARE(TestDb::AdminScalar(locale.arg(kept)), QString::fromLatin1(collation));
            QCOMPARE(took, 0);
            // The same collation as the check before: the schema kept then, not built again.
            const QString now = TestDb::AdminScalar(keptOid);
            QVERIFY(!now.isEmpty());
            QCOMPARE(now == before, lastCollation == QLatin1String(collation));
            before = now;
            lastCollation = QLatin1String(collation);
        }
        QFile::remove(dump);
    }

    // The nightly "-ARCH -S" with the program's own login in a process of its own, as the school's scheduler
    // starts it: no administrator's login stored and no password in its environment, and the kept schema
    // gone (the first night after the set-up): the job builds the schema itself, checks the archive and
    // exits 0 with the archive reported good and not marked; the restore takes it.
    void nightlyJobOwnProcess()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        TestDb::DropDatabase(QStringLiteral("wzorzec_") + lib.database);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config"))));
        QFile ini(home.filePath(QStringLiteral(".config/VEYLumetra.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[MSSQL]\nSQLServerLocalization=local\nUserName=" + lib.login.toUtf8() + "\n");
        ini.close();
        QFile passwordFile(home.filePath(QStringLiteral("haslo")));
        QVERIFY(passwordFile.open(QIODevice::WriteOnly));
        passwordFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        passwordFile.write(lib.password.toUtf8() + "\n");
        passwordFile.close();
        const QString folder = m_dir.filePath(QStringLiteral("nightly"));
        QDir(folder).removeRecursively();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PGPASSWORD", "PGUSER", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        QProcess job;
        job.setProcessEnvironment(env);
        job.setProcessChannelMode(QProcess::MergedChannels);
        job.start(QStringLiteral(VEY_PROGRAM), {QStringLiteral("-ARCH"), QStringLiteral("-S"), QStringLiteral("-A"), folder,
                                               QStringLiteral("-U"), lib.login, QStringLiteral("-HFILE"), passwordFile.fileName(),
                                               QStringLiteral("-DB"), lib.database});
        QVERIFY(job.waitForFinished(300000));
        const QString output = QString::fromUtf8(job.readAll());
        QVERIFY2(job.exitStatus() == QProcess::NormalExit && job.exitCode() == 0 && output.contains(QStringLiteral("pomyślnie")),
                 qPrintable(output));
        const QStringList archives = QDir(folder).entryList({QStringLiteral("*.bkc")}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        const QString archive = folder + QLatin1Char('/') + archives.first();
        QVERIFY(!QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(archive)));
        QCOMPARE(ScalarIn(QStringLiteral("postgres"), QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = '%1'")
                                                          .arg(QStringLiteral("wzorzec_") + lib.database)),
                 lib.login);
        // The oracle: the restore takes it.
        CVolumeArchiveParams admin = Params(lib);
        admin.fastPath = folder + QLatin1Char('/');
        admin.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        admin.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        QString shown;
        QVERIFY2(Restored(admin, archive, shown), qPrintable(shown));
        QDir(folder).removeRecursively();
    }

    // The library's version row (PARAM 11) deleted after the program logged in: the restore refuses an
    // archive of it, so F8 with the administrator's login does not report it good (a warning, the mark) and
    // "-ARCH -D" keeps the archive made before; that one restores, the row with it.
    void versionRowGone()
    {
        const Library lib = Made(QStringLiteral("script"));
        QVERIFY(!lib.password.isEmpty());
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), lib.login));
        const CVolumeArchiveParams admin = AdminParams(lib, QStringLiteral("no-version"));
        const QString row = ScalarIn(lib.database, QStringLiteral("SELECT row_to_json(p)::text FROM param p WHERE par_id = 11"));
        QVERIFY(row.startsWith(QLatin1Char('{')));
        struct Undo {
            QString database, row;
            ~Undo()
            {
                (void)ScalarIn(database, QStringLiteral("INSERT INTO param SELECT * FROM json_populate_record(NULL::param, %1) "
                                                        "WHERE NOT EXISTS (SELECT 1 FROM param WHERE par_id = 11) RETURNING 1")
                                             .arg(Sql::QuoteLiteral(row)));
            }
        } undo{lib.database, row};

        QString report;
        const QString good = GoodArchiveDatedBack(admin, report);
        QVERIFY2(!good.isEmpty(), qPrintable(report));

        QCOMPARE(ScalarIn(lib.database, QStringLiteral("DELETE FROM param WHERE par_id = 11 RETURNING 1")), QStringLiteral("1"));
        CArchiveDatabase f8(admin);
        report.clear();
        QCOMPARE(f8.RunQuickArchive(report, false), int(CArchiveDatabase::QuickUnchecked));
        QVERIFY2(report.contains(QStringLiteral("PARAM 11")), qPrintable(report));
        QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(f8.m_archivePath)));
        QVERIFY(DeletionJob(admin).contains(QFileInfo(good).fileName()));

        // The oracle: the restore refuses the new archive and takes the one made before.
        QString shown;
        QVERIFY(!Restored(admin, f8.m_archivePath, shown));
        QVERIFY2(shown.contains(QStringLiteral("PARAM 11")), qPrintable(shown));
        QVERIFY2(Restored(admin, good, shown), qPrintable(shown));
        QCOMPARE(ScalarIn(lib.database, QStringLiteral("SELECT count(*) FROM param WHERE par_id = 11")), QStringLiteral("1"));
        QDir(admin.fastPath).removeRecursively();
    }
};

QTEST_MAIN(TestRestoreSetups)
#include "tst_restore_setups.moc"
