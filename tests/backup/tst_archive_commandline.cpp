// The unattended archiving of the command line ("-ARCH") from end to end, through the application's
// own start-up path and the installed archive services: a quick archive of the database named with
// "-DB", its report in the program's log, then the deletion of old archives, which keeps the newest.
// Then the built program as a scheduler starts it (no desktop, a home of its own, a time limit) in the
// set-ups where a job used to hang or to say the wrong thing: beside a running copy, on a client machine,
// on a full disk, under a file-size limit, into a read-only folder.
#include "app/frame/ArchiveWiring.h"
#include "app/startup/CInstanceLock.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/IStartupServices.h"

#include "db/AppContext.h"
#include "backup/CVolumeArchive.h"
#include "backup/PgTools.h"
#include "db/AppPaths.h"
#include "tests/support/TestDb.h"
#include "tests/support/RefusingFileSystem.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

class TestArchiveCommandLine : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString ReadLog()
    {
        QFile f(VeyPaths::LogFolder() + QStringLiteral("/vey.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString PasswordFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("pw"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(qEnvironmentVariable("PGPASSWORD").toUtf8() + "\n");
        return path;
    }

    // The environment of a job started by a scheduler: no display, no platform chosen, a home of its own
    // whose INI file says where the database server runs.
    static QProcessEnvironment JobEnvironment(const QString& home, const QString& serverLocation)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        QDir().mkpath(home + QStringLiteral("/.config"));
        QFile ini(home + QStringLiteral("/.config/VEYLumetra.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[MSSQL]\nSQLServerLocalization=" + serverLocation.toUtf8() + "\n");
        return env;
    }

    struct JobResult {
        int exitCode = -1;     // -1: still running at the time limit, or killed
        QString output;        // standard output and error
        QStringList left;      // what is left in the archives folder
    };

    // Runs the program with the arguments. mount: a shell command that mounts something on "$d" (the
    // archives folder) in a mount namespace of the job's own, which goes with the job; limit: a file-size
    // limit of the job's own files (the database dump runs without it).
    JobResult RunJob(const QProcessEnvironment& env, const QStringList& arguments, const QString& folder,
                     const QString& mount = QString(), qint64 limit = 0)
    {
        QProcess program;
        QProcessEnvironment environment = env;
        QString program_ = QStringLiteral(VEY_PROGRAM);
        QStringList args = arguments;
        if (!mount.isEmpty()) {
            // What the job leaves in the folder is listed inside the namespace, before the mount goes.
            const QString script = QStringLiteral("d=\"$1\"; shift; ") + mount +
                                   QStringLiteral(" || exit 97; timeout -k 5 100 \"$@\"; rc=$?; printf 'POZOSTAŁO:'; "
                                                  "ls -A \"$d\" | tr '\\n' '/'; echo; exit $rc");
            args = QStringList{QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                               QStringLiteral("sh"), folder, program_} + arguments;
            program_ = QStringLiteral("unshare");
        }
        if (limit > 0) {
            // The dump tools raise the limit again: the job's own writes meet it.
            const QString tools = m_dir.filePath(QStringLiteral("pgbin"));
            QDir().mkpath(tools);
            for (const QString& tool : {QStringLiteral("pg_dump"), QStringLiteral("pg_restore")}) {
                QFile wrapper(tools + QLatin1Char('/') + tool);
                if (wrapper.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    wrapper.write("#!/bin/sh\nulimit -S -f unlimited\nexec '" + QFile::encodeName(PgTools::FindProgram(tool)) +
                                  "' \"$@\"\n");
                wrapper.close();
                wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            environment.insert(QStringLiteral("PGBIN"), tools);
            program.setChildProcessModifier([limit] {
                struct rlimit r {};
                ::getrlimit(RLIMIT_FSIZE, &r);
                r.rlim_cur = rlim_t(limit);
                ::setrlimit(RLIMIT_FSIZE, &r);
                std::signal(SIGXFSZ, SIG_IGN);
            });
        }
        program.setProcessEnvironment(environment);
        program.start(program_, args);
        JobResult result;
        const bool ended = program.waitForFinished(120000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        result.output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        if (ended && program.exitStatus() == QProcess::NormalExit)
            result.exitCode = program.exitCode();
        if (mount.isEmpty()) {
            result.left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        } else {
            const qsizetype at = result.output.indexOf(QStringLiteral("POZOSTAŁO:"));
            result.left = at < 0 ? QStringList{QStringLiteral("(brak listy)")}
                                 : result.output.mid(at + 10).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        }
        return result;
    }

    QStringList ArchiveArguments(const QString& folder, const QString& database)
    {
        return {QStringLiteral("-ARCH"), QStringLiteral("-S"), QStringLiteral("-A"), folder, QStringLiteral("-U"),
                qEnvironmentVariable("PGUSER", "postgres"), QStringLiteral("-HFILE"), PasswordFile(), QStringLiteral("-DB"), database};
    }

    // The size of an archive of the database, made by a job.
    qint64 ArchiveBytes(const QString& database)
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("kopie"));
        const JobResult made = RunJob(JobEnvironment(home.path(), QStringLiteral("local")), ArchiveArguments(folder, database), folder);
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("vey227*.bkc")}, QDir::Files);
        return made.exitCode == 0 && files.size() == 1 ? files.first().size() : 0;
    }

private slots:
    void initTestCase()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
        QVERIFY(QDir().mkpath(VeyPaths::LogFolder()));
        QVERIFY(QDir().mkpath(VeyPaths::WorkingSubfolder(QStringLiteral("TEMP"))));
        VeyApp().SetProfilePath(m_dir.filePath(QStringLiteral("VEYLumetra.ini")));
        InstallArchiveServices();
    }

    void cleanupTestCase() { SetStartupServices(nullptr); }

    void archiveThenDelete()
    {
        TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("arch_cli"));
        QVERIFY(db.ok());
        const QString folder = m_dir.filePath(QStringLiteral("kopie"));
        TestMessageBoxes boxes;
        {
            CVEY2000App app;
            QStringList printed;
            CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
            app.m_arguments = {"VEYLumetra", "-ARCH", "-S", "-A", folder, "-U", qEnvironmentVariable("PGUSER", "postgres"),
                               "-HFILE", PasswordFile(), "-DB", db.name()};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.m_settings.m_bArchiveBackupMode, 1);
            QCOMPARE(app.RunCommandLineArchive(), 0);
            QCOMPARE(printed.size(), 1);
            QVERIFY2(printed.first().contains(QStringLiteral("Operacja składowania bazy przebiegła pomyślnie!")), qPrintable(printed.first()));
        }
        // A refused login: no archive, a code other than 0, and the reason printed.
        {
            CVEY2000App app;
            QStringList printed;
            CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
            app.m_arguments = {"VEYLumetra", "-ARCH", "-S", "-A", m_dir.filePath(QStringLiteral("nieudane")), "-U",
                               qEnvironmentVariable("PGUSER", "postgres"), "-H:zle-haslo", "-DB", db.name()};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.RunCommandLineArchive(), 1);
            QCOMPARE(printed.size(), 1);
            QVERIFY(!printed.first().contains(QStringLiteral("pomyślnie")));
            QVERIFY(QDir(m_dir.filePath(QStringLiteral("nieudane"))).entryList({QStringLiteral("*.bkc")}, QDir::Files).isEmpty());
        }
        const QStringList archives = QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("1"));
        const QString log = ReadLog();
        const qsizetype begin = log.indexOf(QStringLiteral("------Początek archiwizacji------"));
        const qsizetype success = log.indexOf(QStringLiteral("Operacja składowania bazy przebiegła pomyślnie!"));
        const qsizetype end = log.indexOf(QStringLiteral("------Koniec archiwizacji------"));
        QVERIFY2(begin >= 0 && begin < success && success < end, qPrintable(log));
        // The password is in no log line.
        QVERIFY(!log.contains(qEnvironmentVariable("PGPASSWORD")));
        QCOMPARE(boxes.count(), 0);

        // A second archive of the same day, then the deletion of everything: the newest stays.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO OPACUSR SELECT 900001, 900001, 'Jeszcze jeden', 0, 0")));
        {
            CVEY2000App app;
            app.m_arguments = {"VEYLumetra", "-ARCH", "-S", "-A", folder, "-U", qEnvironmentVariable("PGUSER", "postgres"),
                               "-HFILE", PasswordFile(), "-DB", db.name()};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.RunCommandLineArchive(), 0);
        }
        QCOMPARE(QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files).size(), 2);
        // Another library archives into the same folder, later: the deletion of the first library's archives
        // leaves the other's alone and keeps the first library's newest.
        TestDb::Fresh branch(TestDb::Kind::Main, QStringLiteral("arch_cli_b"));
        QVERIFY(branch.ok());
        {
            CVEY2000App app;
            app.m_arguments = {"VEYLumetra", "-ARCH", "-S", "-A", folder, "-U", qEnvironmentVariable("PGUSER", "postgres"),
                               "-HFILE", PasswordFile(), "-DB", branch.name()};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.RunCommandLineArchive(), 0);
        }
        const QStringList before = QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files, QDir::Time);
        QCOMPARE(before.size(), 3);
        {
            CVEY2000App app;
            QStringList printed;
            CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
            app.m_arguments = {"VEYLumetra", "-ARCH", "-D", "*", "-A", folder, "-DB", db.name()};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.m_settings.m_bArchiveDeleteMode, 1);
            QCOMPARE(app.RunCommandLineArchive(), 0);
            QVERIFY2(printed.join(QLatin1Char('\n')).endsWith(QStringLiteral("Usunięto plików: 1")), qPrintable(printed.join(QLatin1Char('\n'))));
        }
        QCOMPARE(QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files, QDir::Time), before.mid(0, 2));
        QVERIFY(ReadLog().contains(QStringLiteral("Usunięto plików: 1")));
        QVERIFY(ReadLog().contains(QStringLiteral("------Koniec usunięcia plików archiwizacji------")));
    }

    // On a disk that neither renames without replacing nor makes hard links (exFAT through FUSE), a quick
    // archive still takes its name, and nothing else of the run stays in the folder.
    void archiveNamedWhereNoLinks()
    {
        TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("arch_exfat"));
        QVERIFY(db.ok());
        const QString folder = m_dir.filePath(QStringLiteral("exfat"));
        QVERIFY(QDir().mkpath(folder));
        TestMessageBoxes boxes;
        CVEY2000App app;
        QStringList printed;
        CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
        app.m_arguments = QStringList{"VEYLumetra"} + ArchiveArguments(folder, db.name());
        QVERIFY(app.ParseCommandLineSwitches());
        int exitCode = -1;
        {
            RefusingFileSystem::Scope refusing(QFile::encodeName(folder));
            exitCode = app.RunCommandLineArchive();
        }
        QVERIFY2(exitCode == 0, qPrintable(printed.join(QLatin1Char('\n'))));
        QVERIFY2(printed.join(QLatin1Char('\n')).contains(QStringLiteral("Operacja składowania bazy przebiegła pomyślnie!")),
                 qPrintable(printed.join(QLatin1Char('\n'))));
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(QStringLiteral("vey227")) && left.first().endsWith(QStringLiteral(".bkc")), qPrintable(left.first()));
        QVERIFY(QFileInfo(folder + QLatin1Char('/') + left.first()).size() > 0);
    }

    // The program itself, as a scheduler starts it: no desktop, no platform chosen, a home of its own.
    void scheduledRunNeedsNoDesktop()
    {
        TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("arch_cron"));
        QVERIFY(db.ok());
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        const QString folder = home.filePath(QStringLiteral("kopie"));
        const auto run = [&](const QStringList& arguments) {
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(VEY_PROGRAM), arguments);
            const bool ended = program.waitForFinished(120000);
            const QString output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
            return std::make_pair(ended && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, output);
        };
        const auto [archived, archiveOutput] =
            run({QStringLiteral("-ARCH"), QStringLiteral("-S"), QStringLiteral("-A"), folder, QStringLiteral("-U"),
                 qEnvironmentVariable("PGUSER", "postgres"), QStringLiteral("-HFILE"), PasswordFile(), QStringLiteral("-DB"), db.name()});
        QVERIFY2(archived == 0, qPrintable(archiveOutput));
        QVERIFY2(archiveOutput.contains(QStringLiteral("Operacja składowania bazy przebiegła pomyślnie!")), qPrintable(archiveOutput));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files).size(), 1);
        const auto [deleted, deleteOutput] =
            run({QStringLiteral("-ARCH"), QStringLiteral("-D"), QStringLiteral("2000-01-01"), QStringLiteral("-A"), folder});
        QVERIFY2(deleted == 0, qPrintable(deleteOutput));
        // Without "-DB" the deletion is the library of the data source VEY2000's: the archive of the other
        // library stays, and the job names it rather than end as if it had nothing to say.
        const QString archive = QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files).value(0);
        QVERIFY2(deleteOutput.contains(QStringLiteral("Pozostawiono archiwa innych baz")) &&
                     deleteOutput.contains(QStringLiteral("%1 (baza %2)").arg(archive, db.name())),
                 qPrintable(deleteOutput));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files), QStringList{archive});
        // An update that cannot log in ends with its failure code, not with the toolkit's abort.
        const auto [updated, updateOutput] =
            run({QStringLiteral("-UPDATE"), QStringLiteral("-SILENT"), QStringLiteral("-DSN"), QStringLiteral("VEY_BRAK"),
                 QStringLiteral("-U:nikt"), QStringLiteral("-H:zle")});
        QVERIFY2(updated == 1, qPrintable(updateOutput));
    }

    // A job written wrong is no job to wait in: with no display or with one, the program says what is wrong
    // in Polish and ends with the failure code at once, never with the toolkit's complaint about a display
    // nor with a window.
    void jobWrittenWrongEnds_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %1: a folder
        QTest::addColumn<bool>("platformGiven");
        QTest::addColumn<QString>("said");
        const QStringList noFolder{"-ARCH", "-S"};
        const QStringList slashes{"-ARCH", "-D", "2026/12/01", "-A", "%1"};
        for (const bool platform : {false, true}) {
            const char* where = platform ? "platform given" : "no display";
            QTest::addRow("archive without a folder, %s", where) << noFolder << platform << "nie podano folderu archiwów (-A folder).";
            QTest::addRow("deletion date with slashes, %s", where)
                << slashes << platform
                << "Nieprawidłowy format daty dla usunięcia plików archiwum 2026/12/01 prawidłowy format: yyyy-mm-dd, * (wszystkie pliki)";
        }
    }
    void jobWrittenWrongEnds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, platformGiven);
        QFETCH(QString, said);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral("kopie"));
        QVERIFY(QDir().mkpath(folder));
        for (QString& a : arguments)
            a = a.contains(QStringLiteral("%1")) ? a.arg(folder) : a;
        QProcessEnvironment env = JobEnvironment(home.path(), QStringLiteral("local"));
        // A desktop chose the platform: the program takes it as it is.
        if (platformGiven)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VEY_PROGRAM), arguments);
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        const QString output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        QVERIFY2(ended, qPrintable(QStringLiteral("still running: ") + output));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1,
                 qPrintable(QString::number(program.exitCode()) + QStringLiteral(": ") + output));
        QVERIFY2(output.contains(QStringLiteral("Błędne parametry ze strefy polecenia: ") + said), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("qt.qpa")) && !output.contains(QStringLiteral("platform plugin")), qPrintable(output));
        QVERIFY(QDir(folder).isEmpty());
    }

    // Every job ends within its time limit with the exit code and the result the README gives, and leaves
    // nothing behind in the archives folder or in its work folder.
    void scheduledJobsEnd_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said"); // %1: the archives folder

        QTest::newRow("archive beside a running copy")
            << "running copy" << "archive" << 0 << QStringList{"Operacja składowania bazy przebiegła pomyślnie!"};
        QTest::newRow("update beside a running copy")
            << "running copy" << "update" << 1 << QStringList{"Błąd połączenia (1)!"};
        QTest::newRow("start-up that ends before the job")
            << "no login library" << "archive" << 255 << QStringList{"Bład podczas ładowania biblioteki \"atvey.dll\"!"};
        QTest::newRow("archive on a client machine")
            << "remote" << "archive" << 1
            << QStringList{"Archiwizacja z linii poleceń nie została wykonana: kopię bazy wykonuje się na komputerze serwera "
                           "bazy danych", "SQLServerLocalization=remote"};
        QTest::newRow("deletion on a client machine")
            << "remote" << "delete" << 1 << QStringList{"archiwa usuwa się na komputerze serwera bazy danych"};
        QTest::newRow("deletion in a read-only folder")
            << "read-only" << "delete" << 1
            << QStringList{"błąd usunięcia...", "Usunięto plików: 0",
                           QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EROFS : EACCES))};
        QTest::newRow("deletion in a folder that is not there")
            << "no folder" << "delete" << 1 << QStringList{"Nie znaleziono katalogu '%1'!", "Usunięto plików: 0"};
        QTest::newRow("update of a library that is not there")
            << "" << "update" << 1 << QStringList{"Błąd połączenia (1)!", "Data source name not found", "!Upewnij się"};
        QTest::newRow("disk too small for the archive and its copy")
            << "small disk" << "archive" << 1
            << QStringList{"Za mało miejsca na dysku żeby wykonać kopię zapasową bazy danych!", "Folder:           %1"};
        QTest::newRow("disk full while the archive is written")
            << "full disk" << "archive" << 1
            << QStringList{"Operacja pakowania bazy nie powiodła się. Dysk jest pełny: brak miejsca na zapis w folderze '%1'",
                           QString::fromLocal8Bit(std::strerror(ENOSPC))};
        QTest::newRow("disk full while the database is dumped")
            << "full work disk" << "archive" << 1
            << QStringList{"Dysk jest pełny: brak miejsca na zapis w folderze", "/TEMP/archiwizacja-",
                           QString::fromLocal8Bit(std::strerror(ENOSPC))};
        QTest::newRow("file-size limit")
            << "size limit" << "archive" << 1
            << QStringList{"Operacja pakowania bazy nie powiodła się. Plik w folderze '%1' przekroczyłby największy rozmiar",
                           QString::fromLocal8Bit(std::strerror(EFBIG))};
        QTest::newRow("read-only archives folder")
            << "read-only" << "archive" << 1
            << QStringList{"Nie można zapisać w folderze '%1': " +
                           QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EROFS : EACCES))};
    }

    void scheduledJobsEnd()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, job);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("arch_jobs"));
        QVERIFY(db.ok());
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral("kopie"));
        QVERIFY(QDir().mkpath(folder));
        QProcessEnvironment env = JobEnvironment(home.path(), setUp == "remote" ? "remote" : "local");
        if (setUp == "no login library")
            env.insert(QStringLiteral("VEY_PROGRAM_DIR"), home.path()); // a folder without the library

        QStringList arguments = ArchiveArguments(folder, db.name());
        if (job == "update")
            arguments = {"-UPDATE", "-SILENT", "-DSN", "VEY_BRAK", "-U:nikt", "-H:zle"};
        else if (job == "delete")
            arguments = {"-ARCH", "-D", "*", "-A", folder, "-DB", db.name()};
        if (job == "delete" && setUp == "read-only") {
            // Two archives of the library: the older is to be deleted.
            for (const QByteArray& content : {QByteArray("starsze"), QByteArray("nowsze")}) {
                const QByteArray name = db.name().toUtf8() + ".bak";
                QByteArray bytes = QByteArray("PK\x03\x04", 4) + QByteArray(22, '\0') + char(name.size()) + QByteArray(3, '\0') + name + content;
                for (char& c : bytes)
                    c = char(uchar(c) ^ 0xA5);
                const QString work = folder + QStringLiteral("/nowe");
                QFile f(work);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
                f.close();
                quint32 crc = 0;
                QCOMPARE(CVolumeArchive::FileCrc32(work, crc, nullptr), 0);
                f.setFileName(folder + QLatin1Char('/') + CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), QStringLiteral("227"), crc));
                QVERIFY(QFile::rename(work, f.fileName()));
                if (content == "starsze") {
                    QVERIFY(f.open(QIODevice::ReadWrite));
                    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
                    f.close();
                }
            }
        }
        if (setUp == "no folder")
            QVERIFY(QDir(folder).removeRecursively());

        // A copy of the program of the same user holds the single-instance lock.
        CInstanceLock running;
        if (setUp == "running copy")
            QCOMPARE(running.Acquire(home.filePath(QStringLiteral(".config/VEYLumetra.lock"))), CInstanceLock::Acquired);
        QString mount;
        qint64 limit = 0;
        const bool root = ::geteuid() == 0;
        // The working folder's TEMP, where the dump is made.
        const QString work = home.filePath(QStringLiteral(".local/share/Korfin/VEY Lumetra/TEMP"));
        if (setUp == "small disk" || setUp == "full disk" || setUp == "full work disk" || (setUp == "read-only" && root)) {
            if (!root)
                QSKIP("a file system of the test's own needs root");
            if (setUp == "full work disk") {
                // Room for the job's work folder and for nothing in it.
                QVERIFY(QDir().mkpath(work));
                mount = QStringLiteral("mount -t tmpfs -o size=64m,nr_inodes=2,mode=0700 tmpfs \"$d\"");
            } else if (setUp == "read-only") {
                mount = QStringLiteral("mount --bind \"$d\" \"$d\" && mount -o remount,bind,ro \"$d\"");
            } else if (setUp == "full disk") {
                // Room for any number of bytes but for no file more than the job's first: full as any disk is.
                mount = QStringLiteral("mount -t tmpfs -o size=64m,nr_inodes=2,mode=0700 tmpfs \"$d\"");
            } else {
                // Room for the archive, but not for the archive and its copy side by side.
                const qint64 archive = ArchiveBytes(db.name());
                QVERIFY(archive > 0);
                mount = QStringLiteral("mount -t tmpfs -o size=%1,mode=0700 tmpfs \"$d\"").arg((archive * 3 / 2 + 4095) / 4096 * 4096);
            }
        } else if (setUp == "read-only") {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else if (setUp == "size limit") {
            const qint64 archive = ArchiveBytes(db.name());
            QVERIFY(archive > 0);
            limit = archive / 2;
        }

        const JobResult result = RunJob(env, arguments, setUp == "full work disk" ? work : folder, mount, limit);
        if (result.exitCode == 97 && !mount.isEmpty())
            QSKIP("no mount namespace of the test's own");
        QVERIFY2(result.exitCode == exitCode, qPrintable(QString::number(result.exitCode) + ": " + result.output));
        for (const QString& text : said) {
            if (text.startsWith(QLatin1Char('!')))
                QVERIFY2(!result.output.contains(text.mid(1)), qPrintable(result.output));
            else
                QVERIFY2(result.output.contains(text.contains("%1") ? text.arg(folder) : text), qPrintable(result.output));
        }
        // A failure tells its own reason, never the toolkit's complaints about an empty file name.
        QVERIFY2(!result.output.contains(QStringLiteral("QFile::")), qPrintable(result.output));
        // A folder that takes no file is found before the database is dumped.
        if (job == "archive" && setUp == "read-only") {
            QFile log(home.filePath(QStringLiteral(".local/share/Korfin/VEY Lumetra/LOG/vey.log")));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            QVERIFY2(!text.contains(QStringLiteral("Rozpoczęcie operacji archiwizacji danych z bazy.")), qPrintable(text));
        }
        if (job == "archive") {
            QStringList expected;
            if (exitCode == 0)
                expected = QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files);
            QVERIFY2(result.left == expected, qPrintable(result.left.join(QLatin1Char(' '))));
            QVERIFY2(QDir(folder).entryList({QStringLiteral("*.bkc")}, QDir::Files) == expected, qPrintable(folder));
            QVERIFY2(QDir(work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     qPrintable(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ')));
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_MAIN(TestArchiveCommandLine)
#include "tst_archive_commandline.moc"
