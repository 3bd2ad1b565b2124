#pragma once
// Files that hold a copy of a database (backups, dumps before an update, archive files) are readable and
// writable by their owner only (mode 0600), whatever the process's umask says: they carry the readers'
// names and PESEL numbers. Every writer of such a file goes through these helpers.

#include <QFileDevice>
#include <QString>

class QFile;
class QProcess;

namespace PrivateFiles {

inline constexpr QFileDevice::Permissions kPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the file empty with mode 0600 (an existing one is emptied and its mode tightened) before another
// program writes into it. Refuses what is not a plain file (a link, a pipe, a device). False with the
// reason in error (and the system's error number in errno).
bool Prepare(const QString& path, QString* error = nullptr);

// Opens the file for writing the same way (created or emptied, mode 0600), for the program's own writers.
bool OpenForWriting(QFile& file, QString* error = nullptr);

// Makes every file the child process creates private to the user (umask 077), and ends the child when the
// program ends; call before start(), from a thread that waits for the child. passOn, when not -1, is a
// descriptor of this process (opened close-on-exec) that the child alone keeps across its start.
void RestrictChild(QProcess& process, int passOn = -1);

// Tightens an existing file to mode 0600, for a library that writes its own file (a zip archive
// written through a temporary file and renamed); false when the mode cannot be set.
bool Restrict(const QString& path);

// A new empty file of mode 0600 beside path, under a fresh name of its own (path + ".XXXXXX.part"), for a
// copy that is written before it takes its name. Empty, with the reason in error, when none can be made.
QString PrepareTemporary(const QString& path, QString* error = nullptr);

// Renames the file from to the name to unless a file of that name exists (then false with errno EEXIST,
// and from is left as it is); on a file system that cannot refuse in the rename, through a hard link, and
// on one without hard links either, over an empty placeholder made new under the name (a run killed in
// between leaves that empty file). False with errno set on any failure.
bool RenameWithoutReplacing(const QString& from, const QString& to);

// Gives the finished file temp its final name without replacing any file: path, or when a file of that
// name exists, path with "_2", "_3", ... before its extension. The name it now has; empty, with the
// reason in error, when it cannot be placed (temp is left as it is).
QString PlaceWithoutReplacing(const QString& temp, const QString& path, QString* error = nullptr);

} // namespace PrivateFiles
