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
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// Locks as a network file system's client places them (NFS takes flock() for a lock on the whole file):
// an exclusive lock only on a descriptor open for writing, and a folder opens for reading only.
std::atomic<bool> g_exclusiveNeedsWriting{false};

// Someone else's move in the moment after a sweep looked at a name: when a look at the name (by its path
// or in its folder) has ended, the leftover folder is moved away and a link to another folder put under
// its name, once.
struct SwapAfterLook {
    QByteArray name;   // the leftover's name in its folder
    QByteArray folder; // its folder
    QByteArray movedTo;
    QByteArray linkTo;
    bool done = true;
};
SwapAfterLook g_swap;

void SwapIfLooked(const char* path, int dirfd)
{
    if (g_swap.done || !path)
        return;
    const QByteArray looked(path);
    const bool byPath = looked == g_swap.folder + '/' + g_swap.name;
    const bool inFolder = dirfd != AT_FDCWD && looked == g_swap.name;
    if (!byPath && !inFolder)
        return;
    g_swap.done = true;
    const QByteArray at = g_swap.folder + '/' + g_swap.name;
    if (::rename(at.constData(), g_swap.movedTo.constData()) != 0 || ::symlink(g_swap.linkTo.constData(), at.constData()) != 0)
        qFatal("the swap could not be made: %s", std::strerror(errno));
}
} // namespace

extern "C" int lstat(const char* path, struct stat* st) noexcept
{
    using Lstat = int (*)(const char*, struct stat*);
    static const Lstat real = reinterpret_cast<Lstat>(::dlsym(RTLD_NEXT, "lstat"));
    const int rc = real(path, st);
    SwapIfLooked(path, AT_FDCWD);
    return rc;
}

extern "C" int fstatat(int dirfd, const char* path, struct stat* st, int flags) noexcept
{
    using Fstatat = int (*)(int, const char*, struct stat*, int);
    static const Fstatat real = reinterpret_cast<Fstatat>(::dlsym(RTLD_NEXT, "fstatat"));
    const int rc = real(dirfd, path, st, flags);
    SwapIfLooked(path, dirfd);
    return rc;
}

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

    // A leftover work folder goes with everything in it, and only that: a link in it to a folder elsewhere
    // goes as a link, and a link put under the leftover's name just after the sweep looked at it is never
    // followed. What the links point to stays whole.
    void sweepNeverFollowsLinks_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::newRow("link inside the leftover") << false;
        QTest::newRow("link under its name after the look") << true;
    }
    void sweepNeverFollowsLinks()
    {
        QFETCH(bool, swapped);
        QTemporaryDir dir, elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString prefix = QStringLiteral("archiwizacja-biblioteka-");
        const QString leftover = dir.filePath(prefix + QStringLiteral("Ab3dEf"));
        QVERIFY(QDir().mkpath(leftover + QStringLiteral("/podfolder")));
        for (const QString& path : {leftover + QStringLiteral("/zrzut.bak"), leftover + QStringLiteral("/podfolder/plik"),
                                    elsewhere.filePath(QStringLiteral("cudze.bak")), elsewhere.filePath(QStringLiteral("sub/cudzy"))}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(elsewhere.path(), leftover + QStringLiteral("/dowiazanie")));
        const QString moved = dir.filePath(QStringLiteral("przeniesiony"));
        if (swapped) {
            g_swap.folder = QFile::encodeName(dir.path());
            g_swap.name = QFile::encodeName(prefix + QStringLiteral("Ab3dEf"));
            g_swap.movedTo = QFile::encodeName(moved);
            g_swap.linkTo = QFile::encodeName(elsewhere.path());
            g_swap.done = false;
        }
        Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
        SweepLeftovers(dir.path(), prefix, true, log);
        const bool swapMade = g_swap.done;
        g_swap.done = true;
        QVERIFY(swapMade);
        // Whatever is outside stays as it was.
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("cudze.bak"))));
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("sub/cudzy"))));
        if (swapped) {
            // The link put in meanwhile is no leftover of a run: it stays a link.
            QVERIFY(QFileInfo(leftover).isSymLink());
        } else {
            QVERIFY(!QFileInfo::exists(leftover) && !QFileInfo(leftover).isSymLink());
        }
        QVERIFY(!QFileInfo::exists(moved) || QDir(moved).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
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
