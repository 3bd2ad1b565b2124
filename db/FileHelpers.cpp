/*
 * Asks the system directly: a file is really opened, not just looked up, and a variable is read
 * from the process environment.
 */
#include "FileHelpers.h"

#include "VeyMessageBox.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (::close(fd) != 0 && isFile) {
        VeyMessageBox(QStringLiteral("FileExists::CloseHandle ERR"));
        return true;
    }
    return isFile;
}

QString GetEnvVar(const QString& name)
{
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return QString();
    const QString value = qEnvironmentVariable(key.constData());
    return value.size() > 4096 ? QString() : value;
}
