/*
 * Handles the two layers of marks in MARC text: the "$" or "%" that begins a subfield, and the
 * punctuation set between subfields. Escape, Unescape and NextMark share one set of escapable
 * characters, so a text must be searched with its escapes still in place and a value unescaped
 * only after it has been cut out. The ISBD functions work on values already parted into subfields.
 */
#include "MarcText.h"

namespace MarcText {

namespace {

// Writing, reading and searching all rely on this one set. The "~" belongs to it because otherwise
// a value that itself holds "~$" could not be told from an escaped "$".
bool IsEscapable(QChar c)
{
    return c == QLatin1Char('$') || c == QLatin1Char('%') || c == QLatin1Char('~');
}

} // namespace

bool IsCodeChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

QString Escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (IsEscapable(c))
            out += QLatin1Char('~');
        out += c;
    }
    return out;
}

// Reads from left to right and takes each escape as a pair, so "~~$" becomes "~$": the second "~"
// is used up and does not escape the "$". A lone "~" at the end stays.
QString Unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('~') && i + 1 < value.size() && IsEscapable(value.at(i + 1)))
            out += value.at(++i);
        else
            out += c;
    }
    return out;
}

// Skipping whole pairs keeps the search in step with Unescape: with escapes, "~$a" holds no mark,
// while "~~$a" has one at position 2. A "$" before a blank or at the end of the text is no mark
// either way.
qsizetype NextMark(const QString& text, qsizetype from, bool escaped)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (escaped && c == QLatin1Char('~') && i + 1 < text.size() && IsEscapable(text.at(i + 1))) {
            ++i;
            continue;
        }
        if ((c == QLatin1Char('$') || c == QLatin1Char('%')) && i + 1 < text.size() && IsCodeChar(text.at(i + 1)))
            return i;
    }
    return -1;
}

// "Title :" gives true, "Title:" false, and "Smith," true only when a further subfield follows. A
// value that is nothing but a mark counts as one; an empty or blank value does not.
bool EndsWithIsbdMark(const QString& value, bool lastOfField)
{
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1) == QLatin1Char(' '))
        --end;
    if (end == 0)
        return false;
    const QChar last = value.at(end - 1);
    if (!lastOfField && last == QLatin1Char(','))
        return true;
    return QStringLiteral("*+,-/:;=").contains(last) && (end == 1 || value.at(end - 2) == QLatin1Char(' '));
}

// Changes the values in place; codes and order stay. Any tag but 240 and 501 loses a final full
// stop here, so the caller must pass only fields the export punctuates.
void UndoExportPunctuation(int tag, QList<QPair<QChar, QString>>& subfields)
{
    const bool t501 = tag == 501;
    // Takes off one mark at most, so of "etc.." the value's own full stop survives. The second
    // trim removes the blank that stood before the mark.
    const auto cut = [](QString& value, QChar mark) {
        value = value.trimmed();
        if (value.endsWith(mark))
            value.chop(1);
        value = value.trimmed();
    };
    // 245, 260 and 300: a mark before each listed subfield and a full stop at the end; 250, 500, 520
    // and 830 the full stop only.
    if (tag != 240 && !t501) {
        const auto markBefore = [tag](char16_t code) -> char16_t {
            if (tag == 245)
                return code == 'b' ? ':' : code == 'c' || code == 'r' ? '/' : code == 'n' ? '.' : code == 'p' ? ',' : 0;
            if (tag == 260)
                return code == 'b' ? ':' : code == 'c' ? ',' : 0;
            if (tag == 300)
                return code == 'b' ? ':' : code == 'c' ? ';' : code == 'e' ? '+' : 0;
            return 0;
        };
        // The mark announcing a subfield stands at the end of the value before it, hence the start
        // at 1. In 245, "Title :", $b "rest /", $c "Author." become "Title", "rest" and "Author".
        for (qsizetype i = 1; i < subfields.size(); ++i)
            if (const char16_t mark = markBefore(subfields.at(i).first.unicode()))
                cut(subfields[i - 1].second, QChar(mark));
        if (!subfields.isEmpty())
            cut(subfields.last().second, QLatin1Char('.'));
        return;
    }
    // Whether a parenthesis has been opened and not yet closed. In 240, "Title (", $l "Polish ;",
    // $s "score)" lose "(", then ";" and at the end ")".
    bool open = false;
    for (qsizetype i = 1; i < subfields.size(); ++i) {
        QString& before = subfields[i - 1].second;
        const char16_t code = subfields.at(i).first.unicode();
        const char16_t previous = subfields.at(i - 1).first.unicode();
        switch (code) {
        case 'f':
        case 'l':
        case 'o':
        case 's':
            cut(before, open ? QLatin1Char(';') : QLatin1Char('('));
            open = true;
            break;
        case 'k':
            if (!open)
                cut(before, QLatin1Char('('));
            open = true;
            break;
        case 'm':
        case 'n':
        case 'p':
        case 'r': cut(before, QLatin1Char('.')); break;
        case 'b':
            if (t501 && previous != '0')
                cut(before, QLatin1Char('.'));
            break;
        case 'c':
            if (t501)
                cut(before, QLatin1Char('/'));
            break;
        case 'x':
            if (t501 && open)
                cut(before, QLatin1Char(')'));
            if (t501)
                open = false;
            break;
        default: break;
        }
    }
    if (!subfields.isEmpty()) {
        QString& last = subfields.last().second;
        // The full stop stands outside the parenthesis, so it must go first: "text)." becomes
        // "text)" and then "text".
        if (t501)
            cut(last, QLatin1Char('.'));
        if (open)
            cut(last, QLatin1Char(')'));
        last = last.trimmed();
    }
}

} // namespace MarcText
