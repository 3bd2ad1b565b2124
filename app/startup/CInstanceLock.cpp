#include "CInstanceLock.h"

#include "CCommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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
    m_error.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const QString again = QStringLiteral(" Usuń go i uruchom program ponownie.");
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        const QString reason = QString::fromLocal8Bit(strerror(err));
        if (err == ELOOP)
            m_error = QStringLiteral("Plik blokady %1 jest dowiązaniem, a nie zwykłym plikiem.").arg(path) + again;
        else if (err == EISDIR)
            m_error = QStringLiteral("Plik blokady %1 nie jest zwykłym plikiem.").arg(path) + again;
        else if (err == EACCES || err == EPERM)
            m_error = QStringLiteral("Brak dostępu do pliku blokady %1 (%2).").arg(path, reason) + again;
        else
            m_error = QStringLiteral("Nie można otworzyć pliku blokady %1 (%2).").arg(path, reason);
        return Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_error = !S_ISREG(st.st_mode)
                      ? QStringLiteral("Plik blokady %1 nie jest zwykłym plikiem.").arg(path) + again
                      : QStringLiteral("Plik blokady %1 należy do innego użytkownika.").arg(path) + again;
        ::close(fd);
        return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return HeldByOther;
        m_error = QStringLiteral("Nie można zablokować pliku %1 (%2).").arg(path, QString::fromLocal8Bit(strerror(err)));
        return Failed;
    }
    // The lock is held from here on; the process id only helps a restart find its predecessor, so a file
    // that cannot take it (a full disk) does not stop the program.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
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

bool CInstanceLock::IsProgramCopy(qint64 pid, const QString& executableName, quint64* startTime)
{
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    const QByteArray dir = QByteArrayLiteral("/proc/") + QByteArray::number(pid);
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    char target[4096];
    const ssize_t n = ::readlink((dir + "/exe").constData(), target, sizeof target - 1);
    if (n <= 0)
        return false; // ended, a zombie, or not ours to look at
    QString exe = QFile::decodeName(QByteArray(target, int(n)));
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    if (QFileInfo(exe).fileName().compare(executableName, Qt::CaseInsensitive) != 0)
        return false;
    // A job of the scheduler (an archive, a silent update) is no copy the user works in: a restart
    // neither waits for it nor ends it.
    QFile cmdline(QString::fromLatin1(dir + "/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        QByteArray all = cmdline.readAll();
        if (all.endsWith('\0'))
            all.chop(1);
        QStringList arguments;
        for (const QByteArray& argument : all.split('\0'))
            arguments << QFile::decodeName(argument);
        if (CCommandLine::RunsWithoutWindows(arguments))
            return false;
    }
    if (startTime) {
        // The 22nd field of the process's status line; the name (the 2nd) may hold spaces and brackets.
        QFile stat(QString::fromLatin1(dir + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        bool ok = false;
        *startTime = fields.value(19).toULongLong(&ok);
        if (close < 0 || !ok)
            return false;
    }
    return true;
}
