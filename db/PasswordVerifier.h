#pragma once
// The password of a server login as the server keeps it: a SCRAM-SHA-256 verifier, so that the clear
// password never travels in a statement (a server that logs its statements would keep it).

#include <QString>

namespace PasswordVerifier {

// " PASSWORD '<verifier>'" for CREATE ROLE / ALTER ROLE, " PASSWORD NULL" for an empty password; empty
// when the verifier could not be made.
QString Clause(const QString& password);

} // namespace PasswordVerifier
