#include "SharedSecret.h"

#include "CSQLConnection.h"
#include "CSQLQuery.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace SharedSecret {
namespace {

const char kPrefix[] = "lib1:";
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

bool ReadKey(CSQLQuery& q, QByteArray& key)
{
    QString text;
    int noRow = 1;
    if (!q.ExecScalarString(text, &noRow, QStringLiteral("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = %1").arg(kKeyParamId)) ||
        noRow)
        return false;
    key = QByteArray::fromBase64(text.trimmed().toLatin1());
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
    q.Execute(QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (%1, 0, '%2') "
                             "ON CONFLICT (PAR_ID) DO NOTHING")
                  .arg(kKeyParamId)
                  .arg(QString::fromLatin1(fresh)));
    q.Close();
    return ReadKey(q, key);
}

} // namespace

bool IsProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

bool Protect(CSQLConnection* connection, const QString& clear, QString& stored)
{
    stored.clear();
    if (clear.isEmpty())
        return true;
    QByteArray key;
    if (!LoadKey(connection, key))
        return false;
    const QByteArray plain = clear.toUtf8();
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, kNonceLen) != 1)
        return false;
    QByteArray out(kNonceLen + plain.size() + kTagLen, '\0');
    memcpy(out.data(), nonce, kNonceLen);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int fin = 0;
    bool ok = ctx &&
              EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.constData()), nonce) == 1 &&
              EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()) + kNonceLen, &len,
                                reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + kNonceLen + len, &fin) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, out.data() + kNonceLen + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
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
        if (wasClear)
            *wasClear = !stored.isEmpty();
        return true;
    }
    const QByteArray data = QByteArray::fromBase64(stored.mid(int(sizeof kPrefix) - 1).toLatin1());
    if (data.size() < kNonceLen + kTagLen)
        return false;
    QByteArray key;
    if (!LoadKey(connection, key))
        return false;
    const int plainLen = int(data.size()) - kNonceLen - kTagLen;
    QByteArray plain(plainLen, '\0');
    QByteArray tag = data.mid(kNonceLen + plainLen, kTagLen);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int fin = 0;
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(data.constData())) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(data.constData()) + kNonceLen, plainLen) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    clear = QString::fromUtf8(plain);
    return true;
}

} // namespace SharedSecret
