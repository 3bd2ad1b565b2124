#pragma once
// Secrets kept in the library's database (the Z39.50 servers' passwords in SERVER.SRV_PASS) must be
// readable on every workstation, so the per-machine key of VeySecret cannot protect them. They are
// encrypted with AES-256-GCM under the library's own key, a random key kept in the table PARAM (row
// SharedSecret::kKeyParamId) and created by the first workstation that needs it. The protected form keeps
// the value out of the table that holds it (its lists, exports and logged statements); it is no defence
// against someone who can read the whole database with the program's login.

#include <QString>

class CSQLConnection;

namespace SharedSecret {

// The PARAM row that holds the library's key (PAR_CHR: base64 of 32 bytes).
constexpr int kKeyParamId = 100;

// Protected form of a text: "lib1:" followed by base64 of nonce, cipher text and tag. Empty stays
// empty. False (and stored empty) when the key cannot be read or created.
bool Protect(CSQLConnection* connection, const QString& clear, QString& stored);

// Reads a stored value. A value in the protected form is decrypted (false when it cannot be); any other
// value is taken as clear text and wasClear is set, so that the caller writes it back protected.
bool Unprotect(CSQLConnection* connection, const QString& stored, QString& clear, bool* wasClear = nullptr);

bool IsProtected(const QString& stored);

} // namespace SharedSecret
