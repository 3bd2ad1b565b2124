#pragma once
// The setup program's settings and its access to a product's INI file ("VEYLumetra.ini" or
// "Corva2000.ini" in the configuration folder).
//
//   [Reviver] "AdminLogin"  the server administrator tried first on the create road and by mode 10
//                           (default "postgres", the administrator of a PostgreSQL server)
//   [Reviver] "AdminPasswd" its password, protected (default empty: then no automatic attempt)
//   [Reviver] "OpacPasswd"  the web-catalogue login's password, protected, shared by both products
//   [MSSQL] "FallbackPasswd" in the product's INI file: the configured password of the program login,
//                           protected; the main program tries it when its stored password is refused
// These keys live in VEYLumetra.ini, except "FallbackPasswd", which each product keeps in its own file.
// A protected key found in clear text is read and written back protected.

#include <QString>

namespace ReviverSettings {

QString IniPath(const QString& appName);
QString ReadIniString(const QString& appName, const QString& section, const QString& key);
// Writes a key; false when the file cannot be written.
bool WriteIniString(const QString& appName, const QString& section, const QString& key, const QString& value);
bool RemoveIniKey(const QString& appName, const QString& section, const QString& key);

// A protected value in clear ("" when missing or unreadable); a clear stored value is rewritten protected.
QString ReadProtected(const QString& appName, const QString& section, const QString& key);
bool WriteProtected(const QString& appName, const QString& section, const QString& key, const QString& clear);

QString AdminLogin();
QString AdminPassword();
QString OpacPassword();
QString ProgramPassword(const QString& appName);

// The configured program password; when none is configured a random one is made and stored (protected),
// so that a program login is never created without a password. Empty only when it cannot be stored.
QString EnsureProgramPassword(const QString& appName);

} // namespace ReviverSettings
