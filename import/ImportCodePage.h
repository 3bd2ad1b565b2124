#pragma once
// The code pages of MARC text files: Mazovia (1), DOS 852 (2) and Windows 1250 (3), their detection by
// counting the bytes of Polish letters, and the decoding of a file's bytes. A file that is valid UTF-8
// and holds letters of more than one byte is UTF-8 (4): no text in the three older code pages reads as
// valid UTF-8 but by rare chance, while UTF-8 letters would be miscounted as theirs. Windows 1250 and 852 are
// decoded by iconv; Mazovia, which no converter knows, by the table of its Polish letters over code page
// 437, on which it is built. The program keeps texts in the repertoire of Windows 1250: ToCp1250Repertoire
// turns every character that code page cannot hold into "?".

#include <QByteArray>
#include <QString>

class QIODevice;

namespace ImportCodePage {

enum { Undecided = -1, Mazovia = 1, Cp852 = 2, Cp1250 = 3, Utf8 = 4 };

// Follows bytes as UTF-8: whether they are valid UTF-8 so far and hold a character of more than one byte,
// and how many characters of more than one byte and how many faults (a byte that begins or continues no
// character) they hold; after a fault it reads on from the next byte.
class Utf8Check {
public:
    // False for a byte that makes the bytes no valid UTF-8 (the first fault and every later one).
    bool Feed(unsigned char byte);
    // Valid to the end (no character cut off) and with a character of more than one byte.
    bool IsUtf8Text() const { return m_faults == 0 && m_pending == 0 && m_multiByte > 0; }
    bool Failed() const { return m_faults > 0; }
    // Valid to the end.
    bool Valid() const { return m_faults == 0 && m_pending == 0; }
    // UTF-8 but for a few stray bytes: at least ten characters of more than one byte for each fault.
    bool IsMostlyUtf8Text() const { return m_multiByte > 0 && m_multiByte >= 10 * (m_faults + (m_pending ? 1 : 0)); }

private:
    int m_faults = 0;
    int m_multiByte = 0;
    int m_pending = 0;             // continuation bytes still to come
    unsigned char m_low = 0x80;    // the range of the next continuation byte
    unsigned char m_high = 0xBF;
};

// Counts Polish letters byte by byte; decides once one code page leads by 4 or more.
class Detector {
public:
    // True once decided; further bytes change nothing.
    bool Feed(unsigned char byte);
    int Result() const { return m_result; }

private:
    int m_count[3] = {0, 0, 0}; // Mazovia, 852, 1250
    int m_result = Undecided;
};

// The code page of a file's bytes: UTF-8 first, then by the letters (-1 when the end comes before a
// decision).
int Detect(const QByteArray& bytes);
// The name of a code page for the user.
QString Name(int codePage);
// The text of bytes in that code page; undecided is read as Windows 1250. UTF-8 comes composed (NFC).
QString Decode(const QByteArray& bytes, int codePage);
// What decoding a line met besides its code page's own text.
struct DecodeNotes {
    bool replaced = false; // characters outside Windows 1250 became "?"
    bool utf8 = false;     // a line of a one-byte code page held letters written in UTF-8 (read as such)
};
// As Decode; in a one-byte code page a UTF-8 sequence of a character that Windows 1250 holds (a letter
// pasted from a UTF-8 text into a file of the older code page) is read as UTF-8: in Windows 1250 it
// would be two or three signs that no Polish text has in a row ("ĹĽ" for "ż").
QString Decode(const QByteArray& bytes, int codePage, DecodeNotes* notes);
// Only the 18 Polish letters of the code page replaced by the Windows 1250 bytes; other bytes stay.
QByteArray PolishLettersToCp1250(const QByteArray& bytes, int codePage);
// The text with every character outside Windows 1250 replaced by "?" (through iconv).
QString ToCp1250Repertoire(const QString& text);
// The closing note of an import that wrote "?" for characters outside Windows 1250: the records named.
QString ReplacedCharactersNote(const QStringList& records);
// Reads past the UTF-8 byte-order mark that some editors write at a file's start (the file just opened).
void SkipByteOrderMark(QIODevice& file);
// The line without a UTF-8 byte-order mark at its start (files saved by an editor and joined carry one
// at the start of each part).
QByteArray WithoutByteOrderMark(const QByteArray& line);
// Whether the bytes are valid UTF-8.
bool IsValidUtf8(const QByteArray& bytes);

} // namespace ImportCodePage

namespace ImportCodePage {
// The text in Windows 1250 bytes; characters it cannot hold become "?".
QByteArray EncodeCp1250(const QString& text);
} // namespace ImportCodePage
