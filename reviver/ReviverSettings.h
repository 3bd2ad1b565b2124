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
//   [MSSQL] "SSLMode"       in the product's INI file: the encryption of the data sources written for it,
//                           "prefer" (the default), "require", "verify-ca" or "verify-full"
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
// The same, false when a value is stored but cannot be read (the key is missing or another; the reason is
// written to the application's reviver.log and given by LastProtectedError). The value is left as it is.
bool ReadProtectedValue(const QString& appName, const QString& section, const QString& key, QString& clear);
bool WriteProtected(const QString& appName, const QString& section, const QString& key, const QString& clear);

QString AdminLogin();
// The SSL mode for the product's data sources; an unknown value is logged and read as "prefer".
QString SslMode(const QString& appName);
QString AdminPassword();
QString OpacPassword();
QString ProgramPassword(const QString& appName);

// The configured program password; when none is configured a random one is made and stored (protected),
// so that a program login is never created without a password. Empty when it cannot be stored, and when
// one is configured but cannot be read: that one is never replaced.
QString EnsureProgramPassword(const QString& appName);

// Why the last protected value could not be read or stored, as a text for the operator.
QString LastProtectedError();

} // namespace ReviverSettings
