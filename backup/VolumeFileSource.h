/*
 * Lets the header reader and the scanner work on an already open QFile, turning sector positions
 * into byte offsets and treating a partial read or write as a failure.
 */
#pragma once
// A sector source over an open QFile.

#include "VolumeFormat.h"

#include <QFile>

class FileSectorSource : public VolumeFormat::SectorSource {
public:
    explicit FileSectorSource(QFile& file) : m_file(file) {}
    // Rounds down, so an incomplete sector at the end is not counted.
    int64_t SectorCount() const override { return m_file.size() / VolumeFormat::kSectorSize; }
    bool ReadSector(int64_t pos, uint8_t* sector) override
    {
        return pos >= 0 && m_file.seek(pos * VolumeFormat::kSectorSize) &&
               m_file.read(reinterpret_cast<char*>(sector), VolumeFormat::kSectorSize) == VolumeFormat::kSectorSize;
    }
    // Writes a sealed sector at a position.
    bool WriteSector(int64_t pos, const uint8_t* sector)
    {
        return m_file.seek(pos * VolumeFormat::kSectorSize) &&
               m_file.write(reinterpret_cast<const char*>(sector), VolumeFormat::kSectorSize) == VolumeFormat::kSectorSize;
    }

private:
    // Borrowed: the file must outlive this object.
    QFile& m_file;
};
