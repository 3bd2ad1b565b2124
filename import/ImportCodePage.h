#pragma once
// The code pages of MARC text files: Mazovia (1), DOS 852 (2), Windows 1250 (3) and ISO-8859-2 (5), their detection by
// counting the bytes of Polish letters, and the decoding of a file's bytes. A file that is valid UTF-8
// and holds letters of more than one byte is UTF-8 (4): no text in the three older code pages reads as
// valid UTF-8 but by rare chance, while UTF-8 letters would be miscounted as theirs. Windows 1250 and 852 are
// decoded by iconv; Mazovia, which no converter knows, by the table of its Polish letters over code page
// 437, on which it is built. The program keeps texts in the repertoire of Windows 1250: ToCp1250Repertoire
// turns every character that code page cannot hold into "?".

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

namespace ImportCodePage {

// MARC-8 (6) is decoded by YAZ (RecordReading), which weighs all these pages for every path.
// NoPage: no page reads a record's bytes as text (Import::RecordPage).
enum { Undecided = -1, NoPage = 0, Mazovia = 1, Cp852 = 2, Cp1250 = 3, Utf8 = 4, Iso88592 = 5, Marc8 = 6 };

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
// pages, while 0xE4 is "ń" in DOS 852 and "ä" in Windows 1250, which proves nothing. ISO-8859-2 shares
// twelve of its Polish letters with Windows 1250; its other six (0xA1 0xA6 0xAC 0xB1 0xB6 0xBC) are signs
// there (ˇ ¦ ¬ ± ¶) but for ľ: such a sign fastened to a word ("Mi¶", "¬ródła") speaks against Windows
// 1250; between the two pages of Polish text a Polish letter of one that is a letter of another language
// in the other (ź and ľ, ą and š) speaks for the one. A page is sure when it has evidence over each other page and they have next to none over it;
// otherwise the page taken is a guess, told as such.
class Detector {
public:
    void Feed(unsigned char byte);
    // The sure page, or Undecided.
    int Result() const;
    // Whether some byte is a Polish letter of another page where Windows 1250 reads no letter.
    bool AgainstCp1250() const;
    // Whether the byte is a Polish letter in any of the pages (its reading depends on the page).
    static bool PolishInAnyPage(unsigned char byte);

private:
    static bool IsLetterByte(unsigned char byte);
    bool Over(int page, int other) const;
    long long m_support[4][4] = {}; // [page][other]: bytes that speak for page against other
    unsigned char m_previous = 0;   // the byte before, and whether the one before it was a letter
    bool m_letterBefore = false;
};

// The code page of a file's bytes: UTF-8 first, then the sure page of the letters (-1 when none is sure).
int Detect(const QByteArray& bytes);
// The name of a code page for the user.
QString Name(int codePage);
// The closing note of a file whose code page was a guess: which page was taken, which other pages read
// the file as text too, the records whose letters depend on it, and how to read the file again in another
// page (again).
QString GuessedPageNote(int codePage, const QList<int>& others, const QStringList& records, const QString& again);
// How to read a descriptions file again in another page: a record whose number is in the bank is not
// saved again, so the descriptions of the first reading go first (statement: the statement it made; empty
// when it made none).
QString ReadAgainInDescriptions(const QString& statement);
// How to read a dictionary file again in another page: the headings of the first reading stay.
QString ReadAgainInDictionary();
// The text of bytes in that code page; undecided is read as Windows 1250. UTF-8 comes composed (NFC).
QString Decode(const QByteArray& bytes, int codePage);
// What decoding a line met besides its code page's own text.
struct DecodeNotes {
    bool replaced = false; // characters outside Windows 1250 became "?"
    bool utf8 = false;     // a line of a one-byte code page held letters written in UTF-8 (read as such)
};
// As Decode, noting characters outside Windows 1250 that became "?" (undefined bytes of the page too).
QString Decode(const QByteArray& bytes, int codePage, DecodeNotes* notes);
// The text of the bytes in a page as it is judged: undefined bytes as U+FFFD.
QString Reading(const QByteArray& bytes, int codePage);
// Whether a reading is text of its page: no byte the page leaves undefined (U+FFFD, or a UTF-8 fault) and
// no control character but tabs, line ends and the terminators and delimiter of a MARC record.
bool Decodes(const QString& reading);
// How plausible a reading that decodes is in its page, for ranking the pages that decode a record: its
// faults (0: plausible text). A fault is what the page's own text never holds where it stands, so that each
// character of the page's repertoire where text holds it is no fault in it:
// - UTF-8: none (bytes of other pages are valid UTF-8 with characters of more than one byte but by rare
//   chance);
// - MARC-8: a combining mark with no letter under it, or one that makes letters with Latin letters but
//   stays beside its Latin letter uncomposed ("Gdas̨k", "Krakw̤"), a ligature's half without its second
//   letter, a spacing mark right after a word's letter; a sign fastened to a word ("Đ£ka") but the inverted
//   marks opening one ("¡Hola") and the flat and the sharp after their note's letter ("B♭"); its
//   superscripts and subscripts wherever;
// - a one-byte page: a sign fastened to a word ("Mi¶", "¬ródła", "Đ£ka"), an inverted mark after a letter,
//   a quotation mark or ellipsis (or a run of them) between two letters ("Gr”áe", "Hâ‚‚O"), a superscript
//   before a letter ("²eky"), a capital right after a lower-case letter inside a word ("KrakĂłw").
int ReadingFaults(const QString& reading, int codePage);
// The reading of a record (RecordReading::Source): the page taken, and the other pages named with it.
struct ReadingChoice {
    int page = Undecided;  // the page taken; Undecided: no page decodes the record
    QList<int> others;     // the other pages whose readings differ from the one taken, when named
    bool tie = false;      // named because another page reads it as well (the letters do not decide)
    QStringList titles;    // the record's title in the page taken and in each other page, in that order (when known)
};
// The line a record's text carries after its leader line to say its reading ("ENC  |cp1250|marc8"), and
// the choice read back from a record's text (none when the text carries no such line).
QString ReadingLine(const ReadingChoice& choice);
std::optional<ReadingChoice> ReadingOfRecord(const QString& recordText);
// The reading taken and the others for the user: "Windows 1250 (możliwy też odczyt: MARC-8)".
QString ReadingNames(const ReadingChoice& choice);
// The closing notes of an import: the records whose bytes read plausibly in more than one page, each
// "number – ReadingNames"; the records that no page reads as text (not saved).
QString AmbiguousReadingsNote(const QStringList& records);
QString UnreadableRecordsNote(const QStringList& records);
// Only the 18 Polish letters of the code page replaced by the Windows 1250 bytes; other bytes stay.
QByteArray PolishLettersToCp1250(const QByteArray& bytes, int codePage);
// The marks MARC records put around a non-filing part of a value ("\u0098Die \u009cBlechtrommel"): U+0098 and
// U+009C as UTF-8 records write them (and as YAZ reads MARC-8's 0x88 and 0x89), U+0088 and U+0089 as some
// programs write them. They are text of UTF-8 and MARC-8 records, no control; the program keeps the value
// without them.
bool IsNonSortingMark(QChar c);
QString WithoutNonSortingMarks(QString text);
// The text with every character outside Windows 1250 replaced by "?" (through iconv); the non-sorting
// marks left out.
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
// Whether the bytes (a file's head) are UTF-16: its byte-order mark, or a NUL byte in every other place
// of ASCII text.
bool IsUtf16(const QByteArray& head);

} // namespace ImportCodePage

namespace ImportCodePage {

// Splits the bytes of a text file into lines at its line ends, line by line: CR LF and LF CR are one line
// end each, wherever they stand (files joined from parts with different conventions). A lone CR or a lone
// LF ends a line where the lines before it end in it (a file, or a part of one, of that convention; an LF
// also where no line has ended yet), and elsewhere only where the text after it begins a field (a tag, its
// indicators and a subfield mark, or a continuation's blanks and mark) or is fill, a line end or the end
// of the file: inside a value it is a blank of the value. Two CRs or more in a row are read as one: a line
// end before a field or an LF, blanks of the value elsewhere.
class LineSplitter {
public:
    // True when the byte completed a line; Take gives it.
    bool Feed(char c);
    QByteArray Take();
    // The unfinished last line (the file ended without a line end), once every byte has been fed.
    QByteArray Rest();
    QList<QByteArray> Split(const QByteArray& bytes);

    // Whether the bytes after a lone CR begin a field: 1 yes, 0 no, -1 too few bytes to tell yet.
    static int BeginsField(const QByteArray& ahead);

private:
    enum class End { None, Pair, Lf, LoneCr };
    bool Complete(End end);
    // A lone CR read as a blank of the value: the bytes held after it join the line.
    void JoinHeld();
    bool FeedFree(char c);
    // The byte after a lone LF held in a part of another convention.
    bool FeedAfterLf(char c);
    // The held lone line end ends the line (as end) in a part of its own convention; c comes after it.
    bool EndHeld(char c, End end);
    // The bytes after a held lone line end that is no line end of its part: text that begins a field (or
    // fill) makes it a line end (as end); text that ends before that puts it inside the value as a blank.
    bool ReadAhead(char c, End end);

    QByteArray m_line;
    QByteArray m_done;
    char m_endedBy = 0; // the line-end byte that completed the last line, while the next is still empty
    End m_lastEnd = End::None;
    bool m_crHeld = false; // a CR whose meaning waits for the bytes after it (m_ahead)
    bool m_lfHeld = false; // the same for a lone LF
    int m_moreCrs = 0;     // the CRs right after the held one, read as it is
    QByteArray m_ahead;
};

// The fill that DOS and some programs leave between records and after the last: NUL bytes and the DOS
// end-of-file mark (Ctrl-Z).
bool IsFill(char c);
// A control byte: below 32 but the tab and the line ends, and DEL. Outside a line's text (before its first
// character or after its last, or on a line of nothing else) it is fill, as NUL and Ctrl-Z are.
bool IsControl(char c);

} // namespace ImportCodePage

namespace ImportCodePage {
// The text in Windows 1250 bytes; characters it cannot hold become "?".
QByteArray EncodeCp1250(const QString& text);
} // namespace ImportCodePage
