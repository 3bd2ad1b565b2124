#pragma once
// The program's INI files (VEYLumetra.ini and the files of the other product lines) as settings objects.
//
// A file is read as the profile files it was made after: "[section]" lines, "key=value" lines whose value
// is the text after the "=" without outer blanks (and without one pair of outer double quotes), the last
// of equal keys counting (a save gives all of them the new value). Every other line (comments with ";"
// or "#", a byte-order mark, a line without "=") is no setting and stays where it is when the file is
// saved: a save changes only the lines of the keys set or removed, and adds new keys at the end of their
// section. A file at a link is neither read nor written (as the key file of the protected values is
// refused).
//
// Saving goes through QSettings: under its lock file, written whole under a temporary name and renamed
// into place, so a file that cannot be written (no room, no right, a link) keeps what it held.

#include <QSettings>
#include <QString>

#include <memory>

namespace VeyIni {

// The settings format of these files.
QSettings::Format Format();

// A settings object on the file.
std::unique_ptr<QSettings> Open(const QString& path);

// Sets (or, with remove, removes) one key ("section/key") and saves the file at once, through a settings
// object of its own: an earlier failure of another object does not make this one fail. Other objects on
// the same file see the change. False when the file could not be written.
bool Write(const QString& path, const QString& key, const QString& value);
bool Remove(const QString& path, const QString& key);

} // namespace VeyIni
