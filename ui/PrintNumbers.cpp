/*
 * Converts between numbers and text for printing, reading leniently: leading blanks are skipped,
 * parsing stops at the first character that does not fit, and a text without digits gives 0.
 * Fractions are written with a comma and read with a comma or a point.
 */
#include "PrintNumbers.h"

#include <cmath>
#include <limits>

namespace VeyNum {

QString IntToStr(int value)
{
    return QString::number(value);
}

int StrToInt(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long v = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        v = v * 10 + (text[i].unicode() - '0');
        // Holding the value at one above the int maximum prevents overflow on long input and still
        // allows the lowest int: "-99999999999" gives -2147483648, and "99999999999" is cut to
        // 2147483647 below.
        if (v > std::numeric_limits<int>::max())
            v = std::numeric_limits<int>::max() + 1LL;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    return int(v);
}

double StrToFloat(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    int i = 0;
    const int n = int(s.size());
    while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    int end = i;
    // The exponent counts only if a digit follows it: "2,5e3" gives 2500, while "3e" gives 3.
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+')))
            ++j;
        if (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            while (j < n && s[j].isDigit() && s[j].unicode() < 128)
                ++j;
            end = j;
        }
    }
    return s.mid(start, end - start).toDouble();
}

QString FormatFloat(double value, int decimals)
{
    // The formatting ignores the process locale and writes a point, so the replacement always
    // finds it: 1234.5 with 2 decimals gives "1234,50", without grouping.
    QString s = QString::asprintf("%.*f", decimals, value);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

int RoundHalfAway(double x)
{
    const double f = x - std::floor(x);
    return int(f >= 0.5 ? std::ceil(x) : std::floor(x));
}

} // namespace VeyNum
