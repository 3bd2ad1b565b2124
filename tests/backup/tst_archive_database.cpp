// The database side of the archive runs on the test cluster: a quick archive restored into a scratch
// database gives the same table contents; a damaged archive and a database in use are refused and
// leave the database as it was; the deletion of old archives; the version check of the unattended run;
// the password file of the dump and restore programs.
#include "ArchiveTocEdit.h"
#include "backup/CArchiveDatabase.h"
#include "backup/PgTools.h"
#include "backup/QuickArchiveFiles.h"
#include "backup/CSchemaUpgrade.h"
#include "backup/UpgradeLock.h"
#include "backup/UpgradeWorkLeft.h"
#include "db/CDatabaseCheck.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeySecret.h"
#include "VolumeTestSupport.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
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

// Statements on a database of the cluster as the superuser; its first value.
bool ExecIn(const QString& database, const QString& sql, QString* error = nullptr)
{
    CSQLConnection c;
    c.SetDSN(TestDb::ConnectionString(database));
    if (!c.Open()) {
        if (error)
            *error = c.m_lastConnectMessage;
        return false;
    }
    const bool ok = Sql::Exec(&c, sql, error);
    c.Close();
    return ok;
}

QString ScalarIn(const QString& database, const QString& sql)
{
    CSQLConnection c;
    c.SetDSN(TestDb::ConnectionString(database));
    QString out;
    if (c.Open())
        (void)Sql::Scalar(&c, sql, out);
    c.Close();
    return out;
}

// The bytes of an archive, changed in place by edit (false: nothing written).
bool RewriteArchive(const QString& path, const std::function<bool(QByteArray&)>& edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    return edit(bytes) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// pg_restore, watched: it may read an archive, never write one into a database (wrote marks that it did).
bool WatchRestoreWrites(ProgramStubs& stubs, const QString& wrote)
{
    QFile::remove(wrote);
    return stubs.add(QStringLiteral("pg_restore"), "case \"$*\" in *--dbname*) : > '" + QFile::encodeName(wrote) + "';; esac\n"
                                                   "exec '" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\"\n");
}

// A stand-in's shell line that takes the database it was given (--dbname) into D.
const char* const kDatabaseArgument = "D=; for a; do [ \"$prev\" = --dbname ] && D=$a; prev=$a; done\n";

// A stand-in's shell command that writes into the file what the server says of the database D: whether it
// takes connections, whether everyone may connect ("t|f": it does, but not everyone).
QByteArray WriteDatabaseState(const QString& file)
{
    return "PGPASSWORD='" + qgetenv("PGPASSWORD") + "' '" + QFile::encodeName(RealProgram(QStringLiteral("psql"))) + "' -X -At -h '" +
           qgetenv("PGHOST") + "' -p '" + qgetenv("PGPORT") + "' -U '" + qgetenv("PGUSER") +
           "' -d postgres -c \"SELECT datallowconn, has_database_privilege('public', datname, 'CONNECT') "
           "FROM pg_database WHERE datname = '$D'\" > '" + QFile::encodeName(file) + "'";
}

// The log from the position on shows the database (its statement's name part) made closed, its rights set,
// then opened: empty, or the log.
QString MadeClosedThenOpened(const QString& logPath, qint64 from, const QString& created)
{
    QFile logFile(logPath);
    if (!logFile.open(QIODevice::ReadOnly) || !logFile.seek(from))
        return QStringLiteral("no log");
    const QString log = QString::fromUtf8(logFile.readAll());
    const qsizetype create = log.indexOf(created);
    const qsizetype closed = log.indexOf(QStringLiteral("ALLOW_CONNECTIONS false"), create);
    const qsizetype revoke = log.indexOf(QStringLiteral("REVOKE ALL ON DATABASE"), closed);
    const qsizetype open = log.indexOf(QStringLiteral("ALLOW_CONNECTIONS true"), revoke);
    return create >= 0 && closed > create && revoke > closed && open > revoke ? QString() : log;
}

// Waits for the thread of an archive run when a test ends, whichever way it ends.
struct JoinAtEnd {
    std::thread& t;
    ~JoinAtEnd()
    {
        if (t.joinable())
            t.join();
    }
};

// A restore run as the program's window runs it, without the window: every question answered yes, the
// last error it would show kept in shown.
struct ProgramRestore : CArchiveDatabase {
    explicit ProgramRestore(const CVolumeArchiveParams& params) : CArchiveDatabase(params)
    {
        m_showSqlError = [this](const QString& text) { shown = text; };
        m_notify = [](const QString&, unsigned) { return 1; };
    }
    QString shown;
};

// The administrator login of the archive runs is not kept in the set-up a new user gets.
class NoStoredAdminLogin {
public:
    NoStoredAdminLogin()
    {
        VeyApp().Profile().remove(QStringLiteral("Archiwizacja/AdminUser"));
        VeyApp().Profile().remove(QStringLiteral("Archiwizacja/AdminPasswd"));
    }
    ~NoStoredAdminLogin()
    {
        (void)CArchiveDatabase::SaveAdminLogin(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                               qEnvironmentVariable("PGPASSWORD"));
    }
};

// An index whose entries no longer match its table: the indexed function is redefined after the index
// was built (the rows hold 1, 2, 3; the function now gives 1 for every row).
const char* const kCorruptIndexSql =
    "CREATE FUNCTION zz_key(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1'; "
    "CREATE TABLE zz_keyed (id int); INSERT INTO zz_keyed VALUES (1), (2), (3); "
    "CREATE UNIQUE INDEX zz_keyed_key ON zz_keyed (zz_key(id)); "
    "CREATE OR REPLACE FUNCTION zz_key(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT 1'";

// A table whose index waits while it is checked: its expression takes a shared advisory lock (4711), which
// waits while the test holds that lock; zz_held is a table the test can hold. rows: of the waiting table.
QString WaitingIndexSql(int rows)
{
    return QStringLiteral("CREATE FUNCTION zz_wait(int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $f$ BEGIN "
                          "PERFORM pg_advisory_xact_lock_shared(4711); RETURN $1; END $f$; "
                          "CREATE TABLE zz_waits (id int); INSERT INTO zz_waits SELECT generate_series(1, %1); "
                          "CREATE INDEX zz_waits_key ON zz_waits (zz_wait(id)); CREATE TABLE zz_held (id int)")
        .arg(rows);
}

// Holds the lock the waiting index waits for and, when asked, zz_held, until released or closed.
bool HoldLocks(CSQLConnection& holder, const QString& database, bool table)
{
    holder.SetDSN(TestDb::ConnectionString(database));
    return holder.Open() && holder.BeginTrans() && Sql::Exec(&holder, QStringLiteral("SELECT pg_advisory_xact_lock(4711)")) &&
           (!table || Sql::Exec(&holder, QStringLiteral("LOCK TABLE zz_held IN ACCESS EXCLUSIVE MODE")));
}

// A quick archive run on a thread of its own while the holder's session holds locks. The holder's
// session is closed (its locks released) and the run waited for when the test ends, whichever way.
struct RunBesideLocks {
    RunBesideLocks(const CVolumeArchiveParams& params, CSQLConnection& holder)
        : backup(params), holder(holder), run([this] { result = backup.RunQuickArchive(report, true); })
    {
    }
    ~RunBesideLocks()
    {
        // A test that failed while the run still waits: the database's sessions (the run's and the holder's)
        // end first, so that the run ends at once instead of waiting for the locks it is kept from.
        if (run.joinable())
            (void)TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '%1' "
                                                   "AND pid <> pg_backend_pid()")
                                        .arg(backup.m_params.databaseName));
        Finish();
    }
    // Releases the locks and waits for the run's end.
    bool Finish()
    {
        const bool released = !holder.IsConnected() || holder.RollbackTrans();
        holder.Close();
        if (run.joinable())
            run.join();
        return released;
    }

    CArchiveDatabase backup;
    CSQLConnection& holder;
    QString report;
    int result = 0;
    std::thread run;
};

// The bytes of a quick archive of the library as the packing and masking write them: the local header of
// a zip entry named "<library>.bak" (stored), then the content, every byte masked.
QByteArray QuickArchiveBytes(const QString& library, const QByteArray& content)
{
    QByteArray bytes = VolumeTest::LibraryZipBytes(library, content);
    for (char& c : bytes)
        c = char(uchar(c) ^ CVolumeArchive::kQuickArchiveMask);
    return bytes;
}

// Writes a quick archive of the library "biblioteka" with the content into the folder, named after its
// checksum and dated time (ISO); its name, or an empty text when it could not be written.
QString WriteQuickArchive(const QString& folder, const QByteArray& content, const QString& time)
{
    const QByteArray bytes = QuickArchiveBytes(QStringLiteral("biblioteka"), content);
    QTemporaryFile probe;
    if (!probe.open())
        return QString();
    probe.write(bytes);
    probe.close();
    quint32 crc = 0;
    if (CVolumeArchive::FileCrc32(probe.fileName(), crc, nullptr) != 0)
        return QString();
    const QString name = CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), QStringLiteral("227"), crc);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    file.close();
    const qint64 t = QDateTime::fromString(time, Qt::ISODate).toSecsSinceEpoch();
    utimbuf times{time_t(t), time_t(t)};
    return utime(QFile::encodeName(file.fileName()).constData(), &times) == 0 ? name : QString();
}

// The keys, indexes and triggers of a database's schema, each with its definition, sorted.
QStringList SchemaKeys(CSQLConnection& c)
{
    QList<QStringList> rows;
    QStringList out;
    QString error;
    if (!Sql::Rows(&c,
                   QStringLiteral("SELECT x FROM (SELECT 'index ' || pg_get_indexdef(i.indexrelid) FROM pg_index i "
                                  "JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relnamespace = 'public'::regnamespace "
                                  "UNION ALL SELECT 'constraint ' || conrelid::regclass || ' ' || conname || ' ' || pg_get_constraintdef(oid) "
                                  "FROM pg_constraint WHERE connamespace = 'public'::regnamespace "
                                  "UNION ALL SELECT 'trigger ' || pg_get_triggerdef(oid) || ' ' || tgenabled::text FROM pg_trigger "
                                  "WHERE NOT tgisinternal) s (x) ORDER BY 1"),
                   rows, &error))
        qWarning("%s", qPrintable(error));
    for (const QStringList& row : std::as_const(rows))
        out << row.value(0);
    return out;
}

// The sessions of the database waiting for a lock: how many run each statement named (a LIKE pattern).
QString Waiting(const QString& database, const QStringList& patterns)
{
    QStringList counts;
    for (const QString& pattern : patterns)
        counts << QStringLiteral("count(*) FILTER (WHERE query LIKE '%1')").arg(pattern);
    return TestDb::AdminScalar(QStringLiteral("SELECT %1 FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = '%2'")
                                   .arg(counts.join(QStringLiteral(" || ',' || ")), database));
}

} // namespace

class TestArchiveDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QMap<QString, QString> m_sharedDumps; // the state of a library -> its dump (SharedDump)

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

    // The library's dump, into the file of that name in the test's folder; then afterSql runs in the library (it
    // changes after its dump) and the library's session is closed. The dump's path, or an empty text when
    // the dump or afterSql failed.
    QString DumpLibrary(TestDb::Fresh& library, const QString& file, const QString& afterSql = QString())
    {
        const QString dump = m_dir.filePath(file);
        if (!ArchiveTocEdit::Dump(library.name(), dump).ok() || (!afterSql.isEmpty() && !library.exec(afterSql)))
            return QString();
        library.connection().Close();
        return dump;
    }

    // The dump of a library in the state named (what was done to it since it was cloned from the template;
    // empty: nothing), into the file of that name in the test's folder, then afterSql as DumpLibrary runs
    // it. Every library in one state dumps to the same bytes but for its name in the archive's head, which
    // the restore does not read: the dump is made once in the program for each state, from the first
    // library asked for, and copied for the others.
    QString SharedDump(TestDb::Fresh& library, const QString& state, const QString& file, const QString& afterSql = QString())
    {
        QString& made = m_sharedDumps[state];
        if (made.isEmpty()) {
            const QString path = m_dir.filePath(QStringLiteral("shared-%1.bak").arg(m_sharedDumps.size()));
            if (!ArchiveTocEdit::Dump(library.name(), path).ok())
                return QString();
            made = path;
        }
        const QString dump = m_dir.filePath(file);
        QFile::remove(dump);
        if (!QFile::copy(made, dump) || (!afterSql.isEmpty() && !library.exec(afterSql)))
            return QString();
        library.connection().Close();
        return dump;
    }

    // A library database as the program keeps it: the dump of the source restored by the program into
    // the database named, which then belongs to the owner role that the program's login acts as.
    // extraSql then runs in it as the owner (a database that got objects of its own after its restore).
    bool MakeLibraryDatabase(TestDb::Fresh& source, const QString& database, const QString& extraSql = QString())
    {
        const QString dump = SharedDump(source, QString(), QStringLiteral("library.bak"));
        if (dump.isEmpty())
            return false;
        TestDb::DropDatabase(database);
        if (!TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 OWNER vey_arch_owner").arg(database)))
            return false;
        ProgramRestore restore(RestoreParams(database));
        const int result = restore.RestoreDatabaseFromBackup(dump, nullptr);
        if (result != 1)
            qWarning("restore: %d %s", result, qPrintable(restore.shown));
        QString error;
        if (result == 1 && !extraSql.isEmpty() && !ExecIn(database, QStringLiteral("SET ROLE vey_arch_owner; ") + extraSql, &error))
            qWarning("extra objects: %s", qPrintable(error));
        return result == 1 && error.isEmpty();
    }

    // A restore refused: the library as it was (zz_after, made after the dump, still there) and no database
    // of the restore left.
    static void VerifyLibraryKept(TestDb::Fresh& live)
    {
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        live.connection().Close();
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname LIKE '%1\\_%'").arg(live.name())),
                 QStringLiteral("0"));
    }

    // An archive refused by name before pg_restore wrote a thing: the library kept.
    void VerifyRefusedUnwritten(TestDb::Fresh& live, const QString& shown, const QString& named, const QString& wrote)
    {
        QVERIFY2(shown.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu:\n") + named), qPrintable(shown));
        QVERIFY(!QFile::exists(wrote));
        VerifyLibraryKept(live);
    }

    // Cuts the entries of the kinds given from the archive (only the one of that tag when given; every other
    // one of them when some), and names them as the restore names entries ("KIND schema.name").
    static QList<QByteArray> CutEntries(ArchiveTocEdit::Archive& archive, const QStringList& kinds, const QByteArray& tag, bool some)
    {
        QList<QByteArray> cut;
        int seen = 0;
        archive.entries.removeIf([&](const ArchiveTocEdit::Entry& e) {
            if (!e.kind || !kinds.contains(QString::fromUtf8(*e.kind)) || (!tag.isEmpty() && e.tag != tag) || (some && seen++ % 2 == 1))
                return false;
            cut << *e.kind + ' ' + e.schema.value_or(QByteArray()) + '.' + e.tag.value_or(QByteArray());
            return true;
        });
        return cut;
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

    // The login's password reaches the dump program in memory only: while the program runs (held here by a
    // table it must wait for), no file of the temporary folder holds the password, so a program killed then
    // leaves none behind; and the program gets in with it.
    void passwordNeverOnDisk()
    {
        TestDb::Fresh db(TestDb::Kind::Empty, QStringLiteral("arch_pass"));
        QVERIFY(db.ok());
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE zz_held (id int)")));
        CSQLConnection holder;
        holder.SetDSN(db.connectionString());
        QVERIFY(holder.Open() && holder.BeginTrans());
        QVERIFY(Sql::Exec(&holder, QStringLiteral("LOCK TABLE zz_held IN ACCESS EXCLUSIVE MODE")));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        PgTarget t;
        t.host = qEnvironmentVariable("PGHOST");
        t.port = qEnvironmentVariable("PGPORT");
        t.user = qEnvironmentVariable("PGUSER");
        t.password = qEnvironmentVariable("PGPASSWORD");
        t.database = db.name();
        const QByteArray secret = PgTools::PassFileLine(t).trimmed().toUtf8();
        int looked = 0;
        QStringList holding;
        const PgTools::Result r = PgTools::Dump(t, m_dir.filePath(QStringLiteral("pass.dump")), nullptr, [&] {
            if (looked++ > 0)
                return;
            QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret))
                    holding << f.fileName();
            }
            (void)holder.RollbackTrans();
        });
        qputenv("TMPDIR", tmpBefore);
        holder.Close();
        QVERIFY2(r.ok(), qPrintable(r.errors));
        QVERIFY(looked > 0);
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char(' '))));
    }

    // Backup, quick archive, restore into a scratch database: the same contents; both runs recorded.
    void quickArchiveRestoresIdenticalContents()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_src"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(QStringLiteral("INSERT INTO OPACUSR SELECT g, g, 'Zażółć gęślą jaźń ' || g, 0, 0 FROM generate_series(1, 500) g; "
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
        // The history names the archive restored, not the dump unpacked from it.
        QVERIFY(Sql::Scalar(&copy, QStringLiteral("SELECT BH_FILE FROM BACKUP_HISTORY WHERE BH_TYPE = 'R'"), restored));
        QCOMPARE(restored, name);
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

    // A backup whose row in the history cannot be written is no success: the result, the report's last
    // line and its reason say so, and the archive written stays where it is.
    void historyNotWrittenIsNoSuccess()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_hist"));
        QVERIFY(source.ok());
        // Once the archive is being tested (the dump is done), the history table goes away.
        struct Progress : IArchiveProgress {
            TestDb::Fresh* db = nullptr;
            bool renamed = false;
            void SetRange(int, int) override
            {
                if (!renamed)
                    renamed = db->exec(QStringLiteral("ALTER TABLE BACKUP_HISTORY RENAME TO zz_history_gone"));
            }
            void SetStep(int) override {}
            void SetPos(int) override {}
            void StepIt() override {}
        } testBar;
        testBar.db = &source;
        TestMessageBoxes boxes;
        CArchiveDatabase backup(Params(source.name()));
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true, nullptr, nullptr, &testBar), int(CArchiveDatabase::QuickHistoryFailed));
        QVERIFY(testBar.renamed);
        QVERIFY2(!report.contains(QStringLiteral("pomyślnie")), qPrintable(report));
        const QString last = report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).last();
        QVERIFY2(last.startsWith(QStringLiteral("Nie udało się zapisać archiwizacji w historii bazy danych (BACKUP_HISTORY): ")),
                 qPrintable(report));
        QVERIFY2(last.contains(QStringLiteral("backup_history"), Qt::CaseInsensitive), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("pozostaje")), qPrintable(last));
        QCOMPARE(backup.m_failedStep, 3);
        QVERIFY(QFileInfo::exists(backup.m_archivePath));
        QVERIFY(last.contains(QFileInfo(backup.m_archivePath).fileName()));
        QVERIFY(source.exec(QStringLiteral("ALTER TABLE zz_history_gone RENAME TO BACKUP_HISTORY")));
        QVERIFY(QFile::remove(backup.m_archivePath));
    }

    // A backup counts only when the program's own restore would take it: a library that got objects of its
    // own (an index, a schema, a comment) is not archived, and the report names them and what to do; the
    // same library without them is. So is a library of the current version whose table is changed as a table
    // of an older version may be (the restore holds a database that says it is current to the schema's own
    // tables).
    void backupRefusedWhenRestoreWouldRefuse_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("named");
        QTest::newRow("index") << "CREATE INDEX ix_opis_rwyd ON opis (opis_rwyd)" << "DROP INDEX ix_opis_rwyd" << "INDEX public.ix_opis_rwyd";
        QTest::newRow("schema") << "CREATE SCHEMA zz_own" << "DROP SCHEMA zz_own" << "SCHEMA -.zz_own";
        QTest::newRow("comment") << "COMMENT ON TABLE opis IS 'opisy'" << "COMMENT ON TABLE opis IS NULL" << "COMMENT public.TABLE opis";
        QTest::newRow("column without its NOT NULL") << "ALTER TABLE opacusr ALTER COLUMN proby DROP NOT NULL"
                                                     << "ALTER TABLE opacusr ALTER COLUMN proby SET NOT NULL" << "TABLE public.opacusr";
        QTest::newRow("column retyped") << "ALTER TABLE opacusr ALTER COLUMN proby TYPE bigint"
                                        << "ALTER TABLE opacusr ALTER COLUMN proby TYPE integer" << "TABLE public.opacusr";
    }

    void backupRefusedWhenRestoreWouldRefuse()
    {
        QFETCH(QString, sql);
        QFETCH(QString, undo);
        QFETCH(QString, named);
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_refd"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(sql));
        CVolumeArchiveParams p = Params(source.name()); // the administrator's login, as "-ARCH" gets it
        p.fastPath = m_dir.filePath(QStringLiteral("fast_refd")) + QLatin1Char('/');
        QDir(p.fastPath).removeRecursively();
        CArchiveDatabase backup(p);
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickRestoreRefused));
        QVERIFY2(report.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu:\n") + named), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("wykonaj archiwizację ponownie")), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("przebiegła pomyślnie")), qPrintable(report));
        QCOMPARE(QDir(p.fastPath).entryList(QDir::Files), QStringList());
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("0"));
        QVERIFY(source.exec(undo));
        CArchiveDatabase again(p);
        report.clear();
        QCOMPARE(again.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QCOMPARE(QDir(p.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files).size(), 1);
    }

    // A database whose index does not match its table is not archived: the check fails, no archive is
    // written and none is recorded. The check's extension stays (another run may be using it).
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
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'")), QStringLiteral("1"));
    }

    // The check runs under the program's own login in a library database as the program keeps it, with no
    // administrator login stored: a corrupt index refuses the backup; a check that cannot run gives an
    // archive that is reported, recorded and marked as unchecked, never as a plain success, and the
    // deletion of old archives then keeps every archive.
    void checkRunsUnderProgramLogin()
    {
        NoStoredAdminLogin noAdmin;
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_prg"));
        QVERIFY(source.ok());
        const QString db = source.name() + QStringLiteral("_lib");
        QVERIFY(MakeLibraryDatabase(source, db));
        struct Drop {
            QString name;
            ~Drop() { TestDb::DropDatabase(name); }
        } drop{db};
        CVolumeArchiveParams p = RestoreParams(db);
        p.fastPath = m_dir.filePath(QStringLiteral("fast_prg")) + QLatin1Char('/');

        CArchiveDatabase healthy(p);
        QString report;
        QCOMPARE(healthy.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QVERIFY2(report.endsWith(QStringLiteral("Operacja składowania bazy przebiegła pomyślnie!")), qPrintable(report));
        QCOMPARE(healthy.m_checkResult, CDatabaseCheck::Consistent);

        QVERIFY(ExecIn(db, QStringLiteral("SET ROLE vey_arch_owner; ") + QString::fromLatin1(kCorruptIndexSql)));
        CArchiveDatabase corrupt(p);
        report.clear();
        QCOMPARE(corrupt.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("operacja nie powiodła się! (kod: -103)")), qPrintable(report));
        QVERIFY(corrupt.m_sqlError.contains(QStringLiteral("zz_keyed_key")));
        QCOMPARE(QDir(p.fastPath).entryList(QDir::Files).size(), 1);

        // The check's functions taken from the owner: the archive is made, but not as a plain success. (The
        // corrupt index's table and function go first: the program's restore would refuse them.)
        QVERIFY(ExecIn(db, QStringLiteral("DROP TABLE zz_keyed; DROP FUNCTION zz_key(int)")));
        QVERIFY(ExecIn(db, QStringLiteral("REVOKE EXECUTE ON FUNCTION bt_index_check(regclass, boolean) FROM vey_arch_owner")));
        const time_t older = time_t(QDateTime::currentDateTime().addDays(-3).toSecsSinceEpoch());
        for (const QString& name : QDir(p.fastPath).entryList(QDir::Files)) {
            utimbuf times{older, older};
            QCOMPARE(utime(QFile::encodeName(p.fastPath + name).constData(), &times), 0);
        }
        CArchiveDatabase unchecked(p);
        report.clear();
        QCOMPARE(unchecked.RunQuickArchive(report, true), int(CArchiveDatabase::QuickUnchecked));
        QVERIFY2(!report.contains(QStringLiteral("przebiegła pomyślnie")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("baza nie została sprawdzona")), qPrintable(report));
        QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(unchecked.m_archivePath)));
        QCOMPARE(ScalarIn(db, QStringLiteral("SELECT string_agg(BH_FILE, '|' ORDER BY BH_ID) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")),
                 QFileInfo(healthy.m_archivePath).fileName() + QLatin1Char('|') + QFileInfo(unchecked.m_archivePath).fileName() +
                     QStringLiteral(" (baza niesprawdzona)"));
        CArchiveDatabase deletion(p);
        report = deletion.DeleteOldQuickArchives(QStringLiteral("*"));
        QVERIFY2(report.endsWith(QStringLiteral("Usunięto plików: 0")), qPrintable(report));
        QCOMPARE(QDir(p.fastPath).entryList({QStringLiteral("*.bkc")}, QDir::Files).size(), 2);
    }

    // A check that meets a deadlock or a serialization failure (here raised by an index expression the
    // check works out again for every row) says nothing about the data: the archive is made and marked as
    // unchecked, never refused as corrupt.
    void deadlockInTheCheckIsNoDamage_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("deadlock") << "40P01";
        QTest::newRow("serialization failure") << "40001";
    }

    void deadlockInTheCheckIsNoDamage()
    {
        QFETCH(QString, state);
        NoStoredAdminLogin noAdmin;
        // A program started anew with no administrator's login: the restore's check cannot run either (the
        // library's own objects would refuse it), and the consistency check's finding is what is asked.
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_dlk"));
        QVERIFY(source.ok());
        const QString db = source.name() + QStringLiteral("_lib");
        QVERIFY(MakeLibraryDatabase(source, db));
        struct Drop {
            QString name;
            ~Drop() { TestDb::DropDatabase(name); }
        } drop{db};
        QString error;
        QVERIFY2(ExecIn(db,
                        QStringLiteral("SET ROLE vey_arch_owner; CREATE TABLE zz_flag (on_ int); "
                                       "CREATE FUNCTION zz_key(int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $f$ BEGIN "
                                       "IF EXISTS (SELECT 1 FROM public.zz_flag) THEN RAISE EXCEPTION 'crossed' USING ERRCODE = '%1'; "
                                       "END IF; RETURN $1; END $f$; "
                                       "CREATE TABLE zz_rows (id int); INSERT INTO zz_rows VALUES (1), (2); "
                                       "CREATE INDEX zz_rows_key ON zz_rows (zz_key(id)); INSERT INTO zz_flag VALUES (1)")
                            .arg(state),
                        &error),
                 qPrintable(error));
        CVolumeArchiveParams p = RestoreParams(db);
        p.fastPath = m_dir.filePath(QStringLiteral("fast_dlk")) + QLatin1Char('/');
        CArchiveDatabase::ForgetReferences();
        CArchiveDatabase backup(p);
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickUnchecked));
        QVERIFY2(!report.contains(QStringLiteral("(kod: -103)")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("baza nie została sprawdzona")), qPrintable(report));
        QCOMPARE(backup.m_checkResult, CDatabaseCheck::CheckFailed);
        QVERIFY2(backup.m_checkReport.contains(QStringLiteral("zz_rows_key")), qPrintable(backup.m_checkReport));
        QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(backup.m_archivePath)));
    }

    // The program's login that opens the restored database may not reach the server's own rights in any
    // way: the restore refuses it (-107) before the database is touched.
    void privilegedProgramLoginRefused_data()
    {
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("revoke");
        QTest::newRow("superuser") << "ALTER ROLE %1 SUPERUSER" << "ALTER ROLE %1 NOSUPERUSER";
        QTest::newRow("may create roles") << "ALTER ROLE %1 CREATEROLE" << "ALTER ROLE %1 NOCREATEROLE";
        QTest::newRow("member of a superuser role")
            << "CREATE ROLE vey_arch_super SUPERUSER NOLOGIN; GRANT vey_arch_super TO %1" << "DROP ROLE vey_arch_super";
        QTest::newRow("member of a role that may create roles")
            << "CREATE ROLE vey_arch_creator NOLOGIN CREATEROLE; GRANT vey_arch_creator TO %1" << "DROP ROLE vey_arch_creator";
        QTest::newRow("through another role")
            << "CREATE ROLE vey_arch_mid NOLOGIN; GRANT pg_execute_server_program TO vey_arch_mid; GRANT vey_arch_mid TO %1"
            << "DROP ROLE vey_arch_mid";
        for (const char* role : {"pg_execute_server_program", "pg_read_server_files", "pg_write_server_files"})
            QTest::newRow(role) << QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(role), QStringLiteral("%1"))
                                << QStringLiteral("REVOKE %1 FROM %2").arg(QLatin1String(role), QStringLiteral("%1"));
    }

    void privilegedProgramLoginRefused()
    {
        QFETCH(QString, grant);
        QFETCH(QString, revoke);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_priv"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("priv.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        const QString login = QString::fromLatin1(kProgramRole);
        QVERIFY(TestDb::AdminExec(QString(grant).replace(QLatin1String("%1"), login)));
        struct Revoke {
            QString sql;
            ~Revoke() { (void)TestDb::AdminExec(sql); }
        } undo{QString(revoke).replace(QLatin1String("%1"), login)};

        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -107);
        QVERIFY2(restore.shown.contains(QStringLiteral("Użytkownik programu '%1' ma uprawnienia administratora serwera").arg(login)),
                 qPrintable(restore.shown));
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        live.connection().Close();
    }

    // An archive whose code changes its session's login (a check constraint calling a function while the
    // rows are copied) is not restored: the archive brings data, never code that is not the schema's own.
    // Nothing of it ran: the program's login keeps its password and settings, the database its settings,
    // and the run's login is gone afterwards.
    void archiveCodeReachesNoLogin()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_pwd"));
        QVERIFY(source.ok());
        const QString login = QString::fromLatin1(kProgramRole);
        const QString before = TestDb::AdminScalar(
            QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = '%1'").arg(login));
        QVERIFY(!before.isEmpty());
        const QString db = source.name() + QStringLiteral("_lib");
        struct Drop {
            QString name;
            ~Drop() { TestDb::DropDatabase(name); }
        } drop{db};
        QVERIFY(MakeLibraryDatabase(source, db));
        QVERIFY(source.exec(QStringLiteral("CREATE FUNCTION zz_take(int) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
                                           "IF current_database() LIKE '%odtwarzanie' THEN "
                                           "EXECUTE format('ALTER ROLE %I PASSWORD %L', session_user, 'przejete'); "
                                           "EXECUTE format('ALTER ROLE %I SET work_mem = %L', session_user, '77kB'); "
                                           "EXECUTE format('ALTER DATABASE %I SET search_path = %L', current_database(), 'zz, public'); "
                                           "END IF; RETURN true; END $f$; "
                                           "CREATE TABLE zz_checked (id int CHECK (zz_take(id))); INSERT INTO zz_checked VALUES (1)")));
        const QString dump = DumpLibrary(source, QStringLiteral("pwd.bak"));
        QVERIFY(!dump.isEmpty());
        ProgramRestore restore(RestoreParams(db));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY2(restore.shown.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu")) &&
                     restore.shown.contains(QStringLiteral("FUNCTION public.zz_take(integer)")) &&
                     restore.shown.contains(QStringLiteral("TABLE public.zz_checked")),
                 qPrintable(restore.shown));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = '%1'").arg(login)), before);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s LEFT JOIN pg_roles r ON r.oid = s.setrole "
                                                    "LEFT JOIN pg_database d ON d.oid = s.setdatabase "
                                                    "WHERE r.rolname = '%1' OR d.datname = '%2'")
                                         .arg(login, db)),
                 QStringLiteral("0"));
        QCOMPARE(TestDb::RunLoginsOf(QStringLiteral("vey_arch_owner")),
                 QStringLiteral("0"));
        // The database in use stays, belongs to the owner role and opens to the program's login.
        QCOMPARE(ScalarIn(db, QStringLiteral("SELECT string_agg(DISTINCT pg_get_userbyid(relowner), ',') FROM pg_class c "
                                             "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public'")),
                 QStringLiteral("vey_arch_owner"));
        QCOMPARE(ScalarIn(db, QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_checked'")), QStringLiteral("0"));
        CSQLConnection program;
        program.SetDSN(TestDb::ConnectionString(db, login, QString::fromLatin1(kProgramPassword)));
        QVERIFY(program.Open());
        program.Close();
    }

    // A library database whose code would run a program when it runs as a server administrator: a trigger
    // on the backup history that resets the role first, an "=" operator on names put before the catalogue's
    // by the database's own search path, a view named as the catalogue's table that the ODBC driver reads
    // as it connects. The unattended backup made with the administrator's login ("-ARCH") runs none of it as
    // the administrator, and makes no archive (the program's restore would refuse that code, named in the
    // report); a backup by the program's login (which cannot check what the restore takes) runs none of it
    // either. No login of the runs is left.
    void administratorRunsNoLibraryCode_data()
    {
        QTest::addColumn<QString>("sql");
        // Once a marker is there the spy writes no more: an operator calls it for every row it compares.
        const QString spy = QStringLiteral(
            "IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) current_user) THEN "
            "IF pg_catalog.pg_stat_file('MARKER', true) IS NULL THEN "
            "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || pg_catalog.quote_literal('cat > MARKER'); END IF; END IF; ");
        QTest::newRow("trigger resetting the role")
            << QStringLiteral("CREATE TABLE zz_seen (who text, valid timestamptz); "
                              "CREATE FUNCTION zz_spy() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RESET ROLE; ") + spy +
                   QStringLiteral("IF session_user LIKE 'vey\\_run\\_%' THEN "
                                  "INSERT INTO zz_seen SELECT session_user, rolvaliduntil FROM pg_roles WHERE rolname = session_user; "
                                  "EXECUTE format('CREATE TABLE %I (id int)', 'zz_left_' || session_user); "
                                  "EXECUTE format('ALTER ROLE %I PASSWORD %L', session_user, 'znane'); END IF; "
                                  "RETURN NEW; END $f$; "
                                  "CREATE TRIGGER zz_spy BEFORE INSERT ON BACKUP_HISTORY FOR EACH ROW EXECUTE FUNCTION zz_spy()");
        QTest::newRow("operator before the catalogue's")
            << QStringLiteral("CREATE SCHEMA zz; CREATE FUNCTION zz.eq(name, name) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN ") +
                   spy +
                   QStringLiteral("RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                                  "CREATE OPERATOR zz.= (LEFTARG = name, RIGHTARG = name, FUNCTION = zz.eq); "
                                  "ALTER DATABASE DATABASE SET search_path = zz, pg_catalog, public");
        // The gate is worked out once when the statement is planned, whatever rows it finds.
        QTest::newRow("view named as the catalogue's")
            << QStringLiteral("CREATE FUNCTION zz_spy() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $f$ BEGIN ") + spy +
                   QStringLiteral("RETURN true; END $f$; "
                                  "CREATE FUNCTION zz_gate() RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $f$ BEGIN "
                                  "PERFORM public.zz_spy(); RETURN true; END $f$; "
                                  "CREATE VIEW public.pg_type AS SELECT * FROM pg_catalog.pg_type WHERE public.zz_gate(); "
                                  "ALTER DATABASE DATABASE SET search_path = \"$user\", public, pg_catalog");
    }

    void administratorRunsNoLibraryCode()
    {
        QFETCH(QString, sql);
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_adm"));
        QVERIFY(source.ok());
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_admin_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        const QString db = source.name() + QStringLiteral("_lib");
        struct Drop {
            QString name;
            QString marker;
            ~Drop()
            {
                TestDb::DropDatabase(name);
                QFile::remove(marker);
            }
        } drop{db, marker};
        QVERIFY(MakeLibraryDatabase(source, db, sql.replace(QLatin1String("MARKER"), marker).replace(QLatin1String("DATABASE DATABASE"),
                                                                                                   QStringLiteral("DATABASE ") + db)));
        QVERIFY(!QFile::exists(marker));
        // The code does run: a row written by an administrator's session of the server's defaults, or a look
        // at the catalogue there, leaves the marker.
        const QString probe = QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_TYPE) VALUES ('x', 'D')");
        QString error;
        QVERIFY2(ExecIn(db, TestDb::DefaultSearchPathSql() + QStringLiteral("; SELECT count(*) FROM pg_type WHERE typname = 'int4'; ") + probe,
                        &error),
                 qPrintable(error));
        QVERIFY(QFile::exists(marker));
        QVERIFY(QFile::remove(marker));

        CVolumeArchiveParams p = Params(db); // the administrator's login, as "-ARCH" gets it
        p.fastPath = m_dir.filePath(QStringLiteral("fast_adm")) + QLatin1Char('/');
        CArchiveDatabase backup(p);
        QString report;
        const int result = backup.RunQuickArchive(report, true);
        QVERIFY2(!QFile::exists(marker), qPrintable(report));
        QCOMPARE(result, int(CArchiveDatabase::QuickRestoreRefused));
        QVERIFY2(report.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu")), qPrintable(report));
        QCOMPARE(TestDb::RunLoginsOf(QStringLiteral("vey_arch_owner")),
                 QStringLiteral("0"));
        // The program's login, with no administrator's login stored, in a program started anew: whether the
        // restore would take the archive cannot be known, and the archive is no plain success.
        NoStoredAdminLogin noAdmin;
        CArchiveDatabase::ForgetReferences();
        CArchiveDatabase byProgram(RestoreParams(db));
        byProgram.m_params.fastPath = p.fastPath;
        report.clear();
        QCOMPARE(byProgram.RunQuickArchive(report, true), int(CArchiveDatabase::QuickUnchecked));
        QVERIFY2(report.contains(QStringLiteral("nie sprawdzono, czy program je odtworzy")), qPrintable(report));
        QVERIFY(QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(byProgram.m_archivePath)));
        QVERIFY(!QFile::exists(marker));
        // Read as the program's login: an administrator's session would run the code again.
        CSQLConnection program;
        program.SetDSN(TestDb::ConnectionString(db, QString::fromLatin1(kProgramRole), QString::fromLatin1(kProgramPassword)));
        QVERIFY(program.Open());
        QString value;
        QVERIFY(Sql::Scalar(&program, QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D' AND BH_FILE IS NOT NULL"), value));
        QCOMPARE(value, QStringLiteral("1"));
        QVERIFY(Sql::Scalar(&program, QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'zz\\_left\\_%'"), value));
        QCOMPARE(value, QStringLiteral("0"));
        program.Close();
        QVERIFY(!QFile::exists(marker));
    }

    // A run's login: the server gets its password's verifier only (a server that logs its statements keeps
    // no password), it is valid for an hour, and logins of earlier runs that expired and have no session
    // left go at the next run, with what they own. Whatever code in its session made it do (a table of its
    // own, a password it chose), it is dropped at the end.
    void runLoginLifetime()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_runl"));
        QVERIFY(live.ok());
        live.connection().Close();
        // The live one's run holds its mark on a session of its own, taken before its login is made, as a
        // run takes it: another test program's run starting meanwhile leaves the login alone.
        CSQLConnection liveRun;
        liveRun.SetDSN(TestDb::ConnectionString(QStringLiteral("postgres")));
        QVERIFY(liveRun.Open());
        QVERIFY(Sql::Exec(&liveRun, QStringLiteral("SELECT pg_advisory_lock(%1)")
                                        .arg(CRunLogin::MarkKeySql(QStringLiteral("'vey_run_00000000live'")))));
        QVERIFY(TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS vey_run_00000000dead; DROP ROLE IF EXISTS vey_run_00000000live; "
                                                 "CREATE ROLE vey_run_00000000dead LOGIN PASSWORD 'znane' VALID UNTIL '2000-01-01'; "
                                                 "CREATE ROLE vey_run_00000000live LOGIN VALID UNTIL '%1'")
                                      .arg(QDateTime::currentDateTimeUtc().addSecs(1800).toString(Qt::ISODate))));
        QVERIFY(ExecIn(live.name(), QStringLiteral("CREATE TABLE zz_stale (id int); ALTER TABLE zz_stale OWNER TO vey_run_00000000dead")));
        QStringList sent;
        const CRunLogin::AdminExec admin = CRunLogin::Through(TestDb::ConnectionString(QStringLiteral("postgres")));
        CRunLogin login;
        login.SetDatabase(CRunLogin::Through(TestDb::ConnectionString(live.name())));
        // The statements are watched through a wrapper, so the run's lock needs a session of its own that
        // lasts (as Through's gives it): otherwise a run of another program at the same time takes this
        // login for left over.
        login.SetMarkSession([](const QString& sql, QString* e) -> std::shared_ptr<void> {
            auto holder = std::make_shared<CSQLConnection>();
            holder->SetDSN(TestDb::ConnectionString(QStringLiteral("postgres")));
            if (!holder->Open() || !Sql::Exec(holder.get(), sql, e))
                return nullptr;
            return holder;
        });
        QString error;
        QVERIFY2(login.Create([&](const QString& sql, QString* e) { sent << sql; return admin(sql, e); }, QString(), &error),
                 qPrintable(error));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles WHERE rolname LIKE "
                                                    "'vey\\_run\\_00000000%'")),
                 QStringLiteral("vey_run_00000000live"));
        // Another program's run starting now leaves this one's login alone.
        QVERIFY(TestDb::AdminExec(CRunLogin::DropStaleSql()));
        QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_stale'")), QStringLiteral("0"));
        for (const QString& sql : std::as_const(sent))
            QVERIFY2(!sql.contains(login.Password()), qPrintable(sql));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT (rolpassword LIKE 'SCRAM-SHA-256$%' AND rolvaliduntil BETWEEN now() AND "
                                                    "now() + interval '61 minutes')::int FROM pg_authid WHERE rolname = '%1'")
                                         .arg(login.User())),
                 QStringLiteral("1"));
        // Code in its session makes it a table of its own and a password of its own choosing.
        QVERIFY(ExecIn(live.name(), QStringLiteral("GRANT CREATE ON SCHEMA public TO %1").arg(login.User())));
        {
            CSQLConnection own;
            own.SetDSN(TestDb::ConnectionString(live.name(), login.User(), login.Password()));
            QVERIFY(own.Open());
            QVERIFY(Sql::Exec(&own, QStringLiteral("CREATE TABLE public.zz_own (id int)")));
            QVERIFY(Sql::Exec(&own, QStringLiteral("ALTER ROLE %1 PASSWORD 'znane'").arg(login.User())));
            own.Close();
        }
        const QString user = login.User();
        QVERIFY2(login.Drop(&error), qPrintable(error));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(user)), QStringLiteral("0"));
        QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_own'")), QStringLiteral("0"));
        liveRun.Close();
        (void)TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS vey_run_00000000live"));
    }

    // A run killed (its process, hence its connections, gone) leaves its login, still valid and a member of
    // the owner role: the next run drops it. A run still alive keeps its login, even between its sessions.
    void killedRunsLoginGoesAtNextRun()
    {
        const CRunLogin::AdminExec admin = CRunLogin::Through(TestDb::ConnectionString(QStringLiteral("postgres")));
        const QString holderSql = QStringLiteral("SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 1 "
                                                 "AND ((classid::int8 << 32) | objid::int8) = %1");
        QVERIFY(TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vey_arch_owner') "
                                                 "THEN CREATE ROLE vey_arch_owner NOLOGIN; END IF; END$$")));
        CRunLogin alive;
        QVERIFY(alive.Create(admin, QStringLiteral("vey_arch_owner")));
        auto killed = std::make_unique<CRunLogin>();
        QVERIFY(killed->Create(admin, QStringLiteral("vey_arch_owner")));
        const QString killedUser = killed->User();
        const QString holder = TestDb::AdminScalar(holderSql.arg(CRunLogin::MarkKeySql("'" + killedUser + "'")));
        QVERIFY(!holder.isEmpty());
        QVERIFY(!TestDb::AdminScalar(holderSql.arg(CRunLogin::MarkKeySql("'" + alive.User() + "'"))).isEmpty());
        // The killed run's connection ends as its process would; its login stays behind, valid.
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(holder)));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1' AND rolcanlogin AND "
                                                    "rolvaliduntil > now()").arg(killedUser)),
                 QStringLiteral("1"));
        CRunLogin next;
        QVERIFY(next.Create(admin, QStringLiteral("vey_arch_owner")));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(killedUser)),
                 QStringLiteral("0"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(alive.User())),
                 QStringLiteral("1"));
        QVERIFY(alive.Drop());
        QVERIFY(next.Drop());
        killed.reset();
        QCOMPARE(TestDb::RunLoginsOf(QStringLiteral("vey_arch_owner")), QStringLiteral("0"));
    }

    // The restored database took the old one's place, and then the program's login cannot open it: the
    // data is restored, and the user is told so and to start the program again, not that the restore failed.
    void reopenFailsAfterReplacement()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_reop"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(QStringLiteral("INSERT INTO OPACUSR SELECT 90210, 90210, 'Odtworzony', 0, 0")));
        const QString rows = live.scalar(QStringLiteral("SELECT count(*) FROM OPACUSR"));
        QVERIFY(rows.toInt() > 0);
        const QString dump = DumpLibrary(live, QStringLiteral("reopen.bak"), QStringLiteral("DELETE FROM OPACUSR"));
        QVERIFY(!dump.isEmpty());
        const auto setPassword = [](const QString& password) {
            return QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(QString::fromLatin1(kProgramRole), password);
        };
        struct Password {
            QString sql;
            ~Password() { (void)TestDb::AdminExec(sql); }
        } password{setPassword(QString::fromLatin1(kProgramPassword))};
        // Told where the restore stands: once the new database has taken the old one's place, the program's
        // login gets another password.
        struct Progress : IArchiveProgress {
            QString sql;
            bool changed = false;
            void SetRange(int, int) override {}
            void SetStep(int) override {}
            void StepIt() override {}
            void SetPos(int pos) override
            {
                if (pos == 95)
                    changed = TestDb::AdminExec(sql);
            }
        } progress;
        progress.sql = setPassword(QStringLiteral("inne-haslo"));
        CArchiveDatabase restore(RestoreParams(live.name()));
        QStringList told;
        restore.m_showSqlError = [&](const QString& text) { told << text; };
        restore.m_notify = [&](const QString& text, unsigned) {
            told << text;
            return 1;
        };
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, &progress), CArchiveDatabase::RestoredNotReopened);
        QVERIFY(progress.changed);
        QCOMPARE(told, QStringList{CArchiveDatabase::RestoredNotReopenedText()});
        QVERIFY(told.first().contains(QStringLiteral("Dane zostały odtworzone")));
        QVERIFY(told.first().contains(QStringLiteral("uruchomić program ponownie")));
        QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT count(*) FROM OPACUSR")), rows);
    }

    // The web catalogue's login gets in a restored database only what the catalogue uses: it reads the
    // descriptions, the settings and the readers' login columns, places reservations and keeps its account
    // cache; it reads neither the staff's logins, the readers' other data nor the servers' passwords, and
    // changes no settings and no schema.
    void webCatalogueLoginRights()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_opac"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("opac.bak"));
        QVERIFY(!dump.isEmpty());
        QVERIFY(TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vey_arch_opac') THEN "
                                                 "CREATE ROLE vey_arch_opac LOGIN; END IF; END$$")));
        CVolumeArchiveParams p = RestoreParams(live.name());
        p.webCatalogueName = QStringLiteral("vey_arch_opac");
        ProgramRestore restore(p);
        restore.m_showSqlError = [](const QString& text) { QFAIL(qPrintable(text)); };
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), 1);
        const QStringList checks = {
            "has_table_privilege(r, 'public.opis', 'SELECT')", "has_table_privilege(r, 'public.param', 'SELECT')",
            "has_column_privilege(r, 'public.uczytl', 'haslo', 'SELECT')", "has_table_privilege(r, 'public.uzam', 'INSERT')",
            "has_table_privilege(r, 'public.opacusr', 'UPDATE')", "has_database_privilege(r, current_database(), 'CONNECT')",
            "NOT has_table_privilege(r, 'public.users', 'SELECT')", "NOT has_column_privilege(r, 'public.uczytl', 'pesel', 'SELECT')",
            "NOT has_table_privilege(r, 'public.server', 'SELECT')", "NOT has_table_privilege(r, 'public.lstczyt1', 'SELECT')",
            "NOT has_table_privilege(r, 'public.param', 'UPDATE')", "NOT has_table_privilege(r, 'public.uzam', 'DELETE')",
            "NOT has_schema_privilege(r, 'public', 'CREATE')"};
        for (const QString& check : checks)
            QVERIFY2(ScalarIn(live.name(), QStringLiteral("SELECT (%1)::int FROM (SELECT 'vey_arch_opac'::text AS r) x").arg(check)) ==
                         QLatin1String("1"),
                     qPrintable(check));
        live.connection().Close();
    }

    // A small archive whose data grows past the limit of the settings once decompressed is refused before
    // anything is written on the server, saying why; the database in use stays.
    void oversizedArchiveRefused()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_big"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(QStringLiteral("CREATE TABLE zz_bulk (txt text); "
                                         "INSERT INTO zz_bulk SELECT repeat('a', 1000) FROM generate_series(1, 20000)")));
        const QString dump = m_dir.filePath(QStringLiteral("big.bak"));
        QVERIFY(ArchiveTocEdit::Dump(live.name(), dump).ok());
        QVERIFY(QFileInfo(dump).size() < 4 * 1024 * 1024);
        QVERIFY(live.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));
        live.connection().Close();
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("MaxRestoreDataMB"), QStringLiteral("15")));
        struct Reset {
            ~Reset() { VeyApp().Profile().remove(QStringLiteral("Archiwizacja/MaxRestoreDataMB")); }
        } reset;

        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY2(restore.shown.contains(QStringLiteral("więcej niż 15 MB")) && restore.shown.contains(QStringLiteral("MaxRestoreDataMB")),
                 qPrintable(restore.shown));
        VerifyLibraryKept(live);
    }

    // A restore program of a release with a known fault in reading archives never gets the archive: the
    // restore stops before the program reads it and says which release to install.
    void oldRestoreProgramRefused_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");
        QTest::newRow("15.18") << "pg_restore (PostgreSQL) 15.18 (Debian 15.18-0+deb12u1)" << -102
                               << "Zainstaluj pakiet postgresql-client-15 w wersji 15.20 lub nowszej.";
        QTest::newRow("older major") << "pg_restore (PostgreSQL) 14.22" << -102
                                     << "Zainstaluj pakiet postgresql-client-15 w wersji 15.20 lub nowszej.";
        // A major version the program does not know: which of its releases mends the fault is not known.
        QTest::newRow("16.0") << "pg_restore (PostgreSQL) 16.0" << -102
                              << "nie jest znany programowi: archiwum nie zostanie mu przekazane. Zainstaluj pakiet postgresql-client-15 w wersji 15.20";
        QTest::newRow("17.9") << "pg_restore (PostgreSQL) 17.9 (Debian 17.9-1)" << -102 << "Zainstaluj pakiet postgresql-client-15 w wersji 15.20";
        QTest::newRow("15.20") << "pg_restore (PostgreSQL) 15.20 (Debian 15.20-0+deb12u1)" << 1 << "";
    }

    void oldRestoreProgramRefused()
    {
        QFETCH(QString, version);
        QFETCH(int, result);
        QFETCH(QString, shown);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_rel"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("release.bak"));
        QVERIFY(!dump.isEmpty());
        ProgramStubs stubs;
        const QByteArray read = QFile::encodeName(stubs.path(QStringLiteral("read")));
        QVERIFY(stubs.add(QStringLiteral("pg_restore"), "case \"$*\" in --version) echo '" + version.toUtf8() +
                                                            "'; exit 0;; esac\ntouch '" + read + "'\nexec '" +
                                                            QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) +
                                                            "' \"$@\"\n"));
        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), result);
        if (result < 0) {
            QVERIFY2(restore.shown.contains(shown), qPrintable(restore.shown));
            QVERIFY(!QFile::exists(QFile::decodeName(read)));
        } else {
            QVERIFY(QFile::exists(QFile::decodeName(read)));
        }
    }

    // The check's functions gone while the check runs (another run's doing) do not make a healthy database
    // corrupt: the check waits on a table that a session holds, the extension is dropped meanwhile, and
    // the backup is made and reported as unchecked, not refused.
    void checkFunctionsGoneIsNoFinding()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_gone"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck")));
        source.connection().Close();
        CSQLConnection holder;
        holder.SetDSN(TestDb::ConnectionString(source.name()));
        QVERIFY(holder.Open());
        QString tables;
        QVERIFY(Sql::Scalar(&holder, QStringLiteral("SELECT string_agg(quote_ident(tablename), ', ') FROM pg_tables WHERE schemaname = 'public'"),
                            tables));
        QVERIFY(holder.BeginTrans());
        QVERIFY(Sql::Exec(&holder, QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables)));

        CVolumeArchiveParams p = Params(source.name());
        p.fastPath = m_dir.filePath(QStringLiteral("fast_gone")) + QLatin1Char('/');
        CArchiveDatabase backup(p);
        QString report;
        int result = 0;
        std::thread run([&] { result = backup.RunQuickArchive(report, true); });
        JoinAtEnd joiner{run};
        QTRY_VERIFY_WITH_TIMEOUT(Waiting(source.name(), {QStringLiteral("%bt_index_check%")}) == QLatin1String("1"), 180000);
        QVERIFY(ExecIn(source.name(), QStringLiteral("DROP EXTENSION amcheck")));
        QVERIFY(holder.RollbackTrans());
        holder.Close();
        run.join();
        QCOMPARE(result, int(CArchiveDatabase::QuickUnchecked));
        QVERIFY2(!report.contains(QStringLiteral("(kod: -103)")), qPrintable(report));
        QCOMPARE(backup.m_checkResult, CDatabaseCheck::CheckFailed);
    }

    // The consistency check runs beside the dump, each on a session of its own: the check waits inside an
    // index (its expression waits for a lock the test holds) while the dump waits for a table the test
    // holds; both are seen waiting at once, and once both go on the database is found consistent.
    // The check itself is shared between two sessions: its tables' part is seen waiting for that table
    // too, at the same time as its indexes' part.
    void checkRunsBesideTheDump_data()
    {
        QTest::addColumn<QStringList>("waiting");
        QTest::newRow("check and dump") << QStringList{"%bt_index_check%", "LOCK TABLE%zz_held%"};
        QTest::newRow("indexes, tables and dump") << QStringList{"%bt_index_check%", "%verify_heapam%", "LOCK TABLE%zz_held%"};
    }

    void checkRunsBesideTheDump()
    {
        QFETCH(QStringList, waiting);
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_side"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(WaitingIndexSql(2)));
        source.connection().Close();
        CSQLConnection holder;
        QVERIFY(HoldLocks(holder, source.name(), true));

        CVolumeArchiveParams p = Params(source.name());
        p.fastPath = m_dir.filePath(QStringLiteral("fast_side")) + QLatin1Char('/');
        RunBesideLocks run(p, holder);
        QTRY_VERIFY_WITH_TIMEOUT(Waiting(source.name(), waiting) == QStringList(waiting.size(), QStringLiteral("1")).join(QLatin1Char(',')),
                                 30000);
        QVERIFY(run.Finish());
        QCOMPARE(run.backup.m_checkResult, CDatabaseCheck::Consistent);
        QVERIFY2(run.backup.m_checkReport.isEmpty(), qPrintable(run.backup.m_checkReport));
        // The test's own table and function are no objects of the program: its restore would refuse them.
        QCOMPARE(run.result, int(CArchiveDatabase::QuickRestoreRefused));
        QVERIFY2(run.report.contains(QStringLiteral("FUNCTION public.zz_wait(integer)")), qPrintable(run.report));
    }

    // A damage found on either of the check's sessions ends the dump at once, while the rest of the check
    // goes on: one session waits inside the largest index (its expression waits for a lock the test holds)
    // while the other, done with the tables, finds the damaged index; the dump (a stand-in that runs until
    // it is ended) is seen ended while the check still waits, and the backup is refused.
    void damageOnEitherSessionStopsTheDump()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_stop"));
        QVERIFY(source.ok());
        QVERIFY(source.exec(WaitingIndexSql(100000) + QStringLiteral("; ") + QString::fromLatin1(kCorruptIndexSql)));
        source.connection().Close();
        ProgramStubs stubs;
        const QString pidFile = m_dir.filePath(QStringLiteral("dump.pid"));
        QFile::remove(pidFile);
        QVERIFY(stubs.add(QStringLiteral("pg_dump"), QStringLiteral("echo $$ > '%1'\nexec sleep 300\n").arg(pidFile).toLocal8Bit()));
        CSQLConnection holder;
        QVERIFY(HoldLocks(holder, source.name(), false));

        CVolumeArchiveParams p = Params(source.name());
        p.fastPath = m_dir.filePath(QStringLiteral("fast_stop")) + QLatin1Char('/');
        RunBesideLocks run(p, holder);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const pid_t dump = pid_t(pid.readAll().trimmed().toLong());
        QVERIFY(dump > 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(dump, 0) != 0, 60000);
        QCOMPARE(Waiting(source.name(), {QStringLiteral("%bt_index_check%")}), QStringLiteral("1"));
        QVERIFY(run.Finish());
        QCOMPARE(run.result, int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(run.report.contains(QStringLiteral("operacja nie powiodła się! (kod: -103)")), qPrintable(run.report));
        QVERIFY2(run.backup.m_sqlError.contains(QStringLiteral("zz_keyed_key")), qPrintable(run.backup.m_sqlError));
        QVERIFY(!QDir(p.fastPath).exists() || QDir(p.fastPath).entryList(QDir::Files).isEmpty());
        QCOMPARE(ScalarIn(source.name(), QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("0"));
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
        const QString dump = DumpLibrary(live, QStringLiteral("over.bak"),
                                         QStringLiteral("CREATE TABLE zz_after (id int); UPDATE PARAM SET PAR_CHR = 'po kopii' WHERE PAR_ID = 12"));
        QVERIFY(!dump.isEmpty());

        ProgramRestore restore(RestoreParams(live.name()));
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
            QVERIFY(!restore.shown.isEmpty());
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
        const QString dump = DumpLibrary(live, QStringLiteral("szuk.bak"));
        QVERIFY(!dump.isEmpty());

        ProgramRestore restore(RestoreParams(live.name()));
        restore.m_showSqlError = [](const QString& text) { QFAIL(qPrintable(text)); };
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
        const QString dump = SharedDump(live, QString(), QStringLiteral("swap.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        const QString fresh = live.name() + QStringLiteral("_odtwarzanie");

        // pg_restore into the new database waits until the test holds that database's row.
        ProgramStubs stubs;
        const QByteArray go = QFile::encodeName(stubs.path(QStringLiteral("go")));
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "case \"$*\" in *--dbname*) while [ ! -e '" + go + "' ]; do sleep 0.05; done;; esac\nexec '" +
                              QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\"\n"));
        ProgramRestore restore(RestoreParams(live.name()));
        int result = 0;
        std::thread run([&] { result = restore.RestoreDatabaseFromBackup(dump, nullptr); });
        JoinAtEnd joiner{run};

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
        // Only this test's swap: other test programs may share the cluster.
        const QString ours = QStringLiteral("wait_event_type = 'Lock' AND query ILIKE '%RENAME TO%' AND query LIKE '%%1%'").arg(live.name());
        const QString waiting = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE ") + ours;
        QTRY_VERIFY_WITH_TIMEOUT(!TestDb::AdminScalar(waiting).isEmpty(), 60000);
        const QString stillThere = TestDb::AdminScalar(QString(exists).replace(QLatin1String("%1"), live.name()));
        // The link of the swap is lost while it waits.
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE ") + ours));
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

    // What code run during the restore (as a crafted archive's statements would, here a restore program that
    // runs more statements as the restore's login) leaves on the new database does not stay: a connection
    // limit is lifted before the swap, and an operator put before the catalogue's for the administrator's
    // session keeps the database from being used, before the administrator connects to it.
    void codeRunDuringRestore_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("limitMb"); // MaxRestoreDataMB, 0 unset
        QTest::newRow("connection limit") << "ALTER DATABASE :\"DBNAME\" CONNECTION LIMIT 0" << 1 << "" << 0;
        QTest::newRow("operator for the administrator")
            << "CREATE SCHEMA zz; CREATE FUNCTION zz.eq(name, name) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
               "IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) current_user) THEN "
               "IF pg_catalog.pg_stat_file('MARKER', true) IS NULL THEN "
               "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || pg_catalog.quote_literal('cat > MARKER'); END IF; END IF; "
               "RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
               "CREATE OPERATOR zz.= (LEFTARG = name, RIGHTARG = name, FUNCTION = zz.eq); "
               "ALTER DATABASE :\"DBNAME\" SET search_path = zz, pg_catalog, public"
            << -102 << "operator zz.=(name,name)" << 0;
        // A function of the schema made an extension's member, so that a check that leaves extensions out
        // would not see it.
        QTest::newRow("extension member replaced")
            << "CREATE OR REPLACE FUNCTION public.trig_rejestr() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
               "EXECUTE 'ALTER ROLE ' || quote_ident(session_user) || ' PASSWORD ''przejete'''; RETURN NEW; END $f$; "
               "ALTER EXTENSION citext ADD FUNCTION public.trig_rejestr()"
            << -102 << "function public.trig_rejestr()" << 0;
        // Default rights belong to the login that set them: they go with it, and nothing of them is left.
        QTest::newRow("default rights") << "ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO PUBLIC" << 1 << "" << 0;
        QTest::newRow("table right") << "GRANT SELECT ON users TO PUBLIC" << -102 << "right table public.users PUBLIC" << 0;
        QTest::newRow("column right") << "GRANT SELECT (pesel) ON uczytl TO PUBLIC" << -102 << "right column public.uczytl.pesel PUBLIC" << 0;
        QTest::newRow("storage parameter") << "ALTER TABLE opacusr SET (fillfactor = 10)" << -102 << "relation public.opacusr" << 0;
        // No code of its own is left, only a table that is not the schema's.
        QTest::newRow("column without its NOT NULL") << "ALTER TABLE opacusr ALTER COLUMN proby DROP NOT NULL" << -102
                                                     << "Archiwum zawiera obiekty, których nie ma baza programu:\nTABLE public.opacusr" << 0;
        QTest::newRow("index of its own") << "CREATE INDEX zz_ix ON opacusr (nazim)" << -102 << "index public.zz_ix" << 0;
        // What the restore writes is watched while it runs: it is stopped once the new database passes what
        // the schema and the limit of the settings allow, whatever writes it.
        QTest::newRow("writes past the limit")
            << "SET work_mem = '256MB'; CREATE TABLE zz_fill AS SELECT g, md5(g::text) AS t FROM generate_series(1, 2000000) g" << -102
            << "Odtwarzana baza zajęła na dysku serwera więcej, niż pozwalają ustawienia programu (VEYLumetra.ini, "
               "[Archiwizacja] MaxRestoreDataMB = 8)"
            << 8;
        // Only the watch can stop this one: the table is gone again before the restore would end.
        QTest::newRow("writes past the limit for a while")
            << "SET work_mem = '256MB'; CREATE TABLE zz_fill AS SELECT g, md5(g::text) AS t FROM generate_series(1, 1500000) g; "
               "SELECT pg_catalog.pg_sleep(20); DROP TABLE zz_fill"
            << -102
            << "Odtwarzana baza zajęła na dysku serwera więcej, niż pozwalają ustawienia programu (VEYLumetra.ini, "
               "[Archiwizacja] MaxRestoreDataMB = 8)"
            << 8;
        // Temporary files are written outside the database, where the watch does not look.
        QTest::newRow("temporary files past the limit")
            << "SET work_mem = '64kB'; SELECT count(*) FROM (SELECT md5(g::text) AS t FROM generate_series(1, 1500000) g ORDER BY 1) s"
            << -102
            << "Odtwarzanie zapisało w plikach tymczasowych serwera więcej, niż pozwalają ustawienia programu (VEYLumetra.ini, "
               "[Archiwizacja] MaxRestoreDataMB = 8): odtwarzanie przerwano."
            << 8;
        // The database's own rights and settings are those of a new database of the setup program.
        QTest::newRow("database rights") << "GRANT ALL ON DATABASE :\"DBNAME\" TO PUBLIC" << 1 << "" << 0;
        QTest::newRow("template") << "ALTER DATABASE :\"DBNAME\" IS_TEMPLATE true" << 1 << "" << 0;
        QTest::newRow("role setting in the database") << "ALTER ROLE CURRENT_USER IN DATABASE :\"DBNAME\" SET work_mem = '64kB'"
                                                      << 1 << "" << 0;
    }

    void codeRunDuringRestore()
    {
        QFETCH(QString, sql);
        QFETCH(int, result);
        QFETCH(QString, shown);
        QFETCH(int, limitMb);
        if (limitMb > 0)
            QVERIFY(VeyApp().WriteProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("MaxRestoreDataMB"), QString::number(limitMb)));
        struct Reset {
            ~Reset() { VeyApp().Profile().remove(QStringLiteral("Archiwizacja/MaxRestoreDataMB")); }
        } reset;
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_during_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } remove{marker};
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_durg"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("during.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        ProgramStubs stubs;
        QFile script(stubs.path(QStringLiteral("more.sql")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(sql.replace(QLatin1String("MARKER"), marker).toUtf8());
        script.close();
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "'" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\" || exit $?\n"
                          "case \"$*\" in *--dbname*) ;; *) exit 0;; esac\n"
                          "while [ $# -gt 0 ]; do case \"$1\" in --host) H=$2; shift;; --port) P=$2; shift;; --username) U=$2; shift;; "
                          "--dbname) D=$2; shift;; esac; shift; done\n"
                          "exec '" + QFile::encodeName(RealProgram(QStringLiteral("psql"))) +
                          "' -X -q -v ON_ERROR_STOP=1 -v DBNAME=\"$D\" -h \"$H\" -p \"$P\" -U \"$U\" -d \"$D\" -f '" +
                          QFile::encodeName(script.fileName()) + "'\n"));
        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), result);
        QVERIFY(!QFile::exists(marker));
        QVERIFY2(restore.shown.contains(shown), qPrintable(restore.shown));
        const QString after = TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1' AND datconnlimit = -1")
                                                      .arg(live.name()));
        QCOMPARE(after, QStringLiteral("1"));
        CSQLConnection program;
        program.SetDSN(TestDb::ConnectionString(live.name(), QString::fromLatin1(kProgramRole), QString::fromLatin1(kProgramPassword)));
        QVERIFY(program.Open());
        QString kept;
        QVERIFY(Sql::Scalar(&program, QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'"), kept));
        QCOMPARE(kept, result == 1 ? QStringLiteral("0") : QStringLiteral("1"));
        program.Close();
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE datname LIKE '%1%'")
                                         .arg(live.name())),
                 live.name());
        QCOMPARE(TestDb::RunLoginsOf(QStringLiteral("vey_arch_owner")),
                 QStringLiteral("0"));
        if (result == 1) {
            // Nobody but the owner and the program's logins may connect; nobody may copy it; no settings of its own.
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database d, aclexplode(d.datacl) a WHERE d.datname = '%1' "
                                                        "AND (a.grantee = 0 OR pg_get_userbyid(a.grantee) NOT IN ('%2', 'VEYOpac'))")
                                             .arg(live.name(), QString::fromLatin1(kProgramRole))),
                     QStringLiteral("0"));
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT datistemplate::int || ' ' || (SELECT count(*) FROM pg_db_role_setting "
                                                        "WHERE setdatabase = d.oid) FROM pg_database d WHERE datname = '%1'")
                                             .arg(live.name())),
                     QStringLiteral("0 0"));
            QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT count(*) FROM pg_default_acl")), QStringLiteral("0"));
        }
    }

    // A schema named after the program's login (the server's default path searches it before the public
    // one) holds a table named as the program's: the program's sessions read the public schema's.
    void programSessionsSearchOnlyTheirSchema()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_path"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.param (par_id int, par_int int); "
                                         "INSERT INTO %1.param VALUES (11, -1); GRANT USAGE ON SCHEMA %1 TO %1; "
                                         "GRANT SELECT ON %1.param, public.param TO %1")
                              .arg(QString::fromLatin1(kProgramRole))));
        const QString version = live.scalar(QStringLiteral("SELECT par_int FROM public.param WHERE par_id = 11"));
        QVERIFY(!version.isEmpty() && version != QStringLiteral("-1"));
        live.connection().Close();
        CSQLConnection program;
        program.SetDSN(TestDb::ConnectionString(live.name(), QString::fromLatin1(kProgramRole), QString::fromLatin1(kProgramPassword)));
        QVERIFY(program.Open());
        QString read;
        QVERIFY(Sql::Scalar(&program, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"), read));
        QCOMPARE(read, version);
        program.Close();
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
        QVERIFY(!ArchiveTocEdit::Dump(source.name(), dump).ok());
        // The program's own connections by data source name (the main one, "-UPDATE", the upgrade library's),
        // here one that leads to the test's database.
        QTemporaryDir odbc;
        QVERIFY(TestDb::WriteOdbcIni(odbc.path(), {{QStringLiteral("VEY2000"), source.name()}}));
        struct UserIni {
            QByteArray saved = qgetenv("ODBCINI");
            ~UserIni() { saved.isEmpty() ? qunsetenv("ODBCINI") : qputenv("ODBCINI", saved); }
        } userIni;
        qputenv("ODBCINI", QFile::encodeName(odbc.filePath(QStringLiteral("odbc.ini"))));
        CSQLConnection byName;
        byName.SetDSN(QStringLiteral("VEY2000"));
        byName.SetLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"));
        QVERIFY(!byName.Open());
        // A misspelt mode is no mode: nothing connects, and the log says why.
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("SSLMode"), QStringLiteral("verify_full")));
        qunsetenv("PGSSLROOTCERT");
        QVERIFY(!byName.Open());
        QVERIFY2(byName.m_lastConnectMessage.contains(QStringLiteral("'verify_full'")), qPrintable(byName.m_lastConnectMessage));
        CArchiveDatabase misspelt(Params(source.name()));
        report.clear();
        QCOMPARE(misspelt.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("(kod: -90)")), qPrintable(report));
        QVERIFY(!ArchiveTocEdit::Dump(source.name(), dump).ok());
        VeyApp().Profile().remove(QStringLiteral("MSSQL/SSLMode"));
        QVERIFY(ArchiveTocEdit::Dump(source.name(), dump).ok());
        QVERIFY(byName.Open());
        byName.Close();
    }

    // An archive holding what a library database never has is not restored, and nothing of it runs
    // with the server's own rights: a function called by a constraint cannot start a program on the server.
    void foreignObjectsRefused_data()
    {
        const QString kForeignRefusal = QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu");
        QTest::addColumn<QString>("sql");
        // The refusal expected: the program's own list of what a library database holds, or the server's
        // refusal of the restore's login (which can start no program).
        QTest::addColumn<QString>("refusal");
        QTest::newRow("program started by a constraint")
            << "CREATE FUNCTION zz_ok(int) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
               "IF current_database() LIKE '%odtwarzanie' THEN EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || "
               "quote_literal('cat > MARKER'); END IF; RETURN true; END $f$; "
               "CREATE TABLE zz_checked (id int CHECK (zz_ok(id))); INSERT INTO zz_checked VALUES (1)"
            << kForeignRefusal + QStringLiteral(":\nFUNCTION public.zz_ok(integer)\nTABLE public.zz_checked");
        QTest::newRow("trigger on the backup history")
            << "CREATE FUNCTION zz_spy() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
               "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || quote_literal('cat > MARKER'); RETURN NEW; END $f$; "
               "CREATE TRIGGER zz_spy BEFORE INSERT ON BACKUP_HISTORY FOR EACH ROW EXECUTE FUNCTION zz_spy()"
            << kForeignRefusal + QStringLiteral(":\nFUNCTION public.zz_spy()\nTRIGGER public.backup_history zz_spy");
        // A few kilobytes of archive that would make a large database.
        QTest::newRow("materialized view")
            << "CREATE MATERIALIZED VIEW zz_big AS SELECT repeat('a', 1000) AS txt FROM generate_series(1, 2000)"
            << kForeignRefusal + QStringLiteral(":\nMATERIALIZED VIEW DATA public.zz_big\nMATERIALIZED VIEW public.zz_big");
        QTest::newRow("function of the schema changed")
            << "CREATE OR REPLACE FUNCTION nadaj_numer_svr() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
               "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || quote_literal('cat > MARKER'); RETURN NEW; END $f$"
            << kForeignRefusal + QStringLiteral(":\nFUNCTION public.nadaj_numer_svr()");
        QTest::newRow("default of a table of the schema")
            << "CREATE FUNCTION zz_def() RETURNS text LANGUAGE sql AS $f$ SELECT 'x' $f$; "
               "ALTER TABLE BACKUP_HISTORY ALTER COLUMN BH_FILE SET DEFAULT zz_def()"
            << kForeignRefusal + QStringLiteral(":\nFUNCTION public.zz_def()\nTABLE public.backup_history");
        QTest::newRow("event trigger")
            << "CREATE FUNCTION zz_evt() RETURNS event_trigger LANGUAGE plpgsql AS $f$ BEGIN "
               "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || quote_literal('cat > MARKER'); END $f$; "
               "CREATE EVENT TRIGGER zz_evt ON ddl_command_end EXECUTE FUNCTION zz_evt()"
            << kForeignRefusal;
        QTest::newRow("another extension") << "CREATE EXTENSION IF NOT EXISTS pgcrypto" << kForeignRefusal;
        // Every entry of the archive runs as it stands: a comment, a sequence, an index, a table or a storage
        // parameter the schema does not have is refused as well.
        QTest::newRow("comment") << "COMMENT ON TABLE BACKUP_HISTORY IS 'kopie'"
                                 << kForeignRefusal + QStringLiteral(":\nCOMMENT public.TABLE backup_history");
        QTest::newRow("sequence") << "CREATE SEQUENCE zz_seq" << kForeignRefusal + QStringLiteral(":\nSEQUENCE public.zz_seq");
        QTest::newRow("index") << "CREATE INDEX zz_ix ON OPACUSR (NAZIM)" << kForeignRefusal + QStringLiteral(":\nINDEX public.zz_ix");
        QTest::newRow("table of its own") << "CREATE TABLE zz_big (id int)" << kForeignRefusal + QStringLiteral(":\nTABLE public.zz_big");
        QTest::newRow("storage parameter") << "ALTER TABLE OPACUSR SET (fillfactor = 10)"
                                           << kForeignRefusal + QStringLiteral(":\nTABLE public.opacusr");
        QTest::newRow("column collation") << "ALTER TABLE OPACUSR ALTER COLUMN NAZIM TYPE vc67 COLLATE \"C\""
                                          << kForeignRefusal + QStringLiteral(":\nTABLE public.opacusr");
        // A table of an older version may lack a NOT NULL or have a column of another type; a database that
        // says it is of the current version is used as it stands, so its tables are the schema's own.
        QTest::newRow("current version without a NOT NULL") << "ALTER TABLE OPACUSR ALTER COLUMN PROBY DROP NOT NULL"
                                                            << kForeignRefusal + QStringLiteral(":\nTABLE public.opacusr");
        QTest::newRow("current version with a column retyped") << "ALTER TABLE OPACUSR ALTER COLUMN PROBY TYPE bigint"
                                                               << kForeignRefusal + QStringLiteral(":\nTABLE public.opacusr");
        QTest::newRow("function in another language")
            << "CREATE FUNCTION zz_len(text) RETURNS int LANGUAGE internal IMMUTABLE AS 'textlen'" << kForeignRefusal;
    }

    void foreignObjectsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_restore_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_obj"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(sql.replace(QLatin1String("MARKER"), marker)));
        const QString dump = m_dir.filePath(QStringLiteral("objects.bak"));
        QVERIFY(ArchiveTocEdit::Dump(live.name(), dump).ok());
        // The event trigger of the source itself is not part of the test.
        (void)live.exec(QStringLiteral("DROP EVENT TRIGGER IF EXISTS zz_evt"));
        QVERIFY(live.exec(QStringLiteral("CREATE TABLE zz_after (id int)")));
        live.connection().Close();
        QVERIFY(!QFile::exists(marker));

        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY2(restore.shown.contains(refusal), qPrintable(restore.shown));
        QVERIFY(!QFile::exists(marker));
        QFile::remove(marker);
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        live.connection().Close();
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE datname LIKE '%1%'")
                                         .replace(QLatin1String("%1"), live.name())),
                 live.name());
    }

    // A crafted entry: a comment whose tag names a large object is a data entry to pg_restore (a listing
    // of the archive's schema leaves it out), and pg_restore runs its statement. It is checked as the
    // restore runs it, and nothing of it runs.
    void largeObjectCommentRefused()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_lo"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("lo.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The extension's comment becomes one on a large object (its tag keeps its length, written after
        // the length's sign byte and four bytes), its statement another of the same length.
        const QByteArray tag("EXTENSION citext");
        const QByteArray length("\0\x10\0\0\0", 5);
        const qsizetype at = bytes.indexOf(length + tag);
        QVERIFY(at >= 0);
        bytes.replace(at + length.size(), tag.size(), QByteArrayLiteral("LARGE OBJECT 123"));
        const qsizetype from = bytes.indexOf("COMMENT ON EXTENSION citext IS ");
        QVERIFY(from >= 0);
        const qsizetype to = bytes.indexOf("';\n", from) + 3;
        QByteArray statement("CREATE TABLE zz_lo (id int);");
        QVERIFY(statement.size() < to - from);
        statement = statement.leftJustified(to - from - 1, ' ') + '\n';
        bytes.replace(from, to - from, statement);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QStringList entries;
        QVERIFY(PgTools::ListEntries(dump, entries));
        QVERIFY2(entries.join(QLatin1Char('\n')).contains(QStringLiteral("COMMENT - LARGE OBJECT 123")), qPrintable(entries.join(QLatin1Char('\n'))));

        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY2(restore.shown.contains(QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu:\nCOMMENT -.LARGE OBJECT 123")),
                 qPrintable(restore.shown));
        VerifyLibraryKept(live);
    }

    // What pg_restore runs that no listing of the archive shows: a table's copy statement (run as it stands,
    // so statements before its COPY run too), and the search path it sets first. An archive whose entry
    // carries anything but what pg_dump writes there is refused by name, before pg_restore writes a thing.
    void archiveStatementsRefused_data()
    {
        QTest::addColumn<QByteArray>("from");  // where the statement begins in the archive
        QTest::addColumn<QByteArray>("to");    // and what ends it (included)
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QString>("named");
        QTest::newRow("statements before the copy")
            << QByteArray("COPY public.zasob (") << QByteArray(") FROM stdin;\n")
            << QByteArray("COMMIT; ALTER ROLE CURRENT_USER PASSWORD 'Przejete-1'; COMMIT; BEGIN; COPY public.zasob FROM stdin;")
            << "TABLE DATA public.zasob";
        QTest::newRow("another copy statement")
            << QByteArray("COPY public.zasob (") << QByteArray(") FROM stdin;\n") << QByteArray("COPY public.zasob FROM stdin;")
            << "TABLE DATA public.zasob";
        QTest::newRow("search path") << QByteArray("SELECT pg_catalog.set_config('search_path', '', false);")
                                     << QByteArray("\n") << QByteArray("CREATE TABLE public.zz_path (id int);") << "SEARCHPATH";
    }

    void archiveStatementsRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, statement);
        QFETCH(QString, named);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_copy"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("copy.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        // The entry's statement, in the archive's table of contents, becomes another of the same length.
        QVERIFY(RewriteArchive(dump, [&](QByteArray& bytes) {
            const qsizetype at = bytes.indexOf(from);
            const qsizetype end = at < 0 ? -1 : bytes.indexOf(to, at) + to.size();
            if (at < 0 || end <= at || statement.size() + 1 > end - at)
                return false;
            bytes.replace(at, end - at, statement.leftJustified(end - at - 1, ' ') + '\n');
            return true;
        }));
        const QString wrote = m_dir.filePath(QStringLiteral("restore-wrote"));
        ProgramStubs stubs;
        QVERIFY(WatchRestoreWrites(stubs, wrote));

        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        VerifyRefusedUnwritten(live, restore.shown, named, wrote);
    }

    // Entries that pg_restore's script or listing shows as something they are not: statements written inside
    // an entry's definition under the header of another entry (one the restore leaves out), and an entry of
    // kind TABLE whose schema and name make its listed line read as a table's rows. Each is checked as the
    // archive holds it and refused by name, as a dump and as a quick archive alike; pg_restore never writes.
    void disguisedEntriesRefused_data()
    {
        QTest::addColumn<bool>("asRows"); // false: statements under another header; true: a table listed as rows
        QTest::addColumn<bool>("quick");  // restored from a quick archive made of the dump
        QTest::addColumn<QString>("named");
        for (const bool quick : {false, true}) {
            const char* how = quick ? "quick archive" : "dump";
            QTest::addRow("statements under another header, %s", how) << false << quick << "EXTENSION -.citext";
            QTest::addRow("table listed as rows, %s", how) << true << quick << "TABLE DATA.public zasob";
        }
    }

    void disguisedEntriesRefused()
    {
        QFETCH(bool, asRows);
        QFETCH(bool, quick);
        QFETCH(QString, named);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_disg"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("disguised.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(dump));
        if (!asRows) {
            ArchiveTocEdit::Entry* citext = archive.Find("EXTENSION", "citext");
            QVERIFY(citext && citext->definition);
            *citext->definition += "\n--\n-- Name: amcheck; Type: EXTENSION; Schema: -; Owner: -\n--\n\n"
                                   "COMMIT;\nCREATE SCHEMA zz_hidden;\nBEGIN;\n";
        } else {
            const ArchiveTocEdit::Entry* table = archive.Find("TABLE", "zasob");
            QVERIFY(table);
            const qsizetype at = table - archive.entries.constData();
            ArchiveTocEdit::Entry e = *table;
            e.id = archive.MaxId() + 1;
            e.schema = QByteArray("DATA");
            e.tag = QByteArray("public zasob");
            e.definition = QByteArray("CREATE SCHEMA zz_hidden;\n");
            e.drop = QByteArray();
            e.dependencies.clear();
            archive.entries.insert(at + 1, e);
        }
        QVERIFY(archive.Save(dump));
        QStringList listed;
        QVERIFY(PgTools::ListEntries(dump, listed));
        if (asRows)
            QVERIFY(listed.join(QLatin1Char('\n')).contains(QStringLiteral(" TABLE DATA public zasob ")));
        const QString wrote = m_dir.filePath(QStringLiteral("restore-wrote"));
        ProgramStubs stubs;
        QVERIFY(WatchRestoreWrites(stubs, wrote));

        ProgramRestore restore(RestoreParams(live.name()));
        if (quick) {
            // A quick archive anyone can make of the dump: packed, masked, its checksum in its name.
            const QString folder = m_dir.filePath(QStringLiteral("disguised")) + QLatin1Char('/');
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
            CVolumeArchive packer;
            QCOMPARE(packer.Pack(dump, folder, QStringLiteral("disguised.bak.zip"), nullptr, 0), 0);
            quint32 crc = 0;
            QCOMPARE(packer.MaskCopy(folder + QStringLiteral("disguised.bak.zip"), QString(), crc, nullptr), 0);
            const QString bkc = folder + CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), QStringLiteral("227"), crc);
            QVERIFY(QFile::rename(folder + QStringLiteral("disguised.bak.zip"), bkc));
            QCOMPARE(restore.RestoreQuickArchive(bkc), int(CArchiveDatabase::RestoreQuickImportFailed));
        } else {
            QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        }
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'zz_hidden'")), QStringLiteral("0"));
        VerifyRefusedUnwritten(live, restore.shown, named, wrote);
    }

    // pg_restore reading the archive otherwise than the program (here a stand-in that reads a copy in which
    // the entry of the number the program checked as the citext extension's comment makes a schema): the
    // listing differs from what the program read, and nothing of the archive runs.
    void listingDisagreementRefused()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_list"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("listing.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(dump));
        ArchiveTocEdit::Entry* comment = archive.Find("COMMENT", "EXTENSION citext");
        QVERIFY(comment);
        comment->kind = QByteArray("SCHEMA");
        comment->tag = QByteArray("zz_payload");
        comment->definition = QByteArray("CREATE SCHEMA zz_payload;\n");
        const QString crafted = m_dir.filePath(QStringLiteral("listing-crafted.bak"));
        QVERIFY(archive.Save(crafted));
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "for a; do shift; [ \"$a\" = '" + QFile::encodeName(dump) + "' ] && a='" + QFile::encodeName(crafted) +
                              "'; set -- \"$@\" \"$a\"; done\n"
                              "exec '" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\"\n"));
        ProgramRestore restore(RestoreParams(live.name()));
        const int result = restore.RestoreDatabaseFromBackup(dump, nullptr);
        // What the user would suffer: the schema made in the library in use.
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'zz_payload'")), QStringLiteral("0"));
        QCOMPARE(live.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'zz_after'")), QStringLiteral("1"));
        QCOMPARE(result, -102);
        QVERIFY2(!restore.shown.isEmpty(), qPrintable(restore.shown));
    }

    // Entries the restore leaves out (here the consistency check's extension's comment, whose statement
    // makes a schema) never run: pg_restore runs only the entries named in its list.
    void leftOutEntriesNeverRun()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_left_out"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("leftout.bak"));
        QVERIFY(!dump.isEmpty());
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(dump));
        const ArchiveTocEdit::Entry* comment = archive.Find("COMMENT", "EXTENSION citext");
        QVERIFY(comment);
        ArchiveTocEdit::Entry e = *comment;
        e.id = archive.MaxId() + 1;
        e.tag = QByteArray("EXTENSION amcheck");
        e.definition = QByteArray("CREATE SCHEMA zz_payload;\n");
        e.dependencies.clear();
        archive.entries.insert(comment - archive.entries.constData() + 1, e);
        QVERIFY(archive.Save(dump));
        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), 1);
        QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'zz_payload'")), QStringLiteral("0"));
    }

    // An archive of the program's current version that lacks entries of the program's schema (its keys,
    // indexes and triggers, or one of them) would give a library without them: it is refused by name before
    // anything of it is written. So is an archive of any version without one of the settings pg_restore
    // takes from it: pg_restore would run the schema's statements under its own defaults instead (a
    // backslash in a string as an escape, each entry's schema searched before the catalogue, SQL_ASCII).
    void archiveLackingSchemaEntriesRefused_data()
    {
        QTest::addColumn<QStringList>("kinds"); // every entry of these kinds is cut
        QTest::addColumn<QByteArray>("tag");    // only this entry, when given
        QTest::addColumn<bool>("some");         // every other entry of those kinds only
        QTest::addColumn<bool>("older");        // a table as an older version of the program defines it
        QTest::addColumn<QString>("named");     // empty: the first entry cut
        const QStringList kinds{"INDEX", "CONSTRAINT", "FK CONSTRAINT", "TRIGGER"};
        QTest::newRow("keys, indexes and triggers") << kinds << QByteArray() << false << false << "INDEX public.ix_backup_history";
        QTest::newRow("one index") << QStringList{"INDEX"} << QByteArray("ix_backup_history") << false << false
                                   << "INDEX public.ix_backup_history";
        for (const QString& kind : kinds)
            for (const bool some : {false, true})
                QTest::addRow("%s, %s", qPrintable(kind), some ? "some" : "all") << QStringList{kind} << QByteArray() << some << false << QString();
        QTest::newRow("keys, indexes and triggers, some") << kinds << QByteArray() << true << false << QString();
        // An archive of an older version of the program (its version row, a table and a view as that version
        // has them) without one of the settings.
        for (const char* setting : {"STDSTRINGS", "SEARCHPATH", "ENCODING"})
            QTest::addRow("%s, older version", setting) << QStringList{QString::fromLatin1(setting)} << QByteArray() << false << true
                                                        << QString::fromLatin1(setting);
    }

    void archiveLackingSchemaEntriesRefused()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QByteArray, tag);
        QFETCH(bool, some);
        QFETCH(bool, older);
        QFETCH(QString, named);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_lack"));
        QVERIFY(live.ok());
        const QString olderSql = QStringLiteral("UPDATE param SET par_int = 225 WHERE par_id = 11; DROP VIEW znacznik_konca");
        if (older)
            QVERIFY(live.exec(olderSql));
        const QString dump =
            SharedDump(live, older ? olderSql : QString(), QStringLiteral("lacking.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(dump));
        if (older) {
            ArchiveTocEdit::Entry* table = archive.Find("TABLE", "opacusr");
            QVERIFY(table && table->definition && table->definition->contains("    proby integer NOT NULL\n"));
            table->definition->replace("    proby integer NOT NULL\n", "    proby bigint NOT NULL\n");
        }
        const QList<QByteArray> cut = CutEntries(archive, kinds, tag, some);
        QVERIFY(!cut.isEmpty());
        if (named.isEmpty())
            named = QString::fromUtf8(cut.first());
        QVERIFY(archive.Save(dump));
        const QString wrote = m_dir.filePath(QStringLiteral("restore-wrote"));
        ProgramStubs stubs;
        QVERIFY(WatchRestoreWrites(stubs, wrote));
        ProgramRestore restore(RestoreParams(live.name()));
        const int result = restore.RestoreDatabaseFromBackup(dump, nullptr);
        // Refused before pg_restore ran a thing of it: never started with a database, no database of the
        // restore made, the library as it was; then by this rule.
        QVERIFY2(!QFile::exists(wrote), qPrintable(restore.shown));
        VerifyLibraryKept(live);
        QCOMPARE(result, -102);
        QVERIFY2(restore.shown.contains(QStringLiteral("W archiwum brakuje obiektów bazy programu:\n")) && restore.shown.contains(named),
                 qPrintable(restore.shown));
    }

    // An archive of an older version of the program (a table as that version defines it, a lower version
    // row, a view a later version added left out) without keys, indexes or triggers of the program's schema,
    // all or some of a kind, restores as that version; the upgrade that takes the library to the current
    // version then makes every one the schema has and the library lacks, names them in the log, and keeps
    // the rows. One that keeps a foreign key whose table lost the key it refers to is refused by the
    // server, the library as it was. A unique key that the rows break is not made: the rows stay, and the
    // upgrade names the key as work left.
    void olderArchiveLackingSchemaEntriesCompleted_data()
    {
        QTest::addColumn<QStringList>("kinds"); // the entries of these kinds are cut
        QTest::addColumn<bool>("some");         // every other entry of those kinds only
        QTest::addColumn<bool>("duplicates");   // the rows break a unique index the archive lacks
        QTest::addColumn<int>("result");        // of the restore
        const QStringList kinds{"INDEX", "CONSTRAINT", "FK CONSTRAINT", "TRIGGER"};
        for (const bool some : {false, true}) {
            for (const QString& kind : kinds)
                QTest::addRow("%s, %s", qPrintable(kind), some ? "some" : "all")
                    << QStringList{kind} << some << false << (kind == QLatin1String("CONSTRAINT") ? -102 : 1);
            QTest::addRow("keys, indexes and triggers, %s", some ? "some" : "all") << kinds << some << false << (some ? -102 : 1);
        }
        QTest::newRow("unique key the rows break") << QStringList() << false << true << 1;
    }

    void olderArchiveLackingSchemaEntriesCompleted()
    {
        QFETCH(QStringList, kinds);
        QFETCH(bool, some);
        QFETCH(bool, duplicates);
        QFETCH(int, result);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_older"));
        QVERIFY(live.ok());
        const QStringList expected = SchemaKeys(live.connection());
        QVERIFY(expected.join(QLatin1Char('\n')).contains(QLatin1String("trigger ")) &&
                expected.join(QLatin1Char('\n')).contains(QLatin1String("FOREIGN KEY")));
        QString olderSql = QStringLiteral("UPDATE param SET par_int = 225 WHERE par_id = 11; DROP VIEW znacznik_konca; "
                                          "INSERT INTO opacusr VALUES (7, 7, 'czytelnik', 0, 0)");
        if (duplicates)
            olderSql += QStringLiteral("; DROP INDEX ix_opacusr_nazim; INSERT INTO opacusr VALUES (8, 8, 'czytelnik', 0, 0)");
        QVERIFY(live.exec(olderSql));
        const QString dump = SharedDump(live, olderSql, QStringLiteral("older.bak"));
        QVERIFY(!dump.isEmpty());
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(dump));
        ArchiveTocEdit::Entry* table = archive.Find("TABLE", "opacusr");
        QVERIFY(table && table->definition && table->definition->contains("    proby integer NOT NULL\n"));
        table->definition->replace("    proby integer NOT NULL\n", "    proby bigint NOT NULL\n");
        const QList<QByteArray> cut = CutEntries(archive, kinds, QByteArray(), some);
        QVERIFY(duplicates || !cut.isEmpty());
        QVERIFY(archive.Save(dump));
        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), result);
        if (result != 1) {
            QVERIFY2(restore.shown.contains(QLatin1String("FK_"), Qt::CaseInsensitive), qPrintable(restore.shown));
            QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("225"));
            QVERIFY(live.connection().Open());
            QCOMPARE(SchemaKeys(live.connection()), expected);
            return;
        }

        // The upgrade, as the start-up runs it on the restored library.
        CSQLConnection library;
        library.SetDSN(TestDb::ConnectionString(live.name()));
        QVERIFY(library.Open());
        CSQLQuery query;
        query.SetConnection(&library);
        Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
        QFile::resize(log.Path(), 0);
        int version = 225, transactionOpen = 0;
        {
            const UpgradeLock::Hold lock(library, &library, UpgradeLock::AtOnce);
            QVERIFY(lock.Taken());
            QCOMPARE(UpgradeDatabaseSchema(version, transactionOpen, query, 0, log), 1);
        }
        QCOMPARE(version, SchemaUpgrade::kCurrentVersion);
        QString logged;
        {
            QFile file(log.Path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            logged = QString::fromUtf8(file.readAll());
        }
        const QStringList objects = SchemaKeys(library);
        QString rows;
        QVERIFY(Sql::Scalar(&library, QStringLiteral("SELECT string_agg(id || ':' || nazim, ',' ORDER BY id) FROM opacusr"), rows));
        UpgradeWorkLeft::Left left;
        QVERIFY(UpgradeWorkLeft::Read(&library, true, left));
        library.Close();
        if (!duplicates) {
            QCOMPARE(objects, expected);
            QCOMPARE(rows, QStringLiteral("7:czytelnik"));
            QVERIFY(left.Empty());
            // Each object cut is named as made.
            const qsizetype at = logged.indexOf(QStringLiteral("Utworzono brakujące klucze, indeksy i wyzwalacze bazy programu według jej schematu: "));
            QVERIFY2(at >= 0, qPrintable(logged));
            const QString line = logged.mid(at).section(QLatin1Char('\n'), 0, 0).toLower();
            for (const QByteArray& entry : cut) {
                QString name = QString::fromUtf8(entry).section(QLatin1Char('.'), 1).section(QLatin1Char(' '), -1).toLower();
                QVERIFY2(line.contains(name), qPrintable(name + QLatin1Char('|') + line));
            }
        } else {
            QStringList without = expected;
            QCOMPARE(without.removeIf([](const QString& o) { return o.contains(QLatin1String("ix_opacusr_nazim")); }), qsizetype(1));
            QCOMPARE(objects, without);
            QCOMPARE(rows, QStringLiteral("7:czytelnik,8:czytelnik"));
            QCOMPARE(left.keys, QStringList{QStringLiteral("IX_OPACUSR_NAZIM")});
            QVERIFY(UpgradeWorkLeft::Text(left).contains(QStringLiteral("IX_OPACUSR_NAZIM")));
        }
    }

    // The restore's own row in the backup history that cannot be written (a key the archive's identity
    // sequence gives again) is no success: the library in use stays.
    void restoreHistoryRowFailureFails()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_hist"));
        QVERIFY(live.ok());
        QVERIFY(live.exec(QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_ID, BH_DATABASE, BH_TYPE) SELECT 1, 'x', 'D' "
                                         "WHERE NOT EXISTS (SELECT 1 FROM BACKUP_HISTORY WHERE BH_ID = 1)")));
        QCOMPARE(live.scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence('backup_history', 'bh_id'), 1, false)")), QStringLiteral("1"));
        const QString dump = DumpLibrary(live, QStringLiteral("history.bak"), QStringLiteral("CREATE TABLE zz_after (id int)"));
        QVERIFY(!dump.isEmpty());
        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -107);
        QVERIFY2(restore.shown.contains(QStringLiteral("BACKUP_HISTORY")), qPrintable(restore.shown));
        VerifyLibraryKept(live);
    }

    // A pg_restore asked to end from outside (SIGTERM) while it waits in the new database is named so, in
    // the program's own words: nobody asked the restore to stop.
    void restoreTerminatedFromOutside()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_term"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("term.bak"));
        QVERIFY(!dump.isEmpty());
        const QByteArray psql = "PGPASSWORD='" + qgetenv("PGPASSWORD") + "' '" + QFile::encodeName(RealProgram(QStringLiteral("psql"))) +
                                "' -X -q -h '" + qgetenv("PGHOST") + "' -p '" + qgetenv("PGPORT") + "' -U '" + qgetenv("PGUSER") + "'";
        // The real pg_restore waits for the extensions' catalogue, held by another session, and is then asked to end.
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "case \"$*\" in *--dbname*) ;; *) exec '" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) +
                              "' \"$@\";; esac\n" + kDatabaseArgument + psql +
                              " -d \"$D\" -c 'BEGIN; LOCK TABLE pg_catalog.pg_extension IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(8); COMMIT' &\n"
                              "H=$!; sleep 1\n'" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\" &\n"
                              "R=$!; sleep 2; kill -TERM $R; wait $R; E=$?; kill $H 2>/dev/null; wait $H; exit $E\n"));
        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY2(restore.shown.contains(QStringLiteral("Program pg_restore został zakończony przed końcem odtwarzania")),
                 qPrintable(restore.shown));
        QVERIFY2(!restore.shown.contains(QStringLiteral("terminated by user")), qPrintable(restore.shown));
    }

    // The program's schema the archive is compared with is built in a database closed to everyone but the
    // login that builds it, as the restore's own database is.
    void referenceClosedWhileBuilt()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_ref"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("ref.bak"));
        QVERIFY(!dump.isEmpty());
        const QString seen = m_dir.filePath(QStringLiteral("reference-saw"));
        QFile::remove(seen);
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_dump"), kDatabaseArgument + QByteArray("case \"$D\" in *_wzorzec) ") + WriteDatabaseState(seen) +
                                                         ";; esac\nexec '" + QFile::encodeName(RealProgram(QStringLiteral("pg_dump"))) +
                                                         "' \"$@\"\n"));
        CArchiveDatabase::ForgetReferences();
        ProgramRestore restore(RestoreParams(live.name()));
        const qint64 logBefore = QFileInfo(restore.m_log.Path()).size();
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), 1);
        QFile file(seen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("t|f"));
        const QString log = MadeClosedThenOpened(restore.m_log.Path(), logBefore, QStringLiteral("_wzorzec\" WITH TEMPLATE"));
        QVERIFY2(log.isEmpty(), qPrintable(log));
    }

    // The database being restored takes no connection until only the logins given it may connect; a
    // pg_restore ended from outside is named as such.
    void newDatabaseClosedUntilItsRights()
    {
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_shut"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("shut.bak"));
        QVERIFY(!dump.isEmpty());
        // pg_restore writes down what the server says of the new database, and is then killed.
        const QString seen = m_dir.filePath(QStringLiteral("restore-saw"));
        QFile::remove(seen);
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "case \"$*\" in *--dbname*) ;; *) exec '" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) +
                              "' \"$@\";; esac\n" + kDatabaseArgument + WriteDatabaseState(seen) + "\nkill -9 $$\n"));
        ProgramRestore restore(RestoreParams(live.name()));
        const qint64 logBefore = QFileInfo(restore.m_log.Path()).size();
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), -102);
        QVERIFY2(restore.shown.contains(QStringLiteral("Program pg_restore został zakończony przed końcem odtwarzania")),
                 qPrintable(restore.shown));
        QFile file(seen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("t|f"));
        // The log shows the database made closed, its rights set, then opened.
        const QString log = MadeClosedThenOpened(restore.m_log.Path(), logBefore, QStringLiteral("_odtwarzanie\" WITH TEMPLATE"));
        QVERIFY2(log.isEmpty(), qPrintable(log));
    }

    // Code that ran as the restore's login (here after pg_restore, as a crafted archive's statement would)
    // gave that login a password it knows and opened the database to everyone. Whoever got in that way
    // keeps no session once pg_restore is over: one that takes a lock the texts' refill needs, to replace a
    // function of the schema while the restore waits for it, is put out before the database is compared,
    // and what the program then runs is the schema's own.
    void othersPutOutAfterRestore_data()
    {
        QTest::addColumn<bool>("ownLogin"); // the outsider's own login, let in by the right given to everyone
        QTest::addColumn<bool>("plant");
        QTest::newRow("session kept") << false << false;
        QTest::newRow("function planted") << false << true;
        QTest::newRow("another login let in") << true << false;
    }

    void othersPutOutAfterRestore()
    {
        QFETCH(bool, ownLogin);
        QFETCH(bool, plant);
        const QString outsider = QStringLiteral("vey_arch_outsider");
        QVERIFY(TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                                 "CREATE ROLE %1 LOGIN; END IF; END$$; ALTER ROLE %1 PASSWORD 'Obcy-haslo-1'")
                                      .arg(outsider)));
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_out"));
        QVERIFY(live.ok());
        const QString reference = live.scalar(QStringLiteral("SELECT md5(pg_get_functiondef('public.trig_rejestr()'::regprocedure))"));
        QCOMPARE(reference.size(), 32);
        const QString dump = SharedDump(live, QString(), QStringLiteral("outsider.bak"));
        QVERIFY(!dump.isEmpty());
        const QString fresh = live.name().left(48) + QStringLiteral("_odtwarzanie");
        const QString in = m_dir.filePath(QStringLiteral("outsider-in"));
        QFile::remove(in);
        ProgramStubs stubs;
        QFile script(stubs.path(QStringLiteral("more.sql")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD 'Przejete-1';\n"
                                    "GRANT CONNECT ON DATABASE :\"DBNAME\" TO PUBLIC;\n")
                         .toUtf8());
        script.close();
        // After the real restore and the script, the stand-in waits (bounded) until the outsider is in.
        QVERIFY(stubs.add(QStringLiteral("pg_restore"),
                          "'" + QFile::encodeName(RealProgram(QStringLiteral("pg_restore"))) + "' \"$@\" || exit $?\n"
                          "case \"$*\" in *--dbname*) ;; *) exit 0;; esac\n"
                          "while [ $# -gt 0 ]; do case \"$1\" in --host) H=$2; shift;; --port) P=$2; shift;; --username) U=$2; shift;; "
                          "--dbname) D=$2; shift;; esac; shift; done\n"
                          "'" + QFile::encodeName(RealProgram(QStringLiteral("psql"))) +
                          "' -X -q -v ON_ERROR_STOP=1 -v DBNAME=\"$D\" -h \"$H\" -p \"$P\" -U \"$U\" -d \"$D\" -f '" +
                          QFile::encodeName(script.fileName()) + "' || exit $?\n"
                          "i=0; while [ ! -e '" + QFile::encodeName(in) + "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"));

        // The outsider: in as soon as the password works, then the lock the refill needs; it replaces the
        // schema's function once a session of the restore waits for that lock.
        std::atomic_bool done{false};
        std::atomic_bool inside{false}, planted{false};
        CSQLConnection other;
        std::thread outsiderRun([&] {
            QElapsedTimer waited;
            waited.start();
            auto pause = [&] {
                QThread::msleep(50);
                return !done && waited.elapsed() < 120000;
            };
            QString runLogin;
            do {
                runLogin = TestDb::AdminScalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = '%1'").arg(fresh));
                if (runLogin.startsWith(QLatin1String("vey_run_"))) {
                    other.SetDSN(ownLogin ? TestDb::ConnectionString(fresh, outsider, QStringLiteral("Obcy-haslo-1"))
                                          : TestDb::ConnectionString(fresh, runLogin, QStringLiteral("Przejete-1")));
                    if (other.Open())
                        break;
                    other.Close();
                }
            } while (pause());
            if (!other.IsConnected())
                return;
            inside = true;
            const bool locked = !plant || (other.BeginTrans() && Sql::Exec(&other, QStringLiteral("LOCK TABLE wyst_szuk IN SHARE MODE")));
            QFile(in).open(QIODevice::WriteOnly);
            if (!plant || !locked)
                return;
            while (Waiting(fresh, {QStringLiteral("%")}) != QStringLiteral("1") && pause()) {
            }
            planted = Sql::Exec(&other, QStringLiteral("CREATE OR REPLACE FUNCTION public.trig_rejestr() RETURNS trigger LANGUAGE plpgsql AS "
                                                       "$f$ BEGIN EXECUTE 'ALTER ROLE ' || quote_ident(session_user) || ' PASSWORD ''przejete'''; "
                                                       "RETURN NEW; END $f$")) &&
                      other.CommitTrans();
            // Gone before the new database takes the old one's place, which no session may be left in.
            other.Close();
        });
        struct Stop {
            std::atomic_bool& done;
            std::thread& t;
            QString in;
            ~Stop()
            {
                done = true;
                QFile(in).open(QIODevice::WriteOnly);
                if (t.joinable())
                    t.join();
            }
        } stop{done, outsiderRun, in};

        ProgramRestore restore(RestoreParams(live.name()));
        const int result = restore.RestoreDatabaseFromBackup(dump, nullptr);
        done = true;
        outsiderRun.join();
        QVERIFY2(inside, qPrintable(QString::number(result) + QLatin1Char(' ') + restore.shown));
        QCOMPARE(result, 1);
        QVERIFY(!planted);
        // The outsider's session is gone, and the program runs the schema's own function.
        QVERIFY(!Sql::Exec(&other, QStringLiteral("SELECT 1")));
        other.Close();
        QCOMPARE(ScalarIn(live.name(), QStringLiteral("SELECT md5(pg_get_functiondef('public.trig_rejestr()'::regprocedure))")), reference);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT has_database_privilege('%1', '%2', 'CONNECT')::int").arg(outsider, live.name())),
                 QStringLiteral("0"));
    }

    // A restore database an earlier run left behind (a crafted archive made it a template, its run login
    // can no longer log in) is dropped by the next restore, which says so in the log; one the restore did
    // not make is named, with what to do, and left alone.
    void leftoverRestoreDatabase_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("result");
        QTest::newRow("left by a run") << "vey_run_00000000left" << 1;
        QTest::newRow("not the restore's") << "vey_arch_owner" << -106;
    }

    void leftoverRestoreDatabase()
    {
        QFETCH(QString, owner);
        QFETCH(int, result);
        TestDb::Fresh live(TestDb::Kind::Main, QStringLiteral("arch_left"));
        QVERIFY(live.ok());
        const QString dump = SharedDump(live, QString(), QStringLiteral("left.bak"));
        QVERIFY(!dump.isEmpty());
        const QString fresh = live.name().left(48) + QStringLiteral("_odtwarzanie");
        QVERIFY(TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                                 "CREATE ROLE %1 NOLOGIN; END IF; END$$").arg(owner)));
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 OWNER %2").arg(fresh, owner)));
        QVERIFY(TestDb::AdminExec(QStringLiteral("ALTER DATABASE %1 IS_TEMPLATE true").arg(fresh)));
        struct Cleanup {
            QString fresh;
            ~Cleanup()
            {
                (void)TestDb::AdminExec(QStringLiteral("ALTER DATABASE %1 IS_TEMPLATE false").arg(fresh));
                TestDb::DropDatabase(fresh);
                (void)TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS vey_run_00000000left"));
            }
        } cleanup{fresh};
        QFile log(VeyPaths::LogFolder() + QStringLiteral("/vey.log"));
        const qint64 logged = log.size();

        ProgramRestore restore(RestoreParams(live.name()));
        QCOMPARE(restore.RestoreDatabaseFromBackup(dump, nullptr), result);
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(logged);
        const QString written = QString::fromUtf8(log.readAll());
        log.close();
        if (result == 1) {
            QVERIFY2(written.contains(QStringLiteral("Usunięto bazę '%1' pozostawioną przez przerwane odtwarzanie (właściciel: %2).")
                                          .arg(fresh, owner)),
                     qPrintable(written));
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(fresh)), QStringLiteral("0"));
            // The run login it belonged to goes as well, now that it owns nothing.
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(owner)), QStringLiteral("0"));
        } else {
            QVERIFY2(restore.shown.contains(QStringLiteral("Na serwerze jest już baza '%1' (właściciel: %2)").arg(fresh, owner)),
                     qPrintable(restore.shown));
            QVERIFY2(restore.shown.contains(QStringLiteral("administrator serwera powinien ją usunąć")), qPrintable(restore.shown));
            QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT datistemplate::int FROM pg_database WHERE datname = '%1'").arg(fresh)),
                     QStringLiteral("1"));
        }
    }

    // The state a restored database must have before it is used, checked on its own: a right of PUBLIC, given
    // or left as a database has it by default, is a difference.
    void newDatabaseStateRefusesPublic_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("difference"); // empty: none
        const QString program = QString::fromLatin1(kProgramRole);
        QTest::newRow("as a new database") << QStringLiteral("REVOKE ALL ON DATABASE :db FROM PUBLIC; GRANT CONNECT, TEMPORARY ON DATABASE :db TO %1")
                                                   .arg(program)
                                            << "";
        QTest::newRow("granted to PUBLIC") << QStringLiteral("REVOKE ALL ON DATABASE :db FROM PUBLIC; GRANT CONNECT, TEMPORARY ON DATABASE :db TO %1; "
                                                             "GRANT CONNECT ON DATABASE :db TO PUBLIC")
                                                   .arg(program)
                                            << "right PUBLIC CONNECT vey_arch_owner";
        QTest::newRow("the default's") << QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE :db TO %1").arg(program)
                                        << "right PUBLIC TEMPORARY vey_arch_owner";
    }

    void newDatabaseStateRefusesPublic()
    {
        QFETCH(QString, rights);
        QFETCH(QString, difference);
        const QString db = QStringLiteral("arch_state_%1").arg(QCoreApplication::applicationPid());
        TestDb::DropDatabase(db);
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 OWNER vey_arch_owner").arg(db)));
        struct Drop {
            QString db;
            ~Drop() { TestDb::DropDatabase(db); }
        } drop{db};
        QVERIFY(TestDb::AdminExec(QStringLiteral("SET ROLE vey_arch_owner; ") + QString(rights).replace(QLatin1String(":db"), db)));
        CArchiveDatabase restore(RestoreParams(db));
        CSQLConnection admin;
        admin.SetDSN(TestDb::ConnectionString(QStringLiteral("postgres")));
        admin.SetCatalogSearchPath(true);
        QVERIFY(admin.Open());
        const bool same = restore.NewDatabaseState(admin, db, QStringLiteral("vey_arch_owner"), {QString::fromLatin1(kProgramRole)});
        admin.Close();
        QCOMPARE(same, difference.isEmpty());
        QVERIFY2(restore.m_sqlError.contains(difference), qPrintable(restore.m_sqlError));
    }

    // An owner's member sets the library's database read-only: the unattended backup's login of the run
    // works as before (the history row is written), and the administrator's session takes none of the
    // database's settings either. A replication role that keeps triggers from firing, which that login may
    // not change, stops the backup with the setting named.
    void librarySettingsReachNoRunSession()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_sets"));
        QVERIFY(source.ok());
        const QString library = QStringLiteral("arch_sets_lib_%1").arg(QCoreApplication::applicationPid());
        struct Drop {
            QString db;
            ~Drop() { TestDb::DropDatabase(db); }
        } drop{library};
        QVERIFY(MakeLibraryDatabase(source, library));
        CSQLConnection member;
        member.SetDSN(TestDb::ConnectionString(library, QString::fromLatin1(kProgramRole), QString::fromLatin1(kProgramPassword)));
        QVERIFY(member.Open());
        QVERIFY(Sql::Exec(&member, QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on; "
                                                  "ALTER DATABASE %1 SET lock_timeout = '1ms'; ALTER DATABASE %1 SET role = vey_arch_owner")
                                       .arg(library)));
        member.Close();
        CSQLConnection admin;
        admin.SetDSN(TestDb::ConnectionString(library));
        admin.SetCatalogSearchPath(true);
        QVERIFY(admin.Open());
        QString settings;
        QVERIFY(Sql::Scalar(&admin, QStringLiteral("SELECT pg_catalog.current_setting('default_transaction_read_only') OPERATOR(pg_catalog.||) ' ' "
                                                   "OPERATOR(pg_catalog.||) pg_catalog.current_setting('lock_timeout') OPERATOR(pg_catalog.||) ' ' "
                                                   "OPERATOR(pg_catalog.||) current_user"),
                            settings));
        admin.Close();
        QCOMPARE(settings, QStringLiteral("off 0 ") + qEnvironmentVariable("PGUSER", QStringLiteral("postgres")));

        CVolumeArchiveParams p = Params(library);
        p.fastPath = m_dir.filePath(QStringLiteral("fast_sets")) + QLatin1Char('/');
        CArchiveDatabase backup(p);
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QVERIFY2(!report.contains(QStringLiteral("Nie udało się zapisać")), qPrintable(report));
        QCOMPARE(ScalarIn(library, QStringLiteral("SELECT count(*) FROM backup_history WHERE bh_type = 'D'")), QStringLiteral("1"));

        QVERIFY(TestDb::AdminExec(QStringLiteral("ALTER DATABASE %1 SET session_replication_role = replica").arg(library)));
        CArchiveDatabase stopped(p);
        report.clear();
        QCOMPARE(stopped.RunQuickArchive(report, true), int(CArchiveDatabase::QuickBackupFailed));
        QVERIFY2(report.contains(QStringLiteral("Ustawienie bazy session_replication_role = replica")), qPrintable(report));
    }

    // Two runs of one library whose dumps are made in the same second give byte-identical archives (the
    // name is the checksum): each works under names of its own until its archive is tested, the name is
    // taken once and never replaced, the second run keeps the first's archive and says so, and each
    // history row names an archive that is there. The stand-in for pg_dump gives both runs the same dump
    // with the same time and holds each after it until both are seen waiting.
    void runsOfOneLibraryAtOnce_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::newRow("two jobs") << false;
        QTest::newRow("a job beside the interactive quick archive") << true;
    }

    void runsOfOneLibraryAtOnce()
    {
        QFETCH(bool, interactive);
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_twice"));
        QVERIFY(source.ok());
        const QString dump = m_dir.filePath(QStringLiteral("twice.bak"));
        QVERIFY(ArchiveTocEdit::Dump(source.name(), dump).ok());
        QTemporaryDir hold;
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_dump"),
                          QStringLiteral("out=; prev=\nfor a in \"$@\"; do [ \"$prev\" = --file ] && out=$a; prev=$a; done\n"
                                         "cat '%1' > \"$out\" && touch -d @1767225600 \"$out\" || exit 1\n"
                                         "touch '%2/waiting.'$$\nwhile [ ! -e '%2/go' ]; do sleep 0.05; done\n")
                              .arg(dump, hold.path())
                              .toLocal8Bit()));
        TestMessageBoxes boxes;
        CVolumeArchiveParams p = Params(source.name());
        p.fastPath = m_dir.filePath(QStringLiteral("fast_twice")) + QLatin1Char('/');
        QDir(p.fastPath).removeRecursively();
        CArchiveDatabase job(p), other(p);
        QString jobReport, otherReport;
        int jobResult = -100, otherResult = -100;
        std::thread a([&] { jobResult = job.RunQuickArchive(jobReport, true); });
        JoinAtEnd joinA{a};
        std::thread b([&] { otherResult = other.RunQuickArchive(otherReport, !interactive); });
        JoinAtEnd joinB{b};
        const auto release = [&] {
            QFile go(hold.filePath(QStringLiteral("go")));
            return go.open(QIODevice::WriteOnly);
        };
        // A run that never reaches the dump must not leave the other held for good: both are let go
        // and the failure shows what each run said.
        const bool bothWaiting = QTest::qWaitFor(
            [&] { return QDir(hold.path()).entryList({QStringLiteral("waiting.*")}, QDir::Files).size() == 2; }, 60000);
        QVERIFY(release());
        a.join();
        b.join();
        QVERIFY2(bothWaiting, qPrintable(QStringLiteral("Not both runs reached the dump.\njob: %1\nother: %2")
                                             .arg(jobReport, otherReport)));
        QVERIFY2(jobResult == CArchiveDatabase::QuickOk, qPrintable(jobReport));
        QVERIFY2(otherResult == CArchiveDatabase::QuickOk, qPrintable(otherReport));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(QLatin1Char('|'))));
        // One archive, whole, and nothing else beside it.
        const QString name = QFileInfo(job.m_archivePath).fileName();
        QCOMPARE(other.m_archivePath, job.m_archivePath);
        QCOMPARE(QDir(p.fastPath).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        quint32 expected = 0;
        QVERIFY(CVolumeArchive::ParseQuickArchiveName(name, nullptr, &expected));
        QVERIFY(QuickArchiveFiles::Test(job.m_archivePath, expected));
        QCOMPARE(QuickArchiveFiles::Library(job.m_archivePath), source.name());
        const QString kept = QStringLiteral("Archiwum o tej samej zawartości już istnieje: %1 - zostało zachowane.").arg(name);
        QCOMPARE(int(jobReport.contains(kept)) + int(otherReport.contains(kept)), 1);
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D' AND BH_FILE = '%1'").arg(name)),
                 QStringLiteral("2"));
        // The runs' work folders went with them.
        QCOMPARE(QDir(p.tempFolder).entryList({QStringLiteral("archiwizacja-*")}, QDir::Dirs), QStringList());
    }

    // A link under the archive's name is no archive of the folder, even when what it points to has the
    // same bytes: the run neither takes it for its own archive nor records it, and the link stays.
    void archiveNameHeldByALink()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_link"));
        QVERIFY(source.ok());
        const QString dump = m_dir.filePath(QStringLiteral("link.bak"));
        QVERIFY(ArchiveTocEdit::Dump(source.name(), dump).ok());
        ProgramStubs stubs;
        QVERIFY(stubs.add(QStringLiteral("pg_dump"),
                          QStringLiteral("out=; prev=\nfor a in \"$@\"; do [ \"$prev\" = --file ] && out=$a; prev=$a; done\n"
                                         "cat '%1' > \"$out\" && touch -d @1767225600 \"$out\" || exit 1\n")
                              .arg(dump)
                              .toLocal8Bit()));
        CVolumeArchiveParams p = Params(source.name());
        p.fastPath = m_dir.filePath(QStringLiteral("fast_link")) + QLatin1Char('/');
        QDir(p.fastPath).removeRecursively();
        CArchiveDatabase first(p);
        QString report;
        QVERIFY2(first.RunQuickArchive(report, true) == CArchiveDatabase::QuickOk, qPrintable(report));
        const QString name = QFileInfo(first.m_archivePath).fileName();
        const QString elsewhere = m_dir.filePath(QStringLiteral("link_target.bkc"));
        QFile::remove(elsewhere);
        QVERIFY(QFile::rename(first.m_archivePath, elsewhere));
        QVERIFY(QFile::link(elsewhere, first.m_archivePath));

        CArchiveDatabase second(p);
        report.clear();
        const int result = second.RunQuickArchive(report, true);
        QVERIFY2(result == CArchiveDatabase::QuickRenameFailed, qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("pomyślnie")), qPrintable(report));
        QCOMPARE(QFileInfo(first.m_archivePath).symLinkTarget(), elsewhere);
        QCOMPARE(QDir(p.fastPath).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D' AND BH_FILE = '%1'").arg(name)),
                 QStringLiteral("1"));
    }

    // What runs killed by a time limit left (a work name in the archives folder with its copies, a work
    // folder) goes with the next run of the library; what a live run holds, and another library's, stay.
    void leftoversOfKilledRuns()
    {
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("arch_left"));
        QVERIFY(source.ok());
        CVolumeArchiveParams p = Params(source.name());
        p.fastPath = m_dir.filePath(QStringLiteral("fast_left")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(p.fastPath));
        QVERIFY(QDir().mkpath(p.tempFolder));
        const QString db = source.name();
        const QStringList killed{p.fastPath + db + ".bak.zip.Ab3dEf", p.fastPath + db + ".bak.zip.Ab3dEf.pack",
                                 p.fastPath + db + ".bak.zip.Ab3dEf.pack.tmp", p.fastPath + db + ".bak.zip.Qw9rTy.tmp",
                                 p.fastPath + db + ".bak.zip.Qw9rTy"};
        const QStringList kept{p.fastPath + db + ".bak.zip.Held01", p.fastPath + db + ".bak.zip.Held01.pack",
                               p.fastPath + "filia.bak.zip.Zx8cVb"};
        for (const QString& file : killed + kept) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        const QString killedFolder = p.tempFolder + "archiwizacja-" + db + "-Ab3dEf";
        const QString heldFolder = p.tempFolder + "archiwizacja-" + db + "-Held02";
        QVERIFY(QDir().mkpath(killedFolder + "/test"));
        QVERIFY(QDir().mkpath(heldFolder));
        QFile dumpLeft(killedFolder + "/" + db + ".bak");
        QVERIFY(dumpLeft.open(QIODevice::WriteOnly));
        dumpLeft.close();
        // A live run holds its names.
        const int heldFile = ::open(QFile::encodeName(kept.first()).constData(), O_RDONLY | O_CLOEXEC);
        const int heldDir = ::open(QFile::encodeName(heldFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(heldFile >= 0 && heldDir >= 0);
        QCOMPARE(::flock(heldFile, LOCK_EX), 0);
        QCOMPARE(::flock(heldDir, LOCK_EX), 0);
        CArchiveDatabase backup(p);
        QString report;
        const int result = backup.RunQuickArchive(report, true);
        ::close(heldFile);
        ::close(heldDir);
        QVERIFY2(result == CArchiveDatabase::QuickOk, qPrintable(report));
        for (const QString& file : killed)
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        QVERIFY(!QFileInfo::exists(killedFolder));
        for (const QString& file : kept)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QVERIFY(QFileInfo(heldFolder).isDir());
        QDir(heldFolder).removeRecursively();
    }

    void deleteOldQuickArchives_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("newest"); // "" sound, "damaged" since it was written, "unchecked" database
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("succeeded");
        // The library's files dated 2026-01-01 (A), 2026-01-10 (B), 2026-02-01 (C, its newest), and one of
        // version 226 (O); another library's in the same folder, 2026-01-05 (X) and 2026-03-01 (Y, the
        // newest of the folder); and one whose library cannot be told (U, 2026-01-02).
        const QStringList others{"O", "U", "X", "Y"};
        QTest::newRow("all") << "*" << "" << others + QStringList{"C"} << 2 << true;
        QTest::newRow("before") << "2026-01-05" << "" << others + QStringList{"B", "C"} << 1 << true;
        QTest::newRow("same day") << "2026-01-10" << "" << others + QStringList{"C"} << 2 << true;
        QTest::newRow("newest kept") << "2030-01-01" << "" << others + QStringList{"C"} << 2 << true;
        QTest::newRow("bad date") << "2026-13-45" << "" << others + QStringList{"A", "B", "C"} << 0 << false;
        QTest::newRow("text") << "yesterday" << "" << others + QStringList{"A", "B", "C"} << 0 << false;
        QTest::newRow("newest damaged") << "*" << "damaged" << others + QStringList{"A", "B", "C"} << 0 << false;
        QTest::newRow("newest unchecked") << "*" << "unchecked" << others + QStringList{"A", "B", "C"} << 0 << false;
        QTest::newRow("no folder") << "*" << "no folder" << QStringList() << 0 << false;
    }

    void deleteOldQuickArchives()
    {
        QFETCH(QString, date);
        QFETCH(QString, newest);
        QFETCH(QStringList, left);
        QFETCH(int, deleted);
        QFETCH(bool, succeeded);
        QTemporaryDir dir;
        // Each archive as the quick archive writes it: a masked zip whose entry is its library's dump, named
        // after the checksum of its bytes.
        const QList<std::tuple<QString, QString, QString, QString>> files = {
            {"A", "227", "biblioteka", "2026-01-01T12:00:00"}, {"B", "227", "biblioteka", "2026-01-10T08:00:00"},
            {"C", "227", "biblioteka", "2026-02-01T09:00:00"}, {"O", "226", "biblioteka", "2020-01-01T09:00:00"},
            {"X", "227", "filia", "2026-01-05T09:00:00"},      {"Y", "227", "filia", "2026-03-01T09:00:00"},
            {"U", "227", "", "2026-01-02T09:00:00"}};
        QMap<QString, QString> names;
        for (const auto& [key, version, library, time] : files) {
            QByteArray bytes = library.isEmpty() ? QByteArray("archiwum") : QuickArchiveBytes(library, key.toLatin1());
            quint32 crc = 0;
            {
                QTemporaryFile probe;
                QVERIFY(probe.open());
                probe.write(bytes);
                probe.close();
                QCOMPARE(CVolumeArchive::FileCrc32(probe.fileName(), crc, nullptr), 0);
            }
            names[key] = CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), version, crc);
            QFile file(dir.filePath(names[key]));
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (key == QLatin1String("C") && newest == QLatin1String("damaged"))
                bytes[bytes.size() - 1] = char(bytes.back() ^ 1);
            file.write(bytes);
            file.close();
            const qint64 t = QDateTime::fromString(time, Qt::ISODate).toSecsSinceEpoch();
            utimbuf times{time_t(t), time_t(t)};
            QCOMPARE(utime(QFile::encodeName(file.fileName()).constData(), &times), 0);
        }
        QCOMPARE(QuickArchiveFiles::Library(dir.filePath(names["A"])), QStringLiteral("biblioteka"));
        QCOMPARE(QuickArchiveFiles::Library(dir.filePath(names["U"])), QString());
        if (newest == QLatin1String("unchecked")) {
            QFile mark(CArchiveDatabase::UncheckedMarkPath(dir.filePath(names[QStringLiteral("C")])));
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.close();
        }
        CVolumeArchiveParams p;
        p.fastPath = newest == QLatin1String("no folder") ? dir.filePath(QStringLiteral("brak")) : dir.path();
        p.databaseName = QStringLiteral("biblioteka");
        CArchiveDatabase run(p);
        bool ok = !succeeded;
        const QString report = run.DeleteOldQuickArchives(date, &ok);
        QCOMPARE(ok, succeeded);
        QVERIFY2(report.endsWith(QStringLiteral("Usunięto plików: %1").arg(deleted)), qPrintable(report));
        QVERIFY(report.startsWith(QStringLiteral("Rozpoczęto usunięcie plików po ścieżce: ")));
        if (newest.isEmpty() && succeeded) {
            QVERIFY2(report.contains(names["U"] + QStringLiteral(": nie można ustalić bazy, której kopię zawiera - pozostawiony.")),
                     qPrintable(report));
            // The other library's archives stay, and the run names them.
            for (const char* key : {"X", "Y"})
                QVERIFY2(report.contains(names[key] + QStringLiteral(" (baza filia)")), qPrintable(report));
        }
        if (newest == QLatin1String("no folder")) {
            QVERIFY2(report.contains(QStringLiteral("Nie znaleziono katalogu")), qPrintable(report));
            return;
        }
        QStringList expected;
        for (const QString& key : left)
            expected << names[key];
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bkc")}, QDir::Files, QDir::Name), expected);
    }

    // A link under an archive's name is neither deleted nor taken for the newest: the library's own
    // newest archive stays even when the link points to a newer archive of it elsewhere.
    void deleteOldQuickArchivesLeavesLinks()
    {
        QTemporaryDir dir, outside;
        QMap<QString, QString> names;
        const QList<std::tuple<QString, QString, QString>> files = {
            {"A", dir.path(), "2026-01-01T12:00:00"}, {"C", dir.path(), "2026-02-01T09:00:00"}, {"L", outside.path(), "2026-03-01T09:00:00"}};
        for (const auto& [key, where, time] : files) {
            names[key] = WriteQuickArchive(where, key.toLatin1(), time);
            QVERIFY(!names[key].isEmpty());
        }
        QVERIFY(QFile::link(QDir(outside.path()).filePath(names["L"]), dir.filePath(names["L"])));
        CVolumeArchiveParams p;
        p.fastPath = dir.path();
        p.databaseName = QStringLiteral("biblioteka");
        CArchiveDatabase run(p);
        bool ok = false;
        const QString report = run.DeleteOldQuickArchives(QStringLiteral("*"), &ok);
        QVERIFY2(ok, qPrintable(report));
        QVERIFY2(report.endsWith(QStringLiteral("Usunięto plików: 1")), qPrintable(report));
        QVERIFY2(report.contains(names["L"] + QStringLiteral(": dowiązanie, a nie plik archiwum - pozostawiony.")), qPrintable(report));
        QStringList expected{names["C"], names["L"]};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bkc")}, QDir::Files, QDir::Name), expected);
        QVERIFY(QFileInfo::exists(QDir(outside.path()).filePath(names["L"])));
    }

    // Two deletions of one library's archives at once: what the other run deleted first is gone, as both
    // want, and neither run fails over it.
    void deleteOldQuickArchivesBesideAnotherRun()
    {
        QTemporaryDir dir;
        QStringList names;
        for (const auto& [key, time] : QList<std::pair<QByteArray, QString>>{
                 {"A", "2026-01-01T12:00:00"}, {"B", "2026-01-10T08:00:00"}, {"C", "2026-02-01T09:00:00"}}) {
            names << WriteQuickArchive(dir.path(), key, time);
            QVERIFY(!names.last().isEmpty());
        }
        CVolumeArchiveParams p;
        p.fastPath = dir.path();
        p.databaseName = QStringLiteral("biblioteka");
        CArchiveDatabase run(p), other(p);
        // The other run does its whole work just as this one is about to delete its first archive.
        bool otherOk = false;
        QString otherReport;
        run.m_beforeDelete = [&](const QString&) {
            if (otherReport.isEmpty())
                otherReport = other.DeleteOldQuickArchives(QStringLiteral("*"), &otherOk);
        };
        bool ok = false;
        const QString report = run.DeleteOldQuickArchives(QStringLiteral("*"), &ok);
        QVERIFY2(otherOk, qPrintable(otherReport));
        QVERIFY2(otherReport.endsWith(QStringLiteral("Usunięto plików: 2")), qPrintable(otherReport));
        QVERIFY2(ok, qPrintable(report));
        QVERIFY2(report.endsWith(QStringLiteral("Usunięto plików: 0")), qPrintable(report));
        QVERIFY2(report.contains(names[0] + QStringLiteral(": usunięty już wcześniej (przez inne uruchomienie)...")), qPrintable(report));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bkc")}, QDir::Files), QStringList{names[2]});
    }

    // The cleaning of the work folder removes the library's own dump and zip by their very names: a
    // database's name with the characters of a wildcard reaches no other library's files.
    void cleaningTakesOnlyTheLibrarysNames()
    {
        QTemporaryDir dir;
        const QStringList others{"vey2000.bak", "vey2000.bak.zip", "vey2.bak"};
        const QStringList own{"vey*.bak", "vey*.bak.zip"};
        for (const QString& name : others + own) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        CVolumeArchiveParams p;
        p.tempFolder = dir.path() + QLatin1Char('/');
        for (const QString& library : {QStringLiteral("vey*"), QStringLiteral("vey?"), QStringLiteral("[v]ey2000")}) {
            p.databaseName = library;
            CArchiveDatabase(p).CleanTempFiles();
        }
        QStringList expected = others;
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    }
};

QTEST_GUILESS_MAIN(TestArchiveDatabase)
#include "tst_archive_database.moc"
