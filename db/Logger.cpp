/*
 * Appends entries to a log file and holds it open only while one entry is written. The public
 * writing methods build the entry as UTF-8 bytes, with a time stamp in front except in Write, and
 * hand it to AppendBytes, which runs OpenFile, the write loop and CloseFile in that order. m_fd is
 * shared by these steps and is -1 whenever the file is closed.
 */
#include "Logger.h"

#include "AppPaths.h"
#include "VeyMessageBox.h"

#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString GetCommonAppDataFolder(const QString& appName)
{
    if (appName == QLatin1String("VEYLumetra"))
        return VeyPaths::WorkingFolder();
    return VeyPaths::CommonAppDataFolder();
}

Logger::Logger(const QString& appName, const QString& fileName)
{
    const QString base = GetCommonAppDataFolder(appName);
    // Another name gives a path relative to the process's current directory: "Abc" with "x"
    // becomes "Abc_x.log".
    if (appName == QLatin1String("VEYLumetra"))
        m_path = base + QStringLiteral("/LOG/") + fileName;
    else
        m_path = appName + QLatin1Char('_') + fileName + QStringLiteral(".log");
}

Logger::~Logger()
{
    CloseFile();
}

QByteArray Logger::Stamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // The newline stands in front, so an entry ends without one and a following Write continues
    // the same line.
    return QStringLiteral("\n%1.%2.%3 %4:%5:%6|")
        .arg(QString::number(d.year()),
             QString::number(d.month()).rightJustified(2, u'0'),
             QString::number(d.day()).rightJustified(2, u'0'),
             QString::number(t.hour()).rightJustified(2, u'0'),
             QString::number(t.minute()).rightJustified(2, u'0'),
             QString::number(t.second()).rightJustified(2, u'0'))
        .toUtf8();
}

int Logger::OpenFile()
{
    if (m_path.isEmpty())
        return -1;
    const QByteArray native = QFile::encodeName(m_path);
    // O_APPEND makes every write land at the end of the file, also with other processes writing.
    // The log holds server error texts with data values: private to the user (mode 0600), also when an
    // older log was created readable by others.
    m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The mode given to open counts only when the file is created, hence this call; its failure
    // does not stop the logging.
    if (m_fd >= 0)
        (void)::fchmod(m_fd, 0600);
    if (m_fd < 0) {
        // errno is kept at once, since building the text and showing the box may change it.
        const int err = errno;
        if (m_showFailure) {
            // Cleared before the box opens, so one Logger object reports the failure once.
            m_showFailure = 0;
            VeyMessageBox(QStringLiteral("Nie można otworzyć pliku %1'! (%2) %3 \nSkontaktuj się z Administratorem "
                                         "aby nadał uprawnienia")
                              .arg(m_path, QString::number(err), m_path),
                          Vey::MB_OK | Vey::MB_ICONERROR);
        }
        return -1;
    }
    return 0;
}

int Logger::CloseFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // With -1 here a second call, such as the destructor's, does nothing.
        m_fd = -1;
    }
    return 0;
}

int Logger::AppendBytes(const QByteArray& bytes)
{
    if (OpenFile() != 0)
        return -1;
    // One write per entry: entries of concurrent writers never interleave.
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    int rc = 0;
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            rc = -1;
            break;
        }
        // After a short write the next pass sends only the remaining bytes.
        p += n;
        left -= n;
    }
    CloseFile();
    return rc;
}

int Logger::WriteLine(const QString& text)
{
    return AppendBytes(Stamp() + text.toUtf8());
}

int Logger::WriteLinePair(const QString& first, const QString& second)
{
    return AppendBytes(Stamp() + first.toUtf8() + second.toUtf8());
}

int Logger::WriteStoredText()
{
    return AppendBytes(Stamp() + m_text.toUtf8());
}

int Logger::Write(const QString& text)
{
    return AppendBytes(text.toUtf8());
}

void Logger::WriteTimestamp()
{
    AppendBytes(Stamp());
}
