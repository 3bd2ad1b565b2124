#include "PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

// An open descriptor of the file, created or emptied, mode 0600; -1 with the reason in error.
int OpenPrivate(const QString& path, QString* error)
{
    // errno keeps the system's reason for the caller.
    auto fail = [&](const QString& reason, int code) {
        if (error)
            *error = reason;
        errno = code;
        return -1;
    };
    // O_NONBLOCK: a named pipe without a reader is refused at once instead of holding the writer.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int e = errno;
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e)), e);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path + QStringLiteral(": not a plain file"), EINVAL);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int e = errno;
        ::close(fd);
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e)), e);
    }
    return fd;
}

} // namespace

bool Prepare(const QString& path, QString* error)
{
    const int fd = OpenPrivate(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool OpenForWriting(QFile& file, QString* error)
{
    const int fd = OpenPrivate(file.fileName(), error);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

void RestrictChild(QProcess& process, int passOn)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, passOn] {
        ::umask(077);
        if (passOn >= 0)
            ::fcntl(passOn, F_SETFD, 0);
        // The child ends with the program (the thread that started it waits for it): a program killed
        // mid-run leaves no dump or restore working under a login that nobody will drop.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
}

bool Restrict(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return ok;
}

QString PrepareTemporary(const QString& path, QString* error)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX.part";
    const int fd = ::mkostemps(name.data(), 5, O_CLOEXEC); // made new, mode 0600
    if (fd < 0) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    ::close(fd);
    return QFile::decodeName(name);
}

bool RenameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link is refused just the same where the name is taken.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // Nor links (exFAT or FAT through FUSE, a share): the name is taken first by an empty file made new
    // under it, which only a name that nobody has can get, and the file is renamed over that placeholder.
    const int fd = ::open(b.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat made {};
    const bool known = ::fstat(fd, &made) == 0;
    ::close(fd);
    // Whatever is under the name now is replaced by the rename: it must still be the placeholder made here.
    const auto placeholderThere = [&] {
        struct stat there {};
        return known && ::lstat(b.constData(), &there) == 0 && there.st_ino == made.st_ino && there.st_dev == made.st_dev;
    };
    if (!placeholderThere()) {
        errno = EEXIST;
        return false;
    }
    if (::rename(a.constData(), b.constData()) == 0)
        return true;
    const int e = errno;
    if (placeholderThere())
        ::unlink(b.constData());
    errno = e;
    return false;
}

QString PlaceWithoutReplacing(const QString& temp, const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    for (int n = 1; n < 1000; ++n) {
        const QString target =
            n == 1 ? path : stem + QLatin1Char('_') + QString::number(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (RenameWithoutReplacing(temp, target))
            return target;
        if (errno != EEXIST)
            break;
    }
    if (error)
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

} // namespace PrivateFiles
