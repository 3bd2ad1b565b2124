#pragma once
// Users' passwords: the stored digest, the strength rule and the checks of the password and user dialogs.
//
// A password is stored as 32 lower-case hexadecimal digits of the MD5 of its bytes in code page 1250,
// with no salt, so that digests made by earlier versions of the program still match. A user whose
// password was never set holds the marker "lawe_csge" instead.

#include <QByteArray>
#include <QString>

// The stored form of a password never set.
inline constexpr const char* kPasswordNeverSet = "lawe_csge";

// The refusal of a weak password, shown by the password and user dialogs.
extern const char* const kWeakPasswordText;

// The password's bytes in code page 1250 (text normalised to NFC first); a character the code page
// lacks becomes "?", as the platform's conversion did.
QByteArray ToCodePage1250(const QString& text);

// The digest text, or, when the digest cannot be made, one of "Error acquiring context",
// "Error creating hash", "Error hashing data", "Error getting hash param".
QString HashPasswordMD5(const QString& password);

// TRUE for a value in the digest form (32 lower-case hexadecimal digits); an error text of
// HashPasswordMD5 never is, so it is never compared as equal nor stored.
bool IsPasswordDigest(const QString& value);

// At least 8 characters, a capital letter A-Z, a small letter a-z and a character that is none of
// those 52 letters (a digit, a mark, a blank or a letter with a diacritic).
bool IsPasswordStrong(const QString& password);

// Checks of the password-change dialog, in their order; the text of the first that fails, or empty.
QString CheckPassChangeInput(bool oldAsked, const QString& oldPassword, const QString& newPassword,
                             const QString& confirmation);

// Checks of the user dialog, in their order; the text of the first that fails, or empty.
QString CheckNewUserInput(bool passwordRequired, const QString& login, const QString& password,
                          const QString& confirmation);

// Makes the digest fail at a step (1 context, 2 hash, 3 data, 4 value) for tests; 0 works normally.
void SetPasswordDigestFault(int step);
