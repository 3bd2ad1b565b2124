/*
 * Turns numbers, money, dates and identity codes into display or SQL text and back, without
 * touching the process locale. Floating-point output goes through FixedText, which writes a
 * decimal point; the display variants then swap in the Polish separator. The date readers share
 * DateParts, which cuts a text at its hyphens and leaves range checks to its callers, and the date
 * writers end in FormatYmd. No state is kept beyond constant tables and a separator built on first
 * use, so the functions can be called in any order.
 */
#include "Convert.h"

#include "Money.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

// ---- Numbers ----

// The decimal separator of the numbers the program shows (Polish: a comma).
static QChar DisplayDecimalPoint()
{
    // Looked up once and kept for the life of the process.
    static const QChar point = QLocale(QLocale::Polish, QLocale::Poland).decimalPoint().at(0);
    return point;
}

// "%.<decimals>f" with a decimal point, independent of the process locale.
static QString FixedText(double value, int decimals)
{
    // Infinity and NaN have no decimals to print; they come back as words, in which FormatFloat
    // finds no point to replace.
    if (!std::isfinite(value))
        return QString::number(value);
    if (decimals < 0)
        decimals = 6; // as "%.-1f" would: the default precision
    // The largest double has 309 digits before the point, so with a sign and the point 400 bytes
    // still leave 89 decimals. A longer request makes to_chars report an error and takes the
    // QString::number path.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return QString::number(value, 'f', decimals);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString IntToStr(int value)
{
    return QString::number(value);
}

// Counts the ASCII space and the codes from tab to carriage return only. A no-break space is not a
// blank here, so StrToInt gives 0 for a text that starts with one.
static bool IsBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

int StrToInt(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long v = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Once v has passed 2147483648 further digits are skipped but still consumed, so v stays
        // below 21474836490 and cannot overflow. The limit is one above INT_MAX so that
        // "-2147483648" is read exactly; "99999999999" stops at 9999999999 and is clamped to
        // 2147483647.
        if (v <= 1LL + INT_MAX)
            v = v * 10 + (text[i].unicode() - '0');
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

QString FormatFloat(double value, int decimals)
{
    QString s = FixedText(value, decimals);
    // FixedText writes no group separators, so the decimal point is the only one in the text:
    // 1234.5 with two decimals becomes "1234,50".
    s.replace(QLatin1Char('.'), DisplayDecimalPoint());
    return s;
}

QString FormatFloatDot(double value, int decimals)
{
    return FixedText(value, decimals);
}

// Copies the accepted characters into an ASCII buffer with a point as separator and lets
// from_chars convert that, which ignores the locale. "1,5e3" is copied as "1.5e3" and gives 1500;
// "1 234,5" gives 1, because reading stops at the inner blank.
double StrToFloat(const QString& text)
{
    // The leading number: blanks, sign, digits, one separator (comma or point), digits, exponent.
    const int n = int(text.size());
    int i = 0;
    while (i < n && IsBlank(text[i]))
        ++i;
    QByteArray num;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        num += char(text[i++].unicode());
    auto isDigit = [&](int k) { return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9'); };
    int digits = 0;
    while (isDigit(i)) {
        num += char(text[i++].unicode());
        ++digits;
    }
    if (i < n && (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('.'))) {
        ++i;
        num += '.';
        while (isDigit(i)) {
            num += char(text[i++].unicode());
            ++digits;
        }
    }
    // A lone sign or separator is no number. Digits on either side of the separator are enough, so
    // ",5" reads as 0.5.
    if (digits == 0)
        return 0.0;
    // The exponent is collected apart and joined only when it has a digit; "2e" and "2e+"
    // therefore read as 2 instead of spoiling the number.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int k = i + 1;
        QByteArray exp = "e";
        if (k < n && (text[k] == QLatin1Char('-') || text[k] == QLatin1Char('+')))
            exp += char(text[k++].unicode());
        if (isDigit(k)) {
            while (isDigit(k))
                exp += char(text[k++].unicode());
            num += exp;
        }
    }
    const char* first = num.constData();
    // from_chars accepts a leading minus but not a plus.
    if (*first == '+')
        ++first;
    double v = 0.0;
    const auto res = std::from_chars(first, num.constData() + num.size(), v);
    if (res.ec == std::errc::result_out_of_range)
        return num.startsWith('-') ? -HUGE_VAL : HUGE_VAL;
    return res.ec == std::errc() ? v : 0.0;
}

double ParseFloat(const QString& text)
{
    return StrToFloat(text);
}

bool IsPositiveNumber(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i < n && text[i] == QLatin1Char('+'))
        ++i;
    unsigned long long v = 0;
    int digits = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i, ++digits) {
        // Growth stops above 32 bits, so a long run of digits cannot wrap round into the accepted
        // range: "4294967297" stays that value and is refused.
        if (v <= 0xFFFFFFFFULL)
            v = v * 10 + (text[i].unicode() - '0');
    }
    // A leading minus, no digits or a value beyond 32 bits read as unsigned: not a positive number.
    return digits > 0 && v >= 1 && v <= 2147483647ULL;
}

bool IsAllDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString DigitsPrefix(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    return text.left(i);
}

bool ReadInventoryCode(const QString& code, int& number, QString& mark)
{
    // Both outputs are reset first, so a refused code leaves 0 and an empty mark.
    number = 0;
    mark.clear();
    if (!IsPositiveNumber(code))
        return false;
    // IsPositiveNumber skips blanks and a plus sign but DigitsPrefix does not, so " 12A" yields 0
    // here and is refused below. "12/Ab" gives number 12 and mark "Ab".
    const long long n = DigitsPrefix(code).toLongLong();
    if (n <= 0 || n > 0x7fffffff)
        return false;
    number = int(n);
    mark = TrimToFirstLetter(code);
    return true;
}

// The width is a minimum: a longer amount is not cut.
static QString Money15(double value)
{
    return FixedText(value, 2).rightJustified(15, QLatin1Char(' '));
}

// Works in hundredths and looks at their fraction after rounding it to two decimals, which hides
// the binary error of halves. 1.005 * 100 is 100.49999999999999, prints as "100.50", so f is 50
// and h is lifted to about 101, giving "1,01" where direct formatting would give "1,00". With f
// below 50 h stays as it is and the final formatting drops the rest.
QString FormatMoney(double value)
{
    // Negative amounts are rounded as their magnitude, so halves go away from zero on both sides.
    const bool negative = value < 0;
    double h = std::fabs(value) * 100.0;
    const QString s = FixedText(h, 2);
    const int dot = int(s.indexOf(QLatin1Char('.')));
    if (dot >= 0) {
        const int f = s.mid(dot + 1, 2).toInt();
        if (f >= 50)
            h = h + 1.0 - f / 100.0;
    }
    double result = h * 0.01;
    if (negative && result != 0.0)
        result = -result;
    QString out = Money15(result);
    out.replace(QLatin1Char('.'), DisplayDecimalPoint());
    return out;
}

double PriceStep(double amount)
{
    // Money takes whole hundredths. llround is needed because a product such as 1.15 * 100 is
    // 114.99999999999999 in binary, and plain truncation would lose a hundredth.
    return double(Money::PriceValue(Money::Amount(std::llround(amount * 100)), true)) / 100;
}

// Negative values are rounded as their magnitude: -2.5 becomes 2.5, then 3, then -3. Comparing the
// fraction with 0.5 avoids adding 0.5 to x, which would lift 0.49999999999999994 to 1. The rounded
// value must fit an int.
int RoundHalfAway(double x)
{
    if (x < 0)
        return -RoundHalfAway(-x);
    const double fl = std::floor(x);
    return int(x - fl >= 0.5 ? std::ceil(x) : fl);
}

// The share is on a scale of 0 to 100: 12.5 gives 4500 and then 45 degrees. Both steps cut
// downwards for positive shares, so slices need not add up to 360; three shares of 33.3 give 119
// each, 357 together.
int PercentToDegrees(double percent)
{
    const int whole = int(percent * 360.0); // truncated toward zero
    return whole / 100;
}

double Pi()
{
    return 3.1415926535;
}

// ---- Text ----

QChar ToUpperChar(QChar c)
{
    return c.toUpper();
}

bool ContainsAllChars(const QString& chars, const QString& allowed)
{
    const QString c = chars.toLower();
    const QString a = allowed.toLower();
    for (const QChar ch : c)
        if (!a.contains(ch))
            return false;
    return true;
}

// isLetter knows Unicode letters, so a Polish letter starts the result too. Everything before it
// is dropped and everything after it kept: "12 / Ab 3" gives "Ab 3".
QString TrimToFirstLetter(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    while (i < t.size() && !t[i].isLetter())
        ++i;
    if (i >= t.size())
        return QString();
    int j = i;
    while (j < t.size() && IsBlank(t[j]))
        ++j;
    return t.mid(j);
}

int CountChar(const QString& text, QChar c)
{
    return int(text.count(c));
}

// Every code from 128 up counts as part of a word, which covers the Polish letters but also
// non-ASCII signs.
static bool IsWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 128;
}

QString FoldLineBreaks(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString out = text;
    // The pair goes first; replacing the single characters first would leave two blanks for one CR
    // LF.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// "(nr 5" gives prefix "(" and rest "nr 5". Once wordSeen is set nothing returns to the prefix, so
// later punctuation stays in rest. Both outputs are cleared before source is read, so source must
// not be the same object as either.
void SplitNumberPrefix(const QString& source, QString& rest, QString& prefix)
{
    rest.clear();
    prefix.clear();
    bool wordSeen = false;
    for (const QChar c : source) {
        if (!wordSeen && IsWordChar(c))
            wordSeen = true;
        if (!wordSeen && prefix.size() < 10)
            prefix += c;
        else {
            wordSeen = true; // the eleventh leading punctuation character starts the rest as well
            rest += c;
        }
    }
    rest.truncate(100);
}

// The 18 Polish letters: code page 852 -> Windows-1250.
static const unsigned char kCp852Polish[18][2] = {
    {0x86, 0xE6}, {0x88, 0xB3}, {0x8D, 0x8F}, {0x8F, 0xC6}, {0x97, 0x8C}, {0x98, 0x9C},
    {0xA2, 0xF3}, {0xA4, 0xA5}, {0xA5, 0xB9}, {0xA8, 0xCA}, {0xA9, 0xEA}, {0xAB, 0x9F},
    {0xBE, 0xBF}, {0xE0, 0xD3}, {0xE3, 0xD1}, {0xE4, 0xF1}, {0xBD, 0xAF}, {0x9D, 0xA3},
};

// Must run only once over the same bytes, because some target codes are source codes as well: 0xA4
// becomes 0xA5, and a second pass would make that 0xB9. For the same reason each byte gets one
// table lookup instead of a series of replacements.
QByteArray DosToWin1250(QByteArray& text)
{
    // Built on the first call. It starts as the identity, so bytes outside the pairs map to
    // themselves.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(i);
        for (const auto& p : kCp852Polish)
            t[p[0]] = p[1];
        return t;
    }();
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
    return text;
}

// "a;b" and "a;b;" both have two fields, and ";" alone has one empty field.
int GetTokenCount(const QString& text, QChar delimiter)
{
    if (text.isEmpty())
        return 0;
    const int delimiters = int(text.count(delimiter));
    return delimiters + (text.endsWith(delimiter) ? 0 : 1);
}

// section counts from 0 and takes negative indexes from the end, so n = 0 would fetch the last
// field without the check.
QString GetToken(const QString& text, int n, QChar delimiter)
{
    if (n <= 0 || n > GetTokenCount(text, delimiter))
        return QString();
    return text.section(delimiter, n - 1, n - 1);
}

void SplitString(const QString& separator, const QString& source, QStringList& out)
{
    out.clear();
    // QString::split with an empty separator would cut between all characters; here the source
    // stays one piece.
    if (separator.isEmpty()) {
        out.append(source);
        return;
    }
    out = source.split(separator, Qt::KeepEmptyParts);
}

QString ToRoman(int n)
{
    static const char* const roman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
    if (n < 1 || n > 12)
        return QStringLiteral("Error");
    return QString::fromLatin1(roman[n - 1]);
}

// ---- Dates ----

static void DateParts(const QString& date, int& year, int& month, int& day)
{
    // In "2024-05-17" the month is read from "05-17", where StrToInt stops at the hyphen. Without
    // a hyphen the whole text is the day, and year and month are 0; with a single one, as in
    // "2024-05", the same part serves as month and day. Text after the day's digits is ignored if
    // it has no hyphen.
    const int first = int(date.indexOf(QLatin1Char('-')));
    const int last = int(date.lastIndexOf(QLatin1Char('-')));
    year = first < 0 ? 0 : StrToInt(date.left(first));
    month = first < 0 ? 0 : StrToInt(date.mid(first + 1));
    day = StrToInt(last < 0 ? date : date.mid(last + 1));
}

QString FormatYmd(int year, int month, int day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(QString::number(year),
             QString::number(month).rightJustified(2, u'0'),
             QString::number(day).rightJustified(2, u'0'));
}

static QString Ymd(const QDate& d)
{
    return d.isValid() ? FormatYmd(d.year(), d.month(), d.day()) : QString();
}

QString DateFromToday(int days)
{
    // -1 is taken as the marker for open-ended, so yesterday cannot be asked for here; AddDays has
    // no such marker.
    if (days == -1)
        return QStringLiteral("2999-01-01");
    return Ymd(QDate::currentDate().addDays(days));
}

QString AddDays(const QString& date, int days)
{
    int y, m, d;
    DateParts(date, y, m, d);
    // Months and days out of their ranges roll over into the next or previous ones.
    const QDate base(y, 1, 1);
    if (!base.isValid())
        return QString();
    // Months are added to the first of January, where no day needs clamping to a shorter month,
    // and the days follow. "2023-02-30" moved by 0 is 1 February plus 29 days, "2023-03-02". The
    // 64-bit sum keeps a huge day number from overflowing.
    return Ymd(base.addMonths(m - 1).addDays(qint64(d) - 1 + days));
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2) {
        // Year 0 would pass the test by 400, hence the separate condition. 1900 is a common year,
        // 2000 a leap year.
        const bool leap = year != 0 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0);
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

int YearOf(const QString& date)
{
    int y, m, d;
    DateParts(date, y, m, d);
    return y;
}

int MonthOf(const QString& date)
{
    int y, m, d;
    DateParts(date, y, m, d);
    return m;
}

int DayOf(const QString& date)
{
    int y, m, d;
    DateParts(date, y, m, d);
    return d;
}

// Nothing rolls over here, unlike in AddDays: "2024-02-30" gives the missing time.
QDateTime ParseDateToCTime(const QString& date)
{
    int y, m, d;
    DateParts(date, y, m, d);
    // Due dates and the open-ended date 2999-01-01 must be representable: no limit before 2999.
    if (y < 1980 || y > 2999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return QDateTime();
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}

QDate ParseDateToOle(const QString& date)
{
    int y, m, d;
    DateParts(date, y, m, d);
    // Keeps years written with two digits out: "24-05-17" gives an invalid date, not one in the
    // first century.
    if (y < 100 || y > 9999)
        return QDate();
    return QDate(y, m, d); // invalid when the date does not exist
}

// For "2024-03-01" and "2024-02-28" the result is 2. The special results -1 and 0 are also
// ordinary differences, so a caller who must tell them apart has to check the texts itself.
int DaysBetween(const QString& a, const QString& b)
{
    auto rtrim = [](QString s) {
        while (!s.isEmpty() && IsBlank(s.back()))
            s.chop(1);
        return s;
    };
    const QString ta = rtrim(a), tb = rtrim(b);
    if (ta.size() != 10 || tb.size() != 10)
        return -1;
    const QDate da = ParseDateToOle(ta), db = ParseDateToOle(tb);
    if (!da.isValid() || !db.isValid())
        return 0;
    return int(db.daysTo(da));
}

QString FormatDate(const QDateTime& time)
{
    return time.isValid() ? Ymd(time.date()) : QString();
}

QString FormatDate(const QDate& date)
{
    return Ymd(date);
}

QString FormatOleDate(const QDate& date)
{
    return Ymd(date);
}

QString FormatOleDate(const QDateTime& time)
{
    return FormatDate(time);
}

// ---- Document types and identity numbers ----

QString DocumentTypeName(int type)
{
    // The kind comes from the first decimal digit and the level from the last. A number of one
    // digit supplies both, so 1 reads like 11.
    const QString num = QString::number(type);
    const QChar k = num.front();
    const QChar l = num.back();
    QString out;
    switch (k.unicode()) {
    case '1': out = QStringLiteral("Książka, "); break;
    case '2': out = QStringLiteral("Dokument dźwiękowy, "); break;
    case '3': out = QStringLiteral("Dokument filmowy, "); break;
    case '4': out = QStringLiteral("Dokument elektroniczny, "); break;
    case '5': out = QStringLiteral("Druk muzyczny, "); break;
    case '6': out = QStringLiteral("Kartoteka, "); break;
    case '7': out = QStringLiteral("Czasopismo"); break;
    default: break;
    }
    const int level = l.isDigit() ? l.unicode() - '0' : -1;
    if (k == QLatin1Char('1')) {
        switch (level) {
        case 0: out += QStringLiteral("Jednotomowa"); break;
        case 1: out += QStringLiteral("Wielotomowa na jednym poziomie"); break;
        case 2: out += QStringLiteral("Wielotomowa na dwóch poziomach"); break;
        default: break;
        }
    } else if (k == QLatin1Char('6')) {
        switch (level) {
        case 0: out += QStringLiteral("Artykuł z czasopisma"); break;
        case 1: out += QStringLiteral("Rozdział (fragment) książki"); break;
        case 2: out += QStringLiteral("Odrębna praca"); break;
        case 3: out += QStringLiteral("Książka (całość)"); break;
        case 4: out += QStringLiteral("Inny materiał biblioteczny"); break;
        default: break;
        }
    } else {
        switch (level) {
        case 0:
            // A periodical of level 0 gets no addition: 70 is just "Czasopismo".
            if (k != QLatin1Char('7'))
                out += QStringLiteral("Jednoczęściowy");
            break;
        case 1: out += QStringLiteral("Wieloczęściowy na jednym poziomie"); break;
        case 2: out += QStringLiteral("Wieloczęściowy na dwóch poziomach"); break;
        default: break;
        }
    }
    return out;
}

bool CheckPesel(const QString& text)
{
    // Length and digits are settled first, since the loops below index eleven characters and
    // subtract '0' from each.
    if (text.size() != 11 || !IsAllDigits(text))
        return false;
    int d[11];
    for (int i = 0; i < 11; ++i)
        d[i] = text[i].unicode() - '0';
    static const int weights[10] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int s = 0;
    for (int i = 0; i < 10; ++i)
        s += d[i] * weights[i];
    // The outer remainder matters when the sum ends in 0: 10 - 0 would be 10, but the check digit
    // is 0. A sum of 97 asks for 3.
    if ((10 - s % 10) % 10 != d[10])
        return false;
    // The century is coded in the month's tens digit: month digits 21 mean January of a year from
    // 2000 on, with 20 taken off. Digits 13 leave month 13, which QDate rejects.
    static const int century[10] = {1900, 1900, 2000, 2000, 2100, 2100, 2200, 2200, 1800, 1800};
    static const int offset[10] = {0, 0, 20, 20, 40, 40, 60, 60, 80, 80};
    const int year = century[d[2]] + d[0] * 10 + d[1];
    const int month = d[2] * 10 + d[3] - offset[d[2]];
    const int day = d[4] * 10 + d[5];
    return QDate(year, month, day).isValid();
}
