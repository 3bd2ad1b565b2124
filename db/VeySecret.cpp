#include "VeySecret.h"

#include "AppPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeySecret {
namespace {

const char kPrefix[] = "enc1:";
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

QMutex g_lock;
QString g_keyPath;

// Reads the key, creating it (mode 0600) when missing.
bool LoadKey(QByteArray& key)
{
    QMutexLocker lock(&g_lock);
    const QString path = g_keyPath.isEmpty() ? VeyPaths::ConfigFolder() + QStringLiteral("/VEYLumetra.key") : g_keyPath;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        key = QByteArray::fromBase64(f.readAll().trimmed());
        return key.size() == kKeyLen;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    unsigned char raw[kKeyLen];
    if (RAND_bytes(raw, kKeyLen) != 1)
        return false;
    key = QByteArray(reinterpret_cast<const char*>(raw), kKeyLen);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process made it first: use theirs.
        QFile again(path);
        if (!again.open(QIODevice::ReadOnly))
            return false;
        key = QByteArray::fromBase64(again.readAll().trimmed());
        return key.size() == kKeyLen;
    }
    const QByteArray text = key.toBase64() + '\n';
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

} // namespace

QString KeyFilePath()
{
    QMutexLocker lock(&g_lock);
    return g_keyPath.isEmpty() ? VeyPaths::ConfigFolder() + QStringLiteral("/VEYLumetra.key") : g_keyPath;
}

void SetKeyFilePath(const QString& path)
{
    QMutexLocker lock(&g_lock);
    g_keyPath = path;
}

bool IsProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

QByteArray Seal(const QByteArray& key, const QByteArray& plain)
{
    if (key.size() != kKeyLen)
        return QByteArray();
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, kNonceLen) != 1)
        return QByteArray();
    QByteArray out(kNonceLen + plain.size() + kTagLen, '\0');
    memcpy(out.data(), nonce, kNonceLen);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int fin = 0;
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           nonce) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()) + kNonceLen, &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + kNonceLen + len, &fin) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, out.data() + kNonceLen + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out : QByteArray();
}

bool Open(const QByteArray& key, const QByteArray& sealed, QByteArray& plain)
{
    plain.clear();
    if (key.size() != kKeyLen || sealed.size() < kNonceLen + kTagLen)
        return false;
    const int plainLen = int(sealed.size()) - kNonceLen - kTagLen;
    QByteArray out(plainLen, '\0');
    QByteArray tag = sealed.mid(kNonceLen + plainLen, kTagLen);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int fin = 0;
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(sealed.constData())) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(sealed.constData()) + kNonceLen, plainLen) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    plain = out;
    return true;
}

QString Protect(const QString& clear)
{
    if (clear.isEmpty())
        return QString();
    QByteArray key;
    if (!LoadKey(key))
        return QString();
    const QByteArray sealed = Seal(key, clear.toUtf8());
    if (sealed.isEmpty())
        return QString();
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

bool Unprotect(const QString& stored, QString& clear, bool* wasClear)
{
    if (wasClear)
        *wasClear = false;
    if (!IsProtected(stored)) {
        clear = stored;
        if (wasClear)
            *wasClear = !stored.isEmpty();
        return true;
    }
    clear.clear();
    QByteArray key;
    if (!LoadKey(key))
        return false;
    QByteArray plain;
    if (!Open(key, QByteArray::fromBase64(stored.mid(int(sizeof kPrefix) - 1).toLatin1()), plain))
        return false;
    clear = QString::fromUtf8(plain);
    return true;
}

} // namespace VeySecret
