// Quick archive files: the zip masked byte by byte, its checksum in its name.
#include "CVolumeArchive.h"

#include "db/VeyMessageBox.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Size of one read and, at the same time, of one progress step, so StartSizeProgress and the read
// loops must share it.
constexpr qint64 kBlock = 32768;

// Call it straight after the failed open, while errno still belongs to that call. The
// three-argument arg() fills all places in one pass, so a file name that contains "%2" is not
// expanded again.
QString OpenFailure(const QString& format, const QFile& file)
{
    const int e = errno;
    return format.arg(file.fileName(), QString::fromLocal8Bit(std::strerror(e)), QString::number(e));
}

// The text of the file-error box of a failed read, write, removal or rename.
QString FileErrorText(const QFile& file) { return file.fileName() + QStringLiteral("\n") + file.errorString(); }

// A null progress is allowed. The range is one step per block plus one: 100000 bytes give 100000 /
// 32768 + 1 = 4, which matches the four reads. It is capped at 65535.
void StartSizeProgress(IArchiveProgress* progress, qint64 size)
{
    if (progress) {
        progress->SetRange(0, int(std::min<qint64>(size / kBlock + 1, 0xFFFF)));
        progress->SetStep(1);
        progress->SetPos(0);
    }
}

} // namespace

// XOR with a fixed mask undoes itself, so the same routine masks and unmasks. An empty suffix
// replaces the source by way of a ".tmp" file; otherwise the result stays beside the source under
// the added suffix. Returns 0, or a negative code for the step that failed, from -1 (opening the
// source) to -6 (the final rename).
int CVolumeArchive::MaskCopy(const QString& sourcePath, const QString& suffix, quint32& checksum,
                             IArchiveProgress* progress)
{
    checksum = 0;
    m_writeError = 0;
    m_writeErrorFile.clear();
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        Message(OpenFailure(QStringLiteral("Nie mogę otworzyć pliku '%1' !\n\npowód:  %2kod błędu:  %3"), source),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    const bool inPlace = suffix.isEmpty();
    QFile dest(sourcePath + (inPlace ? QStringLiteral(".tmp") : suffix));
    // A copy that cannot be written whole is removed; the system's reason is kept for the caller.
    const auto writeFailed = [&](int code) {
        // Read before the message box and the clean-up, which may change errno. EIO stands in when
        // the failed call set no errno.
        m_writeError = errno != 0 ? errno : EIO;
        m_writeErrorFile = dest.fileName();
        Message(FileErrorText(dest), Vey::MB_OK | Vey::MB_ICONERROR);
        dest.close();
        dest.remove();
        return code;
    };
    if (!CreatePrivateFile(dest)) {
        m_writeError = errno != 0 ? errno : EIO;
        m_writeErrorFile = dest.fileName();
        Message(OpenFailure(QStringLiteral("Nie mogę utworzyć pliku '%1' !\n\npowód:  %2kod błędu:  %3"), dest),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -2;
    }
    StartSizeProgress(progress, source.size());
    QByteArray buffer(int(kBlock), Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), kBlock);
        if (got < 0) {
            Message(FileErrorText(source), Vey::MB_OK | Vey::MB_ICONERROR);
            dest.close();
            dest.remove();
            return -3;
        }
        if (got == 0)
            break;
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        // The checksum covers the bytes as read for a copy with a suffix, and the bytes as written
        // in place. Masking in place and later unmasking into a copy therefore give the same
        // number, that of the masked file.
        if (!inPlace)
            checksum = VolumeFormat::Crc32(bytes, std::size_t(got), checksum);
        for (qint64 i = 0; i < got; ++i)
            bytes[i] ^= kQuickArchiveMask;
        if (inPlace)
            checksum = VolumeFormat::Crc32(bytes, std::size_t(got), checksum);
        // Cleared so that writeFailed cannot pick up an error left by an earlier call.
        errno = 0;
        if (dest.write(buffer.constData(), got) != got)
            return writeFailed(-4);
        if (progress)
            progress->StepIt();
    }
    source.close();
    errno = 0;
    // QFile buffers its writes, so a full disk may show only here. It must be checked before the
    // source is removed below.
    if (!dest.flush())
        return writeFailed(-4);
    dest.close();
    if (inPlace) {
        // QFile::rename does not replace an existing file, so the source has to go first.
        if (!source.remove()) {
            Message(FileErrorText(source), Vey::MB_OK | Vey::MB_ICONERROR);
            return -5;
        }
        if (!dest.rename(sourcePath)) {
            Message(FileErrorText(dest), Vey::MB_OK | Vey::MB_ICONERROR);
            return -6;
        }
    }
    return 0;
}

// Takes the bytes as they lie on disk, without unmasking, so the result can be compared with the
// number in a quick archive's name. Each block's result seeds the next call; an empty file gives
// 0.
int CVolumeArchive::FileCrc32(const QString& path, quint32& checksum, IArchiveProgress* progress)
{
    checksum = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VeyMessageBox(OpenFailure(QStringLiteral("Nie mogę otworzyć pliku '%1' !\n\npowód:  %2kod błędu:  %3"), file),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    StartSizeProgress(progress, file.size());
    QByteArray buffer(int(kBlock), Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), kBlock);
        if (got < 0) {
            VeyMessageBox(FileErrorText(file), Vey::MB_OK | Vey::MB_ICONERROR);
            return -2;
        }
        if (got == 0)
            break;
        checksum = VolumeFormat::Crc32(buffer.constData(), std::size_t(got), checksum);
        if (progress)
            progress->StepIt();
    }
    return 0;
}

// The checksum is padded to eight hex digits, which keeps the name at the fixed length
// ParseQuickArchiveName expects: "vey", "123" and 0x1A2B give "vey12300001A2B.bkc", 18 characters.
QString CVolumeArchive::QuickArchiveName(const QString& prefix, const QString& versionDigits, quint32 checksum)
{
    return QString::asprintf("%s%s%.8X.bkc", qPrintable(prefix), qPrintable(versionDigits), checksum);
}

// Reads "vey12300001A2B.bkc" as version "1.23" and checksum 0x1A2B. Either output may be null, and
// neither is touched when the name is refused.
bool CVolumeArchive::ParseQuickArchiveName(const QString& name, QString* versionText, quint32* checksum)
{
    if (name.size() != 18 || !name.startsWith(QLatin1String("vey"), Qt::CaseInsensitive) ||
        !name.endsWith(QLatin1String(".bkc"), Qt::CaseInsensitive))
        return false;
    // isDigit also accepts digits of other scripts, hence the ASCII limit.
    for (int i = 3; i < 6; ++i)
        if (!name.at(i).isDigit() || name.at(i).unicode() > 127)
            return false;
    bool ok = false;
    const quint32 crc = name.mid(6, 8).toUInt(&ok, 16);
    // toUInt with base 16 also takes forms such as a "0x" prefix, so each of the eight characters
    // is checked by itself.
    for (int i = 6; i < 14; ++i)
        if (!isxdigit(name.at(i).toLatin1()))
            return false;
    if (!ok)
        return false;
    if (versionText)
        *versionText = name.mid(3, 1) + QLatin1Char('.') + name.mid(4, 2);
    if (checksum)
        *checksum = crc;
    return true;
}
