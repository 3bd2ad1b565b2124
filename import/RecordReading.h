#pragma once
// The reading of MARC records' bytes as text, one decision for the text import, the ISO 2709 reading
// module and the Z39.50 client. The pages weighed are always the same: UTF-8, Windows 1250, ISO-8859-2,
// DOS 852, Mazovia and MARC-8. A record's bytes decode in a page when every byte is a character there
// (ImportCodePage::Decodes), and read plausibly there when the text has no fault besides
// (ImportCodePage::ReadingFaults: what the page's own text never holds). Plausibility only ranks the
// pages: a page the user chose, a page the record declares and a page that proves itself by its marks
// are taken for every record that decodes in them.
//
// A source (a file, or one server's result set) is decided as a whole (Source):
// - a page the user chose for the source is taken for every record that decodes in it;
// - a record that declares its page (ISO 2709 and Z39.50: leader/09 "a" is UTF-8, blank is MARC-8) is
//   read in it while its bytes decode there. A blank leader/09 is proved by a plausible MARC-8 reading
//   whose marks make letters (or by MARC-8's escapes); without that proof it holds while the source's
//   blank leaders are MARC-8's: no more of its records disprove it (another page reads them plausibly,
//   MARC-8 does not; valid UTF-8 among them) than prove it;
// - the other records (those whose declaration does not hold, and the records of a text file, which
//   declare nothing) are read in the source's page: the page that reads the most of them plausibly, on a
//   tie the one their letters fit better (UTF-8 first, then MARC-8 whose marks made letters, then the
//   one-byte page whose letters are the more usual ones of the languages written in Latin letters); a
//   source's page of MARC-8 whose marks made letters is taken for every such record that decodes in it;
// - a record is read in another page only when the source's page does not read it: in the page that
//   reads it plausibly alone, weighed the same way; a record that no page reads so is refused, never
//   saved changed.
// Whatever the source proved, a record that another page reads as plausible text with other letters is
// saved silently only when the record itself decides between them: UTF-8, or MARC-8 shown by its own marks
// whose letters no other page's plausible reading comes near ("Kraków", not "Dům u řeky", which Windows 1250
// reads "Dęum u éreky", nor the Windows 1250 "Kertész", which MARC-8 reads "Kertšz"), or the page the user
// chose. Otherwise it is named. Bytes that
// a page reads as letters of no language (another alphabet's page) are no text of that page; the marks of
// a non-filing part (U+0098/U+009C, U+0088/U+0089) are text of UTF-8 and MARC-8, kept without them.
// A record read as well in another page, with other letters, is named with the readings and its title in
// each when it was read outside the source's page, when its letters are found in no other record of the
// source while the other page reads it with theirs, when it is MARC-8 by its blank leader/09 alone or by
// marks while another page's letters fit about as well or better ("Sǹdor", "Kertšz"), when
// the reading taken has faults that another page's has not, and when the source overruled its blank
// leader/09 although other records prove MARC-8; the user can choose the source's page (Choose) and read
// it again.

#include "import/ImportCodePage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace RecordReading {

// The page leader/09 names: UTF-8 for "a", else MARC-8; of a record's bytes, and of its line text ("LDR  |"
// and the leader first).
int Declared(const char* record, int length);
int DeclaredInText(const QString& recordText);
// MARC-8 bytes with each character of its East Asian set that YAZ has no character for (a code its table
// lacks, or three bytes that hold a control byte) written as that set's full-width question mark ("？"), of as
// many bytes: the character keeps its place, the characters after it are read as they stand, and the text
// kept ("?", outside Windows 1250) names its record. The bytes as they are when there is none.
QByteArray Marc8WithPlaces(const QByteArray& bytes);
// The MARC-8 bytes as text (Marc8WithPlaces); a byte MARC-8 has no character for becomes U+FFFD.
QString Marc8Reading(const QByteArray& bytes);
// Whether a line of a MARC text record read in a page holds a control byte inside its text
// (ImportCodePage::IsControl; the reader took those around it) other than MARC-8's escape: no page's text,
// its record is refused by name. In MARC-8 the bytes of its East Asian characters are no control bytes.
bool ControlInText(const QByteArray& line, int page);
// The text of the bytes in a page (ImportCodePage's pages and MARC-8); U+FFFD where a byte is no character.
QString Text(const QByteArray& bytes, int page);
// The text of a line of a record read in a page, as the program keeps it (ImportCodePage::Decode; MARC-8
// composed, characters outside Windows 1250 as "?", noted).
QString Decode(const QByteArray& bytes, int page, ImportCodePage::DecodeNotes* notes);
// Whether the reading named is told with the record: another page than leader/09 names, a reading named
// with its alternatives, or none.
bool Named(const ImportCodePage::ReadingChoice& choice, int declared);

// The closing note of the records read in another page than the one their leader/09 names, each list
// of record numbers under its page read and its page declared.
QString OtherPageNote(int page, int declared, const QStringList& records);

// Where a record of a source was read, from its text (its leader line and reading line): the page read
// times 16 and the page its leader/09 names; 0 for a record without a character outside ASCII in its
// fields (every page reads it alike).
int ReadingKey(const QString& recordText);
// The closing notes of the records read in another page than the one their leader/09 names: records, their
// numbers by ReadingKey; lettered, the ReadingKey of every record of the source with a character outside
// ASCII. When all those were read in one other page, one note says so for the whole source; else one note
// per pair of pages names its records.
QStringList OtherPageNotes(const QMap<int, QStringList>& records, const QSet<int>& lettered);

// Whether the bytes are printable ASCII (line ends, tabs and a record's terminators and delimiter too),
// without MARC-8's escapes nor other control bytes: every page reads them alike, as text.
bool Plain(const QByteArray& bytes);

// The pages weighed, in their order on a tie.
const QList<int>& Pages();

// The bytes of a record's title (the field 245 after its indicators) in the record's bytes: ISO 2709, or
// the lines of a MARC text record; empty when it has none.
QByteArray TitleBytes(const QByteArray& record);

// Whether a word (letters of one language, any case) is in the word list of a language: the record's language
// (MARC 21 008/35-37: "pol", "cze", "ger", "eng", "rus") first, then each other list the machine has
// (Debian's hunspell dictionaries, read through libhunspell). False when no list is at hand.
bool IsWord(const QString& word, const QByteArray& language = QByteArray());
// The language a record's 008 names at 35-37 (ISO 2709 or the lines of a MARC text record); empty when none.
QByteArray Language(const QByteArray& record);
// Whether one reading's words speak for it against another's: it holds more words of a language and no more
// words of none, or as many and fewer of none; a reading without a word of a language never does.
bool WordsOver(int words, int nonWords, int otherWords, int otherNonWords);

// One record's readings in every page weighed.
struct Weighing {
    int declared = ImportCodePage::Undecided; // the page the record declares; Undecided: none
    bool plain = true;                        // Plain: every page reads it alike
    struct Page {
        bool decodes = false;   // every byte is a character of the page (ImportCodePage::Decodes)
        int faults = 0;         // ImportCodePage::ReadingFaults of a reading that decodes
        bool plausible = false; // decodes without a fault
        size_t hash = 0;        // of the text, to tell readings apart
        double fit = 0;         // how usual its letters are (higher: more)
        int marks = 0;          // MARC-8: marks that made letters, and escapes to its other sets
        int strange = 0;        // words of no language (RecordReading.cpp: WordsOfNoLanguage)
        int words = 0;          // its words with letters outside ASCII that a word list of a language holds
        int nonWords = 0;       // and those that none holds (RecordReading.cpp: CountWords)
        QStringList unknown;    // those words themselves
        int mixed = 0;          // words of letters of two scripts (RecordReading.cpp: WordsOfTwoScripts)
        int outsideLanguage = -1; // its characters that are no letters of the record's language (008/35-37); -1: none known
        QList<char16_t> others; // its characters outside ASCII, each once
        QString title;          // the record's title in this reading (empty when it has none)
    };
    Page pages[ImportCodePage::Marc8 + 1];
};
Weighing Weigh(const QByteArray& bytes, int declared);

// The records of one source and the page decided for it.
class Source {
public:
    // The record's bytes, with the page it declares (Undecided for a text file's record); records are
    // counted from 0 in the order added.
    int Add(const QByteArray& bytes, int declared = ImportCodePage::Undecided);
    int Count() const { return int(m_records.size()); }
    // The page the user chose for the source (ImportCodePage's pages and MARC-8): taken for every record
    // that decodes in it, whatever it declares and whatever the weighing says; a record that does not
    // decode in it is read as any other.
    void Choose(int page) { m_chosen = page; m_decided = false; }
    // The source's page: the one that reads the most of the records whose declaration does not hold
    // (Undecided while every record is plain or reads in its declaration).
    int Page() const;
    // The other pages that read every such record plausibly too, with other letters in one at least (none
    // beside UTF-8).
    QList<int> OtherPages() const;
    // The reading of a record added.
    ImportCodePage::ReadingChoice Of(int index) const;
    // The reading of bytes weighed as a record of this source (a text file's record as its reader gathers it).
    ImportCodePage::ReadingChoice Of(const QByteArray& bytes, int declared = ImportCodePage::Undecided) const;

private:
    void Decide() const;
    ImportCodePage::ReadingChoice Choose(const Weighing& w) const;
    QList<Weighing> m_records;
    int m_chosen = ImportCodePage::Undecided;
    mutable bool m_decided = false;
    mutable int m_page = ImportCodePage::Undecided;
    mutable QList<int> m_others;
    mutable bool m_blankHolds = true;  // the blank leaders of the source are MARC-8's
    mutable bool m_trusted = false;     // the source's page proves itself (MARC-8 by its marks)
    mutable bool m_marc8Proved = false; // a record's MARC-8 marks made letters
    mutable QHash<char16_t, int> m_letters; // characters of the source's reading: in how many records
};

// The reading of one record taken alone (a source of one record).
ImportCodePage::ReadingChoice Choose(const char* record, int length);

} // namespace RecordReading
