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
#include <QTemporaryDir>
#include <QtTest>

#include <utime.h>

namespace {

const char* const kProgramRole = "vey_arch_prog";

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
                                         "CREATE ROLE %1 LOGIN; END IF; END$$")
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
        CArchiveDatabase restore(Params(scratch));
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
        CArchiveDatabase restore(Params(source.name()));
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
        CArchiveDatabase restore(Params(source.name()));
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
        CArchiveDatabase restore(Params(source.name()));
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
