#include "RecordReading.h"

#include <yaz/yaz-iconv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace RecordReading {

namespace {

using namespace ImportCodePage;

// Whether MARC-8 (ASCII and ANSEL, its default sets) has no character for the byte: YAZ drops such a
// byte without a word. Asked of YAZ once per byte.
bool Marc8Lacks(unsigned char byte)
{
    static const auto lacks = [] {
        std::array<bool, 256> table{};
        yaz_iconv_t cd = yaz_iconv_open("utf-8", "marc8");
        for (int b = 0x80; b < 0x100 && cd; ++b) {
            char in[3] = {'a', char(b), 'a'};
            char out[32];
            char* inPos = in;
            char* outPos = out;
            size_t inLeft = sizeof in, outLeft = sizeof out;
            yaz_iconv(cd, nullptr, nullptr, nullptr, nullptr);
            (void)yaz_iconv(cd, &inPos, &inLeft, &outPos, &outLeft);
            (void)yaz_iconv(cd, nullptr, nullptr, &outPos, &outLeft);
            table[size_t(b)] = std::string(out, size_t(outPos - out)) == "aa";
        }
        // The second halves of a ligature and of a double tilde: YAZ writes the pair as one mark after the
        // first half, and this one as nothing.
        table[0xEC] = table[0xFB] = false;
        if (cd)
            yaz_iconv_close(cd);
        return table;
    }();
    return lacks[byte];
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
double LetterWeight(QChar c)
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
    const QChar lower = c.toLower();
    if (const auto it = weights.constFind(lower.unicode()); it != weights.cend())
        return *it;
    if (c.isLetter())
        return 0.1;
    // The marks of Latin letters (a ligature's halves) go with their letter.
    if (c.category() == QChar::Mark_NonSpacing)
        return 1;
    return 0.02;
}

// MARC-8's text with its superscripts and subscripts as plain digits. ANSEL has none: MARC-8 writes them
// only behind the escapes to its superscript and subscript sets ("H", ESC b, "2", ESC s, "O": "H₂O"), so
// they are the record's own, also before a letter, where a one-byte page's would be a misreading.
QString WithoutScriptNumbers(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0x00B2 || u == 0x00B3 || u == 0x00B9 || (u >= 0x2070 && u <= 0x209F))
            c = QLatin1Char('0');
    }
    return text;
}

int ComposedMarks(const QByteArray& bytes)
{
    int marks = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b >= 0xE0 && b <= 0xFE)
            ++marks;
    }
    return marks;
}

} // namespace

int Declared(const char* record, int length)
{
    return length > 9 && record[9] == 'a' ? Utf8 : Marc8;
}

int DeclaredInText(const QString& recordText)
{
    return recordText.size() > 15 && recordText.at(15) == QLatin1Char('a') ? Utf8 : Marc8;
}

QString Marc8Reading(const QByteArray& bytes)
{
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
    // The bytes of the upper half are ANSEL's while no escape has put another set in their place (G1:
    // "ESC )", "ESC -", "ESC $ )", "ESC $ -" and the set's final byte, "E" being ANSEL again). A control byte
    // that is no text's own is no character either.
    bool ansel = true;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b == 0x1B) {
            qsizetype at = i + 1;
            if (at < bytes.size() && bytes.at(at) == '$')
                ++at;
            if (at + 1 < bytes.size() && (bytes.at(at) == ')' || bytes.at(at) == '-')) {
                qsizetype set = at + 1;
                if (bytes.at(set) == '!' && set + 1 < bytes.size())
                    ++set;
                ansel = bytes.at(set) == 'E';
            }
        } else if ((b >= 0x80 && ansel && Marc8Lacks(b)) || ((b < 0x20 || b == 0x7F) && !IsTextControl(b))) {
            text += QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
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
    if (notes && text != raw)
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
    for (int page : Pages()) {
        Weighing::Page& p = w.pages[page];
        if (page == Utf8 && !IsValidUtf8(bytes))
            continue;
        const QString text = Text(bytes, page).normalized(QString::NormalizationForm_C);
        p.valid = ReadingFaults(page == Marc8 ? WithoutScriptNumbers(text) : text) == 0;
        if (!p.valid)
            continue;
        p.hash = qHash(text);
        for (QChar c : text)
            if (c.unicode() >= 0x80) {
                p.fit += std::log(LetterWeight(c));
                if (!p.others.contains(c.unicode()))
                    p.others << c.unicode();
            }
        if (page == Marc8)
            p.marks = ComposedMarks(bytes);
    }
    return w;
}

namespace {

// The order of two pages' claims on records: how many they read, then UTF-8, MARC-8 whose marks made
// letters, the one-byte page whose letters fit, the order of Pages.
struct Claim {
    int page = Undecided;
    int read = 0;
    int rank = 0;
    double fit = 0;
    int order = 0;
    bool operator<(const Claim& o) const
    {
        if (read != o.read)
            return read < o.read;
        if (rank != o.rank)
            return rank < o.rank;
        if (std::abs(fit - o.fit) > 1e-9)
            return fit < o.fit;
        return order > o.order;
    }
};

Claim ClaimOf(int page, const QList<const Weighing*>& records)
{
    Claim claim;
    claim.page = page;
    claim.order = int(Pages().indexOf(page));
    int marks = 0;
    for (const Weighing* w : records) {
        const Weighing::Page& p = w->pages[page];
        if (!p.valid)
            continue;
        ++claim.read;
        claim.fit += p.fit;
        marks += p.marks;
    }
    claim.rank = page == Utf8 ? 3 : page == Marc8 ? (marks > 0 ? 2 : 0) : 1;
    return claim;
}

int Best(const QList<const Weighing*>& records)
{
    Claim best;
    for (int page : Pages()) {
        const Claim claim = ClaimOf(page, records);
        if (claim.read > 0 && (best.page == Undecided || best < claim))
            best = claim;
    }
    return best.page;
}

// Whether the record's bytes prove the blank leader/09's MARC-8: combining marks that made letters.
bool Marc8Proved(const Weighing& w)
{
    return w.declared == Marc8 && w.pages[Marc8].valid && w.pages[Marc8].marks > 0;
}

// Whether the record's bytes disprove the blank leader/09's MARC-8: MARC-8 cannot read them, another page can.
bool Marc8Disproved(const Weighing& w)
{
    if (w.plain || w.declared != Marc8 || w.pages[Marc8].valid)
        return false;
    for (int page : Pages())
        if (page != Marc8 && w.pages[page].valid)
            return true;
    return false;
}

// Whether the record's declaration holds: its bytes read validly in the page it declares. A blank leader/09
// over bytes without a combining mark (which every program that writes its own page leaves as well) holds
// while the source's blank leaders are MARC-8's (blankHolds): decided from all its records.
bool DeclarationHolds(const Weighing& w, bool blankHolds)
{
    if (w.declared == Undecided || !w.pages[w.declared].valid)
        return false;
    if (w.declared != Marc8 || w.pages[Marc8].marks > 0)
        return true;
    return blankHolds;
}

// The page a record is read in within a source of page sourcePage: its declaration while it holds, the
// source's page while it reads the record, else the page that reads the record alone; Undecided: none.
int PageIn(const Weighing& w, int sourcePage, bool blankHolds)
{
    if (w.plain)
        return w.declared != Undecided ? w.declared : sourcePage != Undecided ? sourcePage : int(Cp1250);
    if (DeclarationHolds(w, blankHolds))
        return w.declared;
    if (sourcePage != Undecided && w.pages[sourcePage].valid)
        return sourcePage;
    return Best({&w});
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
    // The source's blank leaders are MARC-8's while no more of its records disprove it (MARC-8 cannot read
    // them, another page can) than prove it (their marks made letters); a page the user chose takes their
    // place where the record's bytes do not prove MARC-8.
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
    m_others.clear();
    if (m_page != Undecided && m_chosen == Undecided)
        for (int page : Pages()) {
            if (page == m_page)
                continue;
            bool all = true, differs = false;
            for (const Weighing* w : std::as_const(undeclared)) {
                all = all && w->pages[page].valid;
                differs = differs || (w->pages[page].valid && w->pages[page].hash != w->pages[m_page].hash);
            }
            // MARC-8 without a combining mark is no other reading while its letters fit worse ("Tytuđ").
            if (all && differs && page == Marc8) {
                const Claim marc8 = ClaimOf(Marc8, undeclared);
                all = marc8.rank > 0 || marc8.fit >= ClaimOf(m_page, undeclared).fit;
            }
            if (all && differs)
                m_others << page;
        }
    m_letters.clear();
    for (const Weighing& w : m_records) {
        const int page = PageIn(w, m_page, m_blankHolds);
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
    choice.page = PageIn(w, m_page, m_blankHolds);
    if (w.plain || choice.page == Undecided)
        return choice;
    const Weighing::Page& taken = w.pages[choice.page];
    QList<int> others;
    for (int page : Pages())
        if (page != choice.page && w.pages[page].valid && w.pages[page].hash != taken.hash)
            others << page;
    if (others.isEmpty())
        return choice;
    const auto differs = [&](int page) { return page != Undecided && w.pages[page].valid && w.pages[page].hash != taken.hash; };
    // Read in its declaration: named when the source's page reads it otherwise, and a blank leader/09 read
    // as MARC-8 without a record of the source whose marks prove it, when another page reads it otherwise.
    if (DeclarationHolds(w, m_blankHolds) && w.declared == choice.page) {
        if (w.declared == Marc8 && w.pages[Marc8].marks == 0 && !m_marc8Proved)
            choice.others = others;
        else if (differs(m_page))
            choice.others = {m_page};
        choice.tie = !choice.others.isEmpty();
        return choice;
    }
    // Read outside the source's page: named with what else it could be.
    if (choice.page != m_page) {
        choice.others = others;
        return choice;
    }
    // Read in the source's page while another page reads the whole source as well: named.
    for (int page : m_others)
        if (differs(page))
            choice.others << page;
    if (!choice.others.isEmpty()) {
        choice.tie = true;
        return choice;
    }
    // The page the user chose holds for every record it reads.
    if (m_chosen != Undecided)
        return choice;
    // A record whose letters in the source's page are its own (no other record holds one of them), which
    // another one-byte page reads with letters of the other records alone, may have been written in that
    // page (a record of another program in the file): it stays in the source's page, which reads it, and is
    // named with the other reading, so that the user can choose.
    bool own = false;
    for (char16_t c : taken.others)
        own = own || m_letters.value(c) <= 1;
    if (!own)
        return choice;
    for (int page : others) {
        // UTF-8 and MARC-8 that another page reads as text too are no sign of a record of another program.
        if (page == Utf8 || page == Marc8)
            continue;
        bool sourceLetters = true;
        for (char16_t c : w.pages[page].others)
            sourceLetters = sourceLetters && m_letters.value(c) - (taken.others.contains(c) ? 1 : 0) >= 1;
        if (sourceLetters) {
            choice.others = others;
            choice.tie = true;
            return choice;
        }
    }
    return choice;
}

ReadingChoice Choose(const char* record, int length)
{
    Source source;
    source.Add(QByteArray::fromRawData(record, length), Declared(record, length));
    return source.Of(0);
}

} // namespace RecordReading
