/*
 * Turns passwords into their stored digest and judges what was typed in the password and user
 * dialogs. The digest and the strength rule both start from the bytes of ToCodePage1250, so they
 * see the same text. The two Check functions stop at the first broken rule and return its message;
 * an empty result lets the dialog close. The only shared state is the fault step, which
 * HashPasswordMD5 reads.
 */
#include "PasswordRules.h"

#include "db/Cp1250.h"

#include <QList>

#include <openssl/evp.h>

#include <atomic>

const char* const kWeakPasswordText =
    "Podane hasło nie spełnia kryteriów bezpieczeństwa. Hasło powinno zawierać co najmniej 8 znaków w tym "
    "jedną wielką literę, jedną małą literę, jedną cyfrę lub znak specjalny!";

namespace {

// A value outside 1 to 4 matches no step and so acts like 0.
std::atomic<int> g_digestFault{0};

bool IsAsciiUpper(unsigned char b) { return b >= 'A' && b <= 'Z'; }
bool IsAsciiLower(unsigned char b) { return b >= 'a' && b <= 'z'; }

} // namespace

QByteArray ToCodePage1250(const QString& text)
{
    return Cp1250::FromUnicode(text);
}

QString HashPasswordMD5(const QString& password)
{
    const QByteArray bytes = ToCodePage1250(password);
    // Read once, so a step set from another thread cannot change halfway through a digest.
    const int fault = g_digestFault.load();
    EVP_MD_CTX* ctx = fault == 1 ? nullptr : EVP_MD_CTX_new();
    if (!ctx)
        return QStringLiteral("Error acquiring context");
    QString result;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The chain stops at the first step that fails, and each branch still reaches the free below.
    // A chosen fault short-circuits its OpenSSL call, so step 3 fails with the context set up but
    // no data hashed.
    if (fault == 2 || EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1)
        result = QStringLiteral("Error creating hash");
    else if (fault == 3 || EVP_DigestUpdate(ctx, bytes.constData(), size_t(bytes.size())) != 1)
        result = QStringLiteral("Error hashing data");
    else if (fault == 4 || EVP_DigestFinal_ex(ctx, value, &length) != 1 || length != 16)
        result = QStringLiteral("Error getting hash param");
    else
        result = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value), 16).toHex());
    EVP_MD_CTX_free(ctx);
    return result;
}

bool IsPasswordDigest(const QString& value)
{
    // The never-set marker (9 characters) and the longest digest error (24) already fail here.
    if (value.size() != 32)
        return false;
    for (QChar c : value)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

bool IsPasswordStrong(const QString& password)
{
    const QByteArray bytes = ToCodePage1250(password);
    if (bytes.size() < 8)
        return false;
    bool upper = false, lower = false, other = false;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (IsAsciiUpper(b))
            upper = true;
        else if (IsAsciiLower(b))
            lower = true;
        else
            other = true;
    }
    // Letters with diacritics count only as "other": "Żółw1234" fails for want of A-Z, while
    // "Abcdefgż" passes.
    return upper && lower && other;
}

QString CheckPassChangeInput(bool oldAsked, const QString& oldPassword, const QString& newPassword,
                             const QString& confirmation)
{
    if (oldAsked && oldPassword.isEmpty())
        return QStringLiteral("Podaj aktualne hasło użytkownika!");
    if (newPassword.isEmpty())
        return QStringLiteral("Podaj nowe hasło użytkownika!");
    // Compared only when the old password was asked for; otherwise there is nothing typed to
    // compare with.
    if (oldAsked && newPassword == oldPassword)
        return QStringLiteral("Nowe hasło nie może być identyczne ze starym!");
    if (newPassword != confirmation)
        return QStringLiteral("Hasła nie są zgodne!");
    if (!IsPasswordStrong(newPassword))
        return QString::fromUtf8(kWeakPasswordText);
    return QString();
}

QString CheckNewUserInput(bool passwordRequired, const QString& login, const QString& password,
                          const QString& confirmation)
{
    if (login.isEmpty())
        return QStringLiteral("Pole login nie może być puste!");
    if (login.size() < 3)
        return QStringLiteral("Login powinien zawierać minimum 3 znaki!");
    if (passwordRequired && password.isEmpty())
        return QStringLiteral("Pole hasła nie może być puste!");
    // Checked even when no password is required, so a confirmation typed beside an empty password
    // is refused.
    if (password != confirmation)
        return QStringLiteral("Hasła nie są zgodne!");
    // An optional password may stay empty, but one that is typed must be strong.
    if (!password.isEmpty() && !IsPasswordStrong(password))
        return QString::fromUtf8(kWeakPasswordText);
    return QString();
}

void SetPasswordDigestFault(int step)
{
    g_digestFault.store(step);
}
