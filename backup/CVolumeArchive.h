#pragma once
// The archive engine: tests, joins and repairs multi-volume archives (files of 512-byte sectors with
// vertical parity in every volume and one group parity file per five volumes), copies their volumes
// from removable media and folders into the work folder, packs and unpacks the backup zip, and writes,
// reads and checks quick archive files. A plain class: the wizards give it a progress sink and show
// their own windows; its few message boxes go through VeyMessageBox.
//
// Every file the engine creates is readable and writable by its owner only (mode 0600): backups hold
// the whole database, and the quick archive's masking is not protection.

#include "VolumeFormat.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QFile;

#include <functional>
#include <stdexcept>
#include <vector>

// Progress of a long operation. The engine calls it from the thread it runs on; a window's adapter
// forwards to its bar through queued calls.
class IArchiveProgress {
public:
    virtual ~IArchiveProgress() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void StepIt() = 0;
};

// Moves the bar of a run that has one.
inline void SetProgressPos(IArchiveProgress* progress, int pos)
{
    if (progress)
        progress->SetPos(pos);
}

// The parameters of one archive run (the engine takes the application name and the versions; the
// backup and restore runs and the wizards the rest). Copied whole by assignment.
struct CVolumeArchiveParams {
    virtual ~CVolumeArchiveParams() = default;
    QString fastPath;                  // quick archive folder (".bkc" files), ends with "/"
    QString localPath;                 // INI [Archiwizacja] "LocalPath"
    QString databaseName;              // the main database
    QString webCatalogueName = QStringLiteral("VEYOpac");
    QString appName = QStringLiteral("VEYLumetra");
    QString archivePrefix = QStringLiteral("vey"); // first part of quick archive file names
    QString dataSource = QStringLiteral("VEY2000");
    QString tempFolder;                // the working folder's "TEMP/"
    int programVersion = 1600;
    int schemaVersion = 227;
    QString sqlUser;                   // the program's login
    QString sqlPassword;
};

// The zip layer's failure to create or open the archive file or the extracted file.
class ArchiveFileException : public std::runtime_error {
public:
    ArchiveFileException(const QString& path, const QString& reason)
        : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), m_path(path) {}
    QString m_path;
};

// One entry of the scan table: entry 0 holds the set's values, 1..count the data volumes, then the group
// parity files.
struct VolumeEntry {
    QString name;
    int index = 0;
    int count = 0;
    int level = 0;
    int groups = 0;
    int kind = 0;
    int group = 0;
    int sectors = 0;    // n; -1 when no valid size was found
    qint64 size = -1;   // source size; -1 unknown
    int error = 0;      // 0 good, > 0 damaged sectors, -1 missing, -2 header unreadable
    std::vector<VolumeFormat::DamagedSector> damaged;
};

class CVolumeArchive {
public:
    static constexpr int kEntries = 101;
    static constexpr unsigned char kQuickArchiveMask = 0xA5;

    explicit CVolumeArchive(const CVolumeArchiveParams& params = CVolumeArchiveParams());
    virtual ~CVolumeArchive();

    // ---- Set-up ----
    void SetWorkFolder(const QString& folder);
    const QString& WorkFolder() const { return m_workPath; }
    void SetVersions(int format, int programVersion, int schemaVersion);
    // The run's parameters (the wizard gives the engine its copy).
    const CVolumeArchiveParams& Params() const { return m_params; }
    void SetParams(const CVolumeArchiveParams& params) { m_params = params; }
    int SetProgressCtrl(IArchiveProgress* progress) { m_progress = progress; return 1; }
    int ClearProgressCtrl() { m_progress = nullptr; return 1; }
    // The vertical level written into new sets (5 by default).
    int m_nVerticalLevel = 5;
    // The set's identifier, ten digits ("0123456789" until a header gives one).
    QString Identifier() const { return QString::fromLatin1(m_identifier, 10); }
    void SetIdentifier(const QString& digits);

    // ---- Volume sets ----
    // mode 1 tests every volume and group parity file; mode 0 joins the data volumes into the work
    // folder's file outName. 0; -6 the output cannot be created; -33 a volume of another set; -7 (join)
    // the set has missing files or damaged sectors, so the output is incomplete.
    int TestArchive(const QString& prefix, const QString& outName, int mode);
    int JoinArchive(const QString& prefix, const QString& outName) { return TestArchive(prefix, outName, 0); }
    // Reads a file's header and compares it with the engine's values; see the .cpp for the results.
    int ReadVolumeHeader(const QString& path, int& schemaCmp, int& programCmp, int& formatCmp, int& idCmp, int first);

    // Repair after a test: the damaged sectors left (0 when all good) or a failed rebuild's result.
    int RepairArchive();
    int RepairSectorFromGroup(int entry, int position);
    int RepairSectorFromVolume(int entry, int position);
    int RebuildVolume(int entry);

    // Counters and table of the last scan.
    int m_nVolumesFound = 0;
    int m_nParityFound = 0;
    int m_nMissing = 0;
    int m_nDamaged = 0;
    qint64 m_nTotalSectors = 0;
    VolumeEntry m_entries[kEntries];

    // ---- Copying volumes (removable media are folders mounted by the system) ----
    // The folder where the removable medium is mounted; the floppy copy reads from it.
    void SetRemovableMediaFolder(const QString& folder) { m_mediaFolder = folder; }
    int CopyVolumesFromFloppies();
    int CopyVolumesFromFolder(const QString& folder);
    // The buffered copy (mode 1 medium, 3 folder): the read errors ignored or skipped, or < 0.
    int CopyFile(const QString& source, const QString& destination, int mode);
    // Answers to the read-error question: 1 retry, 2 cancel, 3 skip the disk, 4 ignore, 5 ignore all.
    // Defaults to the dialog "Odczyt z dyskietki".
    std::function<int()> m_readErrorPrompt;
    // Where the engine's messages go (unset: VeyMessageBox). A window whose worker thread runs the engine
    // sets it, so that they are shown on the window's thread.
    std::function<int(const QString& text, unsigned flags)> m_notify;
    int Message(const QString& text, unsigned flags) const;

protected:
    // One read of the buffered copy (a failing medium answers -1).
    virtual qint64 ReadBlock(QFile& file, char* data, qint64 size);

public:

    // ---- Zip ----
    // level: the deflate level (9 by default); 0 stores the file as it is (a file compressed already).
    int Pack(const QString& filePath, const QString& folder, const QString& zipName, IArchiveProgress* progress,
             int level = 9);
    // The unpacked file may not pass m_unpackLimit bytes, or when it is 0 the free space of the destination
    // less a reserve: an entry that declares more is refused, and the unpacking stops when the bytes
    // actually written pass it, whatever the entry's header claims. The first entry is written as
    // destFolder/rozpakowane.bak (m_unpackedPath), whatever the archive names it.
    int Unpack(const QString& destFolder, const QString& zipPath, IArchiveProgress* progress);
    QString m_unpackedPath;
    qint64 m_unpackLimit = 0;
    static qint64 GetFreeBytes(const QString& rootPath);
    static qint64 GetFreeKilobytes(const QString& path);

    // ---- Quick archives ----
    int MaskCopy(const QString& sourcePath, const QString& suffix, quint32& checksum, IArchiveProgress* progress);
    static int FileCrc32(const QString& path, quint32& checksum, IArchiveProgress* progress);
    // "vey" + three schema digits + eight upper-case hex digits + ".bkc".
    static QString QuickArchiveName(const QString& prefix, const QString& versionDigits, quint32 checksum);
    // Reads a quick archive's name ("vey???????????.bkc" with digits and hex digits where they belong).
    static bool ParseQuickArchiveName(const QString& name, QString* versionText, quint32* checksum);

    // Creates a file for writing with mode 0600 (truncated).
    static bool CreatePrivateFile(QFile& file);

    // ---- Files that could not be written ----
    // The system's error number of the last write of Pack, Unpack or MaskCopy that failed, and its file
    // (0 and empty when their last run wrote all it had to). Their half-written files are removed.
    int m_writeError = 0;
    QString m_writeErrorFile;
    // What a write refused in the folder tells the user: a full disk (or the user's quota) as such, any other
    // cause (a read-only disk, no right to write) with the system's own reason.
    static QString WriteFailureText(const QString& folder, int error);

private:
    void Log(const QString& text) const;
    QString VolumeName(QChar letter, int kind, int index) const;
    QString EntryPath(int entry) const { return m_workPath + m_entries[entry].name; }
    int GroupOf(int entry) const;
    int GroupMembers(int group) const;
    int LastVolumeSectors() const;
    int PositionLength(int entry, int position) const;
    bool IsLastVolume(int entry) const { return m_entries[entry].kind == 0 && entry == m_entries[0].count; }
    bool ReadEntryHeader(int entry, VolumeFormat::Header& header) const;
    int GroupRow(int entry, int position, uint8_t* sealed, int* failedReads);
    void RemoveDamaged(int entry, int position);
    void CompleteTable(int visitedVolumes);
    void ProgressRange(int low, int high);
    void ProgressStep();
    QChar VolumeLetter() const;
    // Reads a file's header against the set for a copy; the answer of the checks (see the .cpp).
    int CheckCopiedHeader(const QString& path, bool& first, bool& checks, bool medium);

    CVolumeArchiveParams m_params;
    QString m_workPath;
    QString m_mediaFolder;
    IArchiveProgress* m_progress = nullptr;
    char m_format[3] = {'2', '0', '0'};
    char m_program[3] = {'6', '0', '0'};
    char m_schema[3] = {'2', '2', '7'};
    char m_identifier[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
};
