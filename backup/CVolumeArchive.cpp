/*
 * Scans a set of numbered volume files, records the state of each in m_entries and, when joining,
 * writes their data in order to one output file. TestArchive visits the data volumes, then in test
 * mode the group parity files, and CompleteTable fills in what unread files could not supply.
 * Entry 0 carries the set's values, taken from readable headers, and later headers are compared
 * with them. ReadVolumeHeader checks a single file against the versions and identifier held in the
 * object. SetWorkFolder comes before a scan, because the file paths are built on m_workPath.
 */
#include "CVolumeArchive.h"

#include "db/Logger.h"
#include "db/PrivateFiles.h"
#include "db/VeyMessageBox.h"
#include "VolumeFileSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace VolumeFormat;

namespace {

void Digits3(int value, char* out)
{
    // Keeps the last three digits and stays within 0..999 for negative values too: 1600 gives
    // "600", -1 gives "999".
    const int v = ((value % 1000) + 1000) % 1000;
    out[0] = char('0' + v / 100);
    out[1] = char('0' + v / 10 % 10);
    out[2] = char('0' + v % 10);
}

} // namespace

CVolumeArchive::CVolumeArchive(const CVolumeArchiveParams& params) : m_params(params)
{
    // The header digits are taken from the parameters here; SetParams replaces m_params alone, so
    // new versions reach the digits only through SetVersions.
    SetVersions(200, params.programVersion, params.schemaVersion);
}

CVolumeArchive::~CVolumeArchive() = default;

void CVolumeArchive::SetWorkFolder(const QString& folder)
{
    m_workPath = QDir(folder).absolutePath();
    // File names are appended directly to this path, so it must end with a slash; the root folder
    // "/" already does.
    if (!m_workPath.endsWith(QLatin1Char('/')))
        m_workPath += QLatin1Char('/');
}

void CVolumeArchive::SetVersions(int format, int programVersion, int schemaVersion)
{
    Digits3(format, m_format);
    Digits3(programVersion, m_program);
    Digits3(schemaVersion, m_schema);
}

void CVolumeArchive::SetIdentifier(const QString& digits)
{
    const QByteArray bytes = digits.toLatin1();
    // Any other length leaves the identifier unchanged, as the array has exactly ten places and no
    // terminator.
    if (bytes.size() == 10)
        std::memcpy(m_identifier, bytes.constData(), 10);
}

bool CVolumeArchive::CreatePrivateFile(QFile& file)
{
    // Created (or cut to nothing) with mode 0600 before any byte is written; QFile then opens it by
    // name, so that it keeps the name for a later rename.
    return PrivateFiles::Prepare(file.fileName()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QString CVolumeArchive::WriteFailureText(const QString& folder, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("Dysk jest pełny: brak miejsca na zapis w folderze '%1' (%2).").arg(folder, reason);
    if (error == EFBIG)
        return QStringLiteral("Plik w folderze '%1' przekroczyłby największy rozmiar dozwolony dla programu (%2).")
            .arg(folder, reason);
    return QStringLiteral("Nie można zapisać w folderze '%1': %2.").arg(folder, reason);
}

void CVolumeArchive::Log(const QString& text) const
{
    Logger(m_params.appName, QStringLiteral("vey.log")).WriteLine(text);
}

QString CVolumeArchive::VolumeName(QChar letter, int kind, int index) const
{
    // Index 4 with the letter v gives "v004" for a data volume and "vv004" for a group parity
    // file.
    const QString digits = QStringLiteral("%1").arg(index % 1000, 3, 10, QLatin1Char('0'));
    return kind == 0 ? QString(letter) + digits : QString(letter) + letter + digits;
}

void CVolumeArchive::ProgressRange(int low, int high)
{
    if (m_progress) {
        m_progress->SetRange(low, high);
        m_progress->SetStep(1);
        m_progress->SetPos(low);
    }
}

void CVolumeArchive::ProgressStep()
{
    if (m_progress)
        m_progress->StepIt();
}

int CVolumeArchive::GroupOf(int entry) const
{
    const int count = m_entries[0].count;
    // Data volumes start at entry 1 and the parity files follow them. With 7 volumes in groups of
    // five, entry 6 is in group 1, and entry 8 is the parity file of group 0.
    return entry <= count ? (entry - 1) / kGroupSize : entry - count - 1;
}

int CVolumeArchive::GroupMembers(int group) const
{
    // The last group may be short: with 7 volumes in groups of five, group 1 has 2 members.
    return std::min(kGroupSize, m_entries[0].count - group * kGroupSize);
}

int CVolumeArchive::LastVolumeSectors() const
{
    // Entry 0 is the set itself, so the entry numbered count is the last data volume.
    return m_entries[m_entries[0].count].sectors;
}

int CVolumeArchive::PositionLength(int entry, int position) const
{
    const VolumeEntry& set = m_entries[0];
    const VolumeEntry& e = m_entries[entry];
    return VolumeFormat::PositionLength(uint32_t(set.size), set.count, set.level, e.kind, e.index, position);
}

bool CVolumeArchive::ReadEntryHeader(int entry, Header& header) const
{
    QFile file(EntryPath(entry));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FileSectorSource source(file);
    return ReadHeader(source, header) >= 0;
}

void CVolumeArchive::CompleteTable(int visitedVolumes)
{
    Q_UNUSED(visitedVolumes);
    VolumeEntry& set = m_entries[0];
    // No header was readable, so there is nothing to derive the table from.
    if (set.count <= 0)
        return;
    const bool sized = set.size >= 0;
    m_nTotalSectors = sized ? TotalDataSectors(uint32_t(set.size)) : 0;
    // A missing or unreadable file gave no values of its own, so the set's are written to each
    // entry and its place is worked out from its number: with 7 volumes, entry 8 becomes parity
    // file 0. A join does not visit the parity files, so their entries get numbers here but no
    // name.
    for (int k = 1; k <= set.count + set.groups && k < kEntries; ++k) {
        VolumeEntry& e = m_entries[k];
        e.count = set.count;
        e.level = set.level;
        e.groups = set.groups;
        e.size = set.size;
        if (k <= set.count) {
            e.index = k - 1;
            e.kind = 0;
            e.group = (k - 1) / kGroupSize;
        } else {
            e.index = k - set.count - 1;
            e.kind = 1;
            e.group = e.index;
        }
        e.sectors = sized ? ExpectedSectors(uint32_t(set.size), set.count, set.level, e.kind, e.index) : -1;
    }
}

int CVolumeArchive::Message(const QString& text, unsigned flags) const
{
    return m_notify ? m_notify(text, flags) : VeyMessageBox(text, flags);
}

int CVolumeArchive::TestArchive(const QString& prefix, const QString& outName, int mode)
{
    Log(mode == 1 ? QStringLiteral("Rozpoczęcie operacji testowania archiwum.")
                  : QStringLiteral("Rozpoczęcie operacji odtwarzania archiwum."));
    const QString outputPath = m_workPath + outName;
    QFile output;
    if (mode == 0) {
        output.setFileName(outputPath);
        // An existing output file is cut to nothing here, before the first volume is looked at.
        if (!CreatePrivateFile(output)) {
            Log(QStringLiteral("Nie można utworzyć pliku '%1'!").arg(outputPath));
            return -6;
        }
    }
    m_nVolumesFound = m_nParityFound = m_nMissing = m_nDamaged = 0;
    m_nTotalSectors = 0;
    // Clearing the table also sets the set's count to 0, which during the scan means that no
    // readable header has been found yet.
    for (VolumeEntry& e : m_entries)
        e = VolumeEntry();
    const QChar letter = prefix.isEmpty() ? QLatin1Char('v') : prefix.at(0);
    VolumeEntry& set = m_entries[0];
    bool outputComplete = true;

    // One file of the set: 0 visited, -33 another set's file.
    auto visit = [&](int k, int kind, int index) -> int {
        VolumeEntry& e = m_entries[k];
        e.name = VolumeName(letter, kind, index);
        e.index = index;
        e.kind = kind;
        e.group = kind == 0 ? index / kGroupSize : index;
        QFile file(EntryPath(k));
        if (!file.open(QIODevice::ReadOnly)) {
            // A missing file is recorded and the scan goes on, so that the table describes the
            // whole set.
            e.error = -1;
            ++m_nMissing;
            outputComplete = false;
            return 0;
        }
        FileSectorSource source(file);
        Header h;
        // The header must fit the name it was found under. Once one header has set the set's
        // values, count, level and source size must agree with them as well.
        const bool readable = ReadHeader(source, h) >= 0 && h.kind == kind && h.index == index &&
                              (set.count == 0 || (h.count == set.count && h.level == set.level &&
                                                  qint64(h.sourceSize) == set.size));
        if (!readable) {
            e.error = -2;
            ++m_nDamaged;
            outputComplete = false;
            return 0;
        }
        // Volume 0 supplies the identifier and the others must carry the same one. When volume 0
        // cannot be read, they are compared with the identifier already in the object.
        if (kind == 0 && index == 0)
            std::memcpy(m_identifier, h.identifier, 10);
        else if (std::memcmp(h.identifier, m_identifier, 10) != 0)
            return -33;
        e.count = set.count = h.count;
        e.level = set.level = h.level;
        e.groups = set.groups = h.groups;
        e.size = set.size = h.sourceSize;
        e.sectors = h.sectors;
        if (kind == 0) {
            ++m_nVolumesFound;
            Log(QString::asprintf("Dysk %d z %d, sektorów %04d, poziom zabezp %d.", index + 1, int(h.count),
                                  int(h.sectors), int(h.level)));
        } else {
            ++m_nParityFound;
            Log(QString::asprintf("Dysk zabezp. %d z %d, sektorów %04d, poziom zabezp %d.", index + 1,
                                  int(h.groups), int(h.sectors), int(h.level)));
        }
        if (m_progress) {
            // The range is set again for each file, because the number of files is known only from
            // a readable header.
            ProgressRange(0, mode == 1 ? set.count + set.groups : set.count);
            m_progress->SetPos(k - 1);
            ProgressStep();
        }
        // The scan fills e.damaged in both modes; only a join writes the data. A short write marks
        // the output incomplete but does not stop the scan.
        ScanSectors(source, h, e.damaged, [&](int, const uint8_t* data, int length) {
            if (mode == 0 && output.write(reinterpret_cast<const char*>(data), length) != length)
                outputComplete = false;
        });
        for (const DamagedSector& d : e.damaged)
            Log(QString::asprintf("Błąd sektora #%04d(%d) w pliku '%s'", d.position, d.row, qPrintable(e.name)));
        e.error = int(e.damaged.size());
        m_nDamaged += e.error;
        if (e.error)
            outputComplete = false;
        return 0;
    };

    int visited = 0;
    // Without a readable header the search runs up to kMaxFiles. If volume 0 is missing and volume
    // 1 says 3 volumes, it ends after index 2.
    for (int i = 0; i < kMaxFiles && (set.count == 0 || i < set.count); ++i) {
        ++visited;
        if (visit(i + 1, 0, i) == -33) {
            Log(QStringLiteral("Nie jest to plik z aktualnego archiwum!."));
            return -33;
        }
    }
    if (mode == 1 && set.count > 0) {
        for (int g = 0; g < set.groups && set.count + g + 1 < kEntries; ++g) {
            if (visit(set.count + g + 1, 1, g) == -33) {
                Log(QStringLiteral("Nie jest to plik z aktualnego archiwum!."));
                return -33;
            }
        }
    }
    // Closing writes out what QFile still buffers; the size comparison below reads the file from
    // disk.
    if (mode == 0)
        output.close();
    CompleteTable(visited);
    Log(mode == 1 ? QStringLiteral("zakończenie operacji testowania archiwum")
                  : QStringLiteral("zakończenie operacji odtwarzania archiwum"));
    // The size must also equal the source size from the headers. The incomplete file stays in the
    // work folder. A test returns 0 even for a damaged set, and its findings are in the counters
    // and the table.
    if (mode == 0 && (!outputComplete || set.count == 0 || QFileInfo(outputPath).size() != set.size))
        return -7;
    return 0;
}

// Returns 0 for equal versions, 1 when the file's format or schema is older, and -100 when either
// is newer. Before that, -1 means the file cannot be opened or its header is unreadable or
// inconsistent, -34 that the identity value does not match, and -33 that the identifier is another
// set's. The program version is not compared, so programCmp stays 0.
int CVolumeArchive::ReadVolumeHeader(const QString& path, int& schemaCmp, int& programCmp, int& formatCmp,
                                     int& idCmp, int first)
{
    schemaCmp = programCmp = formatCmp = idCmp = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Message(QStringLiteral("Nie mogę otworzyć pliku! \n '%1'.").arg(path), Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    FileSectorSource source(file);
    uint8_t sector[kSectorSize];
    if (ReadCheckedSector(source, 0, sector) != kSectorData)
        return -1;
    const Header h = DecodeHeader(sector);
    if (h.identity != IdentityCheck(h))
        return -34;
    if (!HeaderIsConsistent(h))
        return -1;
    // Three digits compare as text in numeric order, engine first: schema "227" against a file's
    // "228" is negative, so the file is newer.
    formatCmp = std::memcmp(m_format, h.format, 3);
    schemaCmp = std::memcmp(m_schema, h.schema, 3);
    programCmp = 0;
    // The first file's identifier is taken over even if the version test below then refuses the
    // file.
    if (first == 1) {
        std::memcpy(m_identifier, h.identifier, 10);
    } else {
        idCmp = std::memcmp(m_identifier, h.identifier, 10);
        if (idCmp != 0)
            return -33;
    }
    if (formatCmp < 0 || schemaCmp < 0)
        return -100;
    if (formatCmp > 0 || schemaCmp > 0)
        return 1;
    return 0;
}
