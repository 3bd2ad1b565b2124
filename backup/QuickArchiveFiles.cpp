/*
 * Lists the quick archives in a folder and answers questions about one of them from its name, its
 * raw bytes or a mark file beside it. List fills the records, taking version and checksum from
 * each name without opening the file; a caller that wants the contents checked passes that
 * checksum to Test, which reads the file. Library reads just the start of the file. The functions
 * share no state, so they can be called in any order.
 */
#include "QuickArchiveFiles.h"
#include "CArchiveDatabase.h"

#include "CVolumeArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace QuickArchiveFiles {

QList<QuickArchiveFile> List(const QString& folder, bool* searchError)
{
    QList<QuickArchiveFile> files;
    QDir dir(folder);
    if (searchError)
        *searchError = !dir.exists() || !QFileInfo(folder).isReadable();
    const QFileInfoList infos =
        dir.entryInfoList({QStringLiteral("vey???????????.bkc")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& info : infos) {
        QuickArchiveFile f;
        f.name = info.fileName();
        // The wildcard only narrows the listing; a name that matches it but does not parse is left
        // out without setting searchError.
        if (!CVolumeArchive::ParseQuickArchiveName(f.name, &f.versionText, &f.checksum))
            continue;
        f.size = info.size();
        f.modified = info.lastModified();
        files.append(f);
    }
    // The zero-padded text, year first, sorts as time does, but only to the second: files written
    // within the same second fall back to the name, the greater one first.
    std::stable_sort(files.begin(), files.end(), [](const QuickArchiveFile& a, const QuickArchiveFile& b) {
        const QString ka = DateText(a.modified), kb = DateText(b.modified);
        return ka != kb ? ka > kb : a.name > b.name;
    });
    return files;
}

QString DateText(const QDateTime& time)
{
    const QDateTime t = time.toLocalTime();
    return QString::asprintf("%4d-%02d-%02d, %02d:%02d:%02d", t.date().year(), t.date().month(), t.date().day(),
                             t.time().hour(), t.time().minute(), t.time().second());
}

QString SizeText(qint64 bytes) { return QStringLiteral("%1 kb").arg(bytes / 1024); }

QString MegabytesText(qint64 bytes)
{
    // Division drops the remainder, so 1048575 bytes give 0 and the "less than" text, and 2097151
    // give "1 MB".
    const qint64 mb = bytes / 1048576;
    return mb == 0 ? QStringLiteral("mniej niż 1 MB") : QStringLiteral("%1 MB").arg(mb);
}

QString StatusText(const QString& folder, const QString& name)
{
    return QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(QDir(folder).filePath(name))) ? QStringLiteral("niesprawdzone")
                                                                                                : QStringLiteral("???");
}

QString ChecksumText(const QString& name) { return QStringLiteral("0x") + name.mid(6, 8); }

bool Test(const QString& path, quint32 expected)
{
    quint32 crc = 0;
    // A file that cannot be read counts as failed, the same as a wrong checksum.
    return CVolumeArchive::FileCrc32(path, crc, nullptr) == 0 && crc == expected;
}

QString Library(const QString& path)
{
    // The local header of the first entry: signature, 22 bytes of versions, flags, sizes and checksum,
    // the name's length and the extra field's, then the name; every byte masked.
    constexpr int kHeader = 30;
    constexpr int kMaxName = 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.read(kHeader + kMaxName);
    for (char& c : bytes)
        c = char(uchar(c) ^ CVolumeArchive::kQuickArchiveMask);
    if (bytes.size() < kHeader || !bytes.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return QString();
    // Low byte first: 08 00 is 8, which for "abcd.bak" leaves "abcd". A length of 4 or less would
    // leave no name before the suffix.
    const int length = uchar(bytes[26]) | (uchar(bytes[27]) << 8);
    if (length <= 4 || length > kMaxName || bytes.size() < kHeader + length)
        return QString();
    const QByteArray entry = bytes.mid(kHeader, length);
    if (!entry.endsWith(".bak") || entry.contains('/') || entry.contains('\\') || entry.contains('\0'))
        return QString();
    // The name is UTF-8 (the packing writes it so); a name that is not is no name of a database.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8(entry.left(entry.size() - 4));
    return utf8.hasError() ? QString() : name;
}

bool HasFullAccess(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Links are resolved first, so a link to /etc is refused as /etc. Only exact matches are
    // refused: a folder below /var passes this step.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    static const char* const systemFolders[] = {"/", "/bin", "/boot", "/dev", "/etc", "/lib", "/lib64", "/proc",
                                                "/run", "/sbin", "/sys", "/usr", "/var"};
    for (const char* s : systemFolders)
        if (canonical == QLatin1String(s))
            return false;
    struct stat st;
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Only one class of bits counts, the owner's first. For root's own folder with mode 0555 the
    // owner's write bit is missing, so it is refused, although access() alone would let root
    // through.
    mode_t need;
    if (st.st_uid == ::geteuid())
        need = S_IRUSR | S_IWUSR | S_IXUSR;
    else if (st.st_gid == ::getegid())
        need = S_IRGRP | S_IWGRP | S_IXGRP;
    else
        need = S_IROTH | S_IWOTH | S_IXOTH;
    return (st.st_mode & need) == need && ::access(QFile::encodeName(canonical).constData(), R_OK | W_OK | X_OK) == 0;
}

} // namespace QuickArchiveFiles
