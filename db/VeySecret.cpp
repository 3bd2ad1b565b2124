/*
 * Turns short texts into their protected form and back. Protect and Unprotect get the key through
 * LoadKey, which reads the key file anew on each call, and hand it to Seal or Open, which work on
 * bytes alone and touch no file. Failures of the key or of decryption pass through Fail to one
 * text shared by the whole process; the next Protect or Unprotect on any thread clears it, so it
 * should be read right after the failed call. One mutex orders key loading among threads, and the
 * linking of the key file settles it between processes.
 */
#include "VeySecret.h"

#include "AppPaths.h"
#include "Logger.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
// The last failure's text. Not thread_local: a thread-local object with a destructor would keep a module
// that holds this code (the upgrade library) loaded after it is unloaded.
QMutex g_errorLock;
QString g_lastError;

void SetLastError(const QString& text)
{
    QMutexLocker lock(&g_errorLock);
    g_lastError = text;
}

// The caller holds g_lock. Taking it here would deadlock, because QMutex is not recursive by
// default.
QString PathLocked()
{
    return g_keyPath.isEmpty() ? VeyPaths::ConfigFolder() + QStringLiteral("/VEYLumetra.key") : g_keyPath;
}

// A key failure goes to the program's log (once per text and process) and to LastError.
void Fail(const QString& text)
{
    // Recorded before the check for repeats, so that LastError has its text even when the same
    // failure was logged earlier.
    SetLastError(text);
    static QMutex logLock;
    static QSet<QString> logged;
    QMutexLocker lock(&logLock);
    if (logged.contains(text))
        return;
    logged.insert(text);
    qWarning("%s", qPrintable(text));
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    // Only where the log folder exists: a failure to write the log must not bring up a second message.
    if (QFileInfo(QFileInfo(log.Path()).absolutePath()).isDir())
        log.WriteLine(QStringLiteral("[VeySecret] ") + text);
}

enum class KeyRead { Ok, Missing, Failed };

// Reads an existing key file. The file must be a plain file of this user that nobody else can read.
KeyRead ReadKeyFile(const QString& path, QByteArray& key)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link in the last part of the path fail with ELOOP, which gets
    // its own message below. O_NONBLOCK keeps the open from waiting for a writer when the path is
    // a named pipe; the S_ISREG check then refuses it.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Copied at once, since building the message may change errno.
        const int err = errno;
        if (err == ENOENT)
            return KeyRead::Missing;
        if (err == ELOOP)
            Fail(QStringLiteral("Plik klucza %1 jest dowiązaniem, a nie zwykłym plikiem: zapisanych haseł nie można "
                                "odczytać.")
                     .arg(path));
        else
            Fail(QStringLiteral("Nie można odczytać pliku klucza %1 (%2): zapisanych haseł nie można odczytać.")
                     .arg(path, QString::fromLocal8Bit(strerror(err))));
        return KeyRead::Failed;
    }
    struct stat st = {};
    QByteArray text;
    bool safe = false;
    // The checks use the open descriptor, not the path, so the file examined is the one read even
    // if the name is replaced meanwhile.
    if (fstat(fd, &st) == 0) {
        // Of the mode, only the bits of group and others count: 0640 leaves 040 under the mask 077
        // and is refused, 0600 leaves 0 and passes.
        if (!S_ISREG(st.st_mode))
            Fail(QStringLiteral("Plik klucza %1 nie jest zwykłym plikiem: zapisanych haseł nie można odczytać.").arg(path));
        else if (st.st_uid != geteuid())
            Fail(QStringLiteral("Plik klucza %1 należy do innego użytkownika: zapisane hasła nie są używane. Plik "
                                "klucza musi należeć do użytkownika, który uruchamia program.")
                     .arg(path));
        else if ((st.st_mode & 077) != 0)
            Fail(QStringLiteral("Plik klucza %1 mogą czytać inni użytkownicy (prawa %2): zapisane hasła nie są "
                                "używane. Ustaw prawa 600 (tylko właściciel) i wprowadź hasła ponownie.")
                     .arg(path, QString::number(st.st_mode & 0777, 8).rightJustified(3, u'0')));
        else
            safe = true;
    } else {
        Fail(QStringLiteral("Nie można odczytać pliku klucza %1: zapisanych haseł nie można odczytać.").arg(path));
    }
    if (safe) {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buf, qsizetype(n));
            // A proper key file has 45 bytes (32 bytes make 44 base64 characters, plus the
            // newline), so the limit only stops a large wrong file from being read whole.
            if (text.size() > 4096)
                break;
        }
    }
    ::close(fd);
    if (!safe)
        return KeyRead::Failed;
    key = QByteArray::fromBase64(text.trimmed());
    // fromBase64 reports no error in this form and skips foreign characters, so damage shows in
    // the decoded length. The key is emptied before failing, so no partial key reaches the caller.
    if (key.size() != kKeyLen) {
        key.clear();
        Fail(QStringLiteral("Plik klucza %1 jest uszkodzony: zapisanych haseł nie można odczytać.").arg(path));
        return KeyRead::Failed;
    }
    return KeyRead::Ok;
}

// Makes a new key file: written in full under a temporary name, then linked to its own name, which
// fails when another process was first; its key is used then.
bool CreateKeyFile(const QString& path, QByteArray& key)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    unsigned char raw[kKeyLen];
    if (RAND_bytes(raw, kKeyLen) != 1) {
        Fail(QStringLiteral("Nie można utworzyć klucza do zapisu haseł (brak liczb losowych)."));
        return false;
    }
    const QByteArray fresh(reinterpret_cast<const char*>(raw), kKeyLen);
    OPENSSL_cleanse(raw, sizeof raw);
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems. mkostemp replaces the X's in this very buffer, which from then on holds the real
    // name for link and unlink.
    QByteArray tmp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(QStringLiteral("Nie można utworzyć pliku klucza %1 (%2).").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    const QByteArray text = fresh.toBase64() + '\n';
    // ReadKeyFile refuses a file with any rights for group or others, so the mode is set before
    // the file gets its final name.
    bool written = fchmod(fd, 0600) == 0;
    qsizetype done = 0;
    // One write may take only part of the text; done marks where the next one goes on, and an
    // interrupted call is repeated.
    while (written && done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            written = false;
        else
            done += n;
    }
    // The data is flushed to disk before the link, so that the final name does not come to stand
    // for contents a crash could lose.
    written = written && fsync(fd) == 0;
    // close stands first in the condition so that it runs even when writing has already failed.
    written = ::close(fd) == 0 && written;
    int linkErr = 0;
    // link fails with EEXIST where rename would replace the file, and with it the key that another
    // process may already have used. Its errno is saved before unlink can change it; unlink
    // removes just the temporary name.
    if (written && ::link(tmp.constData(), QFile::encodeName(path).constData()) != 0)
        linkErr = errno;
    ::unlink(tmp.constData());
    if (!written) {
        Fail(QStringLiteral("Nie można zapisać pliku klucza %1.").arg(path));
        return false;
    }
    // The fresh key is dropped for the one on disk, so both processes protect their values under
    // the same key.
    if (linkErr == EEXIST)
        return ReadKeyFile(path, key) == KeyRead::Ok; // another process made it first
    if (linkErr != 0) {
        Fail(QStringLiteral("Nie można utworzyć pliku klucza %1 (%2).")
                 .arg(path, QString::fromLocal8Bit(strerror(linkErr))));
        return false;
    }
    key = fresh;
    return true;
}

// Reads the key. A missing key is made only when asked (to protect a value), never to read one.
bool LoadKey(QByteArray& key, bool create)
{
    // Held from the read to the end of the creation, so two threads that find no key do not both
    // set about making one.
    QMutexLocker lock(&g_lock);
    const QString path = PathLocked();
    switch (ReadKeyFile(path, key)) {
    case KeyRead::Ok: return true;
    case KeyRead::Failed: return false;
    case KeyRead::Missing: break;
    }
    if (create)
        return CreateKeyFile(path, key);
    Fail(QStringLiteral("Brak pliku klucza %1: zapisanych haseł nie można odczytać. Przywróć ten plik z kopii albo "
                        "wprowadź hasła ponownie.")
             .arg(path));
    return false;
}

} // namespace

QString KeyFilePath()
{
    QMutexLocker lock(&g_lock);
    return PathLocked();
}

QString LastError()
{
    QMutexLocker lock(&g_errorLock);
    return g_lastError;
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
    // Drawn anew for each call, because GCM loses its protection when a nonce repeats under one
    // key. The same text therefore gives a different result each time.
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, kNonceLen) != 1)
        return QByteArray();
    // GCM adds no padding, so the cipher text is as long as the plain one: 8 bytes give 12 + 8 +
    // 16 = 36, which Protect turns into 48 base64 characters after the prefix.
    QByteArray out(kNonceLen + plain.size() + kTagLen, '\0');
    memcpy(out.data(), nonce, kNonceLen);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int fin = 0;
    // The chain stops at the first failing step, and its order matters: the tag exists only after
    // EncryptFinal. EVP_CIPHER_CTX_free accepts null, so a failed allocation needs no branch of
    // its own.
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
    // The minimum of 28 bytes keeps plainLen from going negative; exactly 28 is a sealed empty
    // text.
    if (key.size() != kKeyLen || sealed.size() < kNonceLen + kTagLen)
        return false;
    const int plainLen = int(sealed.size()) - kNonceLen - kTagLen;
    QByteArray out(plainLen, '\0');
    // For 36 sealed bytes plainLen is 8 and the tag starts at offset 20. It is a copy because the
    // ctrl call takes a non-const pointer.
    QByteArray tag = sealed.mid(kNonceLen + plainLen, kTagLen);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int fin = 0;
    // DecryptFinal compares the tag, so the tag must be set before it. Until then the bytes in out
    // are unverified, which is why plain receives them only after the whole chain succeeds.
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
    SetLastError(QString());
    if (clear.isEmpty())
        return QString();
    QByteArray key;
    if (!LoadKey(key, true))
        return QString();
    const QByteArray sealed = Seal(key, clear.toUtf8());
    // Even the shortest sealed value has 28 bytes, so an empty array can only mean failure.
    if (sealed.isEmpty()) {
        Fail(QStringLiteral("Nie można zaszyfrować hasła."));
        return QString();
    }
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

bool Unprotect(const QString& stored, QString& clear, bool* wasClear)
{
    SetLastError(QString());
    if (wasClear)
        *wasClear = false;
    // Clear text is returned without touching the key file, so it stays readable when the key is
    // missing. An empty value is not reported as clear, as there is nothing to protect.
    if (!IsProtected(stored)) {
        clear = stored;
        if (wasClear)
            *wasClear = !stored.isEmpty();
        return true;
    }
    clear.clear();
    QByteArray key;
    if (!LoadKey(key, false))
        return false;
    QByteArray plain;
    // sizeof counts the terminating zero, so 6 - 1 = 5 characters are skipped. A value cut down to
    // the bare prefix decodes to nothing and fails the length check in Open.
    if (!Open(key, QByteArray::fromBase64(stored.mid(int(sizeof kPrefix) - 1).toLatin1()), plain)) {
        // LoadKey has released g_lock by now, so KeyFilePath can take it.
        Fail(QStringLiteral("Zapisanego hasła nie można odczytać kluczem z pliku %1 (klucz został zmieniony albo "
                            "wartość jest uszkodzona). Wprowadź hasło ponownie.")
                 .arg(KeyFilePath()));
        return false;
    }
    clear = QString::fromUtf8(plain);
    return true;
}

} // namespace VeySecret
