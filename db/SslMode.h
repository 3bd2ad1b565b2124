#pragma once
// The encryption every link of the program to the database server must have: [MSSQL] "SSLMode" of the
// program's INI file. Only modes that encrypt when the server can are used ("allow" and "disable" are
// raised to "prefer": a setting never turns encryption off). A value that names no mode at all (a
// misspelling such as "verify_full") is never read as another one: the link is refused, with a log line.

#include <QString>

namespace SslMode {

// The configured mode in lower case; empty when none is set. A value that names no mode comes back as
// it stands with misspelt set (and a line in the log).
QString Configured(bool* misspelt = nullptr);
// True for the modes a link may use.
bool IsUsable(const QString& mode);
// The refusal of a link whose configured mode is misspelt.
QString MisspeltText(const QString& mode);

} // namespace SslMode
