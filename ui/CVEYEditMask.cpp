/*
 * Holds the input rules for the mask types without touching a widget. SetType chooses the
 * character set and returns the settings its caller must apply. CheckChar, AcceptBackspace and
 * AcceptDelete judge a key against the text before it changes, FormatDate and CapitaliseFirst
 * reshape the text afterwards, and TextOnFocusLoss and IsValid deal with the finished entry.
 * Typing checks are often looser than IsValid, because an unfinished entry has to pass them.
 */
#include "CVEYEditMask.h"

#include "db/Convert.h"

#include <QLocale>

namespace {

// QChar::isDigit would also accept the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

const QString kDigits = QStringLiteral("0123456789");

// The leading number of a text: blanks skipped, optional sign, digits up to the first other character.
// Saturates instead of overflowing.
qint64 LeadingNumber(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\n')
                     || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\v') || text[i] == QLatin1Char('\f')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    bool saturated = false;
    for (; i < n && IsAsciiDigit(text[i]); ++i) {
        if (saturated)
            continue;
        const int d = text[i].unicode() - '0';
        // Tests for overflow before multiplying. At 922337203685477580 a further 7 still fits and
        // gives LLONG_MAX, while an 8 saturates.
        if (value > (LLONG_MAX - d) / 10) {
            saturated = true;
            value = LLONG_MAX;
            continue;
        }
        value = value * 10 + d;
    }
    // Negating cannot overflow, since value is at most LLONG_MAX.
    return negative ? -value : value;
}

} // namespace

const QString& CVEYEditMask::PolishLetters()
{
    static const QString letters = QStringLiteral("aąbcćdeęfghijklłmnńoópqrsśtuwxvyzżź");
    return letters;
}

CVEYEditMask::CVEYEditMask()
{
    // The program shows numbers with the Polish decimal comma, whatever the process's C locale is.
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    const QString point = polish.decimalPoint();
    // Only one character is kept, with a comma if the locale gives none.
    m_decimal = point.isEmpty() ? QLatin1Char(',') : point.at(0);
    m_monetary = m_decimal;
}

// Types 5 and 6 set their own limits, while the other types leave m_min and m_max as they were.
CVEYEditMask::TypeEffects CVEYEditMask::SetType(int type, bool emptyAllowed)
{
    TypeEffects fx;
    m_type = type;
    m_emptyAllowed = emptyAllowed;
    const QString& pl = PolishLetters();
    switch (type) {
    case 0: m_allowed.clear(); break;
    case 1: m_allowed = pl; break;
    case 2: m_allowed = kDigits; break;
    case 3: m_allowed = pl + kDigits + QStringLiteral("- ."); break;
    case 4:
        m_allowed = kDigits + QLatin1Char('-');
        fx.maxLength = 10;
        break;
    case 5:
        m_allowed = kDigits;
        fx.maxLength = 8;
        m_min = 90000001;
        m_max = 99999999;
        fx.selectAllOnFocus = true;
        break;
    case 6:
        m_allowed = kDigits;
        fx.maxLength = 8;
        m_min = 10000001;
        m_max = 19999999;
        fx.selectAllOnFocus = true;
        break;
    case 7:
        m_allowed = kDigits + QStringLiteral("abcdefghijklmnopqrstuwxvyz");
        fx.maxLength = 6;
        break;
    case 8:
        m_allowed = kDigits + pl;
        fx.maxLength = 10;
        break;
    case 9:
        m_allowed = kDigits + pl;
        fx.maxLength = 10;
        fx.password = true;
        break;
    case 10:
        m_allowed = kDigits + pl;
        fx.maxLength = 12;
        break;
    case 11: m_allowed = kDigits + m_decimal; break;
    case 12: m_allowed = kDigits + m_monetary; break;
    case 13:
        m_allowed = pl + kDigits + QStringLiteral("@._-");
        fx.emailLink = true;
        break;
    case 14: break;
    // Typing in type 15 is checked against this set alone, so it refuses each character until a
    // set is supplied after this call.
    case 15: m_allowed.clear(); break;
    case 16:
        m_allowed = kDigits;
        fx.maxLength = 11;
        break;
    default: break;
    }
    return fx;
}

// The number is read in 64 bits first. "3000000000" is above INT_MAX, 2147483647, and is turned
// down before StrToInt has to fit it into an int.
bool CVEYEditMask::InRange(const QString& candidate) const
{
    const qint64 v64 = LeadingNumber(candidate);
    if (v64 < INT_MIN || v64 > INT_MAX)
        return false;
    const int v = StrToInt(candidate);
    return v >= m_min && v <= m_max;
}

bool CVEYEditMask::AcceptBackspace(const QString& text, int selStart, bool ctrl, bool alt) const
{
    // With Ctrl the key types DEL rather than a backspace, which only the free mask takes.
    if (ctrl && !alt)
        return m_type == 0;
    // A date is shortened only from its end: in "2024-05" the caret must be at 7. A selection
    // begins before the end and is refused.
    if (m_type == DateType)
        return selStart == text.size();
    return true;
}

bool CVEYEditMask::AcceptDelete(const QString& text, int selStart) const
{
    // The counterpart for Delete, which removes the character after the caret: in "2024-05" the
    // caret must be at 6. An empty text gives -1 and never matches.
    if (m_type == DateType)
        return selStart == text.size() - 1;
    return true;
}

// Judges the character against the text and selection as they are before the key takes effect.
// Only type 2 can answer OutOfRange; the other types accept or refuse.
CVEYEditMask::CharVerdict CVEYEditMask::CheckChar(const QString& text, int selStart, int selEnd, QChar ch, bool ctrl,
                                                   bool alt) const
{
    if (ctrl && !alt && m_type != 0)
        return CharVerdict::Refuse;
    auto verdict = [](bool ok) { return ok ? CharVerdict::Accept : CharVerdict::Refuse; };
    switch (m_type) {
    case 0:
    case 8:
    case 9:
    case 13: return CharVerdict::Accept;
    case 1: return verdict(ch.isLetter());
    case 2: {
        // One minus sign is allowed, and only at the very start.
        const bool sign = ch == QLatin1Char('-') && selStart == 0 && !text.contains(QLatin1Char('-'));
        if (!IsAsciiDigit(ch) && !sign)
            return CharVerdict::Refuse;
        // Builds the text as it would be after the key, with the selection replaced. In "15" with
        // the "5" selected, typing 7 gives "17", and that is what the range is tested on.
        QString candidate = text;
        candidate.replace(selStart, selEnd - selStart, ch);
        return InRange(candidate) ? CharVerdict::Accept : CharVerdict::OutOfRange;
    }
    // The set is in lower case, so a capital is lowered before the lookup. Types 15 and 16 compare
    // the character exactly as typed.
    case 3: return verdict(m_allowed.contains(ch.toLower()));
    case 4: return verdict(AcceptDateChar(text, selStart, ch));
    case 5:
    case 6: return verdict(IsAsciiDigit(ch));
    // Only the first position is restricted while typing; the rest is left to IsValid.
    case 7: return verdict(selStart > 0 || IsAsciiDigit(ch));
    case 10:
        if (selStart == 0)
            return verdict(IsAsciiDigit(ch));
        return verdict(ch.isLetter() || IsAsciiDigit(ch));
    case 11: return verdict(AcceptDecimalChar(text, selStart, ch, m_decimal));
    case 12: return verdict(AcceptDecimalChar(text, selStart, ch, m_monetary));
    case 14: return CharVerdict::Refuse;
    case 15:
    case 16: return verdict(m_allowed.contains(ch));
    default: return CharVerdict::Refuse;
    }
}

bool CVEYEditMask::AcceptDateChar(const QString& text, int selStart, QChar ch) const
{
    if (ch == QLatin1Char('-')) {
        // A dash may follow the year, as in "2024", a one-digit month, as in "2024-5", or a
        // two-digit month, as in "2024-05".
        const auto len = text.size();
        return len == 4 || len == 6 || len == 7;
    }
    if (!IsAsciiDigit(ch))
        return false;
    QString candidate = text;
    candidate.insert(qMin(selStart, int(candidate.size())), ch);
    // Counts digits without dashes, so the checks below follow the stage of entry: up to 4 is the
    // year, 5 and 6 the month, 7 and 8 the day. Each part is checked as soon as it is complete.
    const int n = int(candidate.size() - candidate.count(QLatin1Char('-')));
    if (n > 8)
        return false;
    if (n <= 4) {
        if (selStart == 0)
            return ch == QLatin1Char('1') || ch == QLatin1Char('2');
        return true;
    }
    const int year = YearOf(candidate);
    if (year < MinYear || year > MaxYear)
        return false;
    if (n == 5)
        return true;
    // Typing 3 after "2024-1" makes month 13 and is refused, while 2 makes month 12 and passes
    // this test.
    const int month = MonthOf(candidate);
    if (month < 1 || month > 12)
        return false;
    if (n == 6)
        return true;
    const int day = DayOf(candidate);
    if (day > DaysInMonth(year, month))
        return false;
    // With one day digit a 0 is allowed, since it may begin "05". With both digits in place the
    // day must be at least 1.
    return n == 7 ? day >= 0 : day >= 1;
}

bool CVEYEditMask::AcceptDecimalChar(const QString& text, int selStart, QChar ch, QChar point) const
{
    const auto p = text.indexOf(point);
    // Allows two digits after the point. "12,34" has its comma at 2 and 5 - 2 - 1 = 2 digits
    // behind it, so another is refused after the comma but still accepted before it.
    if (IsAsciiDigit(ch))
        return !(p >= 0 && selStart > p && text.size() - p - 1 >= 2);
    // Among non-digits only a minus may stand first, so a number cannot begin with the decimal
    // point.
    if (selStart == 0)
        return ch == QLatin1Char('-') && !text.contains(QLatin1Char('-'));
    return ch == point && !text.contains(point);
}

// Puts the dashes of a date where they belong and moves the selection along. With b set, after a
// backspace, it does not add the dash that would follow the last digit typed. When it returns
// false, text and selection are untouched.
bool CVEYEditMask::FormatDate(QString& text, int& selStart, int& selEnd, bool b)
{
    const QChar dash = QLatin1Char('-');
    const int len = int(text.size());
    auto insertAt = [&](QString& s, int index, QChar c) { s.insert(qMin(index, int(s.size())), c); };
    // A caret standing where a dash was inserted steps over it, so the next digit lands behind the
    // dash. It moves by one at most.
    auto shiftAt = [&](std::initializer_list<int> at) {
        for (int i : at) {
            if (selStart == i) {
                ++selStart;
                ++selEnd;
                return;
            }
        }
    };
    QString t = text;
    if (len >= 8) {
        if (t[4] == dash && t[7] == dash && t.count(dash) <= 2)
            return false;
        // Dashes are removed and set again at fixed places: "20240515" becomes "2024-0515", then
        // "2024-05-15".
        t.remove(dash);
        insertAt(t, 4, dash);
        if (!b)
            insertAt(t, 7, dash);
        shiftAt({4, 7});
    } else if (len >= 5) {
        if (!(t[4] == dash && t.count(dash) == 1)) {
            // Completes a one-digit month closed by a dash: "2024-5-" becomes "2024-05-". A lone 0
            // gets a 1 in front instead, so "2024-0-" becomes "2024-10-" rather than month 00.
            if (len == 7)
                t.insert(5, t[5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0'));
            t.remove(dash);
            if (!b)
                insertAt(t, 4, dash);
        }
        // "2024-05" gets its second dash here, and the caret then moves from 7 to 8.
        if (t.size() == 7 && !b)
            t.insert(7, dash);
        if (t == text)
            return false;
        shiftAt({4, 7});
    } else if (len == 4) {
        t.remove(dash);
        if (t.size() == 4 && !b)
            t.append(dash);
        if (t == text)
            return false;
        // After the fourth year digit "2024" becomes "2024-" and the caret goes from 4 to 5.
        if (selStart == 4) {
            selStart = 5;
            ++selEnd;
        }
    } else {
        // Before the year is complete no dash belongs in the text, so "202-" goes back to "202".
        if (!t.contains(dash))
            return false;
        t.remove(dash);
    }
    text = t;
    // Removing dashes can leave the old positions beyond the end of the text.
    selStart = qBound(0, selStart, int(text.size()));
    selEnd = qBound(selStart, selEnd, int(text.size()));
    return true;
}

// Returns false for an empty text or one that needs no change, so the caller does not rewrite the
// edit for nothing.
bool CVEYEditMask::CapitaliseFirst(QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar upper = ToUpperChar(text[0]);
    if (upper == text[0])
        return false;
    text[0] = upper;
    return true;
}

QString CVEYEditMask::TextOnFocusLoss(const QString& text) const
{
    if (text.isEmpty())
        return text;
    if (m_type == 3) {
        QString t = text.trimmed();
        // A text of blanks only is empty after trimming and has no first character to change.
        if (!t.isEmpty())
            t[0] = ToUpperChar(t[0]);
        return t;
    }
    if (m_type == 7)
        return text.toUpper();
    return text;
}

bool CVEYEditMask::IsValid(const QString& text) const
{
    // Comes before the type rules, so an allowed empty text is valid even for type 14, which
    // rejects everything else.
    if (text.isEmpty() && m_emptyAllowed)
        return true;
    const auto len = text.size();
    switch (m_type) {
    case 0: return true;
    case 1:
    case 13:
    case 15: return ContainsAllChars(text, m_allowed);
    case 2: return InRange(text);
    case 3: return !text.isEmpty() && ContainsAllChars(text, m_allowed);
    case 4: return IsValidDate(text);
    case 5:
    case 6: {
        // For these two types an empty text or a zero counts as no number given and is valid
        // whatever m_emptyAllowed says. Otherwise "91234567" passes for type 5 and fails for type
        // 6.
        if (text.isEmpty() || StrToInt(text) == 0)
            return true;
        const qint64 v64 = LeadingNumber(text);
        if (v64 < INT_MIN || v64 > INT_MAX)
            return false;
        const int v = StrToInt(text);
        return m_type == 5 ? (v >= 90000000 && v <= 99999999) : (v >= 10000000 && v <= 19999999);
    }
    // "N" is accepted as a whole entry, although it is shorter than the two characters otherwise
    // required.
    case 7: return (ContainsAllChars(text, m_allowed) && len >= 2 && len <= 6) || text == QLatin1String("N");
    case 8:
    case 9: return ContainsAllChars(text, m_allowed) && len <= 10;
    case 10: return ContainsAllChars(text, m_allowed) && len <= 12 && (text.isEmpty() || IsAsciiDigit(text[0]));
    case 11:
    case 12: return ContainsAllChars(text, m_allowed);
    case 14: return false;
    case 16: return ContainsAllChars(text, m_allowed) && len == 11;
    default: return false;
    }
}

bool CVEYEditMask::IsValidDate(const QString& text) const
{
    const auto len = text.size();
    // The shortest form is "2024-1-5" with 8 characters, the longest "2024-01-05" with 10.
    if (len < 8 || len > 10)
        return false;
    if (!ContainsAllChars(text, kDigits + QLatin1Char('-')))
        return false;
    if (text.count(QLatin1Char('-')) != 2)
        return false;
    const int year = YearOf(text), month = MonthOf(text), day = DayOf(text);
    if (year == 0 || month == 0 || day == 0)
        return false;
    const QStringList parts = text.split(QLatin1Char('-'));
    QString m = parts.value(1), d = parts.value(2);
    if (m.size() == 1)
        m.prepend(QLatin1Char('0'));
    if (d.size() == 1)
        d.prepend(QLatin1Char('0'));
    // Padded to two digits so that comparing text gives date order. Unpadded, "2024-5-3" would
    // sort after "2024-10-01"; as "2024-05-03" it sorts before. The limits therefore have to be in
    // the padded form as well.
    const QString normalised = parts.value(0) + QLatin1Char('-') + m + QLatin1Char('-') + d;
    if (year < MinYear || year > MaxYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // Both limits are inclusive, and an empty limit is not applied.
    if (!m_minDate.isEmpty() && QString::compare(normalised, m_minDate, Qt::CaseSensitive) < 0)
        return false;
    if (!m_maxDate.isEmpty() && QString::compare(normalised, m_maxDate, Qt::CaseSensitive) > 0)
        return false;
    return true;
}

QString CVEYEditMask::GetDate(const QString& text) const
{
    // An empty text may be valid (empty allowed) but is no date.
    if (m_type != DateType || text.isEmpty() || !IsValid(text))
        return QString();
    // Built from the parsed numbers rather than the typed text, since IsValid also accepts
    // one-digit months and days.
    return FormatYmd(YearOf(text), MonthOf(text), DayOf(text));
}
