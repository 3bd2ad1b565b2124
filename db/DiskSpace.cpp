/*
 * Asks statvfs how much room the folder's file system has left.
 */
#include "DiskSpace.h"

#include <QFile>

#include <algorithm>

#include <sys/statvfs.h>

namespace DiskSpace {

qint64 UsableBytes(const QString& folder)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), &st) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes.
    return std::max<qint64>(0, qint64(st.f_bavail) * qint64(st.f_frsize) - kReserveBytes);
}

} // namespace DiskSpace
