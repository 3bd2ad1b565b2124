#include "PasswordRules.h"

#include <QList>

#include <openssl/evp.h>

#include <atomic>

const char* const kWeakPasswordText =
    "Podane hasło nie spełnia kryteriów bezpieczeństwa. Hasło powinno zawierać co najmniej 8 znaków w tym "
    "jedną wielką literę, jedną małą literę, jedną cyfrę lub znak specjalny!";

namespace {

std::atomic<int> g_digestFault{0};

// Characters of bytes 0x80..0xFF of code page 1250; 0 where the code page leaves a byte undefined.
const char16_t kCp1250High[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

char Cp1250Byte(char32_t c)
{
    if (c < 0x80)
        return char(c);
    for (int i = 0; i < 128; ++i)
        if (kCp1250High[i] != 0 && char32_t(kCp1250High[i]) == c)
            return char(0x80 + i);
    return '?';
}

bool IsAsciiUpper(unsigned char b) { return b >= 'A' && b <= 'Z'; }
bool IsAsciiLower(unsigned char b) { return b >= 'a' && b <= 'z'; }

} // namespace

QByteArray ToCodePage1250(const QString& text)
{
    const QString nfc = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(nfc.size());
    for (char32_t c : nfc.toUcs4())
        out.append(Cp1250Byte(c));
    return out;
}

QString HashPasswordMD5(const QString& password)
{
    const QByteArray bytes = ToCodePage1250(password);
    const int fault = g_digestFault.load();
    EVP_MD_CTX* ctx = fault == 1 ? nullptr : EVP_MD_CTX_new();
    if (!ctx)
        return QStringLiteral("Error acquiring context");
    QString result;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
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
    return upper && lower && other;
}

QString CheckPassChangeInput(bool oldAsked, const QString& oldPassword, const QString& newPassword,
                             const QString& confirmation)
{
    if (oldAsked && oldPassword.isEmpty())
        return QStringLiteral("Podaj aktualne hasło użytkownika!");
    if (newPassword.isEmpty())
        return QStringLiteral("Podaj nowe hasło użytkownika!");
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
    if (password != confirmation)
        return QStringLiteral("Hasła nie są zgodne!");
    if (!password.isEmpty() && !IsPasswordStrong(password))
        return QString::fromUtf8(kWeakPasswordText);
    return QString();
}

void SetPasswordDigestFault(int step)
{
    g_digestFault.store(step);
}
