#pragma once
// The code pages of MARC text files: Mazovia (1), DOS 852 (2) and Windows 1250 (3), their detection by
// counting the bytes of Polish letters, and the decoding of a file's bytes. A file that is valid UTF-8
// and holds letters of more than one byte is UTF-8 (4): no text in the three older code pages reads as
// valid UTF-8 but by rare chance, while UTF-8 letters would be miscounted as theirs. Windows 1250 and 852 are
// decoded by iconv; Mazovia, which no converter knows, by the table of its Polish letters over code page
// 437, on which it is built. The program keeps texts in the repertoire of Windows 1250: ToCp1250Repertoire
// turns every character that code page cannot hold into "?".

#include <QByteArray>
#include <QList>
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

// Weighs the bytes of a file that are Polish letters in one of the one-byte code pages. A byte is
// evidence for a page over another only where that other page reads it as no Latin letter at all (box
// drawing, a sign, a control, an undefined byte): 0xB3 is "ł" in Windows 1250 and a line in the DOS
// pages, while 0xE4 is "ń" in DOS 852 and "ä" in Windows 1250, which proves nothing. A page is sure
// when it has evidence over each other page and they have next to none over it; otherwise the page
// taken is a guess, told as such.
class Detector {
public:
    void Feed(unsigned char byte);
    // The sure page, or Undecided.
    int Result() const;
    // The page to read a file in when none is sure: Windows 1250 unless the bytes speak against it,
    // else the page with the most evidence; Undecided when no byte is a Polish letter of any page.
    int Guess() const;
    // Whether some byte is a Polish letter of another page where Windows 1250 reads no letter.
    bool AgainstCp1250() const { return m_support[0][2] > 0 || m_support[1][2] > 0; }
    // Whether the byte is a Polish letter in any of the pages (its reading depends on the page).
    static bool PolishInAnyPage(unsigned char byte);

private:
    long long m_support[3][3] = {}; // [page][other]: bytes that speak for page against other
    bool m_anyLetter = false;
};

// The code page of a file's bytes: UTF-8 first, then the sure page of the letters (-1 when none is sure).
int Detect(const QByteArray& bytes);
// The name of a code page for the user.
QString Name(int codePage);
// The closing note of a file whose code page was a guess: which page was taken and why (the guess
// against Windows 1250 or not), and the records whose letters depend on it.
QString GuessedPageNote(int codePage, bool againstCp1250, const QStringList& records);
// The text of bytes in that code page; undecided is read as Windows 1250. UTF-8 comes composed (NFC).
QString Decode(const QByteArray& bytes, int codePage);
// What decoding a line met besides its code page's own text.
struct DecodeNotes {
    bool replaced = false; // characters outside Windows 1250 became "?"
    bool utf8 = false;     // a line of a one-byte code page held letters written in UTF-8 (read as such)
};
// As Decode, noting characters outside Windows 1250 that became "?" (undefined bytes of the page too).
QString Decode(const QByteArray& bytes, int codePage, DecodeNotes* notes);
// Whether the bytes of a record of a file in a one-byte code page are a record written in UTF-8: valid
// UTF-8 with a character of more than one byte, whose reading in the page is no sensible text (a
// sequence's bytes undefined there, a capital in the middle of a lower-case word, two sequences in a
// row: "ZaĹĽĂłĹ‚Ä‡", "Î•Î»"). A single pair that reads as sensible text ("WIELKIE Ä…", "20Â°") is
// the page's own.
bool RecordInUtf8(const QByteArray& bytes, int codePage);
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

// Whether a text file's line ends are lone carriage returns (the old Macintosh convention): more of them
// than line feeds in the bytes (the file's head).
bool LoneCrLineEnds(const QByteArray& bytes);

// Splits the bytes of a text file into lines at its line ends: LF, CR LF and LF CR are one line end each;
// in a file of lone CR line ends a CR is one as well. In any other file a CR inside a line stays in it
// (its reader decides what it is).
class LineSplitter {
public:
    explicit LineSplitter(bool crLineEnds) : m_cr(crLineEnds) {}
    // True when the byte completed a line; Take gives it.
    bool Feed(char c);
    QByteArray Take();
    // The unfinished last line (the file ended without a line end).
    const QByteArray& Rest() const { return m_line; }
    QList<QByteArray> Split(const QByteArray& bytes);

private:
    bool m_cr;
    QByteArray m_line;
    QByteArray m_done;
    char m_endedBy = 0; // the line-end byte that completed the last line, while the next is still empty
};

// The fill that DOS and some programs leave between records and after the last: NUL bytes and the DOS
// end-of-file mark (Ctrl-Z).
bool IsFill(char c);

} // namespace ImportCodePage

namespace ImportCodePage {
// The text in Windows 1250 bytes; characters it cannot hold become "?".
QByteArray EncodeCp1250(const QString& text);
} // namespace ImportCodePage
