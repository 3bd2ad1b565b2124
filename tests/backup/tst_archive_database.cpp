// The database side of the archive runs on the test cluster: a quick archive restored into a scratch
// database gives the same table contents; a damaged archive and a database in use are refused and
// leave the database as it was; the deletion of old archives; the version check of the unattended run;
// the password file of the dump and restore programs.
#include "backup/CArchiveDatabase.h"
#include "backup/PgTools.h"

#include "db/AppContext.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "db/VeySecret.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <utime.h>

namespace {

const char* const kProgramRole = "vey_arch_prog";
const char* const kProgramPassword = "Haslo-programu-1";

// Every table of the public schema (BACKUP_HISTORY aside) with a digest of its rows.
QMap<QString, QString> TableDigests(CSQLConnection& c)
{
    QMap<QString, QString> out;
    QList<QStringList> tables;
    if (!Sql::Rows(&c, QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"), tables))
        return out;
    for (const QStringList& t : tables) {
        if (t[0].compare(QLatin1String("backup_history"), Qt::CaseInsensitive) == 0)
            continue;
        QString digest;
        (void)Sql::Scalar(&c,
                          QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(x::text, '|' ORDER BY x::text)), '') "
                                         "FROM %1 x")
                              .arg(t[0]),
                          digest);
        out.insert(t[0], digest);
    }
    return out;
}

// A folder of stand-ins for the server's programs, put first by PGBIN for the length of a test.
class ProgramStubs {
public:
    ProgramStubs() : m_saved(qgetenv("PGBIN")) {}
    ~ProgramStubs()
    {
        if (m_saved.isEmpty())
            qunsetenv("PGBIN");
        else
            qputenv("PGBIN", m_saved);
    }
    bool add(const QString& name, const QByteArray& script)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PGBIN", m_dir.path().toLocal8Bit());
        return true;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

// The server's own program, whatever PGBIN says.
QString RealProgram(const QString& name)
{
    const QString server = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
    return QFileInfo(server).isExecutable() ? server : QStandardPaths::findExecutable(name);
}

// A dump of the database in the custom format (the superuser's login).
bool DumpTo(const QString& database, const QString& file)
{
    PgTarget t;
    t.host = qEnvironmentVariable("PGHOST");
    t.port = qEnvironmentVariable("PGPORT");
    t.user = qEnvironmentVariable("PGUSER");
    t.password = qEnvironmentVariable("PGPASSWORD");
    t.database = database;
    return PgTools::Dump(t, file).ok();
}

// An index whose entries no longer match its table: the indexed function is redefined after the index
// was built (the rows hold 1, 2, 3; the function now gives 1 for every row).
const char* const kCorruptIndexSql =
    "CREATE FUNCTION zz_key(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1'; "
    "CREATE TABLE zz_keyed (id int); INSERT INTO zz_keyed VALUES (1), (2), (3); "
    "CREATE UNIQUE INDEX zz_keyed_key ON zz_keyed (zz_key(id)); "
    "CREATE OR REPLACE FUNCTION zz_key(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT 1'";

} // namespace

class TestArchiveDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    CVolumeArchiveParams Params(const QString& database)
    {
        CVolumeArchiveParams p;
        p.databaseName = database;
        p.fastPath = m_dir.filePath(QStringLiteral("fast")) + QLatin1Char('/');
        p.tempFolder = m_dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        p.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        p.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        return p;
    }
    // A restore's parameters: the program's own login.
    CVolumeArchiveParams RestoreParams(const QString& database)
    {
        CVolumeArchiveParams p = Params(database);
        p.sqlUser = QString::fromLatin1(kProgramRole);
        p.sqlPassword = QString::fromLatin1(kProgramPassword);
        return p;
    }

private slots:
    void initTestCase()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG")));
        VeyApp().SetProfilePath(m_dir.filePath(QStringLiteral("VEYLumetra.ini")));
        VeySecret::SetKeyFilePath(m_dir.filePath(QStringLiteral("key")));
        QVERIFY(CArchiveDatabase::SaveAdminLogin(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                                 qEnvironmentVariable("PGPASSWORD")));
        // The stored password is never in clear.
        QVERIFY(!VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("AdminPasswd"))
                     .contains(qEnvironmentVariable("PGPASSWORD")));
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), QString::fromLatin1(kProgramRole)));
        TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                         "CREATE ROLE %1 LOGIN; END IF; END$$; ALTER ROLE %1 PASSWORD '%2'")
                              .arg(QString::fromLatin1(kProgramRole), QString::fromLatin1(kProgramPassword)));
        // The setup program's way: the database belongs to a role without login that the program's login acts as.
        TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vey_arch_owner') THEN "
                                         "CREATE ROLE vey_arch_owner NOLOGIN; END IF; END$$; GRANT vey_arch_owner TO %1")
                              .arg(QString::fromLatin1(kProgramRole)));
    }

    void passwordFileLine()
    {
        PgTarget t;
        t.host = QStringLiteral("127.0.0.1");
        t.port = QStringLiteral("5432");
        t.user = QStringLiteral("a:b");
        t.password = QStringLiteral("p\\w:x");
        QCOMPARE(PgTools::PassFileLine(t), QStringLiteral("127.0.0.1:5432:*:a\\:b:p\\\\w\\:x\n"));
    }

    // Backup, quick archive, restore into a scratch database: the same contents; both runs recorded.
    void quickArchiveRestoresIdenticalContents()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_src"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(QStringLiteral("CREATE TABLE zz_probe (id int PRIMARY KEY, txt text); "
                                           "INSERT INTO zz_probe SELECT g, 'Zażółć gęślą jaźń ' || g FROM generate_series(1, 500) g; "
                                           "UPDATE PARAM SET PAR_CHR = 'kopia' WHERE PAR_ID = 12")));
        TestMessageBoxes boxes;
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QVERIFY2(report.endsWith(QStringLiteral("Operacja składowania bazy przebiegła pomyślnie!")), qPrintable(report));
        const QString name = QFileInfo(backup.m_archivePath).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^vey227[0-9A-F]{8}\\.bkc$")).match(name).hasMatch(), qPrintable(name));
        QCOMPARE(QFileInfo(backup.m_archivePath).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("1"));
        // Nothing is left in the work folder or beside the archive.
        QCOMPARE(QDir(Params(source.name()).tempFolder).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(Params(source.name()).fastPath).entryList(QDir::Files), QStringList{name});

        const QString scratch = source.name() + QStringLiteral("_kopia");
        TestDb::DropDatabase(scratch);
        CArchiveDatabase restore(RestoreParams(scratch));
        QCOMPARE(restore.RestoreQuickArchive(backup.m_archivePath), int(CArchiveDatabase::RestoreQuickOk));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(QLatin1Char('|'))));
        CSQLConnection copy;
        copy.SetDSN(TestDb::ConnectionString(scratch));
        QVERIFY(copy.Open());
        QMap<QString, QString> a = TableDigests(source.connection());
        QMap<QString, QString> b = TableDigests(copy);
        QVERIFY(a.size() > 10);
        QCOMPARE(b, a);
        QString restored;
        QVERIFY(Sql::Scalar(&copy, QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'R'"), restored));
        QCOMPARE(restored, QStringLiteral("1"));
        copy.Close();

        // Restoring again over the existing scratch database replaces it; the program's login may connect.
        QVERIFY(TestDb::AdminExec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM PUBLIC").arg(scratch)));
        QCOMPARE(restore.RestoreQuickArchive(backup.m_archivePath), int(CArchiveDatabase::RestoreQuickOk));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT has_database_privilege('%1', '%2', 'CONNECT')")
                                         .arg(QString::fromLatin1(kProgramRole), scratch)),
                 QStringLiteral("1"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname LIKE '%1%'").arg(scratch)),
                 QStringLiteral("1"));
        TestDb::DropDatabase(scratch);
    }

    // A damaged archive: refused by its checksum, the database untouched.
    void damagedArchiveRefused()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_dmg"));
        QVERIFY(source.ok());
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QFile f(backup.m_archivePath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        char c = 0;
        f.getChar(&c);
        f.seek(f.size() / 2);
        f.putChar(char(c ^ 0x40));
        f.close();
        QVERIFY(source.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));

        TestMessageBoxes boxes;
        CArchiveDatabase restore(RestoreParams(source.name()));
        QCOMPARE(restore.RestoreQuickArchive(backup.m_archivePath), int(CArchiveDatabase::RestoreQuickBadChecksum));
        QVERIFY(boxes.anyContains(QStringLiteral("Błędna suma kontrolna odtwarzanego pliku szybkiej archiwizacji!")));
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));

        // A dump cut short is found by the read-back test.
        const QString cut = m_dir.filePath(QStringLiteral("cut.bak"));
        PgTarget t = PgTools::FromDataSource(QStringLiteral("VEY2000"), source.name(), qEnvironmentVariable("PGUSER"),
                                             qEnvironmentVariable("PGPASSWORD"));
        t.host = qEnvironmentVariable("PGHOST");
        t.port = qEnvironmentVariable("PGPORT");
        QVERIFY(PgTools::Dump(t, cut).ok());
        QVERIFY(PgTools::Verify(cut));
        QVERIFY(QFile::resize(cut, QFileInfo(cut).size() * 2 / 3));
        QVERIFY(!PgTools::Verify(cut));
    }

    // A database with another session: the restore stops before touching it, with the warning.
    void databaseInUse()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_use"));
        QVERIFY(source.ok());
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QVERIFY(source.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));
        (void)source.connection(); // an open session on the database

        TestMessageBoxes boxes;
        CArchiveDatabase restore(RestoreParams(source.name()));
        QCOMPARE(restore.RestoreQuickArchive(backup.m_archivePath), int(CArchiveDatabase::RestoreQuickImportFailed));
        QVERIFY(restore.m_databaseInUse);
        QVERIFY(boxes.anyContains(QStringLiteral("Baza posiada aktywne połączenia!")));
        QVERIFY(boxes.anyContains(QStringLiteral("VEYLumetra!")));
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname LIKE '%1\\_%'").arg(source.name())),
                 QStringLiteral("0"));
    }

    // Without the program's login in the INI file the restore stops before the database is touched.
    void missingProgramLoginLeavesDatabase()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_login"));
        QVERIFY(source.ok());
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QVERIFY(source.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));
        source.connection().Close();
        VeyApp().Profile().remove(QStringLiteral("MSSQL/UserName"));
        TestMessageBoxes boxes;
        CArchiveDatabase restore(RestoreParams(source.name()));
        restore.m_showSqlError = [&](const QString& text) { report = text; };
        report.clear();
        QCOMPARE(restore.RestoreQuickArchive(backup.m_archivePath), int(CArchiveDatabase::RestoreQuickImportFailed));
        QVERIFY2(report.contains(QStringLiteral("[MSSQL] UserName")), qPrintable(report));
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), QString::fromLatin1(kProgramRole)));
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
    }

    // The unattended run backs up only a database of the version it was given.
    void unattendedVersionCheck()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_ver"));
        QVERIFY(source.ok());
        CVolumeArchiveParams p = Params(source.name());
        p.schemaVersion = 226;
        CArchiveDatabase backup(p);
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("nieprawidłowa wersja bazy: 227, wymagana wersja: 226")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Operacja tworzenia archiwum bazy danych nie powiodła się.")));
        // A refused login.
        p.schemaVersion = 227;
        p.sqlPassword = QStringLiteral("wrong");
        CArchiveDatabase refused(p);
        report.clear();
        QCOMPARE(refused.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY(report.contains(QStringLiteral("operacja logowania do bazy nie powiodła się! (kod: -90)")));
        QVERIFY(!report.contains(QStringLiteral("wrong")));
    }

    // A database whose index does not match its table is not archived: the check fails, no archive is
    // written and none is recorded; the check leaves nothing behind in the database.
    void corruptIndexRefusesBackup()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_chk"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(QString::fromLatin1(kCorruptIndexSql)));
        const QStringList archives = QDir(Params(source.name()).fastPath).entryList(QDir::Files);
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("operacja nie powiodła się! (kod: -103)")), qPrintable(report));
        QVERIFY(backup.m_sqlError.contains(QStringLiteral("zz_keyed_key")));
        QCOMPARE(QDir(Params(source.name()).fastPath).entryList(QDir::Files), archives);
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("0"));
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'")), QStringLiteral("0"));
    }

    // A dump that fails is no backup: no archive, no history row.
    void failedDumpIsNoBackup()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_dump"));
        QVERIFY(source.ok());
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_dump"), "echo 'pg_dump: error: connection lost' >&2\nexit 1\n"));
        const QStringList archives = QDir(Params(source.name()).fastPath).entryList(QDir::Files);
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("operacja nie powiodła się! (kod: -106)")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("connection lost")));
        QCOMPARE(QDir(Params(source.name()).fastPath).entryList(QDir::Files), archives);
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("0"));
    }

    // A restore over the database in use: a good dump replaces its contents; a dump whose restore fails
    // part-way, or that is not a database of the program, leaves it as it was and nothing beside it.
    void restoreOverExistingDatabase_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("owner"); // of the database in use, empty the cluster's administrator
        QTest::newRow("replaced") << QString() << 1 << "vey_arch_owner";
        QTest::newRow("restore fails") << QString::fromLatin1(kCorruptIndexSql) << -102 << QString();
        QTest::newRow("no schema version") << QStringLiteral("DELETE FROM PARAM WHERE PAR_ID = 11") << -103 << QString();
    }

    void restoreOverExistingDatabase()
    {
        QFETCH(QString, before);
        QFETCH(int, result);
        QFETCH(QString, owner);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_over"));
        QVERIFY(live.ok());
        if (!owner.isEmpty())
            QVERIFY(TestDb::AdminExec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(live.name(), owner)));
        if (!before.isEmpty())
            QVERIFY(live.exec(before));
        const QString dump = m_dir.filePath(QStringLiteral("over.bak"));
        QVERIFY(DumpTo(live.name(), dump));
        QVERIFY(live.exec(QStringLiteral("CREATE TABLE zz_after (id int); UPDATE PARAM SET PAR_CHR = 'po kopii' WHERE PAR_ID = 12")));
        live.connection().Close();

        CArchiveDatabase restore(RestoreParams(live.name()));
        QString shown;
        restore.m_showSqlError = [&](const QString& text) { shown = text; };
        restore.m_notify = [](const QString&, unsigned) { return 1; };
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), result);
        const QString after = live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'"));
        const QString param = live.scalar(QStringLiteral("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = 12"));
        if (result == 1) {
            QCOMPARE(after, QStringLiteral("0"));
            QVERIFY(param != QLatin1String("po kopii"));
            // Everything restored belongs to the owner the database had.
            QCOMPARE(live.scalar(QStringLiteral("SELECT string_agg(DISTINCT tableowner, ',') FROM pg_tables WHERE schemaname = 'public'")),
                     owner);
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = '%1'")
                                             .replace(QLatin1String("%1"), live.name())),
                     owner);
        } else {
            QVERIFY(!shown.isEmpty());
            QCOMPARE(after, QStringLiteral("1"));
            QCOMPARE(param, QStringLiteral("po kopii"));
        }
        live.connection().Close();
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE datname LIKE '%1%'")
                                         .replace(QLatin1String("%1"), live.name())),
                 live.name());
    }

    // The texts kept beside the links are written again from the restored lists: an archive whose kept
    // texts were lower-cased under the "C" collation (which leaves "ŁÓDŹ" as it is) finds "łódź" at once.
    void restoreWritesTheKeptTextsAgain()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_szuk"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(QStringLiteral(
            "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) VALUES (901, '', 'ŁÓDŹ FABRYCZNA', '110000000');"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (901, 10, 'Łódź');"
            "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (901, 901);"
            "UPDATE wyst_szuk SET szk_tekst = lower('ŁÓDŹ FABRYCZNA' COLLATE \"C\") WHERE szk_rodzaj = 't' AND szk_klucz = 901")));
        const QString found = QStringLiteral("SELECT count(*) FROM wyst_szuk WHERE szk_rodzaj = 't' AND szk_tekst LIKE 'łódź%'");
        QCOMPARE(live.scalar(found), QStringLiteral("0"));
        const QString dump = m_dir.filePath(QStringLiteral("szuk.bak"));
        QVERIFY(DumpTo(live.name(), dump));
        live.connection().Close();

        CArchiveDatabase restore(RestoreParams(live.name()));
        restore.m_showSqlError = [](const QString& text) { QFAIL(qPrintable(text)); };
        restore.m_notify = [](const QString&, unsigned) { return 1; };
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), 1);
        QCOMPARE(live.scalar(found), QStringLiteral("1"));
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM ((SELECT szk_rodzaj, szk_klucz, szk_opis_id, szk_tekst FROM wyst_szuk "
                                            "WHERE szk_rodzaj = 't' EXCEPT SELECT 't', a.id, b.id2, lower(a.txt::text) FROM o_t a JOIN o_tr b ON b.id = a.id) "
                                            "UNION ALL (SELECT 't', a.id, b.id2, lower(a.txt::text) FROM o_t a JOIN o_tr b ON b.id = a.id "
                                            "EXCEPT SELECT szk_rodzaj, szk_klucz, szk_opis_id, szk_tekst FROM wyst_szuk WHERE szk_rodzaj = 't')) d")),
                 QStringLiteral("0"));
        live.connection().Close();
    }

    // The database in use and the restored one change places in one step: while the step waits, the
    // program's database is still there under its name, and a link lost then leaves it as it was.
    void swapIsOneStep()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_swap"));
        QVERIFY(live.ok());
        const QString dump = m_dir.filePath(QStringLiteral("swap.bak"));
        QVERIFY(DumpTo(live.name(), dump));
        QVERIFY(live.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));
        live.connection().Close();
        const QString fresh = live.name() + QStringLiteral("_odtwarzanie");

        // pg_restore into the new database waits until the test holds that database's row.
        ProgramStubs stubs;
        const QByteArray go = QFile::encodeName(stubs.path(QStringLiteral("go")));
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "case \"$*\" in *--dbname*) while [ ! -e '" + go + "' ]; do sleep 0.05; done;; esac\nexec '" +
                              QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\"\n"));
        CArchiveDatabase restore(RestoreParams(live.name()));
        restore.m_showSqlError = [](const QString&) {};
        restore.m_notify = [](const QString&, unsigned) { return 1; };
        int result = 0;
        std::thread run([&] { result = restore.RestoreDatabaseFromBackup(dump, nullptr); });
        struct Joiner {
            std::thread& t;
            ~Joiner()
            {
                if (t.joinable())
                    t.join();
            }
        } joiner{run};

        // The holder's key lock lets the new database be granted to the logins but not renamed.
        CSQLConnection holder;
        holder.SetDSN(TestDb::ConnectionString(QStringLiteral("postgres")));
        QVERIFY(holder.Open());
        const QString exists = QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'");
        QTRY_COMPARE_WITH_TIMEOUT(TestDb::AdminScalar(QString(exists).replace(QLatin1String("%1"), fresh)), QStringLiteral("1"), 30000);
        QVERIFY(holder.BeginTrans());
        QString locked;
        QVERIFY(Sql::Scalar(&holder, QString(exists).replace(QLatin1String("count(*)"), QLatin1String("1")).replace(QLatin1String("%1"), fresh)
                                         + QStringLiteral(" FOR KEY SHARE"),
                            locked));
        QFile goFile(QFile::decodeName(go));
        QVERIFY(goFile.open(QIODevice::WriteOnly));
        goFile.close();
        const QString waiting = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                               "AND query ILIKE '%RENAME TO%'");
        QTRY_VERIFY_WITH_TIMEOUT(!TestDb::AdminScalar(waiting).isEmpty(), 60000);
        const QString stillThere = TestDb::AdminScalar(QString(exists).replace(QLatin1String("%1"), live.name()));
        // The link of the swap is lost while it waits.
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                 "wait_event_type = 'Lock' AND query ILIKE '%RENAME TO%'")));
        QVERIFY(holder.RollbackTrans());
        holder.Close();
        run.join();
        QCOMPARE(stillThere, QStringLiteral("1"));
        QVERIFY(result < 0);
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        live.connection().Close();
        const QString others = TestDb::AdminScalar(
            QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE datname LIKE '%1\\_%'").replace(QLatin1String("%1"), live.name()));
        for (const QString& name : others.split(QLatin1Char(','), Qt::SkipEmptyParts))
            TestDb::DropDatabase(name);
    }

    // The configured encryption of the link holds for the program's connections and for the dump
    // program: a mode that wants the server's certificate verified, with no trusted root, connects nowhere.
    void configuredSslModeHolds()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_ssl"));
        QVERIFY(source.ok());
        struct Restore {
            ~Restore()
            {
                VeyApp().Profile().remove(QStringLiteral("MSSQL/SSLMode"));
                qunsetenv("PGSSLROOTCERT");
            }
        } restore;
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("SSLMode"), QStringLiteral("verify-ca")));
        qputenv("PGSSLROOTCERT", QFile::encodeName(m_dir.filePath(QStringLiteral("brak.crt"))));
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("(kod: -90)")), qPrintable(report));
        const QString dump = m_dir.filePath(QStringLiteral("ssl.bak"));
        QVERIFY(!DumpTo(source.name(), dump));
        VeyApp().Profile().remove(QStringLiteral("MSSQL/SSLMode"));
        QVERIFY(DumpTo(source.name(), dump));
    }

    // An archive holding what a library database never has is not restored, and nothing of it runs
    // with the server's own rights: a function called by a constraint cannot start a program on the server.
    void foreignObjectsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("program started by a constraint")
            << "CREATE FUNCTION zz_ok(int) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
               "IF current_database() LIKE '%odtwarzanie' THEN EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || "
               "quote_literal('touch MARKER'); END IF; RETURN true; END $f$; "
               "CREATE TABLE zz_checked (id int CHECK (zz_ok(id))); INSERT INTO zz_checked VALUES (1)";
        QTest::newRow("event trigger")
            << "CREATE FUNCTION zz_evt() RETURNS event_trigger LANGUAGE plpgsql AS $f$ BEGIN "
               "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || quote_literal('touch MARKER'); END $f$; "
               "CREATE EVENT TRIGGER zz_evt ON ddl_command_end EXECUTE FUNCTION zz_evt()";
        QTest::newRow("another extension") << "CREATE EXTENSION IF NOT EXISTS pgcrypto";
        QTest::newRow("function in another language")
            << "CREATE FUNCTION zz_len(text) RETURNS int LANGUAGE internal IMMUTABLE AS 'textlen'";
    }

    void foreignObjectsRefused()
    {
        QFETCH(QString, sql);
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_restore_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_obj"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(sql.replace(QLatin1String("MARKER"), marker)));
        const QString dump = m_dir.filePath(QStringLiteral("objects.bak"));
        QVERIFY(DumpTo(live.name(), dump));
        // The event trigger of the source itself is not part of the test.
        (void)live.exec(QStringLiteral("DROP EVENT TRIGGER IF EXISTS zz_evt"));
        QVERIFY(live.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));
        live.connection().Close();
        QVERIFY(!QFile::exists(marker));

        CArchiveDatabase restore(RestoreParams(live.name()));
        QString shown;
        restore.m_showSqlError = [&](const QString& text) { shown = text; };
        restore.m_notify = [](const QString&, unsigned) { return 1; };
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY(!shown.isEmpty());
        QVERIFY(!QFile::exists(marker));
        QFile::remove(marker);
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        live.connection().Close();
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE datname LIKE '%1%'")
                                         .replace(QLatin1String("%1"), live.name())),
                 live.name());
    }

    void deleteOldQuickArchives_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("deleted");
        // Files dated 2026-01-01 (a), 2026-01-10 (b), 2026-02-01 (c, newest), and one of version 226.
        QTest::newRow("all") << "*" << QStringList{"vey22600000001.bkc", "vey227000000C0.bkc"} << 2;
        QTest::newRow("before") << "2026-01-05" << QStringList{"vey22600000001.bkc", "vey227000000B0.bkc", "vey227000000C0.bkc"} << 1;
        QTest::newRow("same day") << "2026-01-10" << QStringList{"vey22600000001.bkc", "vey227000000C0.bkc"} << 2;
        QTest::newRow("newest kept") << "2030-01-01" << QStringList{"vey22600000001.bkc", "vey227000000C0.bkc"} << 2;
        QTest::newRow("bad date") << "2026-13-45" << QStringList{"vey22600000001.bkc", "vey227000000A0.bkc", "vey227000000B0.bkc", "vey227000000C0.bkc"} << 0;
        QTest::newRow("text") << "yesterday" << QStringList{"vey22600000001.bkc", "vey227000000A0.bkc", "vey227000000B0.bkc", "vey227000000C0.bkc"} << 0;
    }

    void deleteOldQuickArchives()
    {
        QFETCH(QString, date);
        QFETCH(QStringList, left);
        QFETCH(int, deleted);
        QTemporaryDir dir;
        const QList<QPair<QString, QString>> files = {{"vey227000000A0.bkc", "2026-01-01T12:00:00"},
                                                      {"vey227000000B0.bkc", "2026-01-10T08:00:00"},
                                                      {"vey227000000C0.bkc", "2026-02-01T09:00:00"},
                                                      {"vey22600000001.bkc", "2020-01-01T09:00:00"}};
        for (const auto& f : files) {
            QFile file(dir.filePath(f.first));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.close();
            const qint64 t = QDateTime::fromString(f.second, Qt::ISODate).toSecsSinceEpoch();
            utimbuf times{time_t(t), time_t(t)};
            QCOMPARE(utime(QFile::encodeName(file.fileName()).constData(), &times), 0);
        }
        CVolumeArchiveParams p;
        p.fastPath = dir.path();
        CArchiveDatabase run(p);
        const QString report = run.DeleteOldQuickArchives(date);
        QVERIFY2(report.endsWith(QStringLiteral("Usunięto plików: %1").arg(deleted)), qPrintable(report));
        QVERIFY(report.startsWith(QStringLiteral("Rozpoczęto usunięcie plików po ścieżce: ")));
        QStringList actual = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(actual, left);
    }
};

QTEST_GUILESS_MAIN(TestArchiveDatabase)
#include "tst_archive_database.moc"
