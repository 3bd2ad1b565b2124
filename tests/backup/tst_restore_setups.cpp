// A library restores from its own backup whichever way its database was made: by
// scripts/create-databases.sh run as scripts/run.sh runs it (and as earlier releases shipped it), and by the
// setup program's creation. Each is
// backed up and restored by the archive wizards' engine, as the program's login: the quick archive (the
// unattended archive run makes the same) and the backup file that a folder archive carries; a row written
// before the backup comes back, and the restored database is closed to logins it was not given to.
#include "backup/CArchiveDatabase.h"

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

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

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
        m_databases << lib.database << lib.database + QStringLiteral("_bank") << lib.database + QStringLiteral("_repo");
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
        m_databases << lib.database;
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
};

QTEST_MAIN(TestRestoreSetups)
#include "tst_restore_setups.moc"
