#include "PasswordVerifier.h"

#include "SqlStatement.h"

#include <libpq-fe.h>
#include <openssl/crypto.h>

namespace PasswordVerifier {

QString Clause(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral(" PASSWORD NULL");
    // The verifier is made by the server's own client library, which prepares the password exactly as a
    // login does. libpq wants a connection object only to hold its error text: this one never connects
    // (its option text is refused before any connection is tried).
    PGconn* holder = PQconnectStart("vey_no_connection=1");
    if (!holder)
        return QString();
    QByteArray clear = password.toUtf8();
    char* made = PQencryptPasswordConn(holder, clear.constData(), "", "scram-sha-256");
    OPENSSL_cleanse(clear.data(), size_t(clear.size()));
    PQfinish(holder);
    if (!made)
        return QString();
    const QString verifier = QString::fromLatin1(made);
    PQfreemem(made);
    return QStringLiteral(" PASSWORD ") + Sql::QuoteLiteral(verifier);
}

} // namespace PasswordVerifier
