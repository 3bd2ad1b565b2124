#include "PrivateFiles.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

// An open descriptor of the file, created or emptied, mode 0600; -1 with the reason in error.
int OpenPrivate(const QString& path, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return -1;
    };
    // O_NONBLOCK: a named pipe without a reader is refused at once instead of holding the writer.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path + QStringLiteral(": not a plain file"));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(path + QStringLiteral(": ") + reason);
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

void RestrictChild(QProcess& process)
{
    process.setChildProcessModifier([] { ::umask(077); });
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

} // namespace PrivateFiles
