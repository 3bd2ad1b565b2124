/*
 * Computes the check characters of ISBN and ISSN numbers and turns typed text into an outcome that
 * picks a field colour. The three checks first rule out text of the wrong type or length, then
 * strip the hyphens and compare the computed character with the typed one. No state is kept
 * between calls.
 */
#include "StandardNumberCheck.h"

namespace {
int Digit(QChar c)
{
    return int(c.unicode()) - 48;
}

int Mod(int s, int m)
{
    // Characters below "0" count as negative digits (a blank is 32 - 48 = -16), and C++ % keeps
    // the sign, so a negative sum is lifted back into 0..m-1.
    const int r = s % m;
    return r < 0 ? r + m : r;
}

QChar ElevenCheck(const QString& digits, int count)
{
    if (digits.size() < count)
        return {};
    int s = 0;
    // Weights fall from count + 1 to 2. For 030640615 the sum is 27 + 42 + 24 + 24 + 3 + 10 = 130,
    // 130 mod 11 is 9, and the check character is 11 - 9 = 2.
    for (int i = 0; i < count; ++i)
        s += (count + 1 - i) * Digit(digits.at(i));
    const int r = Mod(s, 11);
    if (r == 0)
        return QLatin1Char('0');
    if (r == 1)
        return QLatin1Char('X');
    return QChar(char16_t('0' + 11 - r));
}

QString WithoutHyphens(const QString& text)
{
    return QString(text).remove(QLatin1Char('-'));
}

StandardNumberCheck::Outcome Compare(QChar computed, QChar typed)
{
    return computed == typed ? StandardNumberCheck::Valid : StandardNumberCheck::Invalid;
}
} // namespace

QChar StandardNumberCheck::Isbn10CheckChar(const QString& digits)
{
    return ElevenCheck(digits, 9);
}

QChar StandardNumberCheck::IssnCheckChar(const QString& digits)
{
    return ElevenCheck(digits, 7);
}

QChar StandardNumberCheck::Isbn13CheckChar(const QString& digits)
{
    if (digits.size() < 12)
        return {};
    int s = 0;
    // For 978030640615 the weighted sum is 93, the remainder 3 and the check digit 7.
    for (int i = 0; i < 12; ++i)
        s += (i % 2 == 0 ? 1 : 3) * Digit(digits.at(i));
    const int r = Mod(s, 10);
    return QChar(char16_t('0' + (r > 0 ? 10 - r : 0)));
}

StandardNumberCheck::Outcome StandardNumberCheck::BookIsbn(int major, const QString& text)
{
    if (major != 1 || text.size() <= 12)
        return Unchecked;
    const QString n = WithoutHyphens(text);
    if (n.startsWith(QLatin1String("978"))) {
        if (n.size() < 13)
            return Unchecked;
        return Compare(Isbn13CheckChar(n), n.at(12));
    }
    // Reached when 13 or more typed characters hold so many hyphens that fewer than ten others
    // remain.
    if (n.size() < 10)
        return Keep;
    return Compare(Isbn10CheckChar(n), n.at(9));
}

StandardNumberCheck::Outcome StandardNumberCheck::HyphenatedIsbn(int major, int checkedMajor, const QString& text)
{
    if (major != checkedMajor || text.size() < 13)
        return Unchecked;
    if (text.size() > 13 && text.at(13) != QLatin1Char(' '))
        return Invalid;
    const QString n = WithoutHyphens(text.left(13));
    // Ten are left only when the 13 characters hold exactly three hyphens, wherever they stand.
    if (n.size() != 10)
        return Invalid;
    return Compare(Isbn10CheckChar(n), n.at(9));
}

StandardNumberCheck::Outcome StandardNumberCheck::Issn(int major, const QString& text)
{
    if (major != 7 || text.size() < 9)
        return Unchecked;
    if (text.size() > 9 && text.at(9) != QLatin1Char(' '))
        return Invalid;
    const QString n = WithoutHyphens(text.left(9));
    if (n.size() != 8)
        return Invalid;
    return Compare(IssnCheckChar(n), n.at(7));
}

QColor StandardNumberCheck::Colour(Outcome outcome)
{
    switch (outcome) {
    case Valid: return QColor(0, 0xFF, 0);
    case Invalid: return QColor(0xFF, 0, 0);
    default: return QColor(0xFF, 0xFF, 0);
    }
}
