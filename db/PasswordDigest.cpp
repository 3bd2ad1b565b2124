/*
 * Hashes a password into 32 hexadecimal digits. The text becomes code page 1250 bytes, which four
 * passes of one table-driven CRC read in full, each with its own seed, and each result fills eight
 * digits.
 */
#include "PasswordDigest.h"

#include "Cp1250.h"

#include <array>
#include <cstdio>

namespace {

// The reflected CRC-32 table of polynomial 0xEDB88320.
const std::array<std::uint32_t, 256>& CrcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

unsigned char PasswordDigestSeed(int pass)
{
    return static_cast<unsigned char>(0x17 + 0x3D * pass);
}

std::uint32_t CrcSeededPass(const unsigned char* bytes, int length, unsigned char seed)
{
    const auto& table = CrcTable();
    std::uint32_t crc = 0;
    // Empty input leaves crc at 0, so an empty password gives 32 zeros.
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(bytes[i] ^ (crc & 0xFF) ^ seed) & 0xFF];
    return crc;
}

char* MakePasswordDigest(char* out, const unsigned char* bytes, int length)
{
    // Each snprintf writes eight digits, zero-padded to keep the width, and a terminator that the
    // next pass overwrites: pass 1 starts at out[8], where pass 0 ended.
    for (int pass = 0; pass < 4; ++pass)
        std::snprintf(out + 8 * pass, 9, "%08lx",
                      static_cast<unsigned long>(CrcSeededPass(bytes, length, PasswordDigestSeed(pass))));
    out[32] = '\0';
    return out;
}

QString MakePasswordDigest(const QString& password)
{
    const QByteArray bytes = Cp1250::FromUnicode(password);
    char out[33];
    MakePasswordDigest(out, reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    return QString::fromLatin1(out, 32);
}
