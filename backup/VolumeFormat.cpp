/*
 * Seals, checks and scans the sectors of a volume set, and computes the layout a set must have
 * from its source size, volume count and level. When reading, CheckSector tests a sector's seal,
 * DecodeHeader unpacks its fields, and HeaderIsConsistent recomputes the layout through
 * ExpectedSectors before ScanSectors uses the counts as loop bounds. Encoding shares the offsets
 * and the seal with decoding, so a change to either affects both directions.
 */
#include "VolumeFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace VolumeFormat {

namespace {

const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Numbers are stored least significant byte first whatever the host's byte order: 0x01020304
// becomes 04 03 02 01.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

bool AllDigits(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// Offsets of the header fields in the data area.
constexpr int kOffSize = 463, kOffIndex = 467, kOffCount = 469, kOffLevel = 471, kOffGroups = 472, kOffKind = 474,
              kOffSectors = 475, kOffProgram = 477, kOffSchema = 480, kOffFormat = 483, kOffId = 486, kOffIdentity = 496;

} // namespace

// Passing a result back in as crc continues the sum over the next bytes. Starting from 0, zero
// bytes of whatever number sum to 0, so only the stored length tells such runs apart.
uint32_t Crc32(const void* data, std::size_t length, uint32_t crc)
{
    const auto& table = CrcTable();
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

int DataSectorsPerVolume(int level)
{
    // From level 1 up each count is a multiple of the level, so in a full volume every parity row
    // covers equally many data sectors: 2835 / 5 = 567 at level 5.
    static const int perVolume[kMaxLevel + 1] = {2844, 2843, 2842, 2841, 2840, 2835, 2838, 2835, 2832, 2826, 2830};
    return level >= 0 && level <= kMaxLevel ? perVolume[level] : -1;
}

void SealSector(uint8_t* sector, int length)
{
    length = std::clamp(length, 0, kSectorData);
    // The data CRC does not cover the tail, but the set writer XORs all 500 bytes into the
    // vertical parity, so stale bytes here would spoil it.
    std::memset(sector + length, 0, std::size_t(kSectorData - length));
    std::memcpy(sector + 500, "RAID", 4);
    Put32(sector + 504, Crc32(sector, std::size_t(length)));
    Put16(sector + 508, uint16_t(length));
    // Must come last: it covers the mark, the data CRC and the length written above.
    Put16(sector + 510, uint16_t(Crc32(sector + 500, 10) & 0xFFFF));
}

int CheckSector(const uint8_t* sector)
{
    if (std::memcmp(sector + 500, "RAID", 4) != 0)
        return kNoMark;
    if (Get16(sector + 510) != uint16_t(Crc32(sector + 500, 10) & 0xFFFF))
        return kBadTrailer;
    const int length = Get16(sector + 508);
    if (length > kSectorData)
        return kBadLength; // never read past the data area
    if (Get32(sector + 504) != Crc32(sector, std::size_t(length)))
        return kBadData;
    return length;
}

// The version digits are interleaved, format, schema, program: a default header gives 226020070,
// followed by the identifier. Another order would change every stored check.
uint32_t IdentityCheck(const Header& h)
{
    uint8_t bytes[19];
    for (int k = 0; k < 3; ++k) {
        bytes[3 * k] = uint8_t(h.format[k]);
        bytes[3 * k + 1] = uint8_t(h.schema[k]);
        bytes[3 * k + 2] = uint8_t(h.program[k]);
    }
    std::memcpy(bytes + 9, h.identifier, 10);
    return Crc32(bytes, sizeof bytes);
}

Header DecodeHeader(const uint8_t* s)
{
    Header h;
    h.sourceSize = Get32(s + kOffSize);
    h.index = Get16(s + kOffIndex);
    h.count = Get16(s + kOffCount);
    h.level = s[kOffLevel];
    h.groups = Get16(s + kOffGroups);
    h.kind = s[kOffKind];
    h.sectors = Get16(s + kOffSectors);
    std::memcpy(h.program, s + kOffProgram, 3);
    std::memcpy(h.schema, s + kOffSchema, 3);
    std::memcpy(h.format, s + kOffFormat, 3);
    std::memcpy(h.identifier, s + kOffId, 10);
    h.identity = Get32(s + kOffIdentity);
    return h;
}

// The identity passed in is ignored. The seal takes the full 500 bytes because ReadHeader accepts
// no other length.
void EncodeHeader(Header h, uint8_t* s)
{
    std::memset(s, 0, kSectorSize);
    Put32(s + kOffSize, h.sourceSize);
    Put16(s + kOffIndex, h.index);
    Put16(s + kOffCount, h.count);
    s[kOffLevel] = h.level;
    Put16(s + kOffGroups, h.groups);
    s[kOffKind] = h.kind;
    Put16(s + kOffSectors, h.sectors);
    std::memcpy(s + kOffProgram, h.program, 3);
    std::memcpy(s + kOffSchema, h.schema, 3);
    std::memcpy(s + kOffFormat, h.format, 3);
    std::memcpy(s + kOffId, h.identifier, 10);
    Put32(s + kOffIdentity, IdentityCheck(h));
    SealSector(s, kSectorData);
}

// Widened before the addition, which could otherwise wrap for sizes near 4 GiB.
int64_t TotalDataSectors(uint32_t sourceSize) { return (int64_t(sourceSize) + kSectorData - 1) / kSectorData; }

// For 3,000,000 bytes at level 5 there are 6000 data sectors at 2835 per volume, so count must be
// 3; volumes 0 and 1 hold 2835 each and volume 2 the remaining 330. An empty source still makes
// one volume, with 0 data sectors.
int ExpectedSectors(uint32_t sourceSize, int count, int level, int kind, int index)
{
    const int per = DataSectorsPerVolume(level);
    if (per <= 0 || count < 1)
        return -1;
    const int64_t total = TotalDataSectors(sourceSize);
    const int64_t volumes = std::max<int64_t>(1, (total + per - 1) / per);
    if (volumes != count)
        return -1;
    if (kind == 1) {
        const int groups = (count + kGroupSize - 1) / kGroupSize;
        if (index < 0 || index >= groups)
            return -1;
        // Only the set's last volume can be shorter, so the group's first member is its longest
        // and sets the parity file's size.
        return ExpectedSectors(sourceSize, count, level, 0, index * kGroupSize);
    }
    if (kind != 0 || index < 0 || index >= count)
        return -1;
    return index < count - 1 ? per : int(total - int64_t(count - 1) * per);
}

bool HeaderIsConsistent(const Header& h)
{
    if (h.level > kMaxLevel || h.count < 1 || h.kind > 1)
        return false;
    // With one parity file per five volumes, the limit of 100 files allows at most 83 data volumes
    // (83 + 17).
    if (h.groups != (h.count + kGroupSize - 1) / kGroupSize || h.count + h.groups > kMaxFiles)
        return false;
    if (ExpectedSectors(h.sourceSize, h.count, h.level, h.kind, h.index) != int(h.sectors))
        return false;
    return AllDigits(h.program, 3) && AllDigits(h.schema, 3) && AllDigits(h.format, 3) && AllDigits(h.identifier, 10);
}

int ReadCheckedSector(SectorSource& source, int64_t pos, uint8_t* sector)
{
    if (pos < 0 || !source.ReadSector(pos, sector))
        return kShortRead;
    return CheckSector(sector);
}

// On -1 the header may still hold values from a rejected copy, so use it only after 0 or 1.
int ReadHeader(SectorSource& source, Header& header)
{
    uint8_t sector[kSectorSize];
    if (ReadCheckedSector(source, 0, sector) == kSectorData) {
        header = DecodeHeader(sector);
        if (HeaderIsConsistent(header))
            return 0;
    }
    const int64_t last = source.SectorCount() - 1;
    if (last > 0 && ReadCheckedSector(source, last, sector) == kSectorData) {
        header = DecodeHeader(sector);
        if (HeaderIsConsistent(header))
            return 1;
    }
    return -1;
}

int PositionLength(uint32_t sourceSize, int count, int level, int kind, int index, int position)
{
    const int n = ExpectedSectors(sourceSize, count, level, kind, index);
    if (n < 0 || position != n || n == 0)
        return kSectorData;
    const int64_t total = TotalDataSectors(sourceSize);
    // For 1,234,567 bytes there are 2470 sectors, and the last holds 1,234,567 - 500 × 2469 = 67
    // bytes.
    const int lastLength = int(int64_t(sourceSize) - int64_t(kSectorData) * (total - 1));
    if (kind == 0)
        return index == count - 1 ? lastLength : kSectorData;
    // A group parity file: only a single-member group carries its member's last length.
    return count - index * kGroupSize == 1 ? lastLength : kSectorData;
}

void ScanSectors(SectorSource& source, const Header& h, std::vector<DamagedSector>& damaged,
                 const std::function<void(int, const uint8_t*, int)>& onData)
{
    if (!HeaderIsConsistent(h))
        return;
    const int n = h.sectors;
    const int level = h.level;
    uint8_t sector[kSectorSize];
    for (int s = 1; s <= n + level; ++s) {
        const int length = ReadCheckedSector(source, s, sector);
        const int expected = PositionLength(h.sourceSize, h.count, h.level, h.kind, h.index, s);
        // A sector with an intact seal still counts as damaged when its length is not the one its
        // position requires.
        const bool good = length >= 0 && length == expected;
        if (!good) {
            // Must match the writer's placement: with n = 2835 and V = 5, data position 7 and
            // parity position 2838 both give row 2. Level 0 has no rows, and the test avoids a
            // division by zero.
            const int row = s <= n ? (level > 0 ? s % level : 0) : s - n - 1;
            damaged.push_back({s, row});
        }
        if (s <= n && onData) {
            // The receiver gets zeros of the expected length, so the data after a damaged sector
            // keeps its offset.
            if (!good)
                std::memset(sector, 0, kSectorSize);
            onData(s, sector, good ? length : expected);
        }
    }
}

bool MemorySectorSource::ReadSector(int64_t pos, uint8_t* sector)
{
    if (pos < 0 || std::size_t(pos) >= m_size / kSectorSize)
        return false;
    std::memcpy(sector, m_data + std::size_t(pos) * kSectorSize, kSectorSize);
    return true;
}

} // namespace VolumeFormat
