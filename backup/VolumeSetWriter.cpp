/*
 * Cuts a source file held in memory into sealed data volumes with vertical parity, then XORs each
 * group of volumes into a parity file. The layout comes from the VolumeFormat functions that
 * readers check headers against, so the two agree. All data volumes are built and written first
 * and stay in memory, because the group pass reads their finished sectors. A failed write ends the
 * run and leaves the files already written.
 */
#include "VolumeSetWriter.h"

#include "CVolumeArchive.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <vector>

using namespace VolumeFormat;

namespace {

using Sector = std::vector<uint8_t>;

// Keeps the last three digits, so 1600 becomes 600; the second modulo keeps negative values within
// the digits too.
void Digits3(int value, char* out)
{
    const int v = ((value % 1000) + 1000) % 1000;
    out[0] = char('0' + v / 100);
    out[1] = char('0' + v / 10 % 10);
    out[2] = char('0' + v % 10);
}

bool WriteFile(const QString& path, const std::vector<Sector>& sectors)
{
    QFile file(path);
    if (!CVolumeArchive::CreatePrivateFile(file))
        return false;
    for (const Sector& s : sectors)
        if (file.write(reinterpret_cast<const char*>(s.data()), kSectorSize) != kSectorSize)
            return false;
    return true;
}

} // namespace

int WriteVolumeSet(const QString& sourcePath, const QString& folder, const VolumeSetOptions& options, int* fileCount)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly) || source.size() > 0xFFFFFFFFLL)
        return -1;
    const QByteArray bytes = source.readAll();
    const uint32_t size = uint32_t(bytes.size());
    const int V = options.level;
    const int per = DataSectorsPerVolume(V);
    if (per <= 0)
        return -2;
    const int64_t total = TotalDataSectors(size);
    const int count = int(std::max<int64_t>(1, (total + per - 1) / per));
    const int groups = (count + kGroupSize - 1) / kGroupSize;
    // Checked before anything is written, so a set that is too large leaves the folder untouched.
    if (count + groups > kMaxFiles)
        return -2;

    Header header;
    header.sourceSize = size;
    header.count = uint16_t(count);
    header.level = uint8_t(V);
    header.groups = uint16_t(groups);
    Digits3(options.programVersion, header.program);
    Digits3(options.schemaVersion, header.schema);
    Digits3(options.formatVersion, header.format);
    const QByteArray id = options.identifier.toLatin1();
    // An identifier of another length is passed over, and the header keeps its default digits.
    if (id.size() == 10)
        std::memcpy(header.identifier, id.constData(), 10);

    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    auto name = [&](int kind, int index) {
        const QString digits = QStringLiteral("%1").arg(index % 1000, 3, 10, QLatin1Char('0'));
        return kind == 0 ? QString(options.letter) + digits : QString(options.letter) + options.letter + digits;
    };

    // Each volume's sectors 0..n+V+1.
    std::vector<std::vector<Sector>> volumes(count);
    for (int i = 0; i < count; ++i) {
        const int n = ExpectedSectors(size, count, V, 0, i);
        std::vector<Sector>& sectors = volumes[i];
        // Header, n data sectors, V parity sectors and the header's copy. The zero fill matters
        // because parity is accumulated by XOR.
        sectors.assign(std::size_t(n + V + 2), Sector(kSectorSize, 0));
        for (int s = 1; s <= n; ++s) {
            const int64_t offset = (int64_t(i) * per + s - 1) * kSectorData;
            const int length = int(std::min<int64_t>(kSectorData, int64_t(size) - offset));
            std::memcpy(sectors[s].data(), bytes.constData() + offset, std::size_t(length));
            SealSector(sectors[s].data(), length);
            // Sector s belongs to row s % V: with V = 5, sector 7 goes into the parity sector at n
            // + 3. The sealed sector's zeroed tail lets a short one take part over all 500 bytes.
            if (V > 0)
                for (int b = 0; b < kSectorData; ++b)
                    sectors[n + 1 + s % V][b] ^= sectors[s][b];
        }
        // Sealed only now, since each data sector above could still change a parity sector and so
        // its CRC.
        for (int j = 0; j < V; ++j)
            SealSector(sectors[n + 1 + j].data(), kSectorData);
        Header h = header;
        h.index = uint16_t(i);
        h.kind = 0;
        h.sectors = uint16_t(n);
        EncodeHeader(h, sectors[0].data());
        // ReadHeader turns to this copy at the end of the file when sector 0 cannot be used.
        sectors[n + V + 1] = sectors[0];
        if (!WriteFile(base + name(0, i), sectors))
            return -3;
    }
    for (int g = 0; g < groups; ++g) {
        const int first = g * kGroupSize;
        const int members = std::min(kGroupSize, count - first);
        const int F = ExpectedSectors(size, count, V, 0, first);
        std::vector<Sector> sectors(std::size_t(F + V + 2), Sector(kSectorSize, 0));
        for (int m = 0; m < members; ++m) {
            const std::vector<Sector>& member = volumes[first + m];
            const int n = int(member.size()) - V - 2;
            for (int s = 1; s <= F + V; ++s) {
                // Data sectors are matched by position and parity sectors by row, since a shorter
                // member's parity starts earlier. With F = 2835 and n = 330, position 2836 takes
                // the member's sector 331, while data positions 331 to 2835 get nothing from it.
                int from = s;
                if (s > F)
                    from = s - F + n;
                else if (s > n)
                    continue;
                const int length = CheckSector(member[from].data());
                for (int b = 0; b < length; ++b)
                    sectors[s][b] ^= member[from][b];
            }
        }
        const int lastMember = count - 1;
        for (int s = 1; s <= F + V; ++s) {
            int length = kSectorData;
            // A group of one is a plain copy of its volume, so its last data sector keeps that
            // volume's length, as PositionLength expects; a full length here would make
            // ScanSectors report it damaged.
            if (members == 1 && s == F)
                length = CheckSector(volumes[lastMember][s].data());
            SealSector(sectors[s].data(), length);
        }
        Header h = header;
        h.index = uint16_t(g);
        h.kind = 1;
        h.sectors = uint16_t(F);
        EncodeHeader(h, sectors[0].data());
        sectors[F + V + 1] = sectors[0];
        if (!WriteFile(base + name(1, g), sectors))
            return -3;
    }
    // Set only on success; after an error the caller's value is unchanged.
    if (fileCount)
        *fileCount = count + groups;
    return 0;
}
