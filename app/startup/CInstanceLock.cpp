#include "CInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CInstanceLock::~CInstanceLock()
{
    Release();
}

CInstanceLock::Result CInstanceLock::Acquire(const QString& path)
{
    Release();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? HeldByOther : Failed;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        ::close(fd);
        return Failed;
    }
    m_fd = fd;
    return Acquired;
}

void CInstanceLock::Release()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it while another process waits on it would let two holders appear.
    ::close(m_fd);
    m_fd = -1;
}

qint64 CInstanceLock::HolderPid(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

QList<qint64> CInstanceLock::FindOtherInstances(const QString& executableName)
{
    QList<qint64> found;
    const qint64 self = ::getpid();
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        const QByteArray dir = QByteArrayLiteral("/proc/") + entry.toLatin1();
        struct stat st {};
        if (::stat(dir.constData(), &st) != 0 || st.st_uid != uid)
            continue;
        char target[4096];
        const ssize_t n = ::readlink((dir + "/exe").constData(), target, sizeof target - 1);
        if (n <= 0)
            continue; // ended, a zombie, or not ours to look at
        QString exe = QFile::decodeName(QByteArray(target, int(n)));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (QFileInfo(exe).fileName().compare(executableName, Qt::CaseInsensitive) == 0)
            found << pid;
    }
    return found;
}
