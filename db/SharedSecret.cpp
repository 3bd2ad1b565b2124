/*
 * Encrypts texts under one key that lives in the PARAM table and decrypts them wherever that
 * database can be reached. Protect and Unprotect both get the key through LoadKey, which reads its
 * row and, when that gives no valid key, inserts a random one and reads again. On the way back the
 * prefix decides: a value without it is returned as clear text and the key is not loaded. Nothing
 * is cached, so the key is read anew whenever it is needed.
 */
#include "SharedSecret.h"

#include "CSQLConnection.h"
#include "CSQLQuery.h"
#include "VeySecret.h"

#include <QByteArray>

#include <openssl/rand.h>


namespace SharedSecret {
namespace {

const char kPrefix[] = "lib1:";
constexpr int kKeyLen = 32;

bool ReadKey(CSQLQuery& q, QByteArray& key)
{
    QString text;
    int noRow = 1;
    if (!q.ExecScalarString(text, &noRow, QStringLiteral("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = %1").arg(kKeyParamId)) ||
        noRow)
        return false;
    key = QByteArray::fromBase64(text.trimmed().toLatin1());
    // fromBase64 skips characters it does not know instead of failing, so this length check is
    // what rejects a damaged or shortened key.
    return key.size() == kKeyLen;
}

// The library's key; the first workstation that needs one creates it. Two workstations creating it at
// once both end with the row that was inserted first.
bool LoadKey(CSQLConnection* connection, QByteArray& key)
{
    if (!connection)
        return false;
    CSQLQuery q;
    q.SetConnection(connection);
    if (ReadKey(q, key))
        return true;
    unsigned char raw[kKeyLen];
    if (RAND_bytes(raw, kKeyLen) != 1)
        return false;
    const QByteArray fresh = QByteArray(reinterpret_cast<const char*>(raw), kKeyLen).toBase64();
    // The text is base64 made here: nothing of a user's reaches the statement.
    const bool stored = q.Execute(QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (%1, 0, '%2') "
                                                 "ON CONFLICT (PAR_ID) DO NOTHING")
                                      .arg(QString::number(kKeyParamId), QString::fromLatin1(fresh)));
    q.Close();
    // A row that exists but holds no valid key is left alone by the insert, so this second read
    // fails too and the caller gets false.
    return stored && ReadKey(q, key);
}

} // namespace

bool IsProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

bool Protect(CSQLConnection* connection, const QString& clear, QString& stored)
{
    stored.clear();
    // Returns before the key is loaded, so an empty text succeeds even with a null connection.
    if (clear.isEmpty())
        return true;
    QByteArray key;
    if (!LoadKey(connection, key))
        return false;
    const QByteArray out = VeySecret::Seal(key, clear.toUtf8());
    if (out.isEmpty())
        return false;
    stored = QLatin1String(kPrefix) + QString::fromLatin1(out.toBase64());
    return true;
}

bool Unprotect(CSQLConnection* connection, const QString& stored, QString& clear, bool* wasClear)
{
    if (wasClear)
        *wasClear = false;
    clear.clear();
    if (!IsProtected(stored)) {
        clear = stored;
        // An empty value is not reported as clear: there is nothing to write back protected.
        if (wasClear)
            *wasClear = !stored.isEmpty();
        return true;
    }
    QByteArray key;
    if (!LoadKey(connection, key))
        return false;
    QByteArray plain;
    // sizeof counts the closing zero of kPrefix, hence the minus one: 6 - 1 = 5 characters are cut
    // off.
    if (!VeySecret::Open(key, QByteArray::fromBase64(stored.mid(int(sizeof kPrefix) - 1).toLatin1()), plain))
        return false;
    clear = QString::fromUtf8(plain);
    return true;
}

} // namespace SharedSecret
