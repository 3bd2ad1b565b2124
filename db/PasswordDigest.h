#pragma once
// The digest of readers' web-catalogue passwords (uCZYTL.HASLO): four CRC-32 passes over the password's
// bytes in code page 1250, each mixing its own seed byte into every input byte, written as 32 lower-case
// hexadecimal digits without any prefix. The web catalogue and stored data compare these texts, so the
// algorithm, the seeds and the byte form of the text must never change.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The seed of pass 0..3: 0x17 + 0x3D * pass (0x17, 0x54, 0x91, 0xCE). The same in every deliverable.
unsigned char PasswordDigestSeed(int pass);

// One pass: crc = 0; for each byte b: crc = (crc >> 8) ^ table[(b ^ crc ^ seed) & 0xFF]; no inversions.
std::uint32_t CrcSeededPass(const unsigned char* bytes, int length, unsigned char seed);

// Writes the 32 digits and a terminator into out (at least 33 characters) and returns out.
char* MakePasswordDigest(char* out, const unsigned char* bytes, int length);

// The digest of a password as typed: its code page 1250 bytes.
QString MakePasswordDigest(const QString& password);
