#pragma once
// Passwords for new server logins are sent as SCRAM-SHA-256 verifiers made here, so that the password
// itself never travels in a statement text (and never lands in the server's log with a failed one).

#include <QString>

namespace ScramVerifier {

// "SCRAM-SHA-256$4096:<salt>$<StoredKey>:<ServerKey>" of a password; empty when it cannot be made.
QString Make(const QString& password);

// The password as the server prepares it before hashing (SASLprep): non-ASCII spaces become blanks,
// characters mapped to nothing are dropped, the text is normalised (NFKC); a text holding prohibited
// characters is used as it is.
QByteArray Prepare(const QString& password);

} // namespace ScramVerifier
