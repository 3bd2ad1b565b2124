#pragma once
// Secrets kept in the program's files (the SQL login's password in the INI file and the like) are never
// stored in clear: they are encrypted with AES-256-GCM under a key kept in a file readable by the user
// only (mode 0600) beside the INI file, created on first use.

#include <QString>

namespace VeySecret {

// Protected form of a text: "enc1:" followed by base64 of nonce, cipher text and tag. Empty stays empty.
QString Protect(const QString& clear);

// Reads a stored value. A value in the protected form is decrypted (false when it cannot be); any
// other value is taken as clear text and wasClear is set, so that the caller writes it back protected.
bool Unprotect(const QString& stored, QString& clear, bool* wasClear = nullptr);

bool IsProtected(const QString& stored);

// AES-256-GCM with a 32-byte key: Seal gives nonce, cipher text and tag in one array (empty on
// failure); Open checks the tag and gives the text back (false when the key or data do not match).
QByteArray Seal(const QByteArray& key, const QByteArray& plain);
bool Open(const QByteArray& key, const QByteArray& sealed, QByteArray& plain);

// The key file; another path for tests. An empty path returns to the standard one.
QString KeyFilePath();
void SetKeyFilePath(const QString& path);

} // namespace VeySecret
