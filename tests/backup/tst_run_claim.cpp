// The names an archiving run holds in the folders that runs share: runs that start while others sweep up
// what killed runs left always get a name of their own, and a sweep never takes a name a live run holds.
#include "backup/RunClaim.h"
#include "db/Logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <vector>

namespace {
// Locks as a network file system's client places them (NFS takes flock() for a lock on the whole file):
// an exclusive lock only on a descriptor open for writing, and a folder opens for reading only.
std::atomic<bool> g_exclusiveNeedsWriting{false};
} // namespace

extern "C" int flock(int fd, int operation) noexcept
{
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if (g_exclusiveNeedsWriting && (operation & LOCK_EX) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return real(fd, operation);
}

class TestRunClaim : public QObject {
    Q_OBJECT

private slots:
    // Several runs start and end over and over while others sweep the same folder. Every start gets its
    // name, and what a run put under its name is there until the run lets it go.
    void claimsBesideSweeps_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::newRow("work folders") << true;
        QTest::newRow("archive names") << false;
    }

    void claimsBesideSweeps()
    {
        QFETCH(bool, folders);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString prefix = QStringLiteral("archiwizacja-biblioteka-");
        const QString pathTemplate = dir.filePath(prefix + QStringLiteral("XXXXXX"));
        std::atomic<bool> stop{false};
        std::atomic<int> makes{0};
        std::atomic<int> sweeps{0};
        std::vector<QString> failures;
        std::mutex failuresLock;
        const auto failed = [&](const QString& what) {
            std::lock_guard<std::mutex> hold(failuresLock);
            if (failures.size() < 10)
                failures.push_back(what);
            stop = true;
        };

        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
                while (!stop) {
                    SweepLeftovers(dir.path(), prefix, folders, log);
                    ++sweeps;
                }
            });
        }
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                while (!stop) {
                    RunClaim claim;
                    if (!claim.Make(pathTemplate, folders)) {
                        failed(QStringLiteral("no name: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
                        return;
                    }
                    ++makes;
                    // What the run keeps under its name (a folder's content, an archive's companion).
                    const QString mine = folders ? claim.Path() + QStringLiteral("/dump") : claim.Path() + QStringLiteral(".pack");
                    {
                        QFile file(mine);
                        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1) {
                            failed(QStringLiteral("cannot write %1 under a held name").arg(mine));
                            return;
                        }
                    }
                    std::this_thread::yield();
                    if (!QFileInfo::exists(claim.Path()) || !QFileInfo::exists(mine)) {
                        failed(QStringLiteral("a sweep took the held %1").arg(claim.Path()));
                        return;
                    }
                    // The run tidies up before it lets go of the name.
                    if (folders) {
                        QDir(claim.Path()).removeRecursively();
                    } else {
                        QFile::remove(mine);
                        QFile::remove(claim.Path());
                    }
                }
            });
        }
        QElapsedTimer timer;
        timer.start();
        while (!stop && timer.elapsed() < 1500)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        for (std::thread& t : threads)
            t.join();
        QVERIFY2(failures.empty(), qPrintable(QStringList(failures.begin(), failures.end()).join(QLatin1Char('\n'))));
        QVERIFY(makes > 100);
        QVERIFY(sweeps > 100);
    }

    // A name that cannot be held (a folder where an exclusive lock needs a descriptor open for writing)
    // is no name of the run's: the making fails at once with the system's reason and leaves nothing.
    void unheldNameFailsAndGoes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        g_exclusiveNeedsWriting = true;
        struct Restore {
            ~Restore() { g_exclusiveNeedsWriting = false; }
        } restore;
        RunClaim claim;
        const bool made = claim.Make(dir.filePath(QStringLiteral("archiwizacja-biblioteka-XXXXXX")), true);
        const int error = errno;
        QVERIFY(!made);
        QCOMPARE(error, EBADF);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Where an exclusive lock needs a descriptor open for writing (a network file system), a live run
    // still holds its archive work name and its copies, and what a killed run left still goes.
    void leftoversWhereLocksNeedWriting()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString prefix = QStringLiteral("biblioteka.bak.zip.");
        g_exclusiveNeedsWriting = true;
        struct Restore {
            ~Restore() { g_exclusiveNeedsWriting = false; }
        } restore;
        RunClaim live;
        QVERIFY(live.Make(dir.filePath(prefix + QStringLiteral("XXXXXX")), false));
        const QStringList kept{live.Path(), live.Path() + QStringLiteral(".pack")};
        const QStringList killed{dir.filePath(prefix + QStringLiteral("Ab3dEf")), dir.filePath(prefix + QStringLiteral("Ab3dEf.pack"))};
        for (const QString& path : kept.mid(1) + killed) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
        SweepLeftovers(dir.path(), prefix, false, log);
        for (const QString& path : killed)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
};

QTEST_GUILESS_MAIN(TestRunClaim)
#include "tst_run_claim.moc"
