// Packing a backup into a zip of one deflated entry and unpacking it again (libzip), and the free-space
// queries of the wizard pages.
#include "CVolumeArchive.h"

#include "db/DiskSpace.h"
#include "db/PrivateFiles.h"

#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/statvfs.h>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kZipBuffer = 65535;

struct ProgressState {
    IArchiveProgress* progress = nullptr;
    int range = 1;
    int last = -1;
};

void OnZipProgress(zip_t*, double fraction, void* state)
{
    auto* s = static_cast<ProgressState*>(state);
    const int pos = int(fraction * s->range);
    if (s->progress && pos != s->last) {
        s->last = pos;
        s->progress->SetPos(pos);
    }
}

int ProgressRangeFor(qint64 size) { return int(std::min<qint64>(size / kZipBuffer + 1, 0x7FFFFFFF)); }

void StartProgress(IArchiveProgress* progress, int range)
{
    if (progress) {
        progress->SetRange(0, range);
        progress->SetStep(1);
        progress->SetPos(0);
    }
}

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What an unpacked file may take: the limit given, else the free space of the folder less 64 MB kept for
// the system (no limit when the free space cannot be read: the writes themselves fail then).
qint64 UnpackLimit(const QString& folder, qint64 given)
{
    if (given > 0)
        return given;
    const qint64 usable = DiskSpace::UsableBytes(folder);
    return usable < 0 ? std::numeric_limits<qint64>::max() : usable;
}

} // namespace

int CVolumeArchive::Pack(const QString& filePath, const QString& folder, const QString& zipName,
                         IArchiveProgress* progress, int level)
{
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString zipPath = dir + zipName;
    m_writeError = 0;
    m_writeErrorFile.clear();
    if (!QFileInfo(dir.isEmpty() ? QStringLiteral(".") : dir).isDir())
        throw ArchiveFileException(zipPath, QStringLiteral("folder does not exist"));
    // The archive starts as an empty private file; libzip keeps an existing file's mode when it replaces it.
    {
        QString why;
        if (!PrivateFiles::Prepare(zipPath, &why)) {
            m_writeError = errno;
            m_writeErrorFile = zipPath;
            throw ArchiveFileException(zipPath, why);
        }
    }
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        throw ArchiveFileException(zipPath, QStringLiteral("zip_open error %1").arg(error));
    ProgressState state{progress, ProgressRangeFor(QFileInfo(filePath).size()), -1};
    StartProgress(progress, state.range);
    if (progress)
        zip_register_progress_callback_with_state(za, 0.001, OnZipProgress, nullptr, &state);

    bool added = false;
    QFile probe(filePath);
    if (probe.open(QIODevice::ReadOnly)) {
        probe.close();
        zip_source_t* src = zip_source_file(za, QFile::encodeName(filePath).constData(), 0, -1);
        if (src) {
            const QByteArray entry = QFileInfo(filePath).fileName().toUtf8();
            const zip_int64_t index = zip_file_add(za, entry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(src);
            else
                added = level <= 0 ? zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0
                                   : zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(std::min(level, 9))) == 0;
        }
    }
    if (!added) {
        zip_discard(za);
        QFile::remove(zipPath);
        Message(QStringLiteral("Wystąpił błąd przy pakowaniu pliku"), Vey::MB_OK | Vey::MB_ICONERROR);
        return -26;
    }
    if (zip_close(za) != 0) {
        // libzip writes into a temporary file of its own beside the archive and removes it when the write
        // fails; the system's reason is kept for the caller.
        zip_error_t* error = zip_get_error(za);
        m_writeError = zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0
                           ? zip_error_code_system(error)
                           : EIO;
        m_writeErrorFile = zipPath;
        zip_discard(za);
        QFile::remove(zipPath);
        Message(QStringLiteral("Wystąpił błąd przy pakowaniu pliku"), Vey::MB_OK | Vey::MB_ICONERROR);
        return -26;
    }
    QFile::setPermissions(zipPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (progress)
        progress->SetPos(state.range);
    return 0;
}

int CVolumeArchive::Unpack(const QString& destFolder, const QString& zipPath, IArchiveProgress* progress)
{
    QString dir = destFolder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    m_writeError = 0;
    m_writeErrorFile.clear();
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!za)
        throw ArchiveFileException(zipPath, QStringLiteral("zip_open error %1").arg(error));
    struct Closer {
        zip_t* za;
        ~Closer() { zip_discard(za); }
    } closer{za};

    zip_stat_t st;
    zip_stat_init(&st);
    int result = 0;
    if (zip_get_num_entries(za, 0) >= 1 && zip_stat_index(za, 0, 0, &st) == 0) {
        // The file gets a name of the program's own: nothing the archive names decides which file of the
        // folder is written.
        m_unpackedPath = dir + QStringLiteral("rozpakowane.bak");
        if (!QFileInfo(dir.isEmpty() ? QStringLiteral(".") : dir).isDir())
            throw ArchiveFileException(m_unpackedPath, QStringLiteral("folder does not exist"));
        QFile out(m_unpackedPath);
        if (!CreatePrivateFile(out)) {
            m_writeError = errno;
            m_writeErrorFile = m_unpackedPath;
            throw ArchiveFileException(m_unpackedPath, QString::fromLocal8Bit(std::strerror(m_writeError)));
        }
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        StartProgress(progress, ProgressRangeFor(size));
        const qint64 limit = UnpackLimit(dir, m_unpackLimit);
        // Past a limit of the free space the disk is as good as full (the reserve is the system's); past
        // a limit given, the file is larger than allowed.
        const int pastLimit = m_unpackLimit > 0 ? EFBIG : ENOSPC;
        if (size > limit) {
            m_writeError = pastLimit;
            m_writeErrorFile = m_unpackedPath;
        }
        zip_file_t* zf = size <= limit ? zip_fopen_index(za, 0, 0) : nullptr;
        qint64 written = 0;
        if (zf) {
            QByteArray buffer(int(kZipBuffer), Qt::Uninitialized);
            bool ok = true;
            for (;;) {
                const zip_int64_t got = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
                if (got < 0) {
                    ok = false;
                    break;
                }
                if (got == 0)
                    break;
                written += got;
                errno = 0;
                if (written > limit || out.write(buffer.constData(), got) != got) {
                    m_writeError = written > limit ? pastLimit : (errno != 0 ? errno : EIO);
                    m_writeErrorFile = m_unpackedPath;
                    ok = false;
                    break;
                }
                if (progress)
                    progress->StepIt();
            }
            if (zip_fclose(zf) != 0)
                ok = false;
            errno = 0;
            if (ok && !out.flush()) {
                m_writeError = errno != 0 ? errno : EIO;
                m_writeErrorFile = m_unpackedPath;
            }
            out.close();
            result = ok && out.error() == QFileDevice::NoError ? 1 : 0;
        }
        if (result != 1)
            QFile::remove(m_unpackedPath);
    }
    if (result != 1)
        Message(QStringLiteral("Błąd przy dekompresji archiwum..."), Vey::MB_OK | Vey::MB_ICONERROR);
    return result;
}

qint64 CVolumeArchive::GetFreeBytes(const QString& rootPath)
{
    struct statvfs st;
    const QString path = rootPath.isEmpty() ? QDir::currentPath() : rootPath;
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0) {
        const int e = errno;
        VeyMessageBox(QStringLiteral("Nie mogę odczytać wolnego miejsca na dysku!\n\npowód:  %1kod błędu:  %2")
                          .arg(SystemText(e), QString::number(e)),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        return -1;
    }
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

qint64 CVolumeArchive::GetFreeKilobytes(const QString& path)
{
    // The file system that holds the path (the current folder for a relative or empty one).
    QString probe = path.isEmpty() ? QDir::currentPath() : QDir(path).absolutePath();
    while (!QFileInfo::exists(probe) && probe != QLatin1String("/"))
        probe = QFileInfo(probe).absolutePath();
    struct statvfs st;
    if (::statvfs(QFile::encodeName(probe).constData(), &st) != 0) {
        VeyMessageBox(QStringLiteral("Przy odczycie wolnego miejsca na dysku wystąpił błąd nr %1.").arg(errno),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        return -1;
    }
    return qint64(st.f_bavail) * qint64(st.f_frsize) / 1024;
}
