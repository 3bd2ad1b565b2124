#include "RunClaim.h"

#include "db/Logger.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

RunClaim::~RunClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RunClaim::Make(const QString& pathTemplate, bool folder)
{
    // Each sweep of another run can take a new name once, in the moment before it is held.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = QFile::encodeName(pathTemplate);
        int fd = -1;
        if (folder) {
            if (!::mkdtemp(name.data()))
                return false;
            fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            // Gone already: another run's sweep took it for a leftover before it could be held.
            if (fd < 0 && errno == ENOENT)
                continue;
            if (fd < 0) {
                const int e = errno;
                ::rmdir(name.constData());
                errno = e;
                return false;
            }
        } else {
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0)
                return false;
        }
        // Another run's sweep may have taken the new name for a leftover between its opening and its
        // lock; a sweep removes only what it holds, so a name that is still there once held is ours.
        int locked = 0;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat st {};
        if (locked != 0) {
            // A name that cannot be held (a file system without the lock) is no name of this run's: the
            // new name goes, and the system's reason is told.
            const int e = errno;
            struct stat there {};
            if (::fstat(fd, &st) == 0 && ::lstat(name.constData(), &there) == 0 && st.st_ino == there.st_ino &&
                st.st_dev == there.st_dev) {
                if (folder)
                    ::rmdir(name.constData());
                else
                    ::unlink(name.constData());
            }
            ::close(fd);
            errno = e;
            return false;
        }
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            m_fd = fd;
            m_path = QFile::decodeName(name);
            return true;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return false;
}

void SweepLeftovers(const QString& folder, const QString& prefix, bool folders, Logger& log)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // A file is opened for writing where it may be: a network file system's client (NFS) places an
        // exclusive lock only on a descriptor open for writing. A folder opens for reading only.
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        int fd = ::open(path.constData(), (folders ? O_RDONLY | O_DIRECTORY : O_RDWR) | flags);
        if (fd < 0 && !folders && (errno == EACCES || errno == EROFS))
            fd = ::open(path.constData(), O_RDONLY | flags);
        if (fd < 0)
            continue;
        struct stat held {}, now {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &now) == 0 &&
            held.st_ino == now.st_ino && held.st_dev == now.st_dev && (folders ? S_ISDIR(held.st_mode) : S_ISREG(held.st_mode))) {
            bool removed = true;
            if (folders) {
                removed = QDir(dir.filePath(name)).removeRecursively();
            } else {
                for (const QString& part : names)
                    if (part.startsWith(name + QLatin1Char('.')))
                        removed = QFile::remove(dir.filePath(part)) && removed;
                removed = ::unlink(path.constData()) == 0 && removed;
            }
            log.WriteLine(QStringLiteral("Pozostałość przerwanej archiwizacji %1: %2")
                              .arg(dir.filePath(name), removed ? QStringLiteral("usunięta") : QStringLiteral("nie usunięta")));
        }
        ::close(fd);
    }
}

