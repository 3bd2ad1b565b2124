// The schema upgrade of an old database with series, run with the program's own maintenance windows
// and jobs (the index update, the description updates, the database rebuild) on the main connection, as
// the application's host runs them: the series update that fails leaves the step at its version, a link
// lost after the update committed makes the next run repeat the step, and every description keeps its
// series through it all.
#include "app/admin/CAdminSchemaUpgradeHost.h"
#include "app/admin/CDatabaseInitDlg.h"
#include "app/admin/CDatabaseRebuildDlg.h"
#include "app/admin/CIndexRebuildDlg.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/CWaitDlg.h"
#include "app/startup/IStartupServices.h"
#include "backup/ISchemaUpgradeHost.h"
#include "backup/CSchemaUpgrade.h"
#include "backup/UpgradeLock.h"
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/WorkstationLock.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "UpgradeTestSupport.h"
#include "db/VeySecret.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

#include <cstdio>
#include <unistd.h>

using namespace UpgradeTest;

namespace {

// The application's host, with something done before and after the series update of the step at 2.01.
class JobsHost : public CAdminSchemaUpgradeHost {
public:
    // The index update waits for its window to be closed by hand; the series links it would make are in
    // the database already.
    int RunIndexRebuildDialog() override { return 1; }
    int RunDatabaseInitDialog(int mode) override
    {
        if (mode == 1 && before)
            before();
        const int result = CAdminSchemaUpgradeHost::RunDatabaseInitDialog(mode);
        if (mode == 1)
            seriesUpdates << result;
        if (mode == 1 && after)
            after();
        return result;
    }
    int RunDatabaseRebuild(bool descriptions, bool subjectHeadings, bool formalHeadings, bool holdings) override
    {
        return RunDatabaseRebuildDialog(subjectHeadings, formalHeadings, descriptions, holdings);
    }

    std::function<void()> before;
    std::function<void()> after;
    QList<int> seriesUpdates;
};

Logger& UpgradeLog()
{
    static Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    return log;
}

QString LogText()
{
    QFile f(UpgradeLog().Path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The messages (boxes with OK alone) that were answered in the log and never shown, but the upgrade
// library's notice of each of its steps.
QStringList ToldToTheLogAlone()
{
    QStringList lines;
    for (const QString& line : LogText().split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("[Bez obsługi]")) && line.trimmed().endsWith(QStringLiteral("(odpowiedź: OK)")) &&
            !line.contains(QStringLiteral("[Bez obsługi] Aktualizacja bazy z wersji ")))
            lines << line;
    return lines;
}

// The index update's window, which waits to be closed by hand, closed once its work is done.
void CloseIndexWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<CIndexRebuildDlg*>(w);
        if (dlg && dlg->isVisible() && dlg->CloseButton()->isEnabled())
            dlg->CloseButton()->click();
    }
}

// The start-up's backup before an upgrade, made (while it lives).
class BackupMade : public IStartupServices {
public:
    BackupMade() { SetStartupServices(this); }
    ~BackupMade() override { SetStartupServices(nullptr); }
    bool RunBackup(CArchiveParams&, QWidget*) override { return true; }
};

} // namespace

class TestSchemaUpgradeJobs : public QObject {
    Q_OBJECT

public:
    // A case whose starting point the run has not made yet (its test that makes them failed or did not run,
    // or the program run by hand) makes the points before it, up to the whole chain: on a loaded machine
    // more than the five minutes QtTest gives a case by default.
    TestSchemaUpgradeJobs()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
    }

private:
    Environment m_env;
    QStringList m_oneUpdate; // the library as one update alone leaves it (twoUpdatesAtOnce)

    // The built program as a scheduler starts it: "-UPDATE -SILENT" of the library of VEY2000, with no
    // desktop, the password in a file, the copy before the update into a folder of the test's.
    std::unique_ptr<QProcess> StartJob()
    {
        // The database server's machine, whose setup program ends well.
        {
            QSettings ini(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("MSSQL/SQLServerLocalization"), QStringLiteral("local"));
        }
        SetReviverExitCode(m_env, 0);
        const QString passwordFile = m_env.dir.filePath(QStringLiteral("haslo-zadania"));
        if (!QFileInfo::exists(passwordFile)) {
            QFile f(passwordFile);
            if (f.open(QIODevice::WriteOnly)) {
                f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                f.write(qEnvironmentVariable("PGPASSWORD").toUtf8() + "\n");
            }
        }
        // The program's folder of the test holds the login library beside the upgrade library.
        QFile::link(QFileInfo(QStringLiteral(VEY_PROGRAM)).path() + QStringLiteral("/libatvey.so"),
                    m_env.programFolder + QStringLiteral("/libatvey.so"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        auto job = std::make_unique<QProcess>();
        job->setProcessEnvironment(env);
        job->setProcessChannelMode(QProcess::MergedChannels);
        job->start(QStringLiteral(VEY_PROGRAM),
                   {QStringLiteral("-UPDATE"), QStringLiteral("-SILENT"), QStringLiteral("-DSN"), QStringLiteral("VEY2000"),
                    QStringLiteral("-U"), qEnvironmentVariable("PGUSER", QStringLiteral("postgres")), QStringLiteral("-HFILE"),
                    passwordFile, QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie-zadan"))});
        job->waitForStarted();
        return job;
    }
    struct Ended {
        int exitCode = -1; // -1: killed or still running at the limit
        QString output;
    };
    static Ended Wait(QProcess& job, int ms = 240000)
    {
        Ended e;
        const bool ended = job.waitForFinished(ms);
        if (!ended) {
            job.kill();
            job.waitForFinished(10000);
        }
        e.output = QString::fromUtf8(job.readAll());
        if (ended && job.exitStatus() == QProcess::NormalExit)
            e.exitCode = job.exitCode();
        return e;
    }
    // What a finished upgrade of the test's library is made of: its schema, its settings and servers.
    QStringList LibraryState()
    {
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        if (!c.Open())
            return {QStringLiteral("no connection")};
        QStringList state = SchemaLines(c);
        state << Scalar(c, QStringLiteral("SELECT string_agg(par_id || '=' || COALESCE(par_int::text, '') || '/' || "
                                          "COALESCE(par_chr, ''), ',' ORDER BY par_id) FROM param"))
              << Scalar(c, QStringLiteral("SELECT string_agg(srv_num || ' ' || srv_nazwa || ' ' || srv_adres || ':' || srv_port || '/' "
                                          "|| srv_database, ' | ' ORDER BY srv_num, srv_nazwa, srv_adres) FROM server"));
        // Every table's rows, table by table (the backup history by its kinds of rows: its times are the run's),
        // without the numbers a sequence gives (a step rolled back has used some of them up).
        const QString tables = Scalar(c, QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relkind = 'r' "
                                                        "AND relnamespace = 'public'::regnamespace"));
        for (const QString& table : tables.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString columns = Scalar(c, QStringLiteral("SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) FROM pg_attribute a "
                                                             "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                                                             "WHERE a.attrelid = CAST('public.' || quote_ident('%1') AS regclass) AND a.attnum > 0 AND NOT a.attisdropped "
                                                             "AND a.attidentity = '' AND COALESCE(pg_get_expr(d.adbin, d.adrelid), '') "
                                                             "NOT LIKE 'nextval(%%'")
                                                  .arg(table));
            state << table + QStringLiteral(": ") +
                         Scalar(c, table == QLatin1String("backup_history")
                                       ? QStringLiteral("SELECT string_agg(bh_type, ',' ORDER BY bh_type) FROM backup_history")
                                       : QStringLiteral("SELECT count(*) || ' ' || COALESCE(md5(string_agg(t::text, '|' ORDER BY t::text)), '') "
                                                        "FROM (SELECT %2 FROM public.\"%1\") t")
                                             .arg(table, columns.isEmpty() ? QStringLiteral("1") : columns));
        }
        return state;
    }
    // The library's upgrade stops when it writes the version `version` (a trigger there waits for a lock
    // the test holds on a session of its own) until Release; atCommit: when the step that writes it commits.
    struct Stopper {
        CSQLConnection holder;
        bool Plant(const QString& database, int version, bool atCommit = false)
        {
            return Arm(database, QStringLiteral("CREATE FUNCTION vey_test_wait() RETURNS trigger LANGUAGE plpgsql AS "
                                                "$$BEGIN PERFORM pg_advisory_xact_lock_shared(4747); RETURN NEW; END$$; "
                                                "CREATE %1 TRIGGER vey_test_wait %2 UPDATE ON PARAM %3 FOR EACH ROW "
                                                "WHEN (NEW.PAR_ID = 11 AND NEW.PAR_INT = %4) EXECUTE FUNCTION vey_test_wait()")
                                      .arg(atCommit ? QStringLiteral("CONSTRAINT") : QString(),
                                           atCommit ? QStringLiteral("AFTER") : QStringLiteral("BEFORE"),
                                           atCommit ? QStringLiteral("DEFERRABLE INITIALLY DEFERRED") : QString(),
                                           QString::number(version)));
        }
        // A command of the library's schema of that kind (its tag) waits for the lock the test holds, from
        // its start, while `when` (a condition in SQL) holds, until Release.
        bool PlantAtCommand(const QString& database, const QString& tag, const QString& when = QStringLiteral("true"))
        {
            return Arm(database, QStringLiteral("CREATE FUNCTION vey_test_wait_ddl() RETURNS event_trigger LANGUAGE plpgsql AS "
                                                "$$BEGIN IF %1 THEN PERFORM pg_advisory_xact_lock_shared(4747); END IF; END$$; "
                                                "CREATE EVENT TRIGGER vey_test_wait_ddl ON ddl_command_start WHEN TAG IN ('%2') "
                                                "EXECUTE FUNCTION vey_test_wait_ddl()")
                                      .arg(when, tag));
        }
        // The stop made by `sql`, with the test's lock taken.
        bool Arm(const QString& database, const QString& sql)
        {
            CSQLConnection c;
            c.SetDSN(ConnectionString(database));
            holder.SetDSN(ConnectionString(database));
            return c.Open() && Exec(c, sql) && holder.Open() && Exec(holder, QStringLiteral("SELECT pg_advisory_lock(4747)"));
        }
        bool RemoveAtCommand(const QString& database)
        {
            CSQLConnection c;
            c.SetDSN(ConnectionString(database));
            return c.Open() && Exec(c, QStringLiteral("DROP EVENT TRIGGER vey_test_wait_ddl; DROP FUNCTION vey_test_wait_ddl()"));
        }
        // Some session waits at the stop.
        bool Reached()
        {
            return Scalar(holder, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4747 "
                                                 "AND NOT granted AND database = (SELECT oid FROM pg_database WHERE "
                                                 "datname = current_database())")) != QLatin1String("0");
        }
        // Some session of the library but the one stopped waits for a lock.
        bool OtherWaits()
        {
            return Scalar(holder, QStringLiteral("SELECT count(*) FROM pg_stat_activity a WHERE a.datname = current_database() "
                                                 "AND a.wait_event_type = 'Lock' AND NOT EXISTS (SELECT 1 FROM pg_locks l WHERE "
                                                 "l.pid = a.pid AND l.locktype = 'advisory' AND l.objid = 4747)")) != QLatin1String("0");
        }
        void Release() { holder.Close(); }
        // The trigger goes, once nobody waits at it.
        bool Remove(const QString& database)
        {
            CSQLConnection c;
            c.SetDSN(ConnectionString(database));
            return c.Open() && Exec(c, QStringLiteral("DROP TRIGGER vey_test_wait ON PARAM; DROP FUNCTION vey_test_wait()"));
        }
    };
    // An update started on the test's library that stops at the step to 2.13 (after the index update that
    // the steps up to 1.03 ask for), or at the version given: true once it waits there.
    bool StartJobUntilStop(Stopper& stop, std::unique_ptr<QProcess>& job, int version = 213, bool atCommit = false)
    {
        if (!stop.Plant(m_env.database, version, atCommit))
            return false;
        job = StartJob();
        QElapsedTimer t;
        t.start();
        while (!stop.Reached() && job->state() == QProcess::Running && t.elapsed() < 240000)
            QTest::qWait(50);
        if (!stop.Reached())
            qWarning("the update did not stop: %s", job->readAll().constData());
        return stop.Reached();
    }
    // Ends every session of the library but the test's own (what a killed program left working).
    bool EndOtherSessions(const QString& database, CSQLConnection* keep)
    {
        const QString kept = keep && keep->IsConnected() ? Scalar(*keep, QStringLiteral("SELECT pg_backend_pid()")) : QStringLiteral("0");
        CSQLConnection c;
        c.SetDSN(ConnectionString(QStringLiteral("postgres")));
        if (!c.Open())
            return false;
        const QString others = QStringLiteral("FROM pg_stat_activity WHERE datname = '%1' AND pid <> %2").arg(database, kept);
        Scalar(c, QStringLiteral("SELECT count(pg_terminate_backend(pid)) ") + others);
        QElapsedTimer t;
        t.start();
        while (Scalar(c, QStringLiteral("SELECT count(*) ") + others) != QLatin1String("0")) {
            if (t.elapsed() > 20000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // What one update alone makes of a library at 1.00 (once a run of the program); empty when it failed.
    // The update runs once per cluster: the library it left is kept as a template, and this reads a copy.
    const QStringList& OneUpdate()
    {
        if (m_oneUpdate.isEmpty()) {
            QString error;
            const auto alone = [&](QString* e) {
                if (!MakeDatabase(m_env.database, QStringLiteral("vey2000_at_100.sql"), e))
                    return false;
                std::unique_ptr<QProcess> job = StartJob();
                const Ended single = Wait(*job);
                if (single.exitCode != 2)
                    *e = single.output;
                return single.exitCode == 2;
            };
            if (TestDb::CopyRunTemplate(m_env.database, QStringLiteral("upg_alone_") + BuildDigest(), alone, &error))
                m_oneUpdate = LibraryState();
            else
                qWarning("%s", qPrintable(error));
        }
        return m_oneUpdate;
    }

    // The versions the update writes from a library at 1.00, in order (the step from 2.00 writes 2.02).
    static QList<int> ChainVersions()
    {
        QList<int> versions{100, 101, 102, 103, 104, 105, 107};
        for (int v = 108; v <= 117; ++v)
            versions << v;
        versions << 200;
        for (int v = 202; v <= 227; ++v)
            versions << v;
        return versions;
    }
    // What the library at 1.00 and the programs that update it are (for the templates of the run): read once,
    // so that the keys of one run of the program stay the same.
    static QString BuildDigest()
    {
        static const QString once = ReadBuildDigest();
        return once;
    }
    static QString ReadBuildDigest()
    {
        QCryptographicHash digest(QCryptographicHash::Md5);
        digest.addData(FixturesDigest({QStringLiteral("vey2000_at_100.sql")}).toLatin1());
        const QFileInfo program(QStringLiteral(VEY_PROGRAM));
        QFileInfoList files = program.dir().entryInfoList({QStringLiteral("*.so*")}, QDir::Files);
        // And this program, whose code stops and kills the updates that make the points of the chain.
        files << program << QFileInfo(QCoreApplication::applicationFilePath());
        for (const QFileInfo& f : std::as_const(files))
            digest.addData(QStringLiteral("%1 %2 %3|").arg(f.fileName(), QString::number(f.size()),
                                                           QString::number(f.lastModified().toMSecsSinceEpoch())).toUtf8());
        return QString::fromLatin1(digest.result().toHex().left(12));
    }
    // The test's library as an update from 1.00 leaves it just before the step that writes `version` (the
    // library at 1.00 for a version the chain does not write), with the log emptied. Each such point is made
    // once per cluster, from the one before: an update started there, stopped where the next step writes its
    // version and killed (that step undone with it).
    bool NewLibraryBefore(int version)
    {
        const QList<int> chain = ChainVersions();
        const qsizetype at = chain.indexOf(version);
        if (at <= 1)
            return NewLibraryAt100();
        const auto key = [&](qsizetype i) { return QStringLiteral("upg_at_%1_%2").arg(QString::number(chain.at(i)), BuildDigest()); };
        // The last point made, then each after it in turn.
        qsizetype from = at - 1;
        while (from > 1 && !TestDb::RunTemplateMade(key(from)))
            --from;
        for (qsizetype i = from; i < at; ++i) {
            QString error;
            const auto stopped = [&](QString* e) {
                if (i == 1 ? !MakeDatabase(m_env.database, QStringLiteral("vey2000_at_100.sql"), e)
                           : !TestDb::CopyRunTemplate(m_env.database, key(i - 1), [](QString*) { return false; }, e))
                    return false;
                Stopper stop;
                std::unique_ptr<QProcess> job;
                if (!StartJobUntilStop(stop, job, chain.at(i + 1))) {
                    *e = QStringLiteral("the update did not stop at %1").arg(chain.at(i + 1));
                    return false;
                }
                job->kill();
                bool ended = job->waitForFinished(10000) && EndOtherSessions(m_env.database, &stop.holder);
                stop.Release();
                ended = stop.Remove(m_env.database) && ended && EndOtherSessions(m_env.database, nullptr);
                const QString reached = AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"));
                if (reached != QString::number(chain.at(i)))
                    *e = QStringLiteral("the update stopped at %1, not %2").arg(reached, QString::number(chain.at(i)));
                else if (!ended)
                    *e = QStringLiteral("the update killed at %1 left sessions or its stop behind").arg(chain.at(i + 1));
                return ended && reached == QString::number(chain.at(i)) && EndOtherSessions(m_env.database, nullptr);
            };
            if (i > from || !TestDb::RunTemplateMade(key(i))) {
                if (!TestDb::CopyRunTemplate(m_env.database, key(i), stopped, &error)) {
                    qWarning("%s", qPrintable(error));
                    return false;
                }
            }
        }
        QString error;
        if (!TestDb::CopyRunTemplate(m_env.database, key(at - 1), [](QString*) { return false; }, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        QFile::resize(UpgradeLog().Path(), 0);
        return true;
    }

    // The test's library made anew at 1.00, with the log emptied.
    bool NewLibraryAt100()
    {
        QString error;
        if (!MakeDatabase(m_env.database, QStringLiteral("vey2000_at_100.sql"), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        QFile::resize(UpgradeLog().Path(), 0);
        return true;
    }

    // The start-up's upgrade on the server's machine (backups, boxes and index windows answered), while
    // `stop` is let go once `waits` holds or after `timeoutMs`. The start-up waits without its window's
    // events, so the stop is let go from a thread of its own. Returns the start-up's result (-100: the main
    // connection did not open); `waited` says whether `waits` held, `failure` is the start-up's failure text.
    int StartUpLettingGo(Stopper& stop, const std::function<bool()>& waits, int timeoutMs, bool* waited = nullptr,
                         QString* failure = nullptr)
    {
        BackupMade services;
        TestMessageBoxes boxes;
        WindowAnswers answers;
        answers.SetTick(CloseIndexWindows);
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        bool held = false;
        std::thread letGo([&] {
            QElapsedTimer t;
            t.start();
            while (!(held = waits()) && t.elapsed() < timeoutMs)
                QThread::msleep(50);
            stop.Release();
        });
        CVEY2000App app;
        app.m_settings.m_bServerMachine = 1;
        const int result = ReopenMainConnection() ? app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup) : -100;
        letGo.join();
        SetSchemaUpgradeHost(nullptr);
        VeyApp().m_mainConnection.Close();
        if (waited)
            *waited = held;
        if (failure)
            *failure = app.m_upgradeFailure;
        return result;
    }

    // Runs a statement on a connection of its own (the test's, beside the program's).
    bool Admin(const QString& sql)
    {
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        return c.Open() && Exec(c, sql);
    }
    QString AdminScalar(const QString& sql)
    {
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        return c.Open() ? Scalar(c, sql) : QStringLiteral("no connection");
    }
    // The program's main connection, closed and opened anew on the test's database.
    bool ReopenMainConnection()
    {
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.Close();
        main.SetDSN(ConnectionString(m_env.database));
        return main.Open();
    }

    // "-UPDATE -SILENT" with the arguments given, run in this process with the program's host and windows
    // (answered): its exit code (-1 when its command line was refused), its printed lines in `printed`.
    // With toldOnStderr the run's boxes are answered as the program's start answers a job's (each also told
    // on standard error), and what the run wrote there is given back.
    int RunUpdateHere(const QStringList& arguments, QStringList& printed, QString* toldOnStderr = nullptr)
    {
        TestMessageBoxes boxes;
        WindowAnswers answers;
        answers.SetTick(CloseIndexWindows);
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        SetReviverExitCode(m_env, 0);
        int exitCode = -1;
        QTemporaryFile errors;
        int savedStderr = -1;
        if (toldOnStderr && errors.open()) {
            std::fflush(stderr);
            savedStderr = ::dup(2);
            ::dup2(errors.handle(), 2);
        }
        {
            CVEY2000App app;
            CStartupChecks& checks = CStartupChecks::Of(app);
            checks.m_printLine = [&](const QString& line) { printed << line; };
            app.m_arguments = QStringList{QStringLiteral("VEYLumetra"), QStringLiteral("-UPDATE"), QStringLiteral("-SILENT")} + arguments;
            if (toldOnStderr)
                checks.AnswerBoxesForJob();
            if (app.ParseCommandLineSwitches())
                exitCode = app.RunCommandLineUpdate();
        }
        if (savedStderr >= 0) {
            std::fflush(stderr);
            ::dup2(savedStderr, 2);
            ::close(savedStderr);
            errors.seek(0);
            *toldOnStderr = QString::fromUtf8(errors.readAll());
        }
        SetSchemaUpgradeHost(nullptr);
        return exitCode;
    }

    // Some program holds the test library's upgrade lock.
    bool UpgradeLocked()
    {
        CSQLConnection like;
        like.SetDSN(ConnectionString(m_env.database));
        const UpgradeLock::Hold probe(like, nullptr, UpgradeLock::AtOnce);
        return !probe.Taken();
    }
    // The start-up's version check on the server's machine over the test's library, with the program's
    // dialogs, every box answered with its default: its result, and the boxes it showed, all and those shown
    // while the library's upgrade lock was held.
    struct StartUpRun {
        int result = -100;
        QString failure;
        QStringList shown;
        QStringList heldAt;
    };
    StartUpRun RunStartUpOnTheServer()
    {
        StartUpRun run;
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        SetReviverExitCode(m_env, 0);
        const Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            run.shown << r.text;
            if (UpgradeLocked())
                run.heldAt << r.text;
            return Vey::DefaultAnswer(r.flags);
        });
        {
            CVEY2000App app;
            app.m_settings.m_bServerMachine = 1;
            if (ReopenMainConnection())
                run.result = app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup);
            run.failure = app.m_upgradeFailure;
        }
        Vey::SetMessageBoxHandler(previous);
        SetSchemaUpgradeHost(nullptr);
        VeyApp().m_mainConnection.Close();
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Prepare(m_env));
        QVERIFY(TestDb::ClusterConfigured());
        VeyApp().m_schemaVersion = 227;
        // The run's templates made before the shares start (a test of ctest of their own): the update alone
        // and every point of the chain. A template not made here is made by the first case that needs it.
        if (qEnvironmentVariableIsSet("VEY_UPGRADE_TEMPLATES_ONLY")) {
            if (OneUpdate().isEmpty() || !NewLibraryBefore(ChainVersions().last()))
                qWarning("the run's templates were not all made: the cases make them");
            QSKIP("the run's templates are made");
        }
    }
    void cleanupTestCase()
    {
        SetSchemaUpgradeHost(nullptr);
        VeyApp().m_mainConnection.Close();
        TestDb::DropDatabase(m_env.database);
        TestDb::DropDatabase(m_env.otherDatabase);
    }

    // A 1.00 database whose record texts name their headings, updated by "-UPDATE -SILENT" as the start-up
    // runs it, with the upgrade library and the program's own jobs: nobody answers, so nothing may wait
    // for an answer (the question before the scan, the library's window for each step, the index update's
    // window); every question is answered in the log. The headings the record texts name are kept: the
    // duplicates merged at 1.02 are named by the kept heading's number, a co-author stays a co-author, a
    // heading whose row is gone is refused and logged rather than saved without a name, spellings in
    // another letter case each keep their text and their descriptions, and a series number that names
    // no series stays the series' text. The index update that 1.03 asks for runs where its tables are.
    // A description that cannot be saved again keeps the links it had, and the update is not told as a
    // full success.
    void oldDatabaseUpdatedUnattended()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QStringList{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_dirty.sql"),
                                                          QStringLiteral("vey2000_at_100_texts.sql")},
                              &error),
                 qPrintable(error));
        VeyApp().m_mainConnection.Close();
        QFile::resize(UpgradeLog().Path(), 0);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        // A window that waits to be closed by hand is closed here, and noted.
        QStringList waitedFor;
        answers.SetTick([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<CIndexRebuildDlg*>(w);
                if (dlg && dlg->isVisible() && dlg->CloseButton()->isEnabled()) {
                    waitedFor << dlg->windowTitle();
                    dlg->CloseButton()->click();
                }
            }
        });
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        SetReviverExitCode(m_env, 0);

        CVEY2000App app;
        CStartupChecks& checks = CStartupChecks::Of(app);
        QStringList printed;
        checks.m_printLine = [&](const QString& line) { printed << line; };
        app.m_arguments = QStringList{QStringLiteral("VEYLumetra"), QStringLiteral("-UPDATE"), QStringLiteral("-SILENT"),
                                      QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                      qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie"))};
        QVERIFY(app.ParseCommandLineSwitches());
        app.RunCommandLineUpdate();
        SetSchemaUpgradeHost(nullptr);

        const QString log = LogText();
        // The copy made before the update is no way back through the program, and the update says so.
        QCOMPARE(printed.size(), 2);
        QVERIFY2(printed.first().startsWith(QStringLiteral("Kopia bazy sprzed aktualizacji (wersja 1.00) zapisana w pliku ")),
                 qPrintable(printed.first()));
        printed.removeFirst();
        // The description whose heading row is gone could not be saved again: the update says so.
        // So could the keys that its data keeps out: the result line names exactly those whose making the log
        // says was passed over, and each is missing from the library.
        QCOMPARE(printed.size(), 1);
        const QString keysHead = QStringLiteral("\r\nNie utworzono kluczy, na które nie pozwalają dane bazy: ");
        const qsizetype keysAt = printed.first().indexOf(keysHead);
        QVERIFY2(keysAt > 0, qPrintable(printed.first()));
        QCOMPARE(printed.first().left(keysAt),
                 QStringLiteral("Baza została zaktualizowana, ale nie w całości.\r\nNie udało się zapisać ponownie "
                                "opisów o id: 4 (razem 1); zachowały one dotychczasowe indeksy.\nSzczegóły "
                                "zapisano w pliku vey.log.\nZapisze je ponownie przebudowa indeksów bazy "
                                "(„Inne” › „Administracja” › „Przebudowa indeksów bazy...”), gdy opisy "
                                "zostaną poprawione."));
        QStringList named = printed.first().mid(keysAt + keysHead.size()).section(QStringLiteral(". Każda aktualizacja"), 0, 0)
                                .split(QStringLiteral(", "));
        QStringList passedOver;
        static const QRegularExpression skipped(QStringLiteral("\\|(?:Pominięto indeks (\\w+):|\\[Upgrade\\] Pominięto polecenie, którego "
                                                               "dane bazy nie pozwalają wykonać: (?:ALTER TABLE \\w+ ADD CONSTRAINT|"
                                                               "CREATE UNIQUE INDEX(?: IF NOT EXISTS)?) (\\w+))"));
        for (auto it = skipped.globalMatch(LogText()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            if (!passedOver.contains(key))
                passedOver << key;
        }
        // Every key named was passed over, and a key passed over is named exactly when the library lacks it.
        for (const QString& key : std::as_const(named))
            QVERIFY2(passedOver.contains(key), qPrintable(key));
        QVERIFY(!named.isEmpty());
        for (const QString& key : std::as_const(passedOver)) {
            const bool missing = AdminScalar(QStringLiteral("SELECT (SELECT count(*) FROM pg_constraint WHERE conname = lower('%1')) + "
                                                            "(SELECT count(*) FROM pg_class WHERE relkind = 'i' AND relname = lower('%1'))")
                                                 .arg(key)) == QLatin1String("0");
            QVERIFY2(named.contains(key) == missing, qPrintable(key));
        }
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(answers.Texts(), QStringList());
        QCOMPARE(answers.PasswordDialogs(), 0);
        QCOMPARE(waitedFor, QStringList());
        for (const char* answered : {"[Bez obsługi] Przy pierwszym uruchomieniu nowej wersji programu nastąpi skanowanie bazy danych.",
                                     "Czy chcesz kontynuować? (odpowiedź: Tak)",
                                     "[Bez obsługi] Aktualizacja bazy z wersji 1.00 do 1.01 (odpowiedź: OK)",
                                     "[Bez obsługi] Aktualizacja bazy z wersji 1.03 do 1.04 (odpowiedź: OK)",
                                     "[Bez obsługi] Nie udało się zapisać ponownie opisów o id: 4 (razem 1)"})
            QVERIFY2(log.contains(QString::fromUtf8(answered)), answered);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));

        // The index update ran on tables it can work on, and not in vain.
        QVERIFY(!log.contains(QStringLiteral("ser_icon")));
        QVERIFY(!log.contains(QStringLiteral("Aktualizacja indeksów nie powiodła się")));
        // The merged duplicates: the record texts name the kept headings.
        for (const char* merged : {"Opisy wskazujące hos_id 2 wskazują teraz hos_id 1: 1.", "Opisy wskazujące hos_id 6 wskazują teraz hos_id 5: 1.",
                                   "Opisy wskazujące skl_id 2 wskazują teraz skl_id 1: 1."})
            QVERIFY2(log.contains(QString::fromUtf8(merged)), merged);
        // Every description's headings by their links, as its record text names them.
        QCOMPARE(AdminScalar(QStringLiteral(
                     "SELECT string_agg(t, ' | ' ORDER BY t) FROM ("
                     "SELECT w.wst_opis_id || ' hos ' || h.hos_id || ' ' || h.hos_tekst AS t FROM wyst_hos w JOIN hasla_os h ON h.hos_id = w.wst_hos_id "
                     "UNION ALL SELECT w.wst_opis_id || ' skl ' || k.skl_id || ' ' || k.skl_tekst FROM wyst_skl w JOIN slowa_kl k ON k.skl_id = w.wst_skl_id "
                     "UNION ALL SELECT w.wst_opis_id || ' ser ' || s.ser_tekst FROM wyst_ser w JOIN seria s ON s.ser_id = w.wst_ser_id) x")),
                 QStringLiteral("1 hos 1 Mickiewicz Adam | 1 hos 8 Śniadecki Jan | 1 skl 1 Poezja polska | 1 skl 4 Środowisko | "
                                "2 hos 5 Żeromski Stefan | 2 hos 9 śniadecki jan | 2 skl 3 Powieść | "
                                "3 hos 5 Żeromski Stefan | 3 hos 7 Sienkiewicz Henryk | 3 ser 77 | 3 skl 5 ŚRODOWISKO | 4 skl 3 Powieść"));
        // The description that could not be saved again keeps the links it had, its title's too.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(k.ktyt_tekst, ', ') FROM wyst_tyt w JOIN kat_tytul k ON k.ktyt_id = "
                                            "w.wst_ktyt_id WHERE w.wst_opis_id = 4")),
                 QStringLiteral("Nad Niemnem"));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT opis_autor FROM opis WHERE opis_id = 3")), QStringLiteral("Sienkiewicz Henryk"));
        // No heading or series without a name; the heading that is gone is named in the log, and the
        // description keeps its number.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT (SELECT count(*) FROM hasla_os WHERE COALESCE(hos_tekst, '') = '') + "
                                            "(SELECT count(*) FROM slowa_kl WHERE COALESCE(skl_tekst, '') = '') + "
                                            "(SELECT count(*) FROM seria WHERE COALESCE(ser_tekst, '') = '')")),
                 QStringLiteral("0"));
        QVERIFY(log.contains(QStringLiteral("Opis o id = 4 wskazuje hasło, którego nie ma w bazie (HASLA_OS 99).")));
        QVERIFY(AdminScalar(QStringLiteral("SELECT opis_dane FROM opis WHERE opis_id = 4")).contains(QStringLiteral("100  a99\r\n")));
        QVERIFY(log.contains(QStringLiteral("Opis o id = 3 wskazuje serię o numerze 77, której nie ma w bazie: numer pozostaje tekstem serii.")));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(skl_id || ' ' || skl_tekst, ', ' ORDER BY skl_id) FROM slowa_kl")),
                 QStringLiteral("1 Poezja polska, 3 Powieść, 4 Środowisko, 5 ŚRODOWISKO"));
        VeyApp().m_mainConnection.Close();

        // What is left stays until it is done: the next update, on the current library, tries the keys
        // again, makes the one whose data was mended meanwhile, and names the rest and the description.
        QVERIFY(Admin(QStringLiteral("UPDATE RODZ_UB SET RUB_TEKST = 'Zagubienie (2)' WHERE RUB_ID = 4")));
        QVERIFY(named.contains(QStringLiteral("IX_RUB_TEKST")));
        named.removeAll(QStringLiteral("IX_RUB_TEKST"));
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        QStringList again;
        int exitCode = -1;
        {
            CVEY2000App next;
            CStartupChecks& nextChecks = CStartupChecks::Of(next);
            nextChecks.m_printLine = [&](const QString& line) { again << line; };
            next.m_arguments = app.m_arguments;
            QVERIFY(next.ParseCommandLineSwitches());
            exitCode = next.RunCommandLineUpdate();
        }
        SetSchemaUpgradeHost(nullptr);
        QCOMPARE(exitCode, 2);
        QCOMPARE(again.size(), 1);
        QVERIFY2(again.first().startsWith(QStringLiteral("Baza jest już zaktualizowana, ale nie w całości.\r\nNie udało się zapisać "
                                                         "ponownie opisów o id: 4 (razem 1)")),
                 qPrintable(again.first()));
        QVERIFY2(again.first().contains(keysHead + named.join(QStringLiteral(", ")) + QStringLiteral(". Każda aktualizacja")),
                 qPrintable(again.first()));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'ix_rub_tekst'")), QStringLiteral("1"));
        VeyApp().m_mainConnection.Close();
    }

    // The start-up's upgrade on the server's machine lets the library's upgrade lock go before each of its
    // questions and messages (the backup's, the scan's, what the upgrade left undone): while one waits for
    // its answer, another program's upgrade of the library may run, and no update waits for the answer or
    // ends as busy. What the upgrade's steps and windows would say while it holds the lock (the library's
    // notice of each step, the index update's result) is written to the log, answered.
    void startUpAsksWithoutTheLock()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QStringList{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_dirty.sql"),
                                                          QStringLiteral("vey2000_at_100_texts.sql")},
                              &error),
                 qPrintable(error));
        QFile::resize(UpgradeLog().Path(), 0);
        {
            // The database server's machine.
            QSettings ini(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("MSSQL/SQLServerLocalization"), QStringLiteral("local"));
        }
        BackupMade services;
        WindowAnswers answers;
        answers.SetTick(CloseIndexWindows);
        const StartUpRun run = RunStartUpOnTheServer();
        const QStringList& shown = run.shown;
        const QStringList& heldAt = run.heldAt;
        QVERIFY2(run.result == 1, qPrintable(QString::number(run.result) + QLatin1Char(' ') + run.failure + QStringLiteral(" | ") +
                                             shown.join(QStringLiteral(" | "))));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));
        // The backup's message, the scan's question and the work left were all shown, none under the lock.
        const QString all = shown.join(QStringLiteral(" | "));
        for (const char* part : {"W dniu dzisiejszym nie wykonano archiwizacji", "nastąpi skanowanie bazy danych",
                                 "Nie udało się zapisać ponownie opisów o id: 4"})
            QVERIFY2(all.contains(QString::fromUtf8(part)), qPrintable(all));
        QVERIFY2(heldAt.isEmpty(), qPrintable(heldAt.join(QStringLiteral(" | "))));
        QVERIFY(LogText().contains(QStringLiteral("[Bez obsługi] Aktualizacja bazy z wersji 1.00 do 1.01 (odpowiedź: OK)")));
        // Nothing else that the upgrade told under the lock went to the log alone.
        QVERIFY2(ToldToTheLogAlone().isEmpty(), qPrintable(ToldToTheLogAlone().join(QLatin1Char('\n'))));
    }

    // The start-up on the server's machine finishing a conversion from the old program works under the
    // library's upgrade lock: the heading initialisation's window closes itself at its end (nobody's click
    // is awaited while the lock is held), and no box is shown under the lock.
    void startUpFinishesAConversionWithoutWaitingUnderTheLock()
    {
        QVERIFY(NewLibraryAt100());
        QVERIFY(Admin(QStringLiteral("UPDATE PARAM SET PAR_CHR = 'KONWERSJA - 1.0.2002-05-01' WHERE PAR_ID = 11")));
        {
            QSettings ini(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("MSSQL/SQLServerLocalization"), QStringLiteral("local"));
        }
        BackupMade services;
        WindowAnswers answers;
        QStringList waitedUnderLock;
        answers.SetTick([&] {
            CloseIndexWindows();
            // A window that waits for its OK once its work is done is clicked (the test goes on either way).
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<CDatabaseInitDlg*>(w);
                if (dlg && dlg->isVisible() && dlg->IsDone() && dlg->OkButton()->isEnabled()) {
                    if (UpgradeLocked())
                        waitedUnderLock << dlg->windowTitle();
                    dlg->OkButton()->click();
                }
            }
        });
        const StartUpRun run = RunStartUpOnTheServer();
        QVERIFY2(run.result == 1, qPrintable(QString::number(run.result) + QLatin1Char(' ') + run.failure + QStringLiteral(" | ") +
                                             run.shown.join(QStringLiteral(" | "))));
        QVERIFY2(waitedUnderLock.isEmpty(), qPrintable(waitedUnderLock.join(QStringLiteral(" | "))));
        QVERIFY2(run.heldAt.isEmpty(), qPrintable(run.heldAt.join(QStringLiteral(" | "))));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int || ' ' || par_chr FROM param WHERE par_id = 11")),
                 QStringLiteral("227 PO KONWERSJI - 1.0.2002-05-01"));
    }

    // A start-up that waits for another program's upgrade of the library can be cancelled ("Anuluj" of its
    // status window): it ends without a message of its own, having read and changed nothing, and the
    // other upgrade goes on to its end; the program's next wait is the user's to cancel again.
    void waitingStartUpCanBeCancelled()
    {
        QVERIFY(NewLibraryAt100());
        Stopper stop;
        std::unique_ptr<QProcess> job;
        QVERIFY(StartJobUntilStop(stop, job));
        TestMessageBoxes boxes;
        int result = -100;
        QString failure;
        {
            CVEY2000App app;
            app.m_settings.m_bServerMachine = 1;
            app.m_waitDlg = std::make_unique<CWaitDlg>();
            QTimer cancel;
            QObject::connect(&cancel, &QTimer::timeout, [&] {
                if (app.m_waitDlg->CancelButton()->isVisible())
                    app.m_waitDlg->CancelButton()->click();
            });
            cancel.start(100);
            if (ReopenMainConnection())
                result = app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup);
            failure = app.m_upgradeFailure;
            QVERIFY(!app.m_waitDlg->CancelButton()->isVisible());
            cancel.stop();
            QCOMPARE(result, -2);
            QVERIFY2(failure.startsWith(QStringLiteral("Przerwano oczekiwanie na zakończenie aktualizacji bazy danych w innym programie")),
                     qPrintable(failure));
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("212"));
            // The next wait of the same program is not cancelled by the last one's "Anuluj": it waits, with
            // "Anuluj" shown again, until the other upgrade ends (let go once the wait is seen), and then
            // finds the library as that left it.
            bool waited = false;
            QTimer release;
            QObject::connect(&release, &QTimer::timeout, [&] {
                if (!waited && app.m_waitDlg->CancelButton()->isVisible()) {
                    waited = true;
                    stop.Release();
                }
            });
            release.start(100);
            app.m_upgradeFailure.clear();
            int again = -100;
            if (ReopenMainConnection())
                again = app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup);
            QVERIFY(waited);
            QVERIFY2(again >= 0 && app.m_upgradeFailure.isEmpty(), qPrintable(QString::number(again) + ": " + app.m_upgradeFailure));
        }
        VeyApp().m_mainConnection.Close();
        const Ended e = Wait(*job);
        QVERIFY2(e.exitCode == 2, qPrintable(e.output));
        QVERIFY(stop.Remove(m_env.database));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));
    }

    // A description recorded as not saved again is named only while it is in the catalogue: once deleted
    // (by the librarian, after the upgrade left it), "-UPDATE -SILENT" on the current library says the
    // library is current and ends with 0, while one still there is named, with 2.
    // A library whose conversion from the old program is still to be finished (its mark in PARAM): the
    // update job finishes the conversion (the heading initialisation's window closes itself at its end,
    // nobody being there to close it) and the upgrade, and ends.
    void updateFinishesAConversion()
    {
        QVERIFY(NewLibraryAt100());
        QVERIFY(Admin(QStringLiteral("UPDATE PARAM SET PAR_CHR = 'KONWERSJA - 1.0.2002-05-01' WHERE PAR_ID = 11")));
        std::unique_ptr<QProcess> job = StartJob();
        const Ended e = Wait(*job, 120000);
        QVERIFY2(e.exitCode == 2 && e.output.contains(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")), qPrintable(e.output));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int || ' ' || par_chr FROM param WHERE par_id = 11")),
                 QStringLiteral("227 PO KONWERSJI - 1.0.2002-05-01"));
    }

    void deletedDescriptionIsNoWorkLeft()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT) VALUES (-424242, 1)")));
        const auto run = [&](QStringList& printed) {
            VeyApp().m_mainConnection.Close();
            const int exitCode = RunUpdateHere({QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                                qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"),
                                                m_env.dir.filePath(QStringLiteral("kopie"))},
                                               printed);
            VeyApp().m_mainConnection.Close();
            return exitCode;
        };
        QStringList printed;
        QCOMPARE(run(printed), 0);
        QCOMPARE(printed, QStringList{QStringLiteral("Baza jest już zaktualizowana (aktualizacja nie jest konieczna).")});
        // A description that is there is named.
        const QString id = AdminScalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYP) VALUES (1) RETURNING OPIS_ID"));
        QVERIFY(id.toInt() > 0);
        QVERIFY(Admin(QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT) VALUES (-%1, 1)").arg(id)));
        printed.clear();
        QCOMPARE(run(printed), 2);
        QCOMPARE(printed.size(), 1);
        QVERIFY2(printed.first().startsWith(QStringLiteral("Baza jest już zaktualizowana, ale nie w całości.\r\nNie udało się zapisać "
                                                           "ponownie opisów o id: %1 (razem 1)").arg(id)),
                 qPrintable(printed.first()));
    }

    // Two libraries on one server: a new one under the data source VEY2000 and one at 1.00 under another
    // data source, which "-UPDATE -SILENT -DSN" names with the password in a file. Every step runs on the
    // library named, the library steps too, with the password of the file whatever login is stored for
    // them; the other library is left exactly as it was.
    void updateRunsOnlyOnTheLibraryNamed_data()
    {
        QTest::addColumn<bool>("storedLoginWorks");
        QTest::newRow("stored administrator login works") << true;
        QTest::newRow("stored administrator login refused") << false;
    }
    void updateRunsOnlyOnTheLibraryNamed()
    {
        QFETCH(bool, storedLoginWorks);
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY2(MakeDatabase(m_env.otherDatabase, QStringLiteral("vey2000_at_100.sql"), &error), qPrintable(error));
        const QString iniPath = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini");
        {
            QSettings ini(iniPath, QSettings::IniFormat);
            ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"),
                         VeySecret::Protect(storedLoginWorks ? qEnvironmentVariable("PGPASSWORD") : QStringLiteral("zle-haslo")));
        }
        CSQLConnection current;
        current.SetDSN(ConnectionString(m_env.database));
        QVERIFY(current.Open());
        const QStringList schemaBefore = SchemaLines(current);
        const QString rowsBefore = Scalar(current, QStringLiteral("SELECT string_agg(par_id || '=' || COALESCE(par_int::text, '') || '/' || "
                                                                  "COALESCE(par_chr, ''), ',' ORDER BY par_id) FROM param"));
        current.Close();

        const QString passwordFile = m_env.dir.filePath(QStringLiteral("haslo"));
        {
            QFile f(passwordFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            f.write(qEnvironmentVariable("PGPASSWORD").toUtf8() + "\n");
        }
        VeyApp().m_mainConnection.Close();
        QFile::resize(UpgradeLog().Path(), 0);
        QStringList printed;
        const int exitCode = RunUpdateHere({QStringLiteral("-DSN"), QStringLiteral("VEYINNA"), QStringLiteral("-U"), qEnvironmentVariable("PGUSER"),
                                            QStringLiteral("-HFILE"), passwordFile, QStringLiteral("-A"),
                                            m_env.dir.filePath(QStringLiteral("kopie-inna"))},
                                           printed);
        {
            QSettings ini(iniPath, QSettings::IniFormat);
            ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"), VeySecret::Protect(qEnvironmentVariable("PGPASSWORD")));
        }

        const QString log = LogText();
        // The descriptions of 1.00 have no record text to be saved again from: the update says it is not
        // whole, and ends with its own exit code for that.
        QCOMPARE(printed.size(), 2);
        QVERIFY2(printed.last().startsWith(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")), qPrintable(printed.last()));
        QCOMPARE(exitCode, 2);
        QVERIFY2(!log.contains(QStringLiteral("'%1'").arg(m_env.database)), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Zmiana kontekstu połączenia na '%1'.").arg(m_env.otherDatabase)));
        CSQLConnection other;
        other.SetDSN(ConnectionString(m_env.otherDatabase));
        QVERIFY(other.Open());
        QCOMPARE(Scalar(other, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));
        other.Close();
        // The library under VEY2000 is as it was.
        QVERIFY(current.Open());
        QCOMPARE(Differences(schemaBefore, SchemaLines(current)), QStringList());
        QCOMPARE(Scalar(current, QStringLiteral("SELECT string_agg(par_id || '=' || COALESCE(par_int::text, '') || '/' || "
                                                "COALESCE(par_chr, ''), ',' ORDER BY par_id) FROM param")),
                 rowsBefore);
        current.Close();
        VeyApp().m_mainConnection.Close();
        TestDb::DropDatabase(m_env.otherDatabase);
    }

    // Two updates of one library started as a scheduler and the start-up may start them, at once or a
    // moment apart: one upgrades the library, the other ends at once saying that an upgrade is running
    // (or, started once the first has ended, finds the library current), and neither fails. The library
    // ends exactly as one update leaves it: every step ran once, the national library's server is there
    // once.
    void twoUpdatesAtOnce_data()
    {
        QTest::addColumn<int>("apart"); // ms between the two starts
        for (const char* tag : {"together 1", "together 2", "together 3"})
            QTest::newRow(tag) << 0;
        QTest::newRow("100 ms apart") << 100;
        QTest::newRow("300 ms apart") << 300;
    }
    void twoUpdatesAtOnce()
    {
        QFETCH(int, apart);
        QString error;
        const QStringList fixture{QStringLiteral("vey2000_at_100.sql")};
        const QStringList& expected = OneUpdate();
        QVERIFY(!expected.isEmpty());
        {
            QVERIFY2(MakeDatabase(m_env.database, fixture, &error), qPrintable(error));
            QFile::resize(UpgradeLog().Path(), 0);
            std::unique_ptr<QProcess> first = StartJob();
            if (apart > 0)
                QThread::msleep(apart);
            std::unique_ptr<QProcess> second = StartJob();
            const Ended a = Wait(*first), b = Wait(*second);
            const QString said = QStringLiteral("%1 ms: %2: %3 | %4: %5")
                                     .arg(QString::number(apart), QString::number(a.exitCode), a.output, QString::number(b.exitCode), b.output);
            int upgraded = 0, refused = 0;
            for (const Ended& e : {a, b}) {
                if (e.exitCode == 2 && e.output.contains(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")))
                    ++upgraded;
                else if (e.exitCode == CVEY2000App::kUpdateBusy &&
                         e.output.contains(QStringLiteral("jest już wykonywana")) && e.output.contains(QStringLiteral("nie została uruchomiona")))
                    ++refused;
                else if (e.exitCode == 2 && e.output.contains(QStringLiteral("Baza jest już zaktualizowana, ale nie w całości.")))
                    ++refused;
            }
            QVERIFY2(upgraded == 1 && refused == 1, qPrintable(said));
            QCOMPARE(Differences(expected, LibraryState()), QStringList());
            const QString log = LogText();
            QCOMPARE(log.count(QStringLiteral("|Aktualizacja bazy z wersji 1.00 do 1.01\n")), 1);
            QVERIFY2(!log.contains(QStringLiteral("deadlock")) && !log.contains(QStringLiteral("duplicate key")), qPrintable(said));
        }
    }

    // An update killed part-way and run again says, like one that ran through, what the upgrade could not
    // do: the descriptions the index update (which the resumed run does not repeat) could not save again,
    // and the keys the data kept out; its result line is the uninterrupted run's, and the library ends as
    // that one leaves it (the record of the descriptions left undone too).
    void killedUpdateRunAgainSaysWhatIsLeft()
    {
        QString error;
        const QStringList fixture{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_dirty.sql"),
                                  QStringLiteral("vey2000_at_100_texts.sql")};
        // The uninterrupted update of the same library.
        QVERIFY2(MakeDatabase(m_env.database, fixture, &error), qPrintable(error));
        const auto resultLine = [](const QString& output) {
            const qsizetype at = output.indexOf(QStringLiteral("Baza została zaktualizowana"));
            return at < 0 ? output : output.mid(at).trimmed();
        };
        std::unique_ptr<QProcess> whole = StartJob();
        const Ended once = Wait(*whole);
        QVERIFY2(once.exitCode == 2, qPrintable(once.output));
        const QString onceLine = resultLine(once.output);
        const QStringList onceState = LibraryState();
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(par_id::text, ',' ORDER BY par_id) FROM param WHERE par_id < 0")),
                 QStringLiteral("-4"));

        QVERIFY2(MakeDatabase(m_env.database, fixture, &error), qPrintable(error));
        Stopper stop;
        std::unique_ptr<QProcess> job;
        QVERIFY(StartJobUntilStop(stop, job));
        job->kill();
        QVERIFY(job->waitForFinished(10000));
        QVERIFY(EndOtherSessions(m_env.database, &stop.holder));
        stop.Release();
        QVERIFY(stop.Remove(m_env.database));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("212"));

        std::unique_ptr<QProcess> again = StartJob();
        const Ended resumed = Wait(*again);
        QVERIFY2(resumed.exitCode == 2, qPrintable(resumed.output));
        QVERIFY2(resumed.output.contains(QStringLiteral("Baza została zaktualizowana, ale nie w całości.\r\nNie udało się zapisać "
                                                        "ponownie opisów o id: 4 (razem 1)")),
                 qPrintable(resumed.output));
        QCOMPARE(resultLine(resumed.output), onceLine);
        QCOMPARE(Differences(onceState, LibraryState()), QStringList());
        // And so does every later run, until the description is saved again.
        std::unique_ptr<QProcess> later = StartJob();
        const Ended current = Wait(*later);
        QVERIFY2(current.exitCode == 2 && current.output.contains(QStringLiteral("Baza jest już zaktualizowana, ale nie w całości.\r\n"
                                                                                 "Nie udało się zapisać ponownie opisów o id: 4")),
                 qPrintable(current.output));
        VeyApp().m_mainConnection.Close();
    }

    // An update killed at a step, and the next started at once, while what the killed one's sessions on
    // the server were doing has not ended yet: stopped at the step's version write (its transaction is
    // rolled back once its link is found gone), or in the step's commit, which the server completes
    // whether its program is there or not. The next update goes on only from what the killed one left
    // committed, and leaves the library exactly as one update alone does.
    void killedUpdateAndTheNextAtOnce_data()
    {
        QTest::addColumn<int>("version"); // the version whose step is stopped
        QTest::addColumn<bool>("atCommit");
        QTest::addColumn<bool>("startUp"); // the next is the start-up's upgrade on the server's machine
        QTest::newRow("library step to 1.04, in its commit") << 104 << true << false;
        QTest::newRow("step to 2.00, in its commit") << 200 << true << false;
        QTest::newRow("step to 2.22, at its version") << 222 << false << false;
        QTest::newRow("step to 2.22, in its commit") << 222 << true << false;
        QTest::newRow("step to 2.22, in its commit, then the start-up") << 222 << true << true;
    }
    void killedUpdateAndTheNextAtOnce()
    {
        QFETCH(int, version);
        QFETCH(bool, atCommit);
        QFETCH(bool, startUp);
        const QStringList& expected = OneUpdate();
        QVERIFY(!expected.isEmpty());
        QVERIFY(NewLibraryBefore(version));
        Stopper stop;
        std::unique_ptr<QProcess> killed;
        QVERIFY(StartJobUntilStop(stop, killed, version, atCommit));
        killed->kill();
        QVERIFY(killed->waitForFinished(10000));
        // The killed one is let on once the next waits for it (for its locks, or for its step to end).
        const auto nextWaits = [&] {
            return stop.OtherWaits() || LogText().contains(QStringLiteral("aktualizacja czeka na jego zakończenie"));
        };
        if (startUp) {
            QCOMPARE(StartUpLettingGo(stop, nextWaits, 120000), 1);
        } else {
            std::unique_ptr<QProcess> next = StartJob();
            QElapsedTimer t;
            t.start();
            while (!nextWaits() && next->state() == QProcess::Running && t.elapsed() < 120000)
                QTest::qWait(50);
            stop.Release();
            const Ended e = Wait(*next);
            QVERIFY2(e.exitCode == 2 && e.output.contains(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")),
                     qPrintable(e.output));
        }
        QVERIFY(stop.Remove(m_env.database));
        QCOMPARE(Differences(expected, LibraryState()), QStringList());
    }

    // An update of a library at 1.00 killed (SIGKILL) at a point of its run, or with the server stopped
    // there, then run again: the next run finishes the upgrade, and the library ends table by table and in
    // its schema as one update alone leaves it. The points, generated: every version the chain writes (at
    // its write, and in its commit, which the server completes without its program), inside the
    // statements that complete 1.03 after the library's step has committed, and inside the completion at
    // 2.27 (the history, the search indexes, the texts kept beside the links).
    void killedAnywhereRunAgainEndsAsOneUpdate_data()
    {
        QTest::addColumn<int>("version");       // the version whose write stops the run; 0: a DDL stop
        QTest::addColumn<bool>("atCommit");
        QTest::addColumn<QString>("ddlStop");    // a DDL command tag that stops the run at the version `stopAt`
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<bool>("serverStopped"); // the link ends as the server's stop ends it, not a kill
        QTest::addColumn<QString>("condition");  // what else must hold for the DDL stop (SQL)
        QList<int> versions{101, 102, 103, 104, 105, 107};
        for (int v = 108; v <= 117; ++v)
            versions << v;
        versions << 200;
        // The step from 2.00 writes 2.02.
        for (int v = 202; v <= 227; ++v)
            versions << v;
        for (const int v : std::as_const(versions))
            for (const bool commit : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::number(v), commit ? QStringLiteral("in its commit")
                                                                                                  : QStringLiteral("at its version"))))
                    << v << commit << QString() << 0 << false << QString();
        QTest::newRow("inside the completion of 1.03") << 0 << false << QStringLiteral("ALTER TABLE") << 103 << false << QString();
        QTest::newRow("inside the completion of 1.03, links ended by the server") << 0 << false << QStringLiteral("ALTER TABLE") << 103 << true
                                                                                 << QString();
        QTest::newRow("inside the completion at 2.27") << 0 << false << QStringLiteral("CREATE TABLE") << 227 << false << QString();
        QTest::newRow("inside the completion at 2.27, links ended by the server") << 0 << false << QStringLiteral("CREATE TABLE") << 227 << true
                                                                                 << QString();
        // The completions after the one that makes the backup history, once that has committed: a command
        // of the schema (a key, an index, a procedure) after it.
        const QString historyCommitted = QStringLiteral("EXISTS (SELECT 1 FROM pg_class WHERE relname = 'backup_history' AND "
                                                        "xmin::text IS DISTINCT FROM pg_current_xact_id_if_assigned()::xid::text)");
        QTest::newRow("in the completions after the backup history") << 0 << false
                                                                     << QStringLiteral("ALTER TABLE', 'CREATE INDEX', 'CREATE FUNCTION', 'CREATE TRIGGER', 'CREATE TABLE")
                                                                     << 227 << false << historyCommitted;
    }
    void killedAnywhereRunAgainEndsAsOneUpdate()
    {
        QFETCH(int, version);
        QFETCH(bool, atCommit);
        QFETCH(QString, ddlStop);
        QFETCH(int, stopAt);
        QFETCH(bool, serverStopped);
        QFETCH(QString, condition);
        const QStringList& expected = OneUpdate();
        QVERIFY(!expected.isEmpty());
        QVERIFY(NewLibraryBefore(ddlStop.isEmpty() ? version : stopAt));
        Stopper stop;
        std::unique_ptr<QProcess> killed;
        if (ddlStop.isEmpty()) {
            QVERIFY(StartJobUntilStop(stop, killed, version, atCommit));
        } else {
            // A DDL command of that kind waits for the test's lock once the library is at that version.
            QVERIFY(stop.PlantAtCommand(m_env.database, ddlStop,
                                        QStringLiteral("(SELECT par_int FROM param WHERE par_id = 11) = %1").arg(stopAt) +
                                            (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition)));
            killed = StartJob();
            QTRY_VERIFY_WITH_TIMEOUT(stop.Reached() || killed->state() != QProcess::Running, 240000);
            QVERIFY2(stop.Reached(), killed->readAll().constData());
        }
        // With every link of the library ended at once first (what the server's stop does to its sessions),
        // the program may have ended by itself.
        if (serverStopped)
            QVERIFY(EndOtherSessions(m_env.database, &stop.holder));
        killed->kill();
        QVERIFY(killed->state() == QProcess::NotRunning || killed->waitForFinished(10000));
        if (atCommit) {
            // The commit the killed program asked for lands: its session goes on once the stop lets it (the
            // server's own workers, an autovacuum of the upgraded tables among them, are not the program's).
            stop.Release();
            QTRY_COMPARE_WITH_TIMEOUT(AdminScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                                                                 "objid = 4747 AND NOT granted AND database = (SELECT oid FROM "
                                                                 "pg_database WHERE datname = current_database())")),
                                      QStringLiteral("0"), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                                 "AND pid <> pg_backend_pid() AND state <> 'idle' AND backend_type = 'client backend'")),
                                      QStringLiteral("0"), 60000);
            QVERIFY(EndOtherSessions(m_env.database, nullptr));
        } else {
            // The statement stopped never ends: its session goes with the program, its transaction undone.
            QVERIFY(EndOtherSessions(m_env.database, &stop.holder));
            stop.Release();
        }
        if (ddlStop.isEmpty())
            QVERIFY(stop.Remove(m_env.database));
        else
            QVERIFY(stop.RemoveAtCommand(m_env.database));
        std::unique_ptr<QProcess> again = StartJob();
        const Ended e = Wait(*again);
        QVERIFY2(e.exitCode == 2 && (e.output.contains(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")) ||
                                     e.output.contains(QStringLiteral("Baza jest już zaktualizowana, ale nie w całości."))),
                 qPrintable(e.output));
        const QStringList differences = Differences(expected, LibraryState());
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
        // No single-user mode is left for the workstations.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = current_database()")), QStringLiteral("-1"));
    }

    // An update whose lock's session is ended while a step of the upgrade library runs on the library's
    // own connection (held at its first view by a lock the test holds), and a second upgrade started then,
    // which takes the lock: an update job, or the start-up on the server's machine (which makes no copy of
    // the library first, so nothing of the first step's locks holds it back before it reads the version).
    // The second reads the version only once that step has ended, so the step runs once; the first
    // commits no later step, and the library ends exactly as one update alone leaves it.
    void lockLostDuringALibraryStep_data()
    {
        QTest::addColumn<bool>("startUp");
        QTest::newRow("then an update job") << false;
        QTest::newRow("then the start-up") << true;
    }
    void lockLostDuringALibraryStep()
    {
        QFETCH(bool, startUp);
        const QStringList& expected = OneUpdate();
        QVERIFY(!expected.isEmpty());
        QVERIFY(NewLibraryAt100());
        // The step to 1.01 makes views: every view made in the library waits for the test's lock.
        Stopper stop;
        QVERIFY(stop.PlantAtCommand(m_env.database, QStringLiteral("CREATE VIEW")));
        std::unique_ptr<QProcess> first = StartJob();
        QTRY_VERIFY_WITH_TIMEOUT(stop.Reached() || first->state() != QProcess::Running, 240000);
        QVERIFY2(stop.Reached(), first->readAll().constData());
        QCOMPARE(LogText().count(QStringLiteral("|Aktualizacja bazy z wersji 1.00 do 1.01\n")), 1);
        // The session that holds the first update's lock is ended.
        const QString lockHolder = QStringLiteral("FROM pg_locks WHERE locktype = 'advisory' AND classid = 1447385429 AND objid = 0 "
                                                  "AND objsubid = 2 AND granted AND database = (SELECT oid FROM pg_database "
                                                  "WHERE datname = current_database())");
        QCOMPARE(AdminScalar(QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) ") + lockHolder), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(AdminScalar(QStringLiteral("SELECT count(*) ") + lockHolder), QStringLiteral("0"), 60000);
        // The second takes the lock, and waits: for the step's end, or (running the step itself) at the view.
        const auto secondWaits = [&] {
            return AdminScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4747 AND NOT granted "
                                              "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")) ==
                       QLatin1String("2") ||
                   LogText().contains(QStringLiteral("aktualizacja czeka na jego zakończenie"));
        };
        Ended b;
        if (startUp) {
            bool waited = false;
            QString failure;
            const int result = StartUpLettingGo(stop, secondWaits, 240000, &waited, &failure);
            QVERIFY(waited);
            b.exitCode = result == 1 ? 2 : result;
            b.output = failure + QStringLiteral("Baza została zaktualizowana, ale nie w całości.");
        } else {
            std::unique_ptr<QProcess> second = StartJob();
            QElapsedTimer t;
            t.start();
            while (!secondWaits() && second->state() == QProcess::Running && t.elapsed() < 240000)
                QTest::qWait(50);
            QVERIFY2(secondWaits(), second->readAll().constData());
            stop.Release();
            b = Wait(*second);
        }
        const Ended a = Wait(*first);
        QVERIFY(stop.RemoveAtCommand(m_env.database));
        const QString said = QStringLiteral("%1: %2 | %3: %4").arg(QString::number(a.exitCode), a.output, QString::number(b.exitCode), b.output);
        const QString log = LogText();
        QCOMPARE(log.count(QStringLiteral("|Aktualizacja bazy z wersji 1.00 do 1.01\n")), 1);
        QVERIFY2(log.contains(QStringLiteral("[Upgrade] Aktualizacja bazy utraciła blokadę aktualizacji")), qPrintable(log));
        QVERIFY2(a.exitCode != 0 && a.exitCode != 2, qPrintable(said));
        QVERIFY2(b.exitCode == 2 && b.output.contains(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")), qPrintable(said));
        QCOMPARE(Differences(expected, LibraryState()), QStringList());
    }

    // The start-up's upgrade on the server's machine and a scheduler's update of the same library. A
    // start-up that meets the update waits for it and then finds the library current, with what the update
    // left undone; an update that meets the start-up's upgrade ends at once with its line and exit code,
    // having changed nothing.
    void startUpBesideAJob()
    {
        QString error;
        CSQLConnection& main = VeyApp().m_mainConnection;

        // 1. The update runs; the start-up meets it half-way, waits, and is let on once the update ends.
        QVERIFY2(MakeDatabase(m_env.database, QStringLiteral("vey2000_at_100.sql"), &error), qPrintable(error));
        QFile::resize(UpgradeLog().Path(), 0);
        Stopper stop;
        std::unique_ptr<QProcess> job;
        QVERIFY(StartJobUntilStop(stop, job));
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            app.m_settings.m_bServerMachine = 1;
            QVERIFY(ReopenMainConnection());
            // The update is let on once the start-up waits for it (it keeps its window's events going; a
            // start-up that never says it waits is let on after two minutes, and fails below).
            QTimer letGo;
            QElapsedTimer since;
            since.start();
            QObject::connect(&letGo, &QTimer::timeout, [&] {
                if (LogText().contains(QStringLiteral("Trwa aktualizacja bazy danych w innym programie")) || since.elapsed() > 120000) {
                    letGo.stop();
                    stop.Release();
                }
            });
            letGo.start(50);
            const int result = app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup);
            const Ended e = Wait(*job);
            QVERIFY2(e.exitCode == 2, qPrintable(e.output));
            QCOMPARE(result, 1);
            QCOMPARE(app.m_dbVersionBeforeUpgrade, 227);
            QVERIFY(LogText().contains(QStringLiteral("Trwa aktualizacja bazy danych w innym programie (VEYLumetra, aktualizacja bazy:")));
            // What the update left undone is said at the start-up too.
            QVERIFY2(app.m_upgradeLeft.startsWith(QStringLiteral("Nie udało się zapisać ponownie opisów o id:")), qPrintable(app.m_upgradeLeft));
            QVERIFY(boxes.anyContains(QStringLiteral("Nie udało się zapisać ponownie opisów o id:")));
            main.Close();
        }
        QVERIFY(stop.Remove(m_env.database));
        QCOMPARE(LogText().count(QStringLiteral("|Aktualizacja bazy z wersji 1.00 do 1.01\n")), 1);

        // 2. The start-up upgrades; an update started meanwhile (here while the start-up's index update
        // runs) ends at once.
        QVERIFY2(MakeDatabase(m_env.database, QStringLiteral("vey2000_at_100.sql"), &error), qPrintable(error));
        QFile::resize(UpgradeLog().Path(), 0);
        class JobMeetsStartUp : public ISchemaUpgradeHost {
        public:
            std::function<void()> meanwhile;
            int RunIndexRebuildDialog() override
            {
                if (meanwhile)
                    meanwhile();
                meanwhile = nullptr;
                return 1;
            }
        } host;
        BackupMade services;
        Ended during;
        QString versionDuring, versionAfterJob;
        host.meanwhile = [&] {
            versionDuring = AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"));
            std::unique_ptr<QProcess> second = StartJob();
            during = Wait(*second, 60000);
            versionAfterJob = AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"));
        };
        SetSchemaUpgradeHost(&host);
        {
            TestMessageBoxes boxes;
            WindowAnswers answers;
            CVEY2000App app;
            app.m_settings.m_bServerMachine = 1;
            QVERIFY(ReopenMainConnection());
            const int result = app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup);
            SetSchemaUpgradeHost(nullptr);
            QCOMPARE(result, 1);
            main.Close();
        }
        QVERIFY2(during.exitCode == CVEY2000App::kUpdateBusy, qPrintable(during.output));
        QVERIFY2(during.output.contains(QStringLiteral("Aktualizacja bazy danych '%1' jest już wykonywana (VEYLumetra, aktualizacja bazy:")
                                            .arg(m_env.database)),
                 qPrintable(during.output));
        QVERIFY(!versionDuring.isEmpty());
        QCOMPARE(versionAfterJob, versionDuring);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));
        QCOMPARE(LogText().count(QStringLiteral("|Aktualizacja bazy z wersji 1.00 do 1.01\n")), 1);
    }

    void seriesSurviveAFailedUpdateAndALostLink()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QStringList{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_series.sql")},
                              &error),
                 qPrintable(error));
        CSQLConnection& main = VeyApp().m_mainConnection;
        QVERIFY(ReopenMainConnection());
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        JobsHost host;
        SetSchemaUpgradeHost(&host);
        SetReviverExitCode(m_env, 0);
        auto upgradeOn = [&](CSQLQuery& on, int& version, int& transactionOpen) {
            const UpgradeLock::Hold lock(*on.GetConnection(), on.GetConnection(), UpgradeLock::AtOnce);
            version = AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")).toInt();
            return UpgradeDatabaseSchema(version, transactionOpen, on, 0, UpgradeLog());
        };
        auto upgrade = [&](int& version, int& transactionOpen) { return upgradeOn(query, version, transactionOpen); };

        // 1. The series update fails (a new series cannot be added): the step stays at its version.
        host.before = [&] {
            QVERIFY(Admin(QStringLiteral("CREATE FUNCTION vey_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                         "$$BEGIN RAISE EXCEPTION 'zaplanowany błąd'; END$$; "
                                         "CREATE TRIGGER vey_test_refuse BEFORE INSERT ON SERIA FOR EACH ROW "
                                         "EXECUTE FUNCTION vey_test_refuse()")));
        };
        int version = 0, transactionOpen = 0;
        int result = upgrade(version, transactionOpen);
        QCOMPARE(host.seriesUpdates, QList<int>{0});
        QCOMPARE(result, 2019);
        QCOMPARE(version, 201);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("200"));

        // 2. The update ends its work, and the link to the server is lost before the step writes its
        // version: the next run repeats the step.
        QVERIFY(Admin(QStringLiteral("DROP TRIGGER vey_test_refuse ON SERIA; DROP FUNCTION vey_test_refuse()")));
        QString backend;
        host.before = [&] { QVERIFY(query.ExecScalarString(backend, QStringLiteral("SELECT pg_backend_pid()"))); };
        host.after = [&] {
            QVERIFY(Admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)));
            QTRY_COMPARE_WITH_TIMEOUT(AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(backend)),
                                      QStringLiteral("0"), 10000);
        };
        result = upgrade(version, transactionOpen);
        QCOMPARE(host.seriesUpdates, (QList<int>{0, 1}));
        QVERIFY(result != 1);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("200"));

        // 3. The next run on a new link repeats the step and goes on to the end.
        host.before = nullptr;
        host.after = nullptr;
        main.Close();
        QVERIFY(main.Open());
        CSQLQuery again;
        again.SetConnection(&main);
        result = upgradeOn(again, version, transactionOpen);
        QCOMPARE(result, 1);
        QCOMPARE(version, 227);
        QCOMPARE(host.seriesUpdates, (QList<int>{0, 1, 1}));

        // Every description has its series, by its links and by the numbers of its record text.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(t, ' | ' ORDER BY opis_id) FROM (SELECT w.wst_opis_id AS opis_id, "
                                            "w.wst_opis_id || ':' || string_agg(s.ser_dodat || s.ser_tekst, ',' ORDER BY s.ser_tekst) AS t "
                                            "FROM wyst_ser w JOIN seria s ON s.ser_id = w.wst_ser_id GROUP BY w.wst_opis_id) x")),
                 QStringLiteral("1:Lektury szkolne | 2:Biblioteka Narodowa,Lektury szkolne | 3:Klasyka"));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(o.opis_id || ':' || s.ser_tekst, ' | ' ORDER BY o.opis_id, s.ser_tekst) "
                                            "FROM opis o CROSS JOIN LATERAL regexp_matches(o.opis_dane, '440  a([0-9]+)', 'g') AS m(n) "
                                            "JOIN seria s ON s.ser_id = CAST(m.n[1] AS integer)")),
                 QStringLiteral("1:Lektury szkolne | 2:Biblioteka Narodowa | 2:Lektury szkolne | 3:Klasyka"));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT count(*) FROM seria")), QStringLiteral("3"));
        main.Close();
    }

    // What the start-up's upgrade says under the upgrade lock (its own steps, the setup program's failure,
    // the library file that is missing) is kept and shown once the lock is let go, before the failure: none
    // of it reaches the log alone but the library's notice of each step. A failed upgrade says what to do
    // next: the update job.
    void startUpShowsTheUpgradesMessagesOnceTheLockIsGone_data()
    {
        QTest::addColumn<QString>("setUp");   // on a new library
        QTest::addColumn<QString>("missing"); // "library": no upgrade library file
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("result");
        const QString at100 = QStringLiteral("UPDATE param SET par_int = 100 WHERE par_id = 11");
        QTest::newRow("a book mark the desk cannot read")
            << "INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('2', 'Stara')" << ""
            << "Wyróżnik literowy może zawierać tylko litery" << 1;
        QTest::newRow("no upgrade library") << at100 << "library" << "Brak pliku VEYDBUpgrade.dll" << -2;
    }
    void startUpShowsTheUpgradesMessagesOnceTheLockIsGone()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, missing);
        QFETCH(QString, told);
        QFETCH(int, result);
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(setUp));
        QFile::resize(UpgradeLog().Path(), 0);
        const QString iniPath = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini");
        {
            QSettings ini(iniPath, QSettings::IniFormat);
            ini.setValue(QStringLiteral("MSSQL/SQLServerLocalization"), QStringLiteral("local"));
        }
        // The program's folder without the upgrade library (the setup program is there).
        QTemporaryDir empty;
        if (missing == QLatin1String("library")) {
            QVERIFY(QFile::copy(m_env.programFolder + QStringLiteral("/reviver"), empty.filePath(QStringLiteral("reviver"))));
            QVERIFY(QFile::setPermissions(empty.filePath(QStringLiteral("reviver")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            qputenv("VEY_PROGRAM_DIR", empty.path().toLocal8Bit());
        }
        BackupMade services;
        WindowAnswers answers;
        answers.SetTick(CloseIndexWindows);
        const StartUpRun run = RunStartUpOnTheServer();
        qputenv("VEY_PROGRAM_DIR", m_env.programFolder.toLocal8Bit());
        const QString all = run.shown.join(QStringLiteral(" | "));
        QVERIFY2(run.result == result, qPrintable(QString::number(run.result) + QLatin1Char(' ') + all));
        const auto told_at = [&](const QString& part) {
            for (int i = 0; i < run.shown.size(); ++i)
                if (run.shown.at(i).contains(part))
                    return i;
            return -1;
        };
        const int toldAt = told_at(told);
        QVERIFY2(toldAt >= 0, qPrintable(all + QStringLiteral("\n") + LogText()));
        QVERIFY2(run.heldAt.isEmpty(), qPrintable(run.heldAt.join(QStringLiteral(" | "))));
        QVERIFY2(ToldToTheLogAlone().isEmpty(), qPrintable(ToldToTheLogAlone().join(QLatin1Char('\n'))));
        if (result != 1) {
            // The failure comes after what the upgrade said, and names the job that brings the library up to date.
            const int failedAt = told_at(QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod 100 ;"));
            QVERIFY2(failedAt > toldAt, qPrintable(all));
            QVERIFY2(run.shown.at(failedAt).contains(QStringLiteral("VEYLumetra -UPDATE -SILENT")), qPrintable(run.shown.at(failedAt)));
            QCOMPARE(run.failure, run.shown.at(failedAt));
        }
    }

    // An update job stopped because the index update cannot have the library alone (another workstation
    // is on it) says why in its result line, beside the codes.
    void updateStoppedByAnotherWorkstationSaysWhy()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(QStringLiteral("UPDATE param SET par_int = 202 WHERE par_id = 11")));
        CSQLConnection other;
        other.SetDSN(ConnectionString(m_env.database));
        QVERIFY(other.Open());
        QVERIFY(Exec(other, QStringLiteral("SET application_name = 'Wypozyczalnia-2'")));
        QCOMPARE(WorkstationLock::Join(&other), int(WorkstationLock::Joined));
        VeyApp().m_mainConnection.Close();
        QStringList printed;
        const int exitCode = RunUpdateHere({QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                            qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie"))},
                                           printed);
        VeyApp().m_mainConnection.Close();
        other.Close();
        QCOMPARE(exitCode, 1);
        const QString line = printed.join(QStringLiteral(" | "));
        QVERIFY2(!printed.isEmpty() && printed.last().startsWith(QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod 202 ; -1)")),
                 qPrintable(line));
        QVERIFY2(printed.last().contains(QStringLiteral("wymaga wyłącznego dostępu")) && printed.last().contains(QStringLiteral("Wypozyczalnia-2")),
                 qPrintable(line));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("202"));
    }

    // An update job stopped by a statement of the upgrade that the server refused (a domain holds the backup
    // history's name) says why in its result line: the server's message, which only the log had.
    void updateStoppedByAFailedStatementSaysWhy()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(QStringLiteral("DROP TABLE backup_history; CREATE DOMAIN backup_history AS integer")));
        VeyApp().m_mainConnection.Close();
        QStringList printed;
        const int exitCode = RunUpdateHere({QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                            qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie"))},
                                           printed);
        VeyApp().m_mainConnection.Close();
        const QString line = printed.join(QStringLiteral(" | "));
        QCOMPARE(exitCode, 1);
        QVERIFY2(!printed.isEmpty() && printed.last().startsWith(QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod 227 ; -1)\r\n"
                                                                                "Polecenie aktualizacji bazy nie powiodło się: ")),
                 qPrintable(line));
        QVERIFY2(printed.last().contains(QStringLiteral("\"backup_history\"")), qPrintable(line));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT CAST(to_regclass('backup_history') IS NULL AS integer)")), QStringLiteral("1"));
    }

    // A job's successful update whose library has a book whose letter mark the desk cannot read tells that
    // warning on standard error, where the scheduler keeps what the job said, not in the log alone.
    void updateJobTellsItsWarningsOnStandardError()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(QStringLiteral("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('2', 'Stara')")));
        VeyApp().m_mainConnection.Close();
        QStringList printed;
        QString told;
        const int exitCode = RunUpdateHere({QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                            qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie"))},
                                           printed, &told);
        VeyApp().m_mainConnection.Close();
        QCOMPARE(exitCode, 0);
        QCOMPARE(printed, QStringList{QStringLiteral("Baza jest już zaktualizowana (aktualizacja nie jest konieczna).")});
        QVERIFY2(told.contains(QStringLiteral("Wyróżnik literowy może zawierać tylko litery")) && told.contains(QStringLiteral("Stara (wyróżnik \"2\")")),
                 qPrintable(told));
    }

    // An update refused for an open old stocktaking makes no backup for it and says only why it was refused,
    // not that a backup was made and what to do after the upgrade.
    void updateRefusedForAnOldStocktakingMakesNoBackup()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(QStringLiteral("DROP TABLE backup_history; UPDATE param SET par_int = 226 WHERE par_id = 11; "
                                     "INSERT INTO SKONTRUM_INFO (SKI_STATUS) VALUES (1)")));
        const QDir copies(m_env.dir.filePath(QStringLiteral("kopie-skontrum")));
        VeyApp().m_mainConnection.Close();
        QStringList printed;
        const int exitCode = RunUpdateHere({QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                            qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"), copies.path()},
                                           printed);
        VeyApp().m_mainConnection.Close();
        const QString all = printed.join(QStringLiteral(" | "));
        QCOMPARE(exitCode, 1);
        QCOMPARE(printed.size(), 1);
        QVERIFY2(printed.first().startsWith(QStringLiteral("Uwaga! Wykryto otwarte, stare skontrum")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("Kopia bazy sprzed aktualizacji")), qPrintable(all));
        QCOMPARE(copies.entryList(QDir::Files), QStringList());
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("226"));
    }

    // "-UPDATE -SILENT" on a current library that lacked a column of its schema adds it and says it updated
    // the library, not that no update was needed; run again, it says the library was current.
    void updateThatCompletedTheSchemaSaysSo()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY(Admin(QStringLiteral("ALTER TABLE HOLDINGCHECKENTRY DROP COLUMN statusbeforewithdrawal")));
        const auto run = [&](QStringList& printed) {
            VeyApp().m_mainConnection.Close();
            const int exitCode = RunUpdateHere({QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                                qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"),
                                                m_env.dir.filePath(QStringLiteral("kopie"))},
                                               printed);
            VeyApp().m_mainConnection.Close();
            return exitCode;
        };
        QStringList printed;
        QCOMPARE(run(printed), 0);
        QCOMPARE(printed, QStringList{QStringLiteral("Baza została zaktualizowana.")});
        QCOMPARE(AdminScalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name = 'holdingcheckentry' "
                                            "AND column_name = 'statusbeforewithdrawal'")),
                 QStringLiteral("1"));
        printed.clear();
        QCOMPARE(run(printed), 0);
        QCOMPARE(printed, QStringList{QStringLiteral("Baza jest już zaktualizowana (aktualizacja nie jest konieczna).")});
    }
};

QTEST_MAIN(TestSchemaUpgradeJobs)
#include "tst_schema_upgrade_jobs.moc"
