#pragma once
// The volume archive's on-disk format without files or Qt: the archive checksum, the 512-byte sector
// with its seal, the header sector, the data-sector counts per vertical level, and the scan of one
// volume file through a sector source. The engine (CVolumeArchive) and the format's fuzz target use it.
//
// Every number read from a file is bounds-checked here before it is used as a count, a position or a
// length: a header whose values do not describe a possible set is treated as unreadable.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VolumeFormat {

constexpr int kSectorSize = 512;
constexpr int kSectorData = 500;
constexpr int kMaxLevel = 10;       // vertical protection levels with a data-sector count
constexpr int kMaxFiles = 100;      // data volumes and group parity files of one set
constexpr int kGroupSize = 5;       // data volumes per group parity file

// Results of CheckSector.
enum SectorError { kShortRead = -1, kNoMark = -3, kBadTrailer = -4, kBadData = -5, kBadLength = -6 };

// CRC-32 with the reflected polynomial 0xEDB88320, initial value 0 and no final complement; crc is the
// value so far (0 to start).
uint32_t Crc32(const void* data, std::size_t length, uint32_t crc = 0);

// Data sectors of a full volume for the vertical level V (0 to 10); -1 for any other level.
int DataSectorsPerVolume(int level);

// Seals a 512-byte sector for the data length (0..500): the mark, length, data CRC, zeroed tail, trailer.
void SealSector(uint8_t* sector, int length);
// Checks a sealed sector: the data length, or kNoMark, kBadTrailer, kBadData, kBadLength (a length
// above 500 whose checks pass).
int CheckSector(const uint8_t* sector);

struct Header {
    uint32_t sourceSize = 0;
    uint16_t index = 0;    // volume index, or group number of a group parity file
    uint16_t count = 0;    // data volumes of the set
    uint8_t level = 0;     // V
    uint16_t groups = 0;
    uint8_t kind = 0;      // 0 data volume, 1 group parity file
    uint16_t sectors = 0;  // n
    char program[3] = {'6', '0', '0'};
    char schema[3] = {'2', '2', '7'};
    char format[3] = {'2', '0', '0'};
    char identifier[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint32_t identity = 0;
};

// The identity check over the three version fields and the identifier.
uint32_t IdentityCheck(const Header& header);
// Decodes a header sector's data area (the sector must have passed CheckSector with length 500).
Header DecodeHeader(const uint8_t* sector);
// Encodes the header into a sealed sector (the identity check is computed).
void EncodeHeader(Header header, uint8_t* sector);
// Total data sectors of the source: size / 500 rounded up.
int64_t TotalDataSectors(uint32_t sourceSize);
// The data-sector count a file of the set must have: a data volume by index; a group parity file by
// group (that of the group's first volume). -1 when the values do not make a set.
int ExpectedSectors(uint32_t sourceSize, int count, int level, int kind, int index);
// True when the header describes a possible file of a set: level 0..10, 1 to 100 files in all, groups
// = count / 5 rounded up, the kind, the index in range, the data-sector count matching the size, and
// digits where digits belong.
bool HeaderIsConsistent(const Header& header);

// Reads sectors of one file: false when fewer than 512 bytes could be read at sector position pos.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    virtual int64_t SectorCount() const = 0;
    virtual bool ReadSector(int64_t pos, uint8_t* sector) = 0;
};

// Reads and checks a sector: CheckSector's result, or kShortRead.
int ReadCheckedSector(SectorSource& source, int64_t pos, uint8_t* sector);

// Reads the header of a file: position 0 and, when that fails its check or is not a consistent header,
// the file's last sector (the trailing copy). 0 read from position 0, 1 from the trailing copy, -1 none.
int ReadHeader(SectorSource& source, Header& header);

struct DamagedSector {
    int position = 0;
    int row = 0; // parity row: position mod V for a data sector, position - n - 1 for a parity sector
};

// Checks sectors 1 to n+V of a file whose header is given; damaged ones are appended; each data sector
// (positions 1..n) is passed to onData with its data bytes (500 or the position's expected length when
// the sector is damaged).
void ScanSectors(SectorSource& source, const Header& header, std::vector<DamagedSector>& damaged,
                 const std::function<void(int position, const uint8_t* data, int length)>& onData = {});

// The data length of a position of a file of the set: 500, the archive's last data sector's remainder,
// or, in a group parity file of a single-member group, that member's last length at its last position.
int PositionLength(uint32_t sourceSize, int count, int level, int kind, int index, int position);

// A source over bytes in memory (the fuzz target and tests).
class MemorySectorSource : public SectorSource {
public:
    MemorySectorSource(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    int64_t SectorCount() const override { return int64_t(m_size / kSectorSize); }
    bool ReadSector(int64_t pos, uint8_t* sector) override;

private:
    const uint8_t* m_data;
    std::size_t m_size;
};

} // namespace VolumeFormat
