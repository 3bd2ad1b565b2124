/*
 * Converts a record text between its stored form and a list with one element per subfield. Split
 * repeats the field's five-character prefix in each element, and Join drops it again from the
 * second subfield on. So "260  aX\rbY\r\n" becomes "260  aX", "260  bY" and the field-end element,
 * and Join gives the same text back.
 */
#include "RecordText.h"

namespace RecordText {

bool Split(const QString& text, QStringList& out)
{
    const qsizetype n = text.size();
    if (n < 7)
        return false;
    const QChar cr(u'\r');
    const QChar lf(u'\n');
    const qsizetype first = out.size();

    QString prefix = text.left(5);
    QChar code = text.at(5);
    QString value;
    bool open = true; // a subfield code was read and its value is pending
    qsizetype i = 6;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != cr) {
            value.append(c);
            ++i;
            continue;
        }
        out.append(prefix + code + value);
        value.clear();
        open = false;
        if (i + 1 >= n)
            break;
        // CR followed by anything but LF opens the next subfield of the same field: that character
        // is its code, and the prefix stays.
        if (text.at(i + 1) != lf) {
            code = text.at(i + 1);
            open = true;
            i += 2;
            continue;
        }
        out.append(kFieldEnd);
        i += 2;
        if (i >= n)
            break;
        while (i + 1 < n && text.at(i) == cr && text.at(i + 1) == lf)
            i += 2;
        prefix = text.mid(i, 5);
        i += 5;
        if (i >= n)
            break;
        code = text.at(i);
        open = true;
        ++i;
    }
    // The writer always ends a text with CR LF; a text cut short keeps its last subfield all the same.
    if (open)
        out.append(prefix + code + value);
    // A text that stops without CR LF still gets its field end, so each field in out is closed.
    if (out.size() > first && out.last() != kFieldEnd)
        out.append(kFieldEnd);
    return true;
}

QString Join(const QStringList& lines)
{
    if (lines.isEmpty())
        return QString();
    QString text = lines.first();
    bool newField = false;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QString& e = lines.at(k);
        if (e == kFieldEnd) {
            text += QStringLiteral("\r\n");
            newField = true;
        } else if (newField) {
            text += e;
            newField = false;
        } else {
            text += QLatin1Char('\r');
            text += e.mid(5);
        }
    }
    return text;
}

} // namespace RecordText
