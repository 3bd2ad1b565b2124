#include "ImportCodePage.h"
#include "MarcText.h"

#include <QHash>
#include <QIODevice>

#include <iconv.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

namespace ImportCodePage {

namespace {

// The 18 Polish letters in the order ą ć ę ł ń ó ś ź ż Ą Ć Ę Ł Ń Ó Ś Ź Ż, as each code page places them.
constexpr unsigned char kMazovia[18] = {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7,
                                        0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1};
constexpr unsigned char k852[18] = {0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE,
                                    0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD};
constexpr unsigned char k1250[18] = {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF,
                                     0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF};
constexpr unsigned char k88592[18] = {0xB1, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0xB6, 0xBC, 0xBF,
                                      0xA1, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0xA6, 0xAC, 0xAF};
constexpr char16_t kLetters[18] = {u'ą', u'ć', u'ę', u'ł', u'ń', u'ó', u'ś', u'ź', u'ż',
                                   u'Ą', u'Ć', u'Ę', u'Ł', u'Ń', u'Ó', u'Ś', u'Ź', u'Ż'};

QString DecodeWith(const char* codePage, const QByteArray& bytes, bool* undefined = nullptr, bool marked = false);

// The pages in the order of the tables and of the detector's counters.
constexpr int kPageCount = 4;
constexpr int kCp1250Index = 2;
constexpr int kIsoIndex = 3;

struct LetterTables {
    bool isLetter[kPageCount][256] = {};        // Mazovia, 852, 1250, ISO-8859-2
    bool latin[kPageCount][256] = {};           // the byte reads as a Latin letter in the page
    unsigned char to1250[kPageCount][256] = {}; // 0 when the byte is no Polish letter
    char16_t mazovia[256] = {};                 // the letters of Mazovia
    LetterTables()
    {
        const unsigned char* pages[kPageCount] = {kMazovia, k852, k1250, k88592};
        for (int p = 0; p < kPageCount; ++p)
            for (int i = 0; i < 18; ++i) {
                isLetter[p][pages[p][i]] = true;
                to1250[p][pages[p][i]] = k1250[i];
            }
        for (int i = 0; i < 18; ++i)
            mazovia[kMazovia[i]] = kLetters[i];
        for (int b = 0x80; b < 0x100; ++b) {
            const QByteArray byte(1, char(b));
            bool undefined = false;
            const QString readings[kPageCount] = {mazovia[b] ? QString(QChar(mazovia[b])) : DecodeWith("CP437", byte, &undefined),
                                                  DecodeWith("CP852", byte, &undefined), DecodeWith("CP1250", byte, &undefined),
                                                  DecodeWith("ISO-8859-2", byte, &undefined)};
            for (int p = 0; p < kPageCount; ++p)
                latin[p][b] = readings[p].size() == 1 && readings[p].at(0).isLetter()
                              && readings[p].at(0).script() == QChar::Script_Latin && readings[p] != QLatin1String("?");
        }
    }
};

const LetterTables& Tables()
{
    static const LetterTables tables;
    return tables;
}

// One iconv descriptor per thread and direction.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    bool ok() const { return m_cd != iconv_t(-1); }
    // Converts in; an input sequence it cannot convert becomes the replacement ("?" unless told) in the
    // output and is skipped by skipBytes(the rest of the input).
    template <typename Skip>
    QByteArray Convert(const QByteArray& in, Skip skipBytes, bool* failed = nullptr, const QByteArray& replacement = "?")
    {
        QByteArray out;
        if (!ok())
            return out;
        out.resize(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                break;
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: one unconvertible character.
            if (dstLeft < size_t(replacement.size())) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
                continue;
            }
            if (failed)
                *failed = true;
            for (char c : replacement)
                *dst++ = c;
            dstLeft -= size_t(replacement.size());
            const size_t skip = std::min(srcLeft, size_t(skipBytes(reinterpret_cast<const unsigned char*>(src), srcLeft)));
            src += skip;
            srcLeft -= skip;
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

size_t OneByte(const unsigned char*, size_t) { return 1; }

// The text of bytes in a one-byte code page; a byte the page leaves undefined becomes "?" (U+FFFD when
// marked) and sets *undefined.
QString DecodeWith(const char* codePage, const QByteArray& bytes, bool* undefined, bool marked)
{
    thread_local Iconv cp1250("UTF-8", "CP1250");
    thread_local Iconv cp852("UTF-8", "CP852");
    thread_local Iconv cp437("UTF-8", "CP437");
    thread_local Iconv iso88592("UTF-8", "ISO-8859-2");
    Iconv& cd = qstrcmp(codePage, "CP852") == 0        ? cp852
                : qstrcmp(codePage, "CP437") == 0      ? cp437
                : qstrcmp(codePage, "ISO-8859-2") == 0 ? iso88592
                                                       : cp1250;
    return QString::fromUtf8(cd.Convert(bytes, OneByte, undefined, marked ? QByteArray("\xEF\xBF\xBD") : QByteArray("?")));
}

bool AllAscii(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

namespace {

// A byte that ISO-8859-2 reads as a Polish letter and Windows 1250 as a sign (ˇ ¦ ¬ ± ¶).
bool IsoLetterCp1250Sign(unsigned char byte)
{
    return byte == 0xA1 || byte == 0xA6 || byte == 0xAC || byte == 0xB1 || byte == 0xB6;
}

} // namespace

bool Detector::IsLetterByte(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= 0x80 && PolishInAnyPage(byte));
}

void Detector::Feed(unsigned char byte)
{
    // A sign of Windows 1250 that is a Polish letter of ISO-8859-2 speaks against Windows 1250 only
    // fastened to a word ("Mi¶", "¬ródła"): "5 ± 2" is Windows 1250's own.
    if (IsoLetterCp1250Sign(m_previous) && (m_letterBefore || IsLetterByte(byte)))
        ++m_support[kIsoIndex][kCp1250Index];
    m_letterBefore = IsLetterByte(m_previous);
    m_previous = byte;
    if (byte < 0x80)
        return;
    const LetterTables& t = Tables();
    for (int p = 0; p < kPageCount; ++p) {
        if (!t.isLetter[p][byte])
            continue;
        for (int other = 0; other < kPageCount; ++other) {
            if (other == p || t.isLetter[other][byte])
                continue;
            // Windows 1250 and ISO-8859-2 are both pages of Polish text: a Polish letter of one that is a
            // letter of another language in the other (ą and š, ź and ľ) speaks for the one. The signs are
            // weighed by their context above.
            const bool pair = (p == kIsoIndex && other == kCp1250Index) || (p == kCp1250Index && other == kIsoIndex);
            if (p == kIsoIndex && other == kCp1250Index && IsoLetterCp1250Sign(byte))
                continue;
            if (t.latin[other][byte] && !pair)
                continue;
            ++m_support[p][other];
        }
    }
}

namespace {
// The code page numbers of the counters' order.
constexpr int kPages[kPageCount] = {Mazovia, Cp852, Cp1250, Iso88592};
} // namespace

bool Detector::Over(int page, int other) const
{
    // Sure over another page: evidence over it, and at least four times the evidence against (a stray
    // sign of another page does not undo a file's letters). ISO-8859-2 differs from Windows 1250 only in
    // six letters: Windows 1250 needs no evidence over it while it has none of its own.
    const long long over = m_support[page][other];
    const long long against = m_support[other][page];
    if (page == kCp1250Index && other == kIsoIndex && against == 0)
        return true;
    return over > 0 && over >= 4 * against;
}

int Detector::Result() const
{
    for (int p = 0; p < kPageCount; ++p) {
        bool sure = true;
        for (int other = 0; other < kPageCount && sure; ++other)
            if (other != p)
                sure = Over(p, other);
        if (sure)
            return kPages[p];
    }
    return Undecided;
}

bool Detector::AgainstCp1250() const
{
    for (int p = 0; p < kPageCount; ++p)
        if (p != kCp1250Index && m_support[p][kCp1250Index] > 0)
            return true;
    return false;
}

bool Detector::PolishInAnyPage(unsigned char byte)
{
    const LetterTables& t = Tables();
    for (int p = 0; p < kPageCount; ++p)
        if (t.isLetter[p][byte])
            return true;
    return false;
}

bool Utf8Check::Feed(unsigned char byte)
{
    if (m_pending > 0) {
        if (byte >= m_low && byte <= m_high) {
            if (--m_pending == 0)
                ++m_multiByte;
            m_low = 0x80;
            m_high = 0xBF;
            return m_faults == 0;
        }
        // The character is cut off: a fault, and the byte is read afresh.
        ++m_faults;
        m_pending = 0;
        m_low = 0x80;
        m_high = 0xBF;
        (void)Feed(byte);
        return false;
    }
    if (byte < 0x80)
        return m_faults == 0;
    // A lead byte: how many continuation bytes follow, and the range of the first one (no overlong
    // forms, no surrogates, nothing above U+10FFFF).
    if (byte >= 0xC2 && byte <= 0xDF)
        m_pending = 1;
    else if (byte >= 0xE0 && byte <= 0xEF)
        m_pending = 2;
    else if (byte >= 0xF0 && byte <= 0xF4)
        m_pending = 3;
    else {
        ++m_faults;
        return false;
    }
    if (byte == 0xE0)
        m_low = 0xA0;
    else if (byte == 0xED)
        m_high = 0x9F;
    else if (byte == 0xF0)
        m_low = 0x90;
    else if (byte == 0xF4)
        m_high = 0x8F;
    return m_faults == 0;
}

int Detect(const QByteArray& bytes)
{
    Utf8Check utf8;
    for (char c : bytes)
        if (!utf8.Feed(static_cast<unsigned char>(c)))
            break;
    if (utf8.IsUtf8Text())
        return Utf8;
    Detector d;
    for (char c : bytes)
        d.Feed(static_cast<unsigned char>(c));
    return d.Result();
}

QString Name(int codePage)
{
    switch (codePage) {
    case Mazovia: return QStringLiteral("Mazovia");
    case Cp852: return QStringLiteral("DOS 852");
    case Cp1250: return QStringLiteral("Windows 1250");
    case Utf8: return QStringLiteral("UTF-8");
    case Iso88592: return QStringLiteral("ISO-8859-2");
    case Marc8: return QStringLiteral("MARC-8");
    default: return QStringLiteral("Windows 1250 (nie rozpoznano)");
    }
}

QString GuessedPageNote(int codePage, const QList<int>& others, const QStringList& records, const QString& again)
{
    QStringList names;
    for (int page : others)
        names << Name(page);
    return QStringLiteral("Strony kodowej pliku nie rozpoznano na pewno: jego rekordy można odczytać jako tekst w stronie %1 i "
                          "w stronie %2. Przyjęto stronę %1, bo jej litery lepiej pasują do tekstu. Sprawdź litery w tych opisach. %4"
                          "\nRekordy nr: %3.")
        .arg(Name(codePage), names.join(QStringLiteral(", ")), records.join(QStringLiteral(", ")), again);
}

QString ReadAgainInDescriptions(const QString& statement)
{
    const QString first = statement.isEmpty()
                              ? QStringLiteral("usuń najpierw te opisy z banku")
                              : QStringLiteral("usuń najpierw z banku zestawienie „%1” z jego opisami (polecenie „Usuwanie opisów "
                                               "banku księgozbioru”)")
                                    .arg(statement);
    return QStringLiteral("Aby odczytać plik w innej stronie, %1, a potem zaimportuj go ponownie, wybierając stronę w oknie importu: "
                          "opisów, których numery są już w banku, import nie zapisuje.")
        .arg(first);
}

QString ReadAgainInDictionary()
{
    return QStringLiteral("Plik można odczytać ponownie w innej stronie, wybierając ją w oknie importu; hasła zapisane w tym "
                          "odczycie zostają w słowniku, a te o błędnych literach trzeba z niego usunąć.");
}

namespace {

// The text of bytes in a code page, characters outside Windows 1250 not yet replaced; a byte Windows
// 1250 leaves undefined sets *undefined.
QString DecodeRaw(const QByteArray& bytes, int codePage, bool* undefined = nullptr, bool marked = false)
{
    if (AllAscii(bytes))
        return QString::fromLatin1(bytes);
    switch (codePage) {
    case Utf8:
        return QString::fromUtf8(bytes).normalized(QString::NormalizationForm_C);
    case Cp852:
        return DecodeWith("CP852", bytes, nullptr, marked);
    case Iso88592:
        return DecodeWith("ISO-8859-2", bytes, nullptr, marked);
    case Mazovia: {
        // The Polish letters from the table, the rest as code page 437.
        const LetterTables& t = Tables();
        QString text;
        QByteArray run;
        const auto flush = [&] {
            if (!run.isEmpty())
                text += DecodeWith("CP437", run);
            run.clear();
        };
        for (char c : bytes) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (t.mazovia[b]) {
                flush();
                text += QChar(t.mazovia[b]);
            } else {
                run += c;
            }
        }
        flush();
        return text;
    }
    default:
        return DecodeWith("CP1250", bytes, undefined, marked);
    }
}

bool WholeInCp1250(int codePage)
{
    return codePage != Utf8 && codePage != Cp852 && codePage != Mazovia && codePage != Iso88592;
}

// A sign that never stands fastened to a letter in a text: a symbol outside ASCII ("±", "¶", "¬", "¦",
// "£", "ˇ", box drawing), but the trade marks and the degree, and the paragraph signs and inverted marks.
bool IsSign(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || u == 0x2122 || u == 0x00AE || u == 0x00B0)
        return false;
    if (u == 0x00B6 || u == 0x00A7 || u == 0x00A1 || u == 0x00BF)
        return true;
    switch (c.category()) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other: return true;
    default: return false;
    }
}

// Punctuation outside ASCII that never stands inside a word: all but the apostrophes, the middle dot and
// the hyphens and dashes.
bool IsInnerPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || u == 0x2019 || u == 0x2018 || u == 0x02BC || u == 0x00B7 || (u >= 0x2010 && u <= 0x2015) || u == 0x00AD)
        return false;
    switch (c.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
        return false;
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: return true;
    default: return false;
    }
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

const char* const kReadingTokens[] = {"", "mazovia", "cp852", "cp1250", "utf-8", "iso-8859-2", "marc8"};

int PageOfToken(const QString& token)
{
    for (int page = Mazovia; page <= Marc8; ++page)
        if (token == QLatin1String(kReadingTokens[page]))
            return page;
    return Undecided;
}

} // namespace

QString Decode(const QByteArray& bytes, int codePage)
{
    const QString raw = DecodeRaw(bytes, codePage);
    return WholeInCp1250(codePage) ? raw : ToCp1250Repertoire(raw);
}

QString Decode(const QByteArray& bytes, int codePage, DecodeNotes* notes)
{
    bool undefined = false;
    const QString raw = DecodeRaw(bytes, codePage, &undefined);
    if (WholeInCp1250(codePage)) {
        if (notes && undefined)
            notes->replaced = true;
        return raw;
    }
    const QString text = ToCp1250Repertoire(raw);
    if (notes && text != raw) {
        // Bytes that are no UTF-8 in a UTF-8 file are named on their own.
        QString known = WithoutNonSortingMarks(raw);
        known.remove(QChar(QChar::ReplacementCharacter));
        if (ToCp1250Repertoire(known) != known)
            notes->replaced = true;
    }
    return text;
}

QString Reading(const QByteArray& bytes, int codePage)
{
    if (codePage == Utf8)
        return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString(QChar(QChar::ReplacementCharacter));
    return DecodeRaw(bytes, codePage, nullptr, true);
}

bool Decodes(const QString& reading)
{
    for (const QChar c : reading) {
        const char16_t u = c.unicode();
        if (u == QChar::ReplacementCharacter)
            return false;
        // The line ends and tabs of a text, and the terminators and delimiter of a MARC record, are text.
        if (c.category() == QChar::Other_Control && u != '\t' && u != '\n' && u != '\r' && (u < 0x1D || u > 0x1F))
            return false;
    }
    return true;
}

namespace {

// Whether a combining mark makes a letter with some Latin letter (the acute, the ogonek, the dot below):
// such a mark that stays beside a Latin letter after composition is no letter of any language.
bool ComposesWithLatin(char16_t mark)
{
    static const QHash<char16_t, bool> table = [] {
        QHash<char16_t, bool> t;
        static const QString bases = QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz");
        for (char16_t m = 0x0300; m < 0x0370; ++m) {
            bool composes = false;
            for (const QChar base : bases)
                composes = composes || (QString(base) + QChar(m)).normalized(QString::NormalizationForm_C).size() == 1;
            t.insert(m, composes);
        }
        return t;
    }();
    return table.value(mark, false);
}

bool IsJoiningMark(char16_t u)
{
    return (u >= 0xFE20 && u <= 0xFE2F) || (u >= 0x035C && u <= 0x0362);
}

// Whether the character at i follows a subfield's code after its mark (the delimiter 0x1F, "$" or "%"):
// the code is no letter of a word.
bool AfterSubfieldCode(const QString& text, qsizetype i)
{
    return i > 1 && (text.at(i - 2) == QChar(0x1F) || text.at(i - 2) == QLatin1Char('$') || text.at(i - 2) == QLatin1Char('%'));
}

// The characters before and after the one at i in a word: none before one that follows a subfield's code.
std::pair<QChar, QChar> Around(const QString& text, qsizetype i)
{
    return {i > 0 && !AfterSubfieldCode(text, i) ? text.at(i - 1) : QChar(), i + 1 < text.size() ? text.at(i + 1) : QChar()};
}

// Whether a character is one of MARC-8's superscripts or subscripts, which only its escapes reach: the
// record's own wherever they stand ("H₂O", "Na⁺").
bool IsScript(char16_t u)
{
    return u == 0x00B2 || u == 0x00B3 || u == 0x00B9 || (u >= 0x2070 && u <= 0x209F);
}

// The faults of MARC-8's reading. A combining mark stands on the letter it makes one with, or joins two
// letters (a ligature's halves, a double tilde); a mark that makes letters with no Latin letter (the
// candrabindu, the underlines, the right cedilla, the commas above) is the romanisations' own on any
// letter; a mark on a blank is a spacing mark, which stands apart from the words. Its signs stand where
// text holds them: the inverted marks open a word ("¡Hola"), the flat and the sharp follow their note's
// letter ("B♭"), the others stand apart from letters ("£5", "©2001", "5 ± 2"); its superscripts and
// subscripts stand anywhere.
int Marc8Faults(const QString& text)
{
    int faults = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const auto [previous, next] = Around(text, i);
        if (c.category() == QChar::Mark_NonSpacing) {
            qsizetype base = i - 1;
            while (base >= 0 && text.at(base).category() == QChar::Mark_NonSpacing)
                --base;
            qsizetype after = i + 1;
            while (after < text.size() && text.at(after).category() == QChar::Mark_NonSpacing)
                ++after;
            const QChar baseChar = base >= 0 ? text.at(base) : QChar();
            if (base < 0) {
                ++faults;
            } else if (baseChar == QLatin1Char(' ')) {
                // A spacing mark right after a word's letter is that letter's mark lost ("być " read as MARC-8).
                if (base > 0 && text.at(base - 1).isLetter())
                    ++faults;
            } else if (!baseChar.isLetter()) {
                ++faults;
            } else if (IsJoiningMark(u)) {
                if (after >= text.size() || !text.at(after).isLetter())
                    ++faults;
            } else if (baseChar.script() == QChar::Script_Latin && ComposesWithLatin(u)) {
                // It stayed beside its letter in the composed text: it makes no letter with it ("Krakw̤" of "Kraków").
                ++faults;
            }
        } else if (IsScript(u)) {
        } else if (u == 0x00A1 || u == 0x00BF) {
            if (previous.isLetter())
                ++faults;
        } else if (u == 0x266D || u == 0x266F) {
            if (next.isLetter())
                ++faults;
        } else if (IsSign(c) && (previous.isLetter() || next.isLetter())) {
            // A sign fastened to a word ("Đ£ka" of "Łąka", "Ha£ek" of "Hašek", "Krak©đw" of "Kraków").
            ++faults;
        } else if (c.isUpper() && previous.isLower() && u >= 0x80 && c.decompositionTag() == QChar::NoDecomposition) {
            // A capital of MARC-8's own (no mark made it) inside a lower-case word ("KaŁrel" of the DOS 852 "Kaírel").
            ++faults;
        }
    }
    return faults;
}

// Whether the run of punctuation that begins at i is followed by a letter.
bool LetterAfterPunctuation(const QString& text, qsizetype i)
{
    while (i < text.size() && IsInnerPunctuation(text.at(i)))
        ++i;
    return i < text.size() && text.at(i).isLetter();
}

// The faults of a one-byte page's reading: signs and quotation marks fastened to words, a superscript
// before a letter, a capital inside a lower-case word.
int OneBytePageFaults(const QString& text)
{
    int faults = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const auto [previous, next] = Around(text, i);
        if (u == 0x00A1 || u == 0x00BF) {
            // The inverted marks open a word ("¡Hola"); after a letter they are no text's own ("MiĄ" read as "Mi¡").
            if (previous.isLetter())
                ++faults;
        } else if (IsInnerPunctuation(c) && previous.isLetter() && LetterAfterPunctuation(text, i)) {
            // A quotation mark, an ellipsis or a dagger between two letters of a word ("Gr”áe", "D…m"), or a
            // run of them ("Hâ‚‚O").
            ++faults;
            while (i + 1 < text.size() && IsInnerPunctuation(text.at(i + 1)))
                ++i;
        } else if (c.category() == QChar::Number_Other && next.isLetter()) {
            // A superscript or a fraction before a letter ("²eky"); after one it may be the text's own ("m²").
            ++faults;
        } else if ((IsSign(c) || c.category() == QChar::Letter_Modifier)
                   && (IsAsciiLetter(previous) || IsAsciiLetter(next) || (previous.isLetter() && next.isLetter()))) {
            // A sign or a spacing caron fastened to a word ("Mi¶", "¬ródła", "Đ£ka", "úˇdč") or between letters ("Î´Î"); after a letter
            // outside ASCII, ending a word, it may be the page's own ("Î±").
            ++faults;
        } else if (c.isUpper() && previous.isLower() && (u >= 0x80 || previous.unicode() >= 0x80)) {
            // A capital inside a lower-case word ("KrakĂłw").
            ++faults;
        }
    }
    return faults;
}

} // namespace

int ReadingFaults(const QString& reading, int codePage)
{
    // Bytes that are valid UTF-8 with characters of more than one byte are UTF-8 text whatever the
    // characters are: no other page's text reads so but by rare chance.
    if (codePage == Utf8)
        return 0;
    const QString text = reading.normalized(QString::NormalizationForm_C);
    return codePage == Marc8 ? Marc8Faults(text) : OneBytePageFaults(text);
}

QString ReadingLine(const ReadingChoice& choice)
{
    QString line = QStringLiteral("ENC  |") + QLatin1String(choice.page > 0 ? kReadingTokens[choice.page] : "none");
    QStringList others;
    for (int page : choice.others)
        others << QLatin1String(kReadingTokens[page]);
    if (!others.isEmpty() || choice.tie || !choice.titles.isEmpty())
        line += QLatin1Char('|') + others.join(QLatin1Char(','));
    if (choice.tie)
        line += QStringLiteral("|tie");
    // The titles as Base64 of their UTF-8, so that no character of theirs is read as the line's mark or a
    // subfield's.
    if (!choice.titles.isEmpty())
        line += QStringLiteral("|t=") + QString::fromLatin1(choice.titles.join(QChar(0x1E)).toUtf8().toBase64());
    return line;
}

std::optional<ReadingChoice> ReadingOfRecord(const QString& recordText)
{
    static const QString mark = QStringLiteral("\nENC  |");
    const qsizetype at = recordText.indexOf(mark);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = recordText.indexOf(QLatin1Char('\n'), at + 1);
    const QStringList parts = recordText.mid(at + mark.size(), end < 0 ? -1 : end - at - mark.size()).split(QLatin1Char('|'));
    ReadingChoice choice;
    choice.page = PageOfToken(parts.value(0));
    for (const QString& token : parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int page = PageOfToken(token); page != Undecided)
            choice.others << page;
    choice.tie = parts.contains(QStringLiteral("tie"));
    for (const QString& part : parts)
        if (part.startsWith(QStringLiteral("t=")))
            choice.titles = QString::fromUtf8(QByteArray::fromBase64(part.mid(2).toLatin1())).split(QChar(0x1E));
    return choice;
}

QString ReadingNames(const ReadingChoice& choice)
{
    // Each reading with the record's title in it, when known: the user judges the letters.
    const auto named = [&choice](int page, qsizetype at) {
        const QString title = choice.titles.value(at);
        return title.isEmpty() ? Name(page) : QStringLiteral("%1 „%2”").arg(Name(page), title);
    };
    QStringList others;
    for (qsizetype i = 0; i < choice.others.size(); ++i)
        others << named(choice.others.at(i), i + 1);
    return QStringLiteral("%1 (możliwy też odczyt: %2)").arg(named(choice.page, 0), others.join(QStringLiteral(", ")));
}

QString AmbiguousReadingsNote(const QStringList& records)
{
    return QStringLiteral("Bajty niektórych rekordów można odczytać w więcej niż jednej stronie kodowej; odczytano je tak, "
                          "jak podano. Sprawdź litery w tych opisach.\nRekordy nr: %1.")
        .arg(records.join(QStringLiteral("; ")));
}

QString UnreadableRecordsNote(const QStringList& records)
{
    return QStringLiteral("Bajty niektórych rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, "
                          "Windows 1250, ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\nRekordy nr: %1.")
        .arg(records.join(QStringLiteral(", ")));
}

QByteArray PolishLettersToCp1250(const QByteArray& bytes, int codePage)
{
    if (codePage != Mazovia && codePage != Cp852 && codePage != Iso88592)
        return bytes;
    const int p = codePage == Mazovia ? 0 : codePage == Cp852 ? 1 : kIsoIndex;
    const LetterTables& t = Tables();
    QByteArray out = bytes;
    for (char& c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (t.to1250[p][b])
            c = char(t.to1250[p][b]);
    }
    return out;
}

bool IsNonSortingMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0088 || u == 0x0089 || u == 0x0098 || u == 0x009C;
}

QString WithoutNonSortingMarks(QString text)
{
    text.removeIf(IsNonSortingMark);
    return text;
}

QString ToCp1250Repertoire(const QString& text)
{
    bool plain = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return text;
    // Whether Windows 1250 holds a character, asked of iconv once per character and thread.
    thread_local QHash<char32_t, bool> known;
    thread_local Iconv toCp1250("CP1250", "UTF-8");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        if (code < 0x80) {
            out += text.at(i);
            continue;
        }
        // The marks of a non-filing part are no characters of the text: the part stays, the marks go.
        if (IsNonSortingMark(text.at(i)))
            continue;
        auto it = known.find(code);
        if (it == known.end()) {
            const QByteArray converted = toCp1250.Convert(text.mid(i, len).toUtf8(), [](const unsigned char*, size_t n) { return n; });
            it = known.insert(code, converted.size() == 1 && converted != "?");
        }
        if (*it)
            out += text.mid(i, len);
        else
            out += QLatin1Char('?');
        i += len - 1;
    }
    return out;
}

QString ReplacedCharactersNote(const QStringList& records)
{
    return QStringLiteral("Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: %1).\nRekordy nr: %2.")
        .arg(QString::number(records.size()), records.join(QStringLiteral(", ")));
}

} // namespace ImportCodePage

namespace ImportCodePage {

QByteArray EncodeCp1250(const QString& text)
{
    thread_local Iconv toCp1250("CP1250", "UTF-8");
    const auto skipUtf8 = [](const unsigned char* p, size_t left) -> size_t {
        size_t n = 1;
        while (n < left && (p[n] & 0xC0) == 0x80)
            ++n;
        return n;
    };
    return toCp1250.Convert(text.toUtf8(), skipUtf8);
}

namespace {
const QByteArray& ByteOrderMark()
{
    static const QByteArray mark("\xEF\xBB\xBF");
    return mark;
}
} // namespace

void SkipByteOrderMark(QIODevice& file)
{
    if (file.peek(ByteOrderMark().size()) == ByteOrderMark())
        file.skip(ByteOrderMark().size());
}

QByteArray WithoutByteOrderMark(const QByteArray& line)
{
    return line.startsWith(ByteOrderMark()) ? line.mid(ByteOrderMark().size()) : line;
}

bool IsUtf16(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true;
    // ASCII text in UTF-16: the high byte of each character NUL, either byte order.
    const qsizetype pairs = qMin<qsizetype>(head.size() / 2, 256);
    if (pairs < 8)
        return false;
    int evenNul = 0, oddNul = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        evenNul += head.at(2 * i) == '\0' && head.at(2 * i + 1) != '\0';
        oddNul += head.at(2 * i + 1) == '\0' && head.at(2 * i) != '\0';
    }
    return evenNul * 10 >= pairs * 9 || oddNul * 10 >= pairs * 9;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    Utf8Check check;
    for (char c : bytes)
        if (!check.Feed(static_cast<unsigned char>(c)))
            return false;
    return check.Valid();
}

} // namespace ImportCodePage

namespace ImportCodePage {

namespace {

// How far the bytes match the start of a field line: 1 all of it, 0 not, -1 only so far.
int MatchesField(const QByteArray& text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto mark = [](char c) { return c == '$' || c == '%'; };
    const auto code = [](char c) { return MarcText::IsCodeChar(QLatin1Char(c)); };
    const auto indicator = [&](char c) { return c != '\r' && c != '\n' && c != '\t' && !mark(c); };
    const qsizetype n = text.size();
    // The pattern of classes, each byte by byte: 1 matched whole, 0 failed, -1 the bytes ran out first.
    const auto run = [&](std::initializer_list<std::function<bool(char)>> classes) {
        qsizetype at = 0;
        for (const auto& matches : classes) {
            if (at >= n)
                return -1;
            if (!matches(text.at(at++)))
                return 0;
        }
        return 1;
    };
    const auto blank = [](char c) { return c == ' '; };
    // "245  $a": a tag of three digits, two indicators, a mark and its code.
    const int tagged = run({digit, digit, digit, indicator, indicator, mark, code});
    // "     $d": the blanks of a continuation, a mark and its code.
    const int continued = run({blank, blank, blank, blank, blank, mark, code});
    // "245\t$a": a tab after the tag in place of the indicators (blanks may stand beside it).
    int tabbed = run({digit, digit, digit});
    if (tabbed == 1) {
        qsizetype at = 3;
        bool tab = false;
        while (at < n && at < 3 + 8 && (text.at(at) == '\t' || text.at(at) == ' ')) {
            tab = tab || (text.at(at) == '\t' && at < 5);
            ++at;
        }
        if (at >= n)
            tabbed = at < 3 + 8 && (tab || at < 5) ? -1 : 0;
        else if (!tab || !mark(text.at(at)))
            tabbed = 0;
        else
            tabbed = at + 1 >= n ? -1 : (code(text.at(at + 1)) ? 1 : 0);
    }
    if (tagged == 1 || continued == 1 || tabbed == 1)
        return 1;
    return tagged < 0 || continued < 0 || tabbed < 0 ? -1 : 0;
}

} // namespace

int LineSplitter::BeginsField(const QByteArray& ahead)
{
    // Fill (any control byte) never lies inside a value: the line end before it ended the line.
    if (!ahead.isEmpty() && IsControl(ahead.at(0)))
        return 1;
    // A byte-order mark may stand where a part of a joined file begins.
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    if (ahead.size() < byteOrderMark.size() && byteOrderMark.startsWith(ahead) && !ahead.isEmpty())
        return -1;
    return MatchesField(ahead.startsWith(byteOrderMark) ? ahead.mid(byteOrderMark.size()) : ahead);
}

bool LineSplitter::Complete(End end)
{
    m_done = std::exchange(m_line, QByteArray());
    m_lastEnd = end;
    return true;
}

void LineSplitter::JoinHeld()
{
    m_crHeld = false;
    m_lfHeld = false;
    m_line += QByteArray(1 + std::exchange(m_moreCrs, 0), ' ');
    m_line += std::exchange(m_ahead, QByteArray());
}

bool LineSplitter::FeedAfterLf(char c)
{
    if (m_ahead.isEmpty() && c == '\n') {
        // LF LF: the first ends its line; the second waits for what follows it.
        return Complete(End::Lf);
    }
    if (m_ahead.isEmpty() && c == '\r') {
        // LF CR: one line end.
        m_lfHeld = false;
        Complete(End::Lf);
        m_endedBy = '\n';
        FeedFree(c);
        return true;
    }
    // In a part whose lines end in a lone LF, an LF ends the line.
    if (m_lastEnd == End::Lf)
        return EndHeld(c, End::Lf);
    return ReadAhead(c, End::Lf);
}

bool LineSplitter::EndHeld(char c, End end)
{
    m_crHeld = false;
    m_lfHeld = false;
    Complete(end);
    FeedFree(c);
    return true;
}

bool LineSplitter::ReadAhead(char c, End end)
{
    if (c == '\r' || c == '\n') {
        // The text after the line end ended before it began a field: the line end lay inside the value.
        JoinHeld();
        return FeedFree(c);
    }
    m_ahead += c;
    const int field = BeginsField(m_ahead);
    if (field < 0)
        return false;
    if (field == 0) {
        JoinHeld();
        return false;
    }
    m_crHeld = false;
    m_lfHeld = false;
    m_moreCrs = 0;
    const QByteArray next = std::exchange(m_ahead, QByteArray());
    Complete(end);
    m_line = next;
    return true;
}

bool LineSplitter::Feed(char c)
{
    if (m_lfHeld)
        return FeedAfterLf(c);
    if (!m_crHeld)
        return FeedFree(c);
    if (m_ahead.isEmpty() && c == '\n') {
        // CR LF (and the CRs right before it: CR CR LF is one line end too).
        m_crHeld = false;
        m_moreCrs = 0;
        return Complete(End::Pair);
    }
    // In a part whose lines end in a lone CR, a CR ends the line.
    if (m_lastEnd == End::LoneCr)
        return EndHeld(c, End::LoneCr);
    if (m_ahead.isEmpty() && c == '\r') {
        // Two CRs or more: what follows the last tells what all of them are.
        ++m_moreCrs;
        return false;
    }
    return ReadAhead(c, End::LoneCr);
}

bool LineSplitter::FeedFree(char c)
{
    if (c != '\n' && c != '\r') {
        m_endedBy = 0;
        m_line += c;
        return false;
    }
    // The second byte of LF CR (the pair CR LF is read through the held CR).
    if (c == '\r' && m_line.isEmpty() && m_endedBy == '\n') {
        m_endedBy = 0;
        m_lastEnd = End::Pair;
        return false;
    }
    m_endedBy = 0;
    if (c == '\n') {
        // A lone LF in a part whose lines end in CR LF, LF CR or a lone CR is read as a lone CR is there:
        // what follows it tells whether it ends the line.
        if (m_lastEnd == End::Pair || m_lastEnd == End::LoneCr) {
            m_lfHeld = true;
            return false;
        }
        m_endedBy = c;
        return Complete(End::Lf);
    }
    m_crHeld = true;
    return false;
}

QByteArray LineSplitter::Take()
{
    return std::exchange(m_done, QByteArray());
}

QByteArray LineSplitter::Rest()
{
    // The file ended after a CR (or a held LF): with nothing after it, it ended the last line; what
    // followed it without beginning a field is part of the value.
    if (m_crHeld || m_lfHeld) {
        if (m_ahead.isEmpty()) {
            m_crHeld = false;
            m_lfHeld = false;
            m_moreCrs = 0;
        }
        else
            JoinHeld();
    }
    return std::exchange(m_line, QByteArray());
}

QList<QByteArray> LineSplitter::Split(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (char c : bytes)
        if (Feed(c))
            lines << Take();
    const QByteArray rest = Rest();
    if (!rest.isEmpty())
        lines << rest;
    return lines;
}

bool IsFill(char c)
{
    return c == '\0' || c == '\x1A';
}

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
}

} // namespace ImportCodePage
