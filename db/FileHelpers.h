#pragma once
// File and environment helpers that need no windows. The pickers, opening a document and the date
// controls are in ui/UiHelpers.h.

#include <QString>

// True when the path names an existing file that can be opened for reading (a folder, a missing file,
// an empty path or a file without read access give false). The file is closed at once; a failed close
// shows "FileExists::CloseHandle ERR" and still gives true.
bool FileExists(const QString& path);

// The value of a process environment variable; "" when it is not set or longer than 4096 characters.
QString GetEnvVar(const QString& name);
