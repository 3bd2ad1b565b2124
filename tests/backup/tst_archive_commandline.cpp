// The unattended archiving of the command line ("-ARCH") from end to end, through the application's
// own start-up path and the installed archive services: a quick archive of the database named with
// "-DB", its report in the program's log, then the deletion of old archives, which keeps the newest.
#include "app/frame/ArchiveWiring.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/IStartupServices.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE zz_more (id int)")));
        {
            CVEY2000App app;
            app.m_arguments = {"VEYLumetra", "-ARCH", "-S", "-A", folder, "-U", qEnvironmentVariable("PGUSER", "postgres"),
                               "-HFILE", PasswordFile(), "-DB", db.name()};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.RunCommandLineArchive(), 0);
        }
        QCOMPARE(QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files).size(), 2);
        {
            CVEY2000App app;
            app.m_arguments = {"VEYLumetra", "-ARCH", "-D", "*", "-A", folder};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(app.m_settings.m_bArchiveDeleteMode, 1);
            QCOMPARE(app.RunCommandLineArchive(), 0);
        }
        QCOMPARE(QDir(folder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files).size(), 1);
        QVERIFY(ReadLog().contains(QStringLiteral("Usunięto plików: 1")));
        QVERIFY(ReadLog().contains(QStringLiteral("------Koniec usunięcia plików archiwizacji------")));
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
        // An update that cannot log in ends with its failure code, not with the toolkit's abort.
        const auto [updated, updateOutput] =
            run({QStringLiteral("-UPDATE"), QStringLiteral("-SILENT"), QStringLiteral("-DSN"), QStringLiteral("VEY_BRAK"),
                 QStringLiteral("-U:nikt"), QStringLiteral("-H:zle")});
        QVERIFY2(updated == 1, qPrintable(updateOutput));
    }
};

QTEST_MAIN(TestArchiveCommandLine)
#include "tst_archive_commandline.moc"
