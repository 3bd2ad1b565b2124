#pragma once
// Helpers of the volume archive tests: a deterministic source file, a set written from it, sector
// damage and a byte-for-byte comparison.

#include "backup/VolumeFormat.h"
#include "backup/VolumeSetWriter.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace VolumeTest {

constexpr qint64 kVolumeBytes = qint64(2835) * 500; // a full volume at level 5

// The bytes of a zip as a quick archive packs a library's dump, before masking: the local header of an
// entry named "<library>.bak" (stored), then the content.
inline QByteArray LibraryZipBytes(const QString& library, const QByteArray& content)
{
    const QByteArray name = library.toUtf8() + ".bak";
    QByteArray bytes("PK\x03\x04", 4);
    bytes += QByteArray(22, '\0');
    bytes += char(name.size() & 0xFF);
    bytes += char(name.size() >> 8);
    bytes += QByteArray(2, '\0');
    return bytes + name + content;
}

inline QByteArray SourceBytes(qint64 size, quint32 seed = 7)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(gen.generate() & 0xFF);
    return bytes;
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Flips one byte inside a sector's data area (offset within the sector).
inline bool DamageSector(const QString& path, int position, int offset = 10)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(position) * 512 + offset))
        return false;
    char c = 0;
    if (f.read(&c, 1) != 1 || !f.seek(qint64(position) * 512 + offset))
        return false;
    c = char(c ^ 0x5A);
    return f.write(&c, 1) == 1;
}

// Replaces a file's sector with the given 512 bytes.
inline bool PutSector(const QString& path, int position, const uint8_t* sector)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(qint64(position) * 512) &&
           f.write(reinterpret_cast<const char*>(sector), 512) == 512;
}

inline bool GetSector(const QString& path, int position, uint8_t* sector)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.seek(qint64(position) * 512) &&
           f.read(reinterpret_cast<char*>(sector), 512) == 512;
}

} // namespace VolumeTest
