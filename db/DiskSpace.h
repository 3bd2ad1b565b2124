#pragma once
// The room a write may take on a disk: the free space less a reserve kept for the system, so that an
// unpacked archive or a downloaded file never fills the disk to the last byte.

#include <QString>

namespace DiskSpace {

constexpr qint64 kReserveBytes = qint64(64) << 20;

// The bytes a file may still take in the folder: its free space less the reserve (never below 0); -1 when
// the free space cannot be read.
qint64 UsableBytes(const QString& folder);

} // namespace DiskSpace
