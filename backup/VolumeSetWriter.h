#pragma once
// Writes a volume set of a source file into a folder: data volumes with their vertical parity and one
// group parity file per five volumes, named as the engine reads them. Used to make sets for tests and
// tools; the set is made in memory, so it suits files of tens of megabytes.

#include "VolumeFormat.h"

#include <QString>

struct VolumeSetOptions {
    QChar letter = QLatin1Char('v');
    int level = 5;
    int programVersion = 1600;
    int schemaVersion = 227;
    int formatVersion = 200;
    QString identifier = QStringLiteral("0123456789");
};

// 0 on success; -1 the source cannot be read or is too large; -2 the set needs more than 100 files;
// -3 a file cannot be written. fileCount gets the number of files written.
int WriteVolumeSet(const QString& sourcePath, const QString& folder, const VolumeSetOptions& options,
                   int* fileCount = nullptr);
