#include "Iso2709Record.h"

#include "ImportCodePage.h"

#include <QList>
#include <QString>

#include <yaz/marcdisp.h>

#include <algorithm>
#include <cstring>

namespace {

// A number of n digits at p; false when any of them is not a digit.
bool Digits(const char* p, int n, int* value)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

bool Control(char c)
{
    return static_cast<unsigned char>(c) < 0x20;
}

// Whether the byte is no printable ASCII character (the leader and the tags are made of those).
bool NotPrintable(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E;
}

// The leader's one-digit count at `at`, or the usual one when it is no digit or 0.
int LeaderCount(const char* leader, int at, int usual)
{
    int value = 0;
    return Digits(leader + at, 1, &value) && value > 0 ? value : usual;
}

QByteArray Number(int value, int digits)
{
    return QByteArray::number(value).rightJustified(digits, '0');
}

// The bytes with every byte that is no part of a UTF-8 character as "?" (a replacement character the
// bytes held already becomes one as well).
QByteArray WithoutStrayBytes(const QByteArray& bytes)
{
    if (ImportCodePage::IsValidUtf8(bytes))
        return bytes;
    return QString::fromUtf8(bytes).replace(QChar(0xFFFD), QLatin1Char('?')).toUtf8();
}

} // namespace

namespace Iso2709Record {

bool Consistent(const char* p, int length)
{
    if (std::memchr(p, 0, size_t(length)))
        return false;
    for (int i = 0; i < 24; ++i)
        if (Control(p[i]))
            return false;
    int indicators = 0, codes = 0, base = 0, lengthDigits = 0, startDigits = 0, implementation = 0;
    if (!Digits(p + 10, 1, &indicators) || !Digits(p + 11, 1, &codes) || !Digits(p + 12, 5, &base)
        || !Digits(p + 20, 1, &lengthDigits) || !Digits(p + 21, 1, &startDigits) || !Digits(p + 22, 1, &implementation))
        return false;
    // Subfield codes of one character, as in every MARC format (YAZ reads past the data with others).
    if (indicators < 1 || codes != 2 || lengthDigits < 3 || startDigits < 4 || implementation != 0)
        return false;
    const int entry = 3 + lengthDigits + startDigits;
    if (base < 25 || base >= length || (base - 25) % entry != 0 || p[base - 1] != ISO2709_FS)
        return false;
    const int dataLength = length - 1 - base; // the data up to the record terminator
    for (int at = 24; at < base - 1; at += entry) {
        int fieldLength = 0, start = 0;
        if (Control(p[at]) || Control(p[at + 1]) || Control(p[at + 2]))
            return false;
        if (!Digits(p + at + 3, lengthDigits, &fieldLength) || !Digits(p + at + 3 + lengthDigits, startDigits, &start))
            return false;
        if (fieldLength < 1 || start > dataLength - fieldLength)
            return false;
        const char* field = p + base + start;
        if (field[fieldLength - 1] != ISO2709_FS)
            return false;
        for (int i = 0; i < fieldLength - 1; ++i)
            if (field[i] == ISO2709_FS || field[i] == ISO2709_RS || (field[i] == ISO2709_IDFS && Control(field[i + 1])))
                return false;
        // A data field (any tag but 00x) opens with its indicators.
        if (p[at] != '0' || p[at + 1] != '0') {
            if (fieldLength - 1 < indicators)
                return false;
            for (int i = 0; i < indicators; ++i)
                if (Control(field[i]))
                    return false;
        }
    }
    return true;
}

bool Sound(const QByteArray& record, bool utf8)
{
    int length = 0;
    if (record.size() < 25 || !Digits(record.constData(), 5, &length) || length != record.size() || record.back() != char(ISO2709_RS))
        return false;
    return Consistent(record.constData(), length) && (!utf8 || ImportCodePage::IsValidUtf8(record));
}

QByteArray Salvage(const QByteArray& record, bool utf8)
{
    if (record.size() < 25)
        return QByteArray();
    const char* p = record.constData();
    // The record ends at its first record terminator.
    qsizetype end = record.indexOf(char(ISO2709_RS), 24);
    if (end < 0)
        end = record.size();
    // The directory ends right before the base address when the leader's holds; else at the first field
    // terminator.
    int base = 0;
    if (!Digits(p + 12, 5, &base) || base <= 24 || base > end || p[base - 1] != ISO2709_FS) {
        const qsizetype terminator = record.indexOf(char(ISO2709_FS), 24);
        if (terminator < 0 || terminator >= end)
            return QByteArray();
        base = int(terminator) + 1;
    }
    const int lengthDigits = LeaderCount(p, 20, 4);
    const int startDigits = LeaderCount(p, 21, 5);
    const int entry = 3 + lengthDigits + startDigits;
    QByteArray data = record.mid(base, end - base);
    data.replace('\0', '?');
    // The directory's entries, their numbers as the digits give them (-1: none, or past the data).
    struct Entry {
        const char* tag;
        int start = -1;
        int length = -1;
    };
    QList<Entry> entries;
    for (int at = 24; at + entry <= base - 1; at += entry) {
        Entry e{p + at};
        int value = 0;
        if (Digits(p + at + 3, lengthDigits, &value))
            e.length = value;
        if (Digits(p + at + 3 + lengthDigits, startDigits, &value) && value < data.size())
            e.start = value;
        entries.append(e);
    }
    // The indicators: as many as the data fields show before their first subfield, when they agree (a
    // damaged count in the leader would take the first subfield's code and text for indicators); else
    // the leader's count.
    int indicators = LeaderCount(p, 10, 2);
    int shown = -1;
    for (const Entry& e : std::as_const(entries)) {
        if (e.start < 0 || (e.tag[0] == '0' && e.tag[1] == '0'))
            continue;
        const qsizetype delimiter = data.indexOf(char(ISO2709_IDFS), e.start);
        const qsizetype terminator = data.indexOf(char(ISO2709_FS), e.start);
        if (delimiter < 0 || (terminator >= 0 && delimiter > terminator))
            continue;
        const int count = int(delimiter - e.start);
        if (shown == -1)
            shown = count;
        else if (shown != count)
            shown = -2;
    }
    if (shown >= 1 && shown <= 9)
        indicators = shown;
    QByteArray directory, fields;
    qsizetype next = 0; // where the field after the last one read starts
    qsizetype cut = -1; // where the field after the last one starts when that one's terminator was lost
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries.at(i);
        qsizetype start = e.start;
        if (start < 0 || (start > 0 && data.at(start - 1) != char(ISO2709_FS) && start != cut))
            start = next;
        if (start >= data.size())
            break;
        qsizetype stop = data.indexOf(char(ISO2709_FS), start);
        if (stop < 0)
            stop = data.size();
        cut = -1;
        if (i + 1 < entries.size()) {
            // The next field starts inside this one: its terminator was lost. Where the directory agrees
            // (this field's start and length give the next one's start) the fields part there; where it
            // does not, they cannot be told apart, and the record is not made.
            const int following = entries.at(i + 1).start;
            if (following > start && following <= stop) {
                if (e.length <= 0 || start + e.length != following)
                    return QByteArray();
                stop = following - 1;
                cut = following;
            }
        }
        next = stop + 1;
        QByteArray field = data.mid(start, std::min<qsizetype>(stop - start, 9998));
        if (utf8)
            field = WithoutStrayBytes(field);
        QByteArray tag(e.tag, 3);
        for (char& c : tag)
            if (NotPrintable(c))
                c = '?';
        // A data field opens with its indicators; a subfield code is no control character, and a delimiter
        // without a code ends no field.
        while (field.endsWith(char(ISO2709_IDFS)))
            field.chop(1);
        if (!tag.startsWith("00")) {
            if (field.size() < indicators)
                field += QByteArray(indicators - field.size(), ' ');
            for (int k = 0; k < indicators; ++k)
                if (Control(field.at(k)))
                    field[k] = ' ';
        }
        for (qsizetype k = 0; k + 1 < field.size(); ++k)
            if (field.at(k) == char(ISO2709_IDFS) && Control(field.at(k + 1)))
                field[k + 1] = '?';
        field += char(ISO2709_FS);
        directory += tag + Number(int(field.size()), 4) + Number(int(fields.size()), 5);
        fields += field;
    }
    if (directory.isEmpty())
        return QByteArray();
    QByteArray leader(p, 24);
    for (char& c : leader)
        if (NotPrintable(c))
            c = ' ';
    const int newBase = 24 + int(directory.size()) + 1;
    const qsizetype total = newBase + fields.size() + 1;
    if (total > 99999)
        return QByteArray();
    leader.replace(0, 5, Number(int(total), 5));
    leader[10] = char('0' + indicators);
    leader[11] = '2';
    leader.replace(12, 5, Number(newBase, 5));
    leader.replace(20, 4, "4500");
    return leader + directory + char(ISO2709_FS) + fields + char(ISO2709_RS);
}

} // namespace Iso2709Record
