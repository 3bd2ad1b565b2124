#include "RecordReading.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <hunspell/hunspell.hxx>
#include <iconv.h>
#include <yaz/yaz-iconv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace RecordReading {

namespace {

using namespace ImportCodePage;

// A few bytes of MARC-8 as YAZ reads them from a fresh start, and what it writes of them (at most 64 bytes).
std::string ThroughYaz(yaz_iconv_t cd, QByteArray in)
{
    char out[64];
    char* inPos = in.data();
    char* outPos = out;
    size_t inLeft = size_t(in.size()), outLeft = sizeof out;
    yaz_iconv(cd, nullptr, nullptr, nullptr, nullptr);
    (void)yaz_iconv(cd, &inPos, &inLeft, &outPos, &outLeft);
    (void)yaz_iconv(cd, nullptr, nullptr, &outPos, &outLeft);
    return std::string(out, size_t(outPos - out));
}

// Whether MARC-8 has no character for the byte in the set of its half (the set's final byte: G0 for a byte
// below 0x80, G1 above): YAZ drops such a byte without a word. Asked of YAZ once per set and byte.
bool Marc8Lacks(char set, unsigned char byte)
{
    static const QString sets = QStringLiteral("BsEgbp2NQ34S");
    static const auto lacks = [] {
        std::array<std::array<bool, 256>, 12> table{};
        yaz_iconv_t cd = yaz_iconv_open("utf-8", "marc8");
        for (qsizetype s = 0; s < sets.size() && cd; ++s) {
            const char final = char(sets.at(s).unicode());
            for (int b = 0x21; b < 0x100; ++b) {
                if (b == 0x7F)
                    continue;
                // The set is put in its half for the byte and the default set put back after it.
                const bool upper = b >= 0x80;
                QByteArray in("a\x1B");
                in += upper ? ')' : '(';
                in += final == 'E' ? "!E" : QByteArray(1, final);
                in += char(b);
                in += upper ? "\x1B)!E" : "\x1B(B";
                in += 'a';
                table[size_t(s)][size_t(b)] = ThroughYaz(cd, in) == "aa";
            }
        }
        // The second halves of a ligature and of a double tilde: YAZ writes the pair as one mark after the
        // first half, and this one as nothing.
        table[2][0xEC] = table[2][0xFB] = false;
        if (cd)
            yaz_iconv_close(cd);
        return table;
    }();
    const qsizetype s = sets.indexOf(QLatin1Char(set));
    // A set YAZ does not know stops its reading (a fault of its own).
    return s >= 0 && lacks[size_t(s)][byte];
}

// Each byte of MARC-8 bytes that stands for a character of one byte, with the final byte of the set of its
// half there (G0 below 0x80, G1 above). The escapes are passed over: they put a set in G0 or G1 ("ESC (",
// "ESC ,", "ESC )", "ESC -", each with "$" before it for a set of more bytes, and the set's final byte;
// "ESC s" and the like put it in G0; ASCII and ANSEL are the sets at first). An escape to ASCII or ANSEL already
// in its half makes no character: it is told as the byte 0x1B, no text of MARC-8 (a stray escape of another
// page's text, "Miłosz ESC(B"). So are the characters of the East Asian set (final byte "1"), whose three
// bytes may be any of its codes, a control byte's too: YAZ reads a lone blank there as a blank.
void WalkMarc8(const QByteArray& bytes, const std::function<void(unsigned char, char)>& single,
               const std::function<void(qsizetype)>& wide = nullptr)
{
    char g0 = 'B', g1 = 'E';
    const auto ascii = [](char set) { return set == 'B' || set == 's'; };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b == 0x1B) {
            qsizetype at = i + 1;
            if (at < bytes.size() && bytes.at(at) == '$')
                ++at;
            char* set = &g0;
            if (at < bytes.size() && (bytes.at(at) == '(' || bytes.at(at) == ',' || bytes.at(at) == ')' || bytes.at(at) == '-')) {
                set = bytes.at(at) == ')' || bytes.at(at) == '-' ? &g1 : &g0;
                ++at;
            }
            if (at < bytes.size() && bytes.at(at) == '!')
                ++at;
            if (at < bytes.size()) {
                const char final = bytes.at(at);
                // An escape to another alphabet's set already in place (a Cyrillic record that opens each subfield
                // with "ESC ( N") changes nothing and harms nothing: the record's own.
                if ((final == *set || (set == &g0 && ascii(final) && ascii(g0))) && (ascii(final) || final == 'E'))
                    single(b, *set);
                *set = final;
                i = at;
            }
            continue;
        }
        const char set = b < 0x80 ? g0 : g1;
        if (set == '1' && b != ' ') {
            if (wide)
                wide(i);
            i += 2;
            continue;
        }
        single(b, set);
    }
}

// Whether YAZ has no character for the three bytes of MARC-8's East Asian set (the set in G0 for bytes below
// 0x80, in G1 above): bytes outside the set's codes (a control byte, a blank, DEL), or a code its table lacks.
// YAZ drops such a character without a word, and one with a control byte puts the characters after it out of
// step ("\x19!0!0d" read "一" for "?人"). Asked of YAZ once per code.
bool Marc8LacksWide(const QByteArray& triple)
{
    static QMutex mutex;
    static QHash<QByteArray, bool> known;
    QByteArray code = triple;
    for (char& c : code) {
        const auto b = static_cast<unsigned char>(c) & 0x7F;
        if (b < 0x21 || b > 0x7E)
            return true;
        c = char(b);
    }
    QMutexLocker lock(&mutex);
    if (const auto it = known.constFind(code); it != known.cend())
        return *it;
    bool lacks = true;
    if (yaz_iconv_t cd = yaz_iconv_open("utf-8", "marc8")) {
        lacks = ThroughYaz(cd, "\x1B$1" + code + "\x1B(B").empty();
        yaz_iconv_close(cd);
    }
    known.insert(code, lacks);
    return lacks;
}

// Whether a control byte is a text's own: a line end, a tab, a record's terminators and delimiter. YAZ
// drops any other (and these but the terminators and delimiter) from MARC-8 without a word.
bool IsTextControl(unsigned char byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x1D && byte <= 0x1F);
}

// How usual a letter outside ASCII is in the languages written in Latin letters whose records a library
// meets (per mille of the letters of the language that uses it most): Polish, Czech, Slovak, German,
// French, Hungarian, Lithuanian, Turkish, Croatian, and the romanisation of Cyrillic. A character that
// is no letter weighs least: in a word it is next to never right.
const QHash<char16_t, double>& LetterWeights()
{
    static const QHash<char16_t, double> weights = [] {
        const std::pair<char16_t, double> table[] = {
            {u'ą', 10}, {u'ć', 4},  {u'ę', 11}, {u'ł', 18}, {u'ń', 2},  {u'ó', 8},  {u'ś', 7},  {u'ź', 1},  {u'ż', 8},
            {u'á', 9},  {u'č', 5},  {u'ď', 1},  {u'é', 10}, {u'ě', 8},  {u'í', 6},  {u'ň', 1},  {u'ř', 4},  {u'š', 7},
            {u'ť', 1},  {u'ú', 3},  {u'ů', 2},  {u'ý', 5},  {u'ž', 6},  {u'ľ', 2},  {u'ĺ', 1},  {u'ô', 1},  {u'ŕ', 1},
            {u'ä', 5},  {u'ö', 3},  {u'ü', 6},  {u'ß', 2},  {u'à', 4},  {u'â', 1},  {u'ç', 1},  {u'è', 3},  {u'ê', 2},
            {u'ë', 1},  {u'î', 1},  {u'ï', 1},  {u'ù', 1},  {u'û', 1},  {u'œ', 1},  {u'ő', 1},  {u'ű', 1},  {u'ė', 3},
            {u'į', 2},  {u'ų', 3},  {u'ū', 3},  {u'ğ', 1},  {u'ı', 5},  {u'ş', 2},  {u'đ', 1},  {u'ĭ', 2},  {u'ʹ', 3},
            {u'ʺ', 1},  {u'ā', 1},  {u'ē', 1},  {u'ī', 1},  {u'ș', 1},  {u'ț', 1},  {u'ă', 1},  {u'ñ', 1},  {u'ò', 1},
            {u'ì', 1},  {u'ã', 1},  {u'õ', 1},  {u'ø', 1},  {u'å', 1},  {u'æ', 1},  {u'ÿ', 1}};
        QHash<char16_t, double> w;
        for (const auto& [letter, weight] : table)
            w.insert(letter, weight);
        return w;
    }();
    return weights;
}

double LetterWeight(QChar c)
{
    const QHash<char16_t, double>& weights = LetterWeights();
    if (const auto it = weights.constFind(c.toLower().unicode()); it != weights.cend())
        return *it;
    if (c.isLetter())
        return 0.1;
    // The marks of Latin letters (a ligature's halves) go with their letter.
    if (c.category() == QChar::Mark_NonSpacing)
        return 1;
    return 0.02;
}

// The marks of MARC-8's reading that made letters: the combining marks that composed with their letters,
// and the ligatures' and double tildes' halves that join two letters. An escape to another of its sets
// (Greek, Cyrillic, the superscripts) is MARC-8's own as well: no other page reads it as text.
int MarksThatMadeLetters(const QString& raw, const QByteArray& bytes)
{
    const auto marks = [](const QString& text) {
        return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Mark_NonSpacing; }));
    };
    const QString composed = raw.normalized(QString::NormalizationForm_C);
    int made = marks(raw) - marks(composed);
    for (qsizetype i = 1; i + 1 < composed.size(); ++i) {
        const char16_t u = composed.at(i).unicode();
        if (((u >= 0xFE20 && u <= 0xFE2F) || (u >= 0x035C && u <= 0x0362)) && composed.at(i - 1).isLetter() && composed.at(i + 1).isLetter())
            ++made;
    }
    return made + (bytes.contains('\x1B') ? 1 : 0);
}

// The letters outside ASCII of each language written in Latin letters whose records a library meets (small).
const QList<QString>& LanguageLetters()
{
    static const QList<QString> languages = {
        QStringLiteral("ąćęłńóśźż"),           // Polish
        QStringLiteral("áčďéěíňóřšťúůýž"),     // Czech
        QStringLiteral("áäčďéíĺľňóôŕšťúýž"),   // Slovak
        QStringLiteral("čćěłńóřšśźžŕ"),        // Sorbian
        QStringLiteral("äöüß"),                // German
        QStringLiteral("àâæçéèêëîïôœùûüÿ"),    // French
        QStringLiteral("áéíóöőúüű"),           // Hungarian
        QStringLiteral("ąčęėįšųūž"),           // Lithuanian
        QStringLiteral("āčēģīķļņšūž"),         // Latvian
        QStringLiteral("äõöüšž"),              // Estonian
        QStringLiteral("çğıöşüâî"),            // Turkish
        QStringLiteral("čćđšž"),               // Croatian, Slovene, Bosnian
        QStringLiteral("ăâîșțşţ"),             // Romanian
        QStringLiteral("áéíñóúü"),             // Spanish
        QStringLiteral("áâãàçéêíóôõú"),        // Portuguese
        QStringLiteral("àèéìíîòóùú"),          // Italian
        QStringLiteral("àçèéíïòóúü"),          // Catalan
        QStringLiteral("áðéíóúýþæö"),          // Icelandic
        QStringLiteral("æøåäöéü"),             // Danish, Norwegian, Swedish, Finnish
        QStringLiteral("çë"),                  // Albanian
        QStringLiteral("āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜü"), // Pinyin
        QStringLiteral("ĭėʹʺ"),                // romanised Cyrillic
    };
    return languages;
}

// Whether a run of characters outside ASCII (no ASCII character between them) is a word's own: letters of
// one script other than Latin (Greek, Cyrillic), or Latin letters of one language.
bool RunOfOneLanguage(const QString& run)
{
    if (std::all_of(run.cbegin(), run.cend(), [&](QChar c) { return c.isLetter() && c.script() == run.at(0).script(); })
        && run.at(0).script() != QChar::Script_Latin)
        return true;
    const QString small = run.toLower();
    return std::any_of(LanguageLetters().cbegin(), LanguageLetters().cend(), [&](const QString& letters) {
        return std::all_of(small.cbegin(), small.cend(), [&](QChar c) { return letters.contains(c); });
    });
}

// Whether a reading is letters of no language: at least half of its characters outside ASCII stand in runs
// of three or more that are no word's own ("Âîéíŕ č ěčđ", Windows 1250's reading of a Windows 1251 "Война
// и мир"). Latin text holds its letters outside ASCII one or two at a time, or in runs of one language
// ("żółć"); a page that reads another alphabet's bytes so reads no text.
bool LettersOfNoLanguage(const QString& text)
{
    int outside = 0, foreign = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i).unicode() < 0x80) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).unicode() >= 0x80)
            ++end;
        const QString run = text.mid(i, end - i);
        outside += int(run.size());
        if (run.size() >= 3 && !RunOfOneLanguage(run))
            foreign += int(run.size());
        i = end;
    }
    return foreign > 0 && 2 * foreign >= outside;
}

// How many words of a reading are of no language: their letters outside ASCII are letters of no one language
// ("Ksišżka", ISO-8859-2's reading of the Windows 1250 "Książka"), or letters of two scripts ("MΣdchen").
int WordsOfNoLanguage(const QString& text)
{
    int words = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (!text.at(i).isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        QString outside;
        QSet<int> scripts;
        while (end < text.size() && (text.at(end).isLetter() || text.at(end).category() == QChar::Mark_NonSpacing)) {
            const QChar c = text.at(end);
            if (c.isLetter() && c.script() != QChar::Script_Common && c.script() != QChar::Script_Inherited)
                scripts.insert(int(c.script()));
            if (c.isLetter() && c.unicode() >= 0x80)
                outside += c;
            ++end;
        }
        if (scripts.size() > 1 || (!outside.isEmpty() && scripts.contains(int(QChar::Script_Latin)) && !RunOfOneLanguage(outside)))
            ++words;
        i = end;
    }
    return words;
}

// How many words of a reading hold letters of two scripts ("D隝", "PODRӯE", "MΣdchen").
int WordsOfTwoScripts(const QString& text)
{
    int words = 0;
    for (qsizetype i = 0; i < text.size();) {
        QSet<int> scripts;
        while (i < text.size() && (text.at(i).isLetter() || text.at(i).category() == QChar::Mark_NonSpacing)) {
            const QChar c = text.at(i);
            if (c.isLetter() && c.script() != QChar::Script_Common && c.script() != QChar::Script_Inherited)
                scripts.insert(int(c.script()));
            ++i;
        }
        words += scripts.size() > 1 ? 1 : 0;
        if (scripts.isEmpty())
            ++i;
    }
    return words;
}

// Whether every non-sorting mark of a text stands where MARC records write them: a mark opens a word
// ("\u0098Die \u009cBlechtrommel": after a blank, a line's or a value's start, or a subfield's code), and the
// mark that ends the part (U+009C, U+0089) may close the part's last word instead ("\u0098Die\u009c
// Blechtrommel", also alone: "Die\u009c Blechtrommel"), before a blank. Inside a word such a byte is no mark of the record's
// but another page's letter.
bool NonSortingMarksOpenWords(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsNonSortingMark(text.at(i)))
            continue;
        const bool opens = i == 0 || !text.at(i - 1).isLetterOrNumber() || IsNonSortingMark(text.at(i - 1))
                           || (i > 1 && (text.at(i - 2) == QChar(0x1F) || text.at(i - 2) == QLatin1Char('$') || text.at(i - 2) == QLatin1Char('%')));
        // A start mark (U+0098, U+0088) opens a part that an end mark closes within its value: alone it is no mark
        // ("Kot i \u0088adna", MARC-8's reading of the DOS 852 "ładna").
        const bool starting = text.at(i).unicode() == 0x0098 || text.at(i).unicode() == 0x0088;
        if (opens && starting && i + 1 < text.size() && !text.at(i + 1).isSpace()) {
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end).unicode() != 0x009C && text.at(end).unicode() != 0x0089 && text.at(end) != QChar(0x1F)
                   && text.at(end) != QChar(0x1E) && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('$')
                   && text.at(end) != QLatin1Char('%'))
                ++end;
            if (end < text.size() && (text.at(end).unicode() == 0x009C || text.at(end).unicode() == 0x0089))
                continue;
            return false;
        }
        if (opens && i + 1 < text.size() && !text.at(i + 1).isSpace())
            continue;
        // The part it ends is an article or the like, which a blank follows: an end mark after a word before a comma
        // or at a value's end ("Bront\u009c, Charlotte", MARC-8's reading of the DOS 852 "Brontë") ends no part.
        const bool ending = text.at(i).unicode() == 0x009C || text.at(i).unicode() == 0x0089;
        const bool closes = ending && i > 0 && text.at(i - 1).isLetterOrNumber() && i + 1 < text.size() && text.at(i + 1) == QLatin1Char(' ');
        if (!closes)
            return false;
        // The part is the value's first: a start mark before it in the value, or the word it closes opens the value
        // ("Die\u009c Blechtrommel"); not a word inside it ("Smith, Zo\u009c", MARC-8's reading of the DOS 852 "Zoë").
        const auto valueEnd = [&text](qsizetype at) {
            return text.at(at) == QChar(0x1F) || text.at(at) == QChar(0x1E) || text.at(at) == QLatin1Char('\n');
        };
        qsizetype start = i - 1;
        while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == QLatin1Char('\'')))
            --start;
        // (The subfield's code goes with the word after it: "$aDie", "\x1FaDie".)
        const bool first = start == 0 || valueEnd(start - 1) || text.at(start - 1) == QLatin1Char('$') || text.at(start - 1) == QLatin1Char('%')
                           || text.at(start - 1).unicode() == 0x0098 || text.at(start - 1).unicode() == 0x0088;
        bool opened = false;
        for (qsizetype back = start - 1; back >= 0 && !valueEnd(back) && !opened; --back)
            opened = text.at(back).unicode() == 0x0098 || text.at(back).unicode() == 0x0088;
        if (!first && !opened)
            return false;
    }
    return true;
}

// The letters outside ASCII that the words of a language (MARC's code, as 008/35-37 holds it) are written in,
// small, those of its loanwords too; "Cyrillic" for a language written in it; empty for a language not known here.
QString LettersOfLanguage(const QByteArray& language)
{
    static const QHash<QByteArray, QString> letters = {
        {"pol", QStringLiteral("ąćęłńóśźż")},
        {"cze", QStringLiteral("áčďéěíňóřšťúůýž")},
        {"slo", QStringLiteral("áäčďéíĺľňóôŕšťúýž")},
        {"ger", QStringLiteral("äöüßéèêàâçëïîôû")},
        {"eng", QStringLiteral("éèêëïîôûçñàâäöüåæœ")},
        {"fre", QStringLiteral("àâæçéèêëîïôœùûüÿ")},
        {"hun", QStringLiteral("áéíóöőúüű")},
        {"rus", QStringLiteral("Cyrillic")},
        {"ukr", QStringLiteral("Cyrillic")},
        {"bel", QStringLiteral("Cyrillic")},
    };
    return letters.value(language);
}

// How many characters outside ASCII of a reading are no letters of the record's language (LettersOfLanguage):
// a letter or a mark of another language's ("SŘskind", DOS 852's reading of the Windows 1250 "Süskind" in a
// German record; "Bl̲l" of MARC-8), and a sign fastened to a word ("Bront‰", Windows 1250's reading of the DOS
// 852 "Brontë"), but for dashes, quotation marks and apostrophes, which words of every language stand beside; -1
// when the language is not known here.
int OutsideLanguage(const QString& text, const QByteArray& language)
{
    const QString letters = LettersOfLanguage(language);
    if (letters.isEmpty())
        return -1;
    const bool cyrillic = letters == QLatin1String("Cyrillic");
    int outside = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80 || IsNonSortingMark(c))
            continue;
        if (c.isLetter() || c.category() == QChar::Mark_NonSpacing) {
            if (cyrillic ? c.script() != QChar::Script_Cyrillic : !letters.contains(c.toLower()))
                ++outside;
            continue;
        }
        const bool fastened = (i > 0 && text.at(i - 1).isLetter()) || (i + 1 < text.size() && text.at(i + 1).isLetter());
        const QChar::Category k = c.category();
        const bool worded = k == QChar::Punctuation_Dash || k == QChar::Punctuation_InitialQuote || k == QChar::Punctuation_FinalQuote
                            || k == QChar::Separator_Space || QStringLiteral("’‘‚“”„«»‹›").contains(c);
        if (fastened && !worded)
            ++outside;
    }
    return outside;
}

// Whether a record's bytes are ISO 2709 (its length's five digits first) rather than MARC text lines.
bool IsIsoRecord(const QByteArray& record)
{
    return record.size() > 24 && std::all_of(record.cbegin(), record.cbegin() + 5, [](char c) { return c >= '0' && c <= '9'; });
}

// A short form of a title for the user: its subfields' marks (the delimiter of ISO 2709, "$" or "%" of the
// text form, each with its code) as blanks, at most 60 characters.
QString ShortTitle(QString text, bool iso)
{
    static const QRegularExpression isoMark(QStringLiteral("\\x{1F}."));
    static const QRegularExpression textMark(QStringLiteral("[$%][A-Za-z0-9]"));
    text.replace(iso ? isoMark : textMark, QStringLiteral(" "));
    text = text.simplified();
    return text.size() > 60 ? text.left(59) + QStringLiteral("…") : text;
}

} // namespace

namespace {

// The fields of a record's bytes, each its tag and its bytes after the indicators, in the record's order:
// ISO 2709 through the directory (the control fields whole), or the lines of a MARC text record.
QList<QPair<QByteArray, QByteArray>> FieldsOf(const QByteArray& record)
{
    QList<QPair<QByteArray, QByteArray>> fields;
    if (IsIsoRecord(record)) {
        const int base = record.mid(12, 5).toInt();
        for (qsizetype at = 24; at + 12 <= record.size() && record.at(at) != '\x1E'; at += 12) {
            const int length = record.mid(at + 3, 4).toInt();
            const int start = record.mid(at + 7, 5).toInt();
            if (base + start + length > record.size() || length < 1)
                break;
            QByteArray field = record.mid(base + start, length);
            field.chop(field.endsWith('\x1E') ? 1 : 0);
            const QByteArray tag = record.mid(at, 3);
            fields << qMakePair(tag, tag < "010" ? field : field.mid(2));
        }
        return fields;
    }
    for (const QByteArray& line : record.split('\n'))
        if (line.size() > 5 && std::all_of(line.cbegin(), line.cbegin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
            fields << qMakePair(line.left(3), line.mid(5));
    return fields;
}

} // namespace

namespace {

// The word lists of the languages a school's records are in, by the language's MARC code: Debian's hunspell
// dictionaries (hunspell-pl, hunspell-cs, hunspell-de-de, hunspell-en-us, hunspell-ru), each loaded when first
// asked. Polish first: the records of a Polish school are Polish but where their 008 says otherwise.
class WordLists {
public:
    // Kept to the process's end: closing its iconv descriptors while the program exits (or unloads the reading
    // module) waits on the converters' own lock.
    static WordLists& Instance()
    {
        static WordLists* const lists = new WordLists;
        return *lists;
    }
    bool Holds(const QString& word, const QByteArray& language)
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_known.constFind(word); it != m_known.cend())
            return *it;
        bool held = false;
        const int first = Index(language);
        for (int i = -1; i < kCount && !held; ++i) {
            const int list = i < 0 ? first : i;
            if (list < 0 || (i >= 0 && list == first))
                continue;
            held = Spell(list, word);
        }
        if (m_known.size() > 200000)
            m_known.clear();
        m_known.insert(word, held);
        return held;
    }

private:
    static constexpr int kCount = 5;
    static constexpr const char* kCodes[kCount] = {"pol", "cze", "ger", "eng", "rus"};
    static constexpr const char* kFiles[kCount] = {"pl_PL", "cs_CZ", "de_DE", "en_US", "ru_RU"};
    struct List {
        bool tried = false;
        std::unique_ptr<Hunspell> spell;
        iconv_t toList = iconv_t(-1); // UTF-8 to the list's own encoding; none for a list of UTF-8
    };

    static int Index(const QByteArray& language)
    {
        for (int i = 0; i < kCount; ++i)
            if (language == kCodes[i])
                return i;
        return 0;
    }
    // Whether every letter of the word outside ASCII is one that the language's words are written in: a list is
    // not asked a word it cannot hold (the lists of languages with many endings are slow to say no).
    static bool Writes(int index, const QString& word)
    {
        static const QString letters[kCount] = {QStringLiteral("ąćęłńóśźż"), QStringLiteral("áčďéěíňóřšťúůýž"),
                                                QStringLiteral("äöüßéèêàâçëïîôû"), QStringLiteral("éèêëïîôûçñàâäöüå"), QString()};
        for (const QChar c : word) {
            if (c.unicode() < 0x80)
                continue;
            if (index == kCount - 1 ? c.script() != QChar::Script_Cyrillic : !letters[index].contains(c.toLower()))
                return false;
        }
        return true;
    }
    bool Spell(int index, const QString& word)
    {
        if (!Writes(index, word))
            return false;
        List& list = m_lists[index];
        if (!list.tried) {
            list.tried = true;
            const QByteArray base = QByteArrayLiteral("/usr/share/hunspell/") + kFiles[index];
            if (QFile::exists(QString::fromLatin1(base + ".aff")) && QFile::exists(QString::fromLatin1(base + ".dic"))) {
                list.spell = std::make_unique<Hunspell>((base + ".aff").constData(), (base + ".dic").constData());
                const std::string encoding = list.spell->get_dict_encoding();
                if (encoding != "UTF-8" && encoding != "utf-8")
                    list.toList = iconv_open(encoding.c_str(), "UTF-8");
            }
        }
        if (!list.spell)
            return false;
        QByteArray bytes = word.toUtf8();
        if (list.toList != iconv_t(-1)) {
            // A letter the list's encoding cannot hold is in no word of it.
            QByteArray out(bytes.size() * 4 + 4, '\0');
            char* in = bytes.data();
            char* to = out.data();
            size_t inLeft = size_t(bytes.size()), outLeft = size_t(out.size());
            iconv(list.toList, nullptr, nullptr, nullptr, nullptr);
            if (iconv(list.toList, &in, &inLeft, &to, &outLeft) == size_t(-1) || inLeft > 0)
                return false;
            out.resize(to - out.data());
            bytes = out;
        }
        return list.spell->spell(bytes.toStdString());
    }

    QMutex m_mutex;
    List m_lists[kCount];
    QHash<QString, bool> m_known;
};

// The words of a reading that hold a letter outside ASCII: how many a word list of a language holds (words)
// and how many none does (nonWords); a word of letters of two scripts ("PODRӯE", UTF-8's reading of the
// Windows 1250 "PODRÓŻE") is no word; a word of fewer than three letters is not counted, a word of ASCII only where
// it is fastened to a character outside ASCII. A subfield's code is no letter of the word after it. At most the first
// 60 such words are asked.
void CountWords(const QString& text, const QByteArray& language, int* words, int* nonWords, QStringList* unknown)
{
    *words = *nonWords = 0;
    unknown->clear();
    for (qsizetype i = 0; i < text.size() && *words + *nonWords < 60;) {
        if (!text.at(i).isLetter()) {
            ++i;
            continue;
        }
        const bool code = i > 0 && (text.at(i - 1) == QChar(0x1F) || text.at(i - 1) == QLatin1Char('$') || text.at(i - 1) == QLatin1Char('%'));
        const qsizetype start = code ? i + 1 : i;
        qsizetype end = i;
        while (end < text.size() && (text.at(end).isLetter() || text.at(end).category() == QChar::Mark_NonSpacing))
            ++end;
        const QString word = text.mid(start, end - start);
        i = end;
        QSet<int> scripts;
        bool outside = false;
        for (QChar c : word) {
            // A combining mark that stayed beside its letter ("Krakw̤", MARC-8's reading of the Windows 1250 "Kraków") is
            // as much outside ASCII as a letter.
            outside = outside || (c.isLetter() && c.unicode() >= 0x80) || c.category() == QChar::Mark_NonSpacing;
            if (c.isLetter() && c.script() != QChar::Script_Common && c.script() != QChar::Script_Inherited)
                scripts.insert(int(c.script()));
        }
        // A word fastened to a character outside ASCII that is no letter (a sign, a dash, a quotation mark, a no-break
        // space: "baž¤", Windows 1250's reading of the Mazovia "baśń"; "Ka–rel", its reading of the DOS 852 "Kaľrel")
        // is no word as written; nor is a value's first word opened by a small letter outside ASCII ("$aślady", DOS
        // 852's reading of the Mazovia "Ślady"): values open with a capital.
        const auto sign = [&](qsizetype at) { return at >= 0 && at < text.size() && text.at(at).unicode() >= 0x80; };
        const bool fastened = sign(start - (code ? 2 : 1)) || sign(end);
        // Words of one or two letters ("ód", "aż") are in some list whatever page reads them.
        // A word of letters of two scripts is no word of any length ("D隝").
        if ((!outside && !fastened) || (word.size() < 3 && scripts.size() <= 1))
            continue;
        const bool smallOpening = code && text.at(start).isLower() && text.at(start).unicode() >= 0x80;
        if (scripts.size() <= 1 && !fastened && !smallOpening && WordLists::Instance().Holds(word, language))
            ++*words;
        else {
            ++*nonWords;
            *unknown << word;
        }
    }
}

} // namespace

bool IsWord(const QString& word, const QByteArray& language)
{
    return WordLists::Instance().Holds(word, language);
}

bool WordsOver(int words, int nonWords, int otherWords, int otherNonWords)
{
    return words > 0 && ((words > otherWords && nonWords <= otherNonWords) || (words == otherWords && nonWords < otherNonWords));
}

QByteArray Language(const QByteArray& record)
{
    for (const auto& [tag, bytes] : FieldsOf(record))
        if (tag == "008") {
            // A text record's 008 line may carry a subfield mark before its positions.
            const QByteArray positions = bytes.startsWith('$') || bytes.startsWith('%') ? bytes.mid(2) : bytes;
            return positions.size() >= 38 ? positions.mid(35, 3).toLower() : QByteArray();
        }
    return QByteArray();
}

QByteArray TitleBytes(const QByteArray& record)
{
    for (const auto& [tag, bytes] : FieldsOf(record))
        if (tag == "245")
            return bytes;
    return QByteArray();
}

int Declared(const char* record, int length)
{
    return length > 9 && record[9] == 'a' ? Utf8 : Marc8;
}

int DeclaredInText(const QString& recordText)
{
    return recordText.size() > 15 && recordText.at(15) == QLatin1Char('a') ? Utf8 : Marc8;
}

QByteArray Marc8WithPlaces(const QByteArray& bytes)
{
    if (!bytes.contains('\x1B'))
        return bytes;
    QByteArray placed = bytes;
    WalkMarc8(bytes, [](unsigned char, char) {}, [&](qsizetype at) {
        const QByteArray triple = bytes.mid(at, 3);
        if (triple.size() == 3 && Marc8LacksWide(triple)) {
            // The full-width question mark of the set ("!+;"), in the half the character stands in.
            const char high = static_cast<unsigned char>(triple.at(0)) >= 0x80 ? char(0x80) : char(0);
            placed[at] = char(0x21 | high);
            placed[at + 1] = char(0x2B | high);
            placed[at + 2] = char(0x3B | high);
        }
    });
    return placed;
}

QString Marc8Reading(const QByteArray& original)
{
    // An East Asian character YAZ has no character for keeps its place (Marc8WithPlaces).
    const QByteArray bytes = Marc8WithPlaces(original);
    QString text;
    yaz_iconv_t cd = yaz_iconv_open("utf-8", "marc8");
    if (!cd)
        return QString(QChar(QChar::ReplacementCharacter));
    std::string out(size_t(bytes.size()) * 6 + 16, '\0');
    char* inPos = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPos = out.data();
    size_t outLeft = out.size();
    yaz_iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool failed = yaz_iconv(cd, &inPos, &inLeft, &outPos, &outLeft) == size_t(-1);
    (void)yaz_iconv(cd, nullptr, nullptr, &outPos, &outLeft);
    yaz_iconv_close(cd);
    text = QString::fromUtf8(out.data(), qsizetype(outPos - out.data()));
    if (failed)
        text += QChar(QChar::ReplacementCharacter);
    // A ligature's or double tilde's second half without its first, which YAZ drops, is no character; nor
    // is a byte its set lacks, nor a control byte that is no text's own, nor an escape that changes nothing.
    unsigned char firstHalf = 0;
    WalkMarc8(bytes, [&](unsigned char b, char set) {
        const bool ansel = set == 'E';
        if (ansel && (b == 0xEB || b == 0xFA)) {
            firstHalf = b;
        } else if (ansel && (b == 0xEC || b == 0xFB)) {
            if (firstHalf != b - 1)
                text += QChar(QChar::ReplacementCharacter);
            firstHalf = 0;
        }
        if ((b > 0x20 && b != 0x7F && Marc8Lacks(set, b)) || ((b < 0x20 || b == 0x7F) && !IsTextControl(b)))
            text += QChar(QChar::ReplacementCharacter);
    });
    return text;
}

bool ControlInText(const QByteArray& line, int page)
{
    if (page != Marc8)
        return std::any_of(line.cbegin(), line.cend(), [](char c) { return c != '\x1B' && IsControl(c); });
    bool control = false;
    WalkMarc8(line, [&control](unsigned char b, char) { control = control || (b != 0x1B && IsControl(char(b))); });
    return control;
}

QString Text(const QByteArray& bytes, int page)
{
    return page == Marc8 ? Marc8Reading(bytes) : Reading(bytes, page);
}

QString Decode(const QByteArray& bytes, int page, DecodeNotes* notes)
{
    if (page != Marc8)
        return ImportCodePage::Decode(bytes, page, notes);
    const QString raw = Marc8Reading(bytes).normalized(QString::NormalizationForm_C);
    const QString text = ToCp1250Repertoire(raw);
    if (notes && text != WithoutNonSortingMarks(raw))
        notes->replaced = true;
    return text;
}

bool Named(const ReadingChoice& choice, int declared)
{
    if (choice.page == Undecided || choice.tie)
        return true;
    // UTF-8 under a blank leader/09 is what servers and programs write: only logged.
    if (choice.others.isEmpty())
        return choice.page != declared && choice.page != Utf8;
    return choice.page != declared;
}

QString OtherPageNote(int page, int declared, const QStringList& records)
{
    return QStringLiteral("Rekordy zapisane w stronie kodowej %1, choć etykieta wskazuje %2, odczytano jako %1. Sprawdź te "
                          "opisy.\nRekordy nr: %3.")
        .arg(Name(page), Name(declared), records.join(QStringLiteral(", ")));
}

int ReadingKey(const QString& recordText)
{
    const QStringList lines = recordText.split(QLatin1Char('\n'));
    bool lettered = false;
    for (const QString& line : lines)
        if (!line.startsWith(QStringLiteral("LDR  |")) && !line.startsWith(QStringLiteral("ENC  |")))
            lettered = lettered || std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    if (!lettered)
        return 0;
    const int declared = DeclaredInText(recordText);
    const auto reading = ReadingOfRecord(recordText);
    return (reading ? reading->page : declared) * 16 + declared;
}

QStringList OtherPageNotes(const QMap<int, QStringList>& records, const QSet<int>& lettered)
{
    QStringList notes;
    if (lettered.size() == 1 && records.size() == 1 && records.firstKey() == *lettered.cbegin()) {
        const int page = records.firstKey() / 16, declared = records.firstKey() % 16;
        // A whole file of one one-byte page under a blank leader/09 is what the programs writing their own page
        // make: each record was read by its words, so there is nothing to check. A label that says UTF-8 is told.
        if (declared == Marc8 && page != Utf8)
            return notes;
        notes << QStringLiteral("Wszystkie rekordy zapisano w stronie kodowej %1, choć etykiety wskazują %2; odczytano je jako %1. "
                                "Sprawdź te opisy.")
                     .arg(Name(page), Name(declared));
        return notes;
    }
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        notes << OtherPageNote(it.key() / 16, it.key() % 16, it.value());
    return notes;
}

const QList<int>& Pages()
{
    static const QList<int> pages = {Utf8, Cp1250, Iso88592, Cp852, Mazovia, Marc8};
    return pages;
}

bool Plain(const QByteArray& bytes)
{
    // A control byte other than a line end, a tab and a record's terminators and delimiter is text in no
    // page: such a record is weighed, and refused, as any other.
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || IsTextControl(b);
    });
}

Weighing Weigh(const QByteArray& bytes, int declared)
{
    Weighing w;
    w.declared = declared;
    w.plain = Plain(bytes);
    if (w.plain)
        return w;
    const QByteArray title = TitleBytes(bytes);
    const QByteArray language = Language(bytes);
    for (int page : Pages()) {
        Weighing::Page& p = w.pages[page];
        if (page == Utf8 && !IsValidUtf8(bytes))
            continue;
        // The non-sorting marks of UTF-8 and MARC-8 records are their text's own (no control there) where they
        // open a word.
        QString raw = Text(bytes, page);
        if ((page == Utf8 || page == Marc8) && NonSortingMarksOpenWords(raw))
            raw = WithoutNonSortingMarks(raw);
        const QString text = raw.normalized(QString::NormalizationForm_C);
        // Bytes of another alphabet's page read as letters of no language are no text of the page. MARC-8 reaches
        // other alphabets (Greek, Cyrillic, Arabic, the East Asian set) only through its escapes: a reading that
        // came through them is its own, whatever its runs of letters.
        p.decodes = Decodes(text) && (page == Utf8 || (page == Marc8 && bytes.contains('\x1B')) || !LettersOfNoLanguage(text));
        if (!p.decodes)
            continue;
        p.faults = ReadingFaults(text, page);
        p.strange = WordsOfNoLanguage(text);
        p.mixed = WordsOfTwoScripts(text);
        p.outsideLanguage = OutsideLanguage(text, language);
        CountWords(text, language, &p.words, &p.nonWords, &p.unknown);
        p.hash = qHash(text);
        for (QChar c : text)
            if (c.unicode() >= 0x80) {
                p.fit += std::log(LetterWeight(c));
                if (!p.others.contains(c.unicode()))
                    p.others << c.unicode();
            }
        if (page == Marc8) {
            p.marks = MarksThatMadeLetters(raw, bytes);
            // MARC-8's joiners (0x8D, 0x8E) join two letters: one that opens or ends a word is another page's letter
            // ("\u200Dle", its reading of the DOS 852 "Źle").
            const auto code = [&text](qsizetype at) {
                return at > 0 && (text.at(at - 1) == QChar(0x1F) || text.at(at - 1) == QLatin1Char('$') || text.at(at - 1) == QLatin1Char('%'));
            };
            for (qsizetype i = 0; i < text.size(); ++i)
                if ((text.at(i).unicode() == 0x200D || text.at(i).unicode() == 0x200C)
                    && !(i > 0 && text.at(i - 1).isLetter() && !code(i - 1) && i + 1 < text.size() && text.at(i + 1).isLetter()))
                    ++p.faults;
        }
        if (!title.isEmpty())
            p.title = ShortTitle(WithoutNonSortingMarks(Text(title, page)).normalized(QString::NormalizationForm_C), IsIsoRecord(bytes));
    }
    // Bytes that are valid UTF-8 with characters of more than one byte are no MARC-8 text unless its marks
    // make letters: its signs and specials before the bytes that continue a UTF-8 character ("Krak©đw").
    if (w.pages[Utf8].decodes && w.pages[Marc8].decodes && w.pages[Marc8].marks == 0)
        ++w.pages[Marc8].faults;
    for (int page : Pages())
        w.pages[page].plausible = w.pages[page].decodes && w.pages[page].faults == 0;
    // Where the readings of the title are alike (its letters are ASCII, or the pages agree on them), the record
    // is shown by the first field whose readings differ, with its tag ("pole 100: Lem, Stanisław").
    const auto differ = [&w](const std::function<QString(int)>& reading) {
        QString first;
        bool any = false;
        for (int page : Pages()) {
            if (!w.pages[page].decodes)
                continue;
            const QString text = reading(page);
            if (any && text != first)
                return true;
            first = text;
            any = true;
        }
        return false;
    };
    if (!differ([&w](int page) { return w.pages[page].title; })) {
        const bool iso = IsIsoRecord(bytes);
        for (const auto& [tag, field] : FieldsOf(bytes)) {
            const auto read = [&field = field](int page) {
                return WithoutNonSortingMarks(Text(field, page)).normalized(QString::NormalizationForm_C);
            };
            if (!differ(read))
                continue;
            for (int page : Pages())
                if (w.pages[page].decodes)
                    w.pages[page].title = QStringLiteral("pole %1: %2").arg(QString::fromLatin1(tag), ShortTitle(read(page), iso));
            break;
        }
    }
    return w;
}

namespace {

// Whether a page reads a record that no page reads plausibly at least as well as any other: it decodes
// it with no more faults than any page that does.
bool FewestFaults(const Weighing& w, int page)
{
    if (!w.pages[page].decodes)
        return false;
    for (int other : Pages())
        if (w.pages[other].plausible || (w.pages[other].decodes && w.pages[other].faults < w.pages[page].faults))
            return false;
    return true;
}

// Whether a page reads a record: plausibly, or (wholly) with the fewest faults of any page that decodes a
// record no page reads plausibly.
bool Reads(const Weighing& w, int page, bool wholly)
{
    return w.pages[page].plausible || (wholly && FewestFaults(w, page));
}

// The order of two pages' claims on records: how many they read, then UTF-8, MARC-8 whose marks made
// letters, the fewer records read with letters of another language than their 008 names, the one-byte page
// whose letters fit, the order of Pages.
struct Claim {
    int page = Undecided;
    int read = 0;
    int rank = 0;
    int foreign = 0; // records it reads with letters of another language than their own (Weighing::Page::outsideLanguage)
    double fit = 0;
    int order = 0;
    bool operator<(const Claim& o) const
    {
        if (read != o.read)
            return read < o.read;
        if (rank != o.rank)
            return rank < o.rank;
        if (foreign != o.foreign)
            return foreign > o.foreign;
        if (std::abs(fit - o.fit) > 1e-9)
            return fit < o.fit;
        return order > o.order;
    }
};

// A page's claim on records; wholly: a record that no page reads plausibly counts for the pages that read
// it with the fewest faults (the records of a source), else only plausible readings count (a record alone
// outside its source's page, which no page reading it so leaves refused).
Claim ClaimOf(int page, const QList<const Weighing*>& records, bool wholly = true)
{
    Claim claim;
    claim.page = page;
    claim.order = int(Pages().indexOf(page));
    int marks = 0;
    for (const Weighing* w : records) {
        if (!Reads(*w, page, wholly))
            continue;
        const Weighing::Page& p = w->pages[page];
        ++claim.read;
        claim.foreign += p.outsideLanguage > 0 ? 1 : 0;
        claim.fit += p.fit;
        marks += p.marks;
    }
    claim.rank = page == Utf8 ? 3 : page == Marc8 ? (marks > 0 ? 2 : 0) : 1;
    return claim;
}

int Best(const QList<const Weighing*>& records, bool wholly = true)
{
    Claim best;
    for (int page : Pages()) {
        const Claim claim = ClaimOf(page, records, wholly);
        if (claim.read > 0 && (best.page == Undecided || best < claim))
            best = claim;
    }
    return best.page;
}

// Whether the record's bytes prove the blank leader/09's MARC-8: a plausible reading with marks that made
// letters or escapes to MARC-8's other sets.
bool Marc8Proved(const Weighing& w)
{
    return w.declared == Marc8 && w.pages[Marc8].plausible && w.pages[Marc8].marks > 0;
}

// Whether the record's own bytes show MARC-8, whatever it declares: a plausible reading whose marks made
// letters, or escapes to its other sets.
bool Marc8Shown(const Weighing& w)
{
    return w.pages[Marc8].plausible && w.pages[Marc8].marks > 0;
}

// The pages of those given that read the record as text too, with other letters that fit better than MARC-8's,
// or not clearly worse.
// MARC-8 fits better only by a margin: letters six times as usual ("Kraków" against "Krakâow").
QList<int> FitterPages(const Weighing& w, const QList<int>& pages)
{
    static const double margin = std::log(6.0);
    QList<int> fitter;
    for (int page : pages)
        if (page != Marc8 && w.pages[page].plausible && w.pages[page].hash != w.pages[Marc8].hash
            && w.pages[page].fit > w.pages[Marc8].fit - margin)
            fitter << page;
    return fitter;
}

// Whether the MARC-8 that the record's marks show is in doubt: another page reads the record as text with
// letters that fit better or not clearly worse. A one-byte page's letters before a letter are MARC-8's marks
// now and then ("Sǹdor" of "Sándor", "Kertšz" of the Windows 1250 "Kertész"), and MARC-8's marks read as a
// one-byte page's letters ("Dęum u éreky" of "Dům u řeky"): the record alone does not decide between them.
bool Marc8Doubted(const Weighing& w)
{
    return Marc8Shown(w) && !FitterPages(w, Pages()).isEmpty();
}

// Whether the record itself decides its reading in the page taken against every other reading of its bytes:
// UTF-8 (bytes of other pages are valid UTF-8 with characters of more than one byte but by rare chance), or
// MARC-8 shown by its own marks beyond doubt. A one-byte page never decides alone against another page that
// reads the same bytes as plausible text with other letters: nothing in the bytes tells the two apart.
bool DecidesItself(const Weighing& w, int page)
{
    // Not where its reading writes a word in letters of two scripts ("D隝", UTF-8's reading of the Windows 1250
    // "Déšť"; "PODRӯE"): no text of any language does.
    if (page == Utf8)
        return w.pages[Utf8].mixed == 0;
    if (page != Marc8 || !Marc8Shown(w) || Marc8Doubted(w))
        return false;
    // A record that declares nothing (a text file's) shows MARC-8 only where no other page's letters fit better.
    return w.declared == Marc8 || FitterPages(w, Pages()).isEmpty();
}

// Whether the record's bytes disprove the blank leader/09's MARC-8: MARC-8 does not read them plausibly,
// and another page reads them better (MARC-8 cannot decode them, or its text has more faults).
bool Marc8Disproved(const Weighing& w)
{
    if (w.plain || w.declared != Marc8 || w.pages[Marc8].plausible)
        return false;
    for (int page : Pages())
        if (page != Marc8 && w.pages[page].decodes && (!w.pages[Marc8].decodes || w.pages[page].faults < w.pages[Marc8].faults))
            return true;
    return false;
}

// Whether the record's declaration holds: its bytes decode in the page it declares. A blank leader/09
// that the record's own marks do not prove (which every program that writes its own page leaves as well)
// holds while the source's blank leaders are MARC-8's (blankHolds): decided from all its records.
bool DeclarationHolds(const Weighing& w, bool blankHolds)
{
    if (w.declared == Undecided || !w.pages[w.declared].decodes)
        return false;
    if (w.declared != Marc8 || Marc8Proved(w))
        return true;
    // A record whose own bytes disprove it is not MARC-8 by its blank leader/09, whatever the others show.
    return blankHolds && !Marc8Disproved(w);
}

// Whether a source's page proves itself for the records that decode in it: MARC-8 whose marks made
// letters in the records it reads plausibly. Bytes that are valid UTF-8 are no MARC-8 text without its
// marks all the same.
bool Trusted(const Weighing& w, int sourcePage, bool proved)
{
    return proved && sourcePage == Marc8 && w.pages[Marc8].decodes && !w.pages[Utf8].decodes;
}

// The page a record is read in within a source of page sourcePage: the page the user chose while the
// record decodes in it, its declaration while it holds, the source's page while it reads the record
// plausibly (or decodes it, when that page proves itself: trusted; or with its fewest faults, when no page
// reads it plausibly: a sign fastened to a word of the page's own), else the page that reads the record
// plausibly alone; Undecided: no page does.
int PageByBytes(const Weighing& w, int chosen, int sourcePage, bool blankHolds, bool trusted)
{
    if (w.plain)
        return w.declared != Undecided ? w.declared : sourcePage != Undecided ? sourcePage : int(Cp1250);
    if (chosen != Undecided && w.pages[chosen].decodes)
        return chosen;
    if (DeclarationHolds(w, blankHolds))
        return w.declared;
    if (sourcePage != Undecided
        && (w.pages[sourcePage].plausible || Trusted(w, sourcePage, trusted) || FewestFaults(w, sourcePage)))
        return sourcePage;
    return Best({&w}, false);
}

// Whether the words of one reading of a record speak for it against another's (WordsOver).
bool WordsOverPage(const Weighing& w, int page, int other)
{
    const Weighing::Page& a = w.pages[page];
    const Weighing::Page& b = w.pages[other];
    return WordsOver(a.words, a.nonWords, b.words, b.nonWords);
}

// Whether the language the record names (008/35-37) decides for its reading in a page against its reading in
// another: every letter of the one is a letter of that language, the other holds one of another language or a sign
// fastened to a word ("Süskind" against "SŘskind" in a German record, "Brontë" against "Bront‰" in an English one).
// Names and surnames, which no word list holds, are written in their language's letters as well.
bool LettersDecide(const Weighing& w, int page, int other)
{
    return w.pages[page].outsideLanguage == 0 && w.pages[other].outsideLanguage > 0;
}

// Whether the words of a record's reading in a page decide for it against its reading in another (WordsOver),
// every word of no language in it read alike in the other.
bool WordsDecide(const Weighing& w, int page, int other)
{
    if (LettersDecide(w, page, other))
        return true;
    if (!WordsOverPage(w, page, other))
        return false;
    const QStringList& unknown = w.pages[other].unknown;
    return std::all_of(w.pages[page].unknown.cbegin(), w.pages[page].unknown.cend(), [&](const QString& word) { return unknown.contains(word); });
}

// The page a record is read in (PageByBytes), unless another page's reading is all words of a language where that
// page's reading holds words of none ("Koziołek" against MARC-8's "Koziođek", "PODRÓŻE" against UTF-8's
// "PODRӯE"): what the readings say decides between pages that the bytes leave open. A reading with a word of no
// language beside its words of one takes no record from another page (it is named with it). The page the user
// chose stays.
int PageIn(const Weighing& w, int chosen, int sourcePage, bool blankHolds, bool trusted)
{
    const int page = PageByBytes(w, chosen, sourcePage, blankHolds, trusted);
    if (w.plain || page == Undecided || (chosen != Undecided && page == chosen))
        return page;
    const Weighing::Page& taken = w.pages[page];
    int best = page;
    for (int other : Pages()) {
        const Weighing::Page& o = w.pages[other];
        if (other == page || !o.decodes || o.hash == taken.hash || (o.faults > taken.faults && !o.plausible))
            continue;
        if (o.nonWords == 0 && taken.nonWords > 0 && WordsOverPage(w, other, page) && (best == page || WordsOverPage(w, other, best)))
            best = other;
        // Nor does a reading with letters of another language than the record's keep it against one in its language's
        // letters ("Naőve" of DOS 852 against Mazovia's "Naïve" in an English record), unless its bytes decide it.
        else if (!DecidesItself(w, page) && LettersDecide(w, other, page) && !WordsOverPage(w, page, other)
                 && (best == page || LettersDecide(w, other, best)))
            best = other;
    }
    return best;
}

} // namespace

int Source::Add(const QByteArray& bytes, int declared)
{
    m_records << Weigh(bytes, declared);
    m_decided = false;
    return int(m_records.size()) - 1;
}

void Source::Decide() const
{
    if (m_decided)
        return;
    m_decided = true;
    // The source's blank leaders are MARC-8's while no more of its records disprove it (another page reads
    // them, MARC-8 does not) than prove it (their marks made letters); a page the user chose takes their
    // place where the record's bytes decode in it.
    int proved = 0, disproved = 0;
    for (const Weighing& w : m_records) {
        proved += Marc8Proved(w) ? 1 : 0;
        disproved += Marc8Disproved(w) ? 1 : 0;
    }
    m_marc8Proved = proved > 0;
    m_blankHolds = m_chosen == Undecided && disproved <= proved;
    QList<const Weighing*> undeclared;
    for (const Weighing& w : m_records)
        if (!w.plain && !DeclarationHolds(w, m_blankHolds))
            undeclared << &w;
    m_page = m_chosen != Undecided ? m_chosen : Best(undeclared);
    m_trusted = m_page == Marc8 && ClaimOf(Marc8, undeclared).rank == 2;
    // A page that reads none of those records in the end (their words or their language's letters took each to
    // another: a file of Windows 1250 whose bytes are valid UTF-8, "PODRÓŻE") is not the source's: the page that
    // reads the most of them is.
    if (m_chosen == Undecided && m_page != Undecided) {
        QMap<int, int> readIn;
        for (const Weighing* w : std::as_const(undeclared))
            ++readIn[PageIn(*w, m_chosen, m_page, m_blankHolds, m_trusted)];
        readIn.remove(Undecided);
        if (!readIn.isEmpty() && !readIn.contains(m_page)) {
            int most = Undecided;
            for (int page : Pages())
                if (readIn.value(page) > readIn.value(most, 0))
                    most = page;
            m_page = most;
            m_trusted = m_page == Marc8 && ClaimOf(Marc8, undeclared).rank == 2;
        }
    }
    m_others.clear();
    // UTF-8 that reads the source is sure: another page's bytes are valid UTF-8 with characters of more
    // than one byte but by rare chance, and its reading of them ("Bâ™­-Dur") is no other reading.
    if (m_page != Undecided && m_page != Utf8 && m_chosen == Undecided)
        for (int page : Pages()) {
            if (page == m_page)
                continue;
            bool all = true, differs = false;
            for (const Weighing* w : std::as_const(undeclared)) {
                all = all && w->pages[page].plausible;
                differs = differs || (w->pages[page].plausible && w->pages[page].hash != w->pages[m_page].hash);
            }
            // MARC-8 without a combining mark is no other reading while its letters fit worse ("Tytuđ"); one
            // whose characters outside ASCII are all signs where its text holds them ("F♯ major" of the
            // Windows 1250 "FÄ major") has no letters to fit.
            if (all && differs && page == Marc8) {
                const Claim marc8 = ClaimOf(Marc8, undeclared);
                const bool lettered = std::any_of(undeclared.cbegin(), undeclared.cend(), [](const Weighing* w) {
                    const QList<char16_t>& others = w->pages[Marc8].others;
                    return std::any_of(others.cbegin(), others.cend(), [](char16_t c) { return QChar(c).isLetter(); });
                });
                all = marc8.rank > 0 || !lettered || marc8.fit >= ClaimOf(m_page, undeclared).fit;
            }
            // A page that a record's words speak against reads no such record (the source's page reads it as
            // words of a language, that page as words of none).
            for (const Weighing* w : std::as_const(undeclared))
                all = all && !WordsDecide(*w, m_page, page);
            if (all && differs)
                m_others << page;
        }
    m_letters.clear();
    for (const Weighing& w : m_records) {
        const int page = PageIn(w, m_chosen, m_page, m_blankHolds, m_trusted);
        if (w.plain || page == Undecided)
            continue;
        for (char16_t c : w.pages[page].others)
            ++m_letters[c];
    }
}

int Source::Page() const
{
    Decide();
    return m_page;
}

QList<int> Source::OtherPages() const
{
    Decide();
    return m_others;
}

ReadingChoice Source::Of(int index) const
{
    return Choose(m_records.at(index));
}

ReadingChoice Source::Of(const QByteArray& bytes, int declared) const
{
    return Choose(Weigh(bytes, declared));
}

ReadingChoice Source::Choose(const Weighing& w) const
{
    Decide();
    ReadingChoice choice;
    choice.page = PageIn(w, m_chosen, m_page, m_blankHolds, m_trusted);
    if (w.plain || choice.page == Undecided)
        return choice;
    const Weighing::Page& taken = w.pages[choice.page];
    const auto better = [&](const QList<int>& pages) {
        QList<int> fewer;
        for (int page : pages)
            if (w.pages[page].faults < taken.faults)
                fewer << page;
        return fewer;
    };
    // Another reading is one that decodes the record with other letters and no more faults (a plausible
    // one, where the reading taken is plausible).
    const auto differs = [&](int page) {
        return page != Undecided && page != choice.page && w.pages[page].decodes && w.pages[page].faults <= taken.faults
               && w.pages[page].hash != taken.hash;
    };
    QList<int> others;
    for (int page : Pages())
        if (differs(page))
            others << page;
    // A record is named only with readings that make words as well as the one taken: a reading whose words
    // are of no language where the one taken holds words of one ("Stanisđaw", "Dšbrowska") is none (WordsDecide);
    // not where a word of the one taken is of no language either and the other reads it otherwise ("Kaärel"
    // against "Kańrel"): nothing tells which of them the record wrote.
    const auto named = [&](const QList<int>& all, bool tie) {
        QList<int> pages;
        for (int page : all)
            if (!WordsDecide(w, choice.page, page))
                pages << page;
        choice.others = pages;
        choice.tie = tie && !pages.isEmpty();
        if (!pages.isEmpty() && !taken.title.isEmpty()) {
            choice.titles << taken.title;
            for (int page : pages)
                choice.titles << w.pages[page].title;
        }
        return choice;
    };
    if (others.isEmpty())
        return choice;
    // The page the user chose holds for every record that decodes in it.
    if (m_chosen != Undecided && choice.page == m_chosen)
        return choice;
    // Read in its declaration: named when MARC-8 stands by its blank leader/09 alone, no record of the
    // source proving it; when the source's page reads it otherwise; when another page reads it with fewer
    // faults.
    if (DeclarationHolds(w, m_blankHolds) && w.declared == choice.page) {
        if (w.declared == Marc8 && !Marc8Proved(w))
            return named(others, true);
        if (differs(m_page))
            return named({m_page}, true);
        // MARC-8 shown by its marks while another page reads it with letters that fit about as well or better
        // ("Sándor" read "Sǹdor", "Kertész" read "Kertšz"): named with those readings.
        if (w.declared == Marc8 && Marc8Doubted(w))
            return named(FitterPages(w, others), true);
        return named(better(others), true);
    }
    // Read outside the source's page: named with what else it could be.
    if (choice.page != m_page)
        return named(others, false);
    // Read in the source's page while another page reads the whole source as well: named.
    QList<int> wholeSource;
    for (int page : m_others)
        if (differs(page))
            wholeSource << page;
    if (!wholeSource.isEmpty())
        return named(wholeSource, true);
    // Read in the source's page that proves itself, with faults that another page's reading has not.
    if (taken.faults > 0)
        return named(better(others), true);
    // A blank leader/09 that the source overruled, while other records of the source prove MARC-8: its
    // MARC-8 reading is named with the one taken, so that the user can choose.
    if (w.declared == Marc8 && m_marc8Proved && differs(Marc8))
        return named({Marc8}, true);
    // A record whose letters in the source's page are its own (no other record holds one of them), which
    // another one-byte page reads with letters of the other records alone, may have been written in that
    // page (a record of another program in the file): it stays in the source's page, which reads it, and is
    // named with the other reading, so that the user can choose.
    bool own = false;
    for (char16_t c : taken.others)
        own = own || m_letters.value(c) <= 1;
    // Whatever the rest of the source proved, a record whose own bytes do not decide between the page taken
    // and another reading of them is named with it.
    // MARC-8 without a mark that made a letter is no other reading of a one-byte page's record while its letters
    // fit worse ("Tytuđ" of "Tytuł", "Miœ" of "Miś") and no record of the source shows MARC-8: the record's own
    // letters decide. Not where the record's blank leader/09 names MARC-8 (a record of ISO 2709): alone, its
    // declaration takes MARC-8 and names the other reading, and a genuine MARC-8 record of such letters
    // ("Međugorje", read "Meługorje") is named whatever the other records of its source disprove.
    const auto unlessDecided = [&] {
        if (DecidesItself(w, choice.page))
            return choice;
        // Nor is a reading with more words of no language than the one taken ("Ksišżka" of "Książka").
        QList<int> counted;
        for (int page : std::as_const(others))
            if (w.pages[page].strange <= taken.strange)
                counted << page;
        if (choice.page != Marc8 && choice.page != Utf8 && !m_marc8Proved && w.declared != Marc8 && w.pages[Marc8].marks == 0
            && w.pages[Marc8].fit < taken.fit)
            counted.removeAll(Marc8);
        return counted.isEmpty() ? choice : named(counted, true);
    };
    if (!own)
        return unlessDecided();
    for (int page : std::as_const(others)) {
        // UTF-8 and MARC-8 that another page reads as text too are no sign of a record of another program.
        if (page == Utf8 || page == Marc8)
            continue;
        bool sourceLetters = true;
        for (char16_t c : w.pages[page].others)
            sourceLetters = sourceLetters && m_letters.value(c) - (taken.others.contains(c) ? 1 : 0) >= 1;
        if (sourceLetters)
            return named(others, true);
    }
    return unlessDecided();
}

ReadingChoice Choose(const char* record, int length)
{
    Source source;
    source.Add(QByteArray::fromRawData(record, length), Declared(record, length));
    return source.Of(0);
}

} // namespace RecordReading
