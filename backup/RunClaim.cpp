#include "RunClaim.h"

#include "db/Logger.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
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

namespace {

// Removes everything in the folder open as dirfd, descending only through folders opened without
// following a link: a link is removed as a link, wherever it points, and nothing is reached by a path
// that could be changed meanwhile. False when something stayed.
bool EmptyOpenedFolder(int dirfd, int depth = 0)
{
    if (depth > 64)
        return false;
    const int listed = ::dup(dirfd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    bool all = true;
    for (const QByteArray& name : std::as_const(names)) {
        if (::unlinkat(dirfd, name.constData(), 0) == 0 || errno == ENOENT)
            continue;
        const int sub = ::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (sub < 0) {
            all = false;
            continue;
        }
        const bool emptied = EmptyOpenedFolder(sub, depth + 1);
        ::close(sub);
        all = emptied && ::unlinkat(dirfd, name.constData(), AT_REMOVEDIR) == 0 && all;
    }
    return all;
}

} // namespace

void SweepLeftovers(const QString& folder, const QString& prefix, bool folders, Logger& log)
{
    const QDir dir(folder);
    // Every name is looked up in the folder opened here, never by a path of its own.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArray entry = QFile::encodeName(name);
        // A file is opened for writing where it may be: a network file system's client (NFS) places an
        // exclusive lock only on a descriptor open for writing. A folder opens for reading only.
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        int fd = ::openat(folderFd, entry.constData(), (folders ? O_RDONLY | O_DIRECTORY : O_RDWR) | flags);
        if (fd < 0 && !folders && (errno == EACCES || errno == EROFS))
            fd = ::openat(folderFd, entry.constData(), O_RDONLY | flags);
        if (fd < 0)
            continue;
        struct stat held {}, now {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(folderFd, entry.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == now.st_ino &&
            held.st_dev == now.st_dev && (folders ? S_ISDIR(held.st_mode) : S_ISREG(held.st_mode))) {
            bool removed = true;
            if (folders) {
                // What is in the held folder goes through its own descriptor; the folder itself by its name,
                // which a removal of a folder never follows as a link.
                removed = EmptyOpenedFolder(fd) && ::unlinkat(folderFd, entry.constData(), AT_REMOVEDIR) == 0;
            } else {
                for (const QString& part : names)
                    if (part.startsWith(name + QLatin1Char('.')))
                        removed = ::unlinkat(folderFd, QFile::encodeName(part).constData(), 0) == 0 && removed;
                removed = ::unlinkat(folderFd, entry.constData(), 0) == 0 && removed;
            }
            log.WriteLine(QStringLiteral("Pozostałość przerwanej archiwizacji %1: %2")
                              .arg(dir.filePath(name), removed ? QStringLiteral("usunięta") : QStringLiteral("nie usunięta")));
        }
        ::close(fd);
    }
    ::close(folderFd);
}
