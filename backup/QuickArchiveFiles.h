#pragma once
// The quick archive files of a folder, for the management dialog and the wizards: the listing (newest
// first), the row texts, the checksum test against the name, and the folder's access check.

#include <QDateTime>
#include <QList>
#include <QString>

struct QuickArchiveFile {
    QString name;          // "vey" + version + checksum + ".bkc"
    qint64 size = 0;
    QDateTime modified;    // local last-write time
    QString versionText;   // "2.27"
    quint32 checksum = 0;  // from the name
};

namespace QuickArchiveFiles {

// Every "vey???????????.bkc" file of the folder whose name reads as a quick archive, newest first.
// searchError is set when the folder cannot be listed.
QList<QuickArchiveFile> List(const QString& folder, bool* searchError = nullptr);
// "%4d-%02d-%02d, %02d:%02d:%02d".
QString DateText(const QDateTime& time);
// "%I64d kb".
QString SizeText(qint64 bytes);
// Whole megabytes as "%1 MB", and "mniej niż 1 MB" below one: a few hundred kilobytes never read as
// "0 MB".
QString MegabytesText(qint64 bytes);
// "0x" and the eight checksum digits of the name.
QString ChecksumText(const QString& name);
// The restore list's status of the archive of that name in the folder: "niesprawdzone" when its backup
// marked it as not checked (or as one the program does not restore), else "???" (not tested yet).
QString StatusText(const QString& folder, const QString& name);
// True when the file's stored bytes have the checksum its name carries.
bool Test(const QString& path, quint32 expected);
// The database whose dump the quick archive holds, as its zip entry names it ("<database>.bak", the first
// entry's name in its local header, read without unpacking); empty when the file does not tell it (too
// short, damaged, no such entry).
QString Library(const QString& path);
// True when the folder exists and its permission bits give the user reading, writing and entering (a
// read-only folder is refused also for root), and it is none of the system's own folders.
bool HasFullAccess(const QString& folder);

} // namespace QuickArchiveFiles
