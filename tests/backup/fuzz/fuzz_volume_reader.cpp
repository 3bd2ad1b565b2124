// libFuzzer target of the volume readers: sector checks, header decoding and consistency, and the scan
// of a whole volume file. Odd first bytes turn the input into sealed sectors, so that the header values
// and sector lengths come straight from the input past the checksums.
#include "backup/VolumeFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace VolumeFormat;

namespace {

void Scan(const uint8_t* data, std::size_t size)
{
    MemorySectorSource source(data, size);
    Header header;
    if (ReadHeader(source, header) < 0)
        return;
    if (!HeaderIsConsistent(header) || header.level > kMaxLevel || header.count + header.groups > kMaxFiles)
        std::abort();
    std::vector<DamagedSector> damaged;
    ScanSectors(source, header, damaged, [&](int position, const uint8_t*, int length) {
        if (position < 1 || position > header.sectors || length < 0 || length > kSectorData)
            std::abort();
    });
    for (const DamagedSector& d : damaged)
        if (d.position < 1 || d.position > header.sectors + header.level || d.row < 0 || d.row >= std::max(1, int(header.level)))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size >= kSectorSize) {
        const int length = CheckSector(data);
        if (length > kSectorData)
            std::abort();
        const Header h = DecodeHeader(data);
        (void)HeaderIsConsistent(h);
        (void)IdentityCheck(h);
    }
    if (size >= 12 && (data[0] & 3) == 3) {
        // A consistent header from a few bytes, then sealed sectors of the input (possibly too few).
        Header h;
        h.level = uint8_t(data[1] % (kMaxLevel + 1));
        h.sourceSize = uint32_t(data[2] | data[3] << 8 | data[4] << 16) % 8000000u;
        const int per = DataSectorsPerVolume(h.level);
        const int64_t total = TotalDataSectors(h.sourceSize);
        h.count = uint16_t(std::max<int64_t>(1, (total + per - 1) / per));
        h.groups = uint16_t((h.count + kGroupSize - 1) / kGroupSize);
        h.kind = data[5] & 1;
        h.index = uint16_t(data[6] % (h.kind ? h.groups : h.count));
        const int n = ExpectedSectors(h.sourceSize, h.count, h.level, h.kind, h.index);
        if (n < 0)
            return 0;
        h.sectors = uint16_t(n);
        const std::size_t want = std::size_t(n + h.level + 2);
        const std::size_t have = std::min(want, (size - 8) / 16 + 1);
        std::vector<uint8_t> file(have * kSectorSize, 0);
        EncodeHeader(h, file.data());
        for (std::size_t i = 1; i < have; ++i) {
            uint8_t* s = file.data() + i * kSectorSize;
            const uint8_t* from = data + 8 + (i - 1) * 16;
            std::memcpy(s, from, 16);
            if (from[0] == 0xEE)
                continue; // left unsealed: a damaged sector
            SealSector(s, (from[1] | from[2] << 8) % (kSectorData + 1));
        }
        if (have == want)
            EncodeHeader(h, file.data() + (have - 1) * kSectorSize);
        Scan(file.data(), file.size());
        return 0;
    }
    if (size == 0 || (data[0] & 1) == 0) {
        Scan(data, size);
        return 0;
    }
    // Sealed: every 512-byte block sealed with the length its own bytes 508-509 name (mod 501); the
    // first and last blocks as headers.
    std::vector<uint8_t> sealed(data + 1, data + size);
    sealed.resize(sealed.size() / kSectorSize * kSectorSize);
    const std::size_t sectors = sealed.size() / kSectorSize;
    for (std::size_t i = 0; i < sectors; ++i) {
        uint8_t* s = sealed.data() + i * kSectorSize;
        const int length = (i == 0 || i + 1 == sectors) ? kSectorData : (s[508] | (s[509] << 8)) % (kSectorData + 1);
        SealSector(s, length);
    }
    Scan(sealed.data(), sealed.size());
    return 0;
}
