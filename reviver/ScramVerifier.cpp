/*
 * Computes the text a PostgreSQL server stores for a SCRAM login from a clear password. Make draws
 * a salt, has the password normalised by Prepare, stretches it with PBKDF2 and derives the two
 * keys that go into the result. The server must prepare a password typed later in the same way, so
 * a change in Prepare can make logins fail for passwords with non-ASCII characters.
 */
#include "ScramVerifier.h"

#include <QList>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace ScramVerifier {
namespace {

bool IsNonAsciiSpace(char32_t c)
{
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool MapsToNothing(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || (c >= 0x200B && c <= 0x200D) ||
           c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

bool IsProhibited(char32_t c)
{
    // The mask test catches the last two code points of each plane, such as U+FFFE and U+1FFFF.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) ||
           (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || (c >= 0xD800 && c <= 0xDFFF) ||
           (c >= 0xF0000) || (c >= 0x2FF0 && c <= 0x2FFB) || (c >= 0x200E && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x206A && c <= 0x206F) || c == 0x0340 || c == 0x0341 ||
           (c >= 0xFFF9 && c <= 0xFFFD) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

QByteArray Hmac(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
         size_t(data.size()), out, &len);
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

} // namespace

QByteArray Prepare(const QString& password)
{
    bool ascii = true;
    for (QChar ch : password)
        if (ch.unicode() >= 0x80)
            ascii = false;
    // Plain ASCII skips the tables, so even control characters stay in such a password.
    if (ascii)
        return password.toUtf8();
    QString mapped;
    // Works on whole code points, because characters above U+FFFF take two QChars. For example,
    // "a", U+00A0, "b", U+00AD becomes "a b".
    for (char32_t c : password.toUcs4()) {
        if (MapsToNothing(c))
            continue;
        if (IsNonAsciiSpace(c))
            c = U' ';
        mapped += QString::fromUcs4(&c, 1);
    }
    const QString normal = mapped.normalized(QString::NormalizationForm_KC);
    // Checked after mapping and normalisation, but the fallback returns the untouched password,
    // not the mapped text.
    for (char32_t c : normal.toUcs4())
        if (IsProhibited(c))
            return password.toUtf8();
    return normal.toUtf8();
}

QString Make(const QString& password)
{
    constexpr int kIterations = 4096;
    unsigned char salt[16];
    // A fresh salt makes each call give a different verifier for the same password, so two results
    // cannot be compared as texts.
    if (RAND_bytes(salt, sizeof(salt)) != 1)
        return QString();
    const QByteArray prepared = Prepare(password);
    unsigned char salted[SHA256_DIGEST_LENGTH];
    if (PKCS5_PBKDF2_HMAC(prepared.constData(), int(prepared.size()), salt, sizeof(salt), kIterations, EVP_sha256(),
                          sizeof(salted), salted) != 1)
        return QString();
    const QByteArray saltedKey(reinterpret_cast<const char*>(salted), sizeof(salted));
    // Both labels are fixed by the SCRAM standard and go in without a closing zero byte; any
    // change makes the verifier useless.
    const QByteArray clientKey = Hmac(saltedKey, QByteArrayLiteral("Client Key"));
    unsigned char stored[SHA256_DIGEST_LENGTH];
    // Only the hash of the client key is kept, so the key itself does not appear in the verifier.
    SHA256(reinterpret_cast<const unsigned char*>(clientKey.constData()), size_t(clientKey.size()), stored);
    const QByteArray serverKey = Hmac(saltedKey, QByteArrayLiteral("Server Key"));
    // The 16-byte salt becomes 24 Base64 characters and each 32-byte key 44, so the whole text has
    // 133 characters.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(kIterations)
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(salt), sizeof(salt)).toBase64()),
             QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(stored), sizeof(stored)).toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

} // namespace ScramVerifier
