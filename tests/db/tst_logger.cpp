/*
 * Drives Logger against real files and checks the layout of entries, the log's permission bits,
 * the place it is written, the warning when it cannot be opened, and appending from two processes.
 * The tests share one temporary directory, which init() names as XDG_DATA_HOME and clears of the
 * last log before each test, so line counts start from nothing. The folders in logPath() have to
 * match the ones Logger derives for itself.
 */
#include "db/Logger.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestLogger : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString logPath() const { return m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log"; }
    QString read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void init()
    {
        // Set again for each test, because unwritableFolderWarnsOnce() leaves the variable
        // pointing at a folder that does not exist.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        QFile::remove(logPath());
    }

    void entryFormat()
    {
        Logger log("VEYLumetra", "vey.log");
        QCOMPARE(log.Path(), logPath());
        QCOMPARE(log.WriteLine("[CheckDBVer] pierwszy"), 0);
        QCOMPARE(log.Write(" ciąg dalszy"), 0);
        QCOMPARE(log.WriteLinePair("[A] ", "drugi"), 0);
        log.m_text = "trzeci";
        QCOMPARE(log.WriteStoredText(), 0);
        // Three entries give four parts: the line break comes before an entry, not after it, so
        // the first part is empty. Write() adds no break or stamp, so its text joins the first
        // entry.
        const QStringList lines = read(logPath()).split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString()); // a new file begins with an empty line
        const QRegularExpression stamp("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}\\|");
        QVERIFY(lines[1].contains(stamp));
        QVERIFY(lines[1].endsWith("|[CheckDBVer] pierwszy ciąg dalszy"));
        QVERIFY(lines[2].endsWith("|[A] drugi"));
        QVERIFY(lines[3].endsWith("|trzeci"));
    }

    // The log holds server error texts with data values: it is private to the user, whatever the umask,
    // and an older log readable by others is tightened when it is written to.
    void logFileIsPrivate()
    {
        // This umask alone would let a new file be read by group and others, so a private file
        // must be Logger's own doing.
        const mode_t saved = ::umask(022);
        {
            Logger log("VEYLumetra", "vey.log");
            QCOMPARE(log.WriteLine("a"), 0);
        }
        QCOMPARE(QFile::permissions(logPath()) & 0x0077, QFileDevice::Permissions());
        QVERIFY(QFile::setPermissions(logPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                     | QFileDevice::ReadOther));
        {
            Logger log("VEYLumetra", "vey.log");
            QCOMPARE(log.WriteLine("b"), 0);
        }
        ::umask(saved);
        QCOMPARE(QFile::permissions(logPath()) & 0x0077, QFileDevice::Permissions());
    }

    void otherProgramsLogBesideThemselves()
    {
        QTemporaryDir cwd;
        const QString saved = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        Logger log("reviver", "setup");
        QCOMPARE(log.WriteLine("x"), 0);
        QDir::setCurrent(saved);
        QVERIFY(QFile::exists(cwd.path() + "/reviver_setup.log"));
    }

    void unwritableFolderWarnsOnce()
    {
        QTemporaryDir other;
        qputenv("XDG_DATA_HOME", (other.path() + "/missing").toUtf8());
        TestMessageBoxes boxes;
        Logger log("VEYLumetra", "vey.log");
        QCOMPARE(log.WriteLine("a"), -1);
        QCOMPARE(log.WriteLine("b"), -1);
        QCOMPARE(log.Write("c"), -1);
        // Three failed calls on one object show one box; a second Logger brings the count to 2, so
        // the limit holds per object, not per process.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Nie można otworzyć pliku"));
        Logger again("VEYLumetra", "vey.log");
        QCOMPARE(again.WriteLine("d"), -1);
        QCOMPARE(boxes.count(), 2);
    }

    // Two processes writing at once lose no entry and never mix two entries on one line.
    void twoProcessesLoseNothing()
    {
        const int perProcess = 400;
        // The fork comes before either Logger exists, so each process opens the log for itself.
        const pid_t child = fork();
        if (child == 0) {
            Logger log("VEYLumetra", "vey.log");
            for (int i = 0; i < perProcess; ++i)
                log.WriteLine(QString("child %1").arg(i));
            // Leaves without running destructors; otherwise the child could delete the temporary
            // home that the parent still uses.
            _exit(0);
        }
        Logger log("VEYLumetra", "vey.log");
        for (int i = 0; i < perProcess; ++i)
            log.WriteLine(QString("parent %1").arg(i));
        int status = 0;
        waitpid(child, &status, 0);
        const QStringList lines = read(logPath()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2 * perProcess);
        const QRegularExpression entry("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}\\|(child|parent) \\d+$");
        for (const QString& l : lines)
            QVERIFY2(entry.match(l).hasMatch(), qPrintable(l));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
