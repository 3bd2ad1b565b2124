#pragma once
// Secrets kept in the program's files (the SQL login's password in the INI file and the like) are never
// stored in clear: they are encrypted with AES-256-GCM under a key kept in a file readable by the user
// only (mode 0600) beside the INI file.
//
// The key file is made by the first Protect that finds none, written in full under a temporary name and
// then linked into place, so another process never sees a part of it and a crash leaves no short key.
// Reading a protected value never makes a key: a missing key means the stored values cannot be read,
// and that is said (LastError, and a line in the program's log). A key file that belongs to another
// user, can be read by others or is not a plain file is refused.

#include <QString>

namespace VeySecret {

// Protected form of a text: "enc1:" followed by base64 of nonce, cipher text and tag. Empty stays empty.
// Empty also when the key cannot be read or made: a caller never stores that in place of a value (the
// reason is in LastError).
QString Protect(const QString& clear);

// Reads a stored value. A value in the protected form is decrypted (false when it cannot be); any
// other value is taken as clear text and wasClear is set, so that the caller writes it back protected.
// On false the stored value must be kept as it is: it is readable again once the right key is back.
bool Unprotect(const QString& stored, QString& clear, bool* wasClear = nullptr);

// Why the last Protect or Unprotect failed, as a text for the user (empty after a success).
QString LastError();

bool IsProtected(const QString& stored);

// AES-256-GCM with a 32-byte key: Seal gives nonce, cipher text and tag in one array (empty on
// failure); Open checks the tag and gives the text back (false when the key or data do not match).
QByteArray Seal(const QByteArray& key, const QByteArray& plain);
bool Open(const QByteArray& key, const QByteArray& sealed, QByteArray& plain);

// The key file; another path for tests. An empty path returns to the standard one.
QString KeyFilePath();
void SetKeyFilePath(const QString& path);

} // namespace VeySecret
