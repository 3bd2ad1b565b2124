// One copy of the program at a time and the restart's wait for its predecessor, with real second
// processes: the test program started again in one of its child roles.
//   --acquire      runs the single-instance check of a new application; prints the boxes it shows and
//                  exits 0 when it may run, 1 when refused
//   --acquire-full the same where no file can grow (a full disk)
//   --hold MS      stands for a running copy of the program for MS milliseconds (any further arguments are
//                  its command line)
#include "db/AppPaths.h"
#include "app/startup/CInstanceLock.h"
#include "app/startup/CRestartWaitDlg.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double CpuSeconds()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int ChildMain(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QString role = QString::fromLocal8Bit(argv[1]);
    if (role == QLatin1String("--hold")) {
        std::puts("ready");
        std::fflush(stdout);
        QThread::msleep(QString::fromLocal8Bit(argv[2]).toULong());
        return 0;
    }
    if (role == QLatin1String("--acquire-full")) {
        struct rlimit none {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::signal(SIGXFSZ, SIG_IGN);
    }
    // --acquire
    Vey::SetMessageBoxHandler([](const Vey::MessageBoxRequest& r) {
        std::puts(r.text.toUtf8().constData());
        return int(Vey::IDOK);
    });
    CVEY2000App app;
    app.m_arguments = QStringList{QStringLiteral("VEYLumetra")};
    const bool ok = app.AcquireSingleInstance();
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Runs the check in a second process; its exit code and what it printed.
    int runSecond(QString* printed = nullptr, const QString& role = QStringLiteral("--acquire"))
    {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {role});
        if (!p.waitForFinished(30000))
            return -1;
        if (printed)
            *printed = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return p.exitCode();
    }

    bool startHolder(QProcess& p, int ms)
    {
        p.start(QCoreApplication::applicationFilePath(), {"--hold", QString::number(ms)});
        return p.waitForStarted(10000) && p.waitForReadyRead(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        QVERIFY(VeyPaths::CreateWorkingFolders());
    }

    void secondInstanceRefused()
    {
        TestMessageBoxes boxes;
        {
            CVEY2000App first;
            first.m_arguments = QStringList{"VEYLumetra"};
            QVERIFY(first.AcquireSingleInstance());
            QCOMPARE(CInstanceLock::HolderPid(CStartupChecks::LockFilePath()), QCoreApplication::applicationPid());

            QString printed;
            QCOMPARE(runSecond(&printed), 1);
            QCOMPARE(printed, QString("Jednocześnie może być uruchomiona tylko jedna kopia programu VEY Lumetra!"));
        }
        // The lock ends with its run.
        QCOMPARE(runSecond(), 0);
        QCOMPARE(boxes.count(), 0);
    }

    // A lock file that cannot be used is named with its fault, never taken for a running copy; a disk too
    // full for the process id still gives the lock.
    void lockFileFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("full disk") << "full" << 0 << "";
        QTest::newRow("link") << "link" << 1 << "Plik blokady %1 jest dowiązaniem, a nie zwykłym plikiem. Usuń go";
        QTest::newRow("left by another user")
            << "owner" << 1 << (::geteuid() == 0 ? "Plik blokady %1 należy do innego użytkownika. Usuń go"
                                                 : "Brak dostępu do pliku blokady %1 (Permission denied). Usuń go");
        QTest::newRow("folder") << "folder" << 1 << "Plik blokady %1 nie jest zwykłym plikiem. Usuń go";
    }

    void lockFileFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString path = CStartupChecks::LockFilePath();
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (fault == "link") {
            QVERIFY(QFile::link(m_dir.filePath("elsewhere.lock"), path));
        } else if (fault == "owner") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            else
                QVERIFY(f.setPermissions(QFileDevice::Permissions()));
        } else if (fault == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        QString printed;
        QCOMPARE(runSecond(&printed, fault == "full" ? "--acquire-full" : "--acquire"), exitCode);
        QCOMPARE(printed, message.contains("%1") ? message.arg(path) + " i uruchom program ponownie." : message);
        QFile::remove(path);
        QDir(path).removeRecursively();
        QVERIFY(!QFile::exists(m_dir.filePath("elsewhere.lock")));
    }

    // The restart waits for the copy that started it (its process id on the command line), and for no other
    // copy of the same user: here one with a set-up of its own that runs on.
    void restartWaitsForPredecessor()
    {
        QProcess other;
        QVERIFY(startHolder(other, 60000));
        QProcess old;
        QVERIFY(startHolder(old, 1500));

        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra", "-apprestart", QString::number(old.processId())};
        QVERIFY(app.HandleFirstArgument());
        QVERIFY(app.m_restartMode);
        QElapsedTimer clock;
        clock.start();
        const double cpu = CpuSeconds();
        QVERIFY(app.AcquireSingleInstance());
        const qint64 waited = clock.elapsed();
        const double used = CpuSeconds() - cpu;

        QCOMPARE(old.state(), QProcess::NotRunning);
        QVERIFY2(waited >= 1400 && waited < 30000, qPrintable(QString::number(waited)));
        QCOMPARE(other.state(), QProcess::Running);
        // The wait sleeps until the predecessor ends: it takes next to no processor time.
        QVERIFY2(used < 0.5, qPrintable(QString::number(used)));
        QVERIFY(!CStartupChecks::Of(app).RestartWaitDlg()->isVisible());

        // A restarted run holds the lock: a further copy is refused.
        QString printed;
        QCOMPARE(runSecond(&printed), 1);
        QCOMPARE(printed, QStringLiteral("Jednocześnie może być uruchomiona tylko jedna kopia programu VEY Lumetra!"));
        other.kill();
        QVERIFY(other.waitForFinished(10000));
    }

    // A restart that names no predecessor, or one that has ended, waits for nobody.
    void restartWithoutPredecessor_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("none named") << false;
        QTest::newRow("ended") << true;
    }

    void restartWithoutPredecessor()
    {
        QFETCH(bool, named);
        QProcess other;
        QVERIFY(startHolder(other, 60000));
        QProcess ended;
        QVERIFY(startHolder(ended, 0));
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished(10000));
        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra", "-apprestart"};
        if (named)
            app.m_arguments << QString::number(endedPid);
        QVERIFY(app.HandleFirstArgument());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.AcquireSingleInstance());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        QVERIFY(other.waitForFinished(10000));
    }

    // A job of the scheduler (here the archive) is no predecessor: a restart neither waits for it nor ends it.
    void restartLeavesJobsAlone()
    {
        QProcess job;
        job.start(QCoreApplication::applicationFilePath(), {"--hold", "60000", "-ARCH", "-S", "-A", m_dir.path()});
        QVERIFY(job.waitForStarted(10000) && job.waitForReadyRead(10000));

        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra", "-apprestart", QString::number(job.processId())};
        QVERIFY(app.HandleFirstArgument());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.AcquireSingleInstance());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(job.state(), QProcess::Running);
        job.kill();
        QVERIFY(job.waitForFinished(10000));
    }

    // "Anuluj" ends the predecessor and no other copy of the same user.
    void cancelEndsThePredecessor()
    {
        QProcess other;
        QVERIFY(startHolder(other, 60000));
        QProcess old;
        QVERIFY(startHolder(old, 60000));

        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra", "-APPRESTART", QString::number(old.processId())};
        app.HandleFirstArgument();
        CRestartWaitDlg* dlg = CStartupChecks::Of(app).RestartWaitDlg();
        QCOMPARE(dlg->Text(), QString("Trwa restart programu…"));
        QTimer::singleShot(300, dlg, [dlg] {
            QVERIFY(dlg->isVisible());
            dlg->OnCancel();
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.AcquireSingleInstance());
        if (old.state() != QProcess::NotRunning)
            QVERIFY(old.waitForFinished(5000));
        QCOMPARE(old.exitStatus(), QProcess::CrashExit); // ended from outside
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        QVERIFY(other.waitForFinished(10000));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--acquire") == 0 ||
                     qstrcmp(argv[1], "--acquire-full") == 0))
        return ChildMain(argc, argv);
    QApplication qapp(argc, argv);
    TestInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checks_instance.moc"
