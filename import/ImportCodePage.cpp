#include "ImportCodePage.h"

#include <QHash>
#include <QIODevice>

#include <iconv.h>

#include <cerrno>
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
constexpr char16_t kLetters[18] = {u'ą', u'ć', u'ę', u'ł', u'ń', u'ó', u'ś', u'ź', u'ż',
                                   u'Ą', u'Ć', u'Ę', u'Ł', u'Ń', u'Ó', u'Ś', u'Ź', u'Ż'};

QString DecodeWith(const char* codePage, const QByteArray& bytes, bool* undefined);

struct LetterTables {
    bool isLetter[3][256] = {};        // Mazovia, 852, 1250
    bool latin[3][256] = {};           // the byte reads as a Latin letter in the page
    unsigned char to1250[3][256] = {}; // 0 when the byte is no Polish letter
    char16_t mazovia[256] = {};        // the letters of Mazovia
    LetterTables()
    {
        const unsigned char* pages[3] = {kMazovia, k852, k1250};
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 18; ++i) {
                isLetter[p][pages[p][i]] = true;
                to1250[p][pages[p][i]] = k1250[i];
            }
        for (int i = 0; i < 18; ++i)
            mazovia[kMazovia[i]] = kLetters[i];
        for (int b = 0x80; b < 0x100; ++b) {
            const QByteArray byte(1, char(b));
            bool undefined = false;
            const QString readings[3] = {mazovia[b] ? QString(QChar(mazovia[b])) : DecodeWith("CP437", byte, &undefined),
                                         DecodeWith("CP852", byte, &undefined), DecodeWith("CP1250", byte, &undefined)};
            for (int p = 0; p < 3; ++p)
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
    // Converts in; an input sequence it cannot convert becomes "?" in the output and is skipped by
    // skipBytes(the rest of the input).
    template <typename Skip>
    QByteArray Convert(const QByteArray& in, Skip skipBytes, bool* failed = nullptr)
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
            if (dstLeft == 0)
                continue;
            if (failed)
                *failed = true;
            *dst++ = '?';
            --dstLeft;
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

// The text of bytes in a one-byte code page; a byte the page leaves undefined becomes "?" and sets
// *undefined.
QString DecodeWith(const char* codePage, const QByteArray& bytes, bool* undefined = nullptr)
{
    thread_local Iconv cp1250("UTF-8", "CP1250");
    thread_local Iconv cp852("UTF-8", "CP852");
    thread_local Iconv cp437("UTF-8", "CP437");
    Iconv& cd = qstrcmp(codePage, "CP852") == 0 ? cp852 : qstrcmp(codePage, "CP437") == 0 ? cp437 : cp1250;
    return QString::fromUtf8(cd.Convert(bytes, OneByte, undefined));
}

bool AllAscii(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

void Detector::Feed(unsigned char byte)
{
    if (byte < 0x80)
        return;
    const LetterTables& t = Tables();
    for (int p = 0; p < 3; ++p) {
        if (!t.isLetter[p][byte])
            continue;
        m_anyLetter = true;
        for (int other = 0; other < 3; ++other)
            if (other != p && !t.isLetter[other][byte] && !t.latin[other][byte])
                ++m_support[p][other];
    }
}

namespace {
// The code page numbers of the counters' order.
constexpr int kPages[3] = {Mazovia, Cp852, Cp1250};
} // namespace

int Detector::Result() const
{
    // Sure: evidence over each other page, and at least four times the evidence against it (a stray sign
    // of another page does not undo a file's letters).
    for (int p = 0; p < 3; ++p) {
        bool sure = true;
        for (int other = 0; other < 3 && sure; ++other)
            if (other != p)
                sure = m_support[p][other] > 0 && m_support[p][other] >= 4 * m_support[other][p];
        if (sure)
            return kPages[p];
    }
    return Undecided;
}

int Detector::Guess() const
{
    if (const int sure = Result(); sure != Undecided)
        return sure;
    if (!m_anyLetter)
        return Undecided;
    if (m_support[0][2] == 0 && m_support[1][2] == 0)
        return Cp1250;
    int best = 2;
    long long bestScore = 0;
    for (int p = 0; p < 3; ++p) {
        long long score = 0;
        for (int other = 0; other < 3; ++other)
            if (other != p)
                score += m_support[p][other] - m_support[other][p];
        if (p == 0 || score > bestScore) {
            best = p;
            bestScore = score;
        }
    }
    return kPages[best];
}

bool Detector::PolishInAnyPage(unsigned char byte)
{
    const LetterTables& t = Tables();
    return t.isLetter[0][byte] || t.isLetter[1][byte] || t.isLetter[2][byte];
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
    default: return QStringLiteral("Windows 1250 (nie rozpoznano)");
    }
}

QString GuessedPageNote(int codePage, bool againstCp1250, const QStringList& records)
{
    const QString why = againstCp1250 ? QStringLiteral("najwięcej liter pliku jest literami tej strony")
                                      : QStringLiteral("żaden znak pliku jej nie wyklucza");
    return QStringLiteral("Strony kodowej pliku nie rozpoznano na pewno: jego litery narodowe mogą należeć do więcej niż jednej "
                          "strony kodowej. Przyjęto stronę %1, bo %2. Sprawdź litery w tych opisach.\nRekordy nr: %3.")
        .arg(Name(codePage), why, records.join(QStringLiteral(", ")));
}

namespace {

// The text of bytes in a code page, characters outside Windows 1250 not yet replaced; a byte Windows
// 1250 leaves undefined sets *undefined.
QString DecodeRaw(const QByteArray& bytes, int codePage, bool* undefined = nullptr)
{
    if (AllAscii(bytes))
        return QString::fromLatin1(bytes);
    switch (codePage) {
    case Utf8:
        return QString::fromUtf8(bytes).normalized(QString::NormalizationForm_C);
    case Cp852:
        return DecodeWith("CP852", bytes);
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
        return DecodeWith("CP1250", bytes, undefined);
    }
}

bool WholeInCp1250(int codePage)
{
    return codePage != Utf8 && codePage != Cp852 && codePage != Mazovia;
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
        QString known = raw;
        known.remove(QChar(QChar::ReplacementCharacter));
        if (ToCp1250Repertoire(known) != known)
            notes->replaced = true;
    }
    return text;
}

bool RecordInUtf8(const QByteArray& bytes, int codePage)
{
    if (codePage != Mazovia && codePage != Cp852 && codePage != Cp1250 && codePage != Undecided)
        return false;
    Utf8Check check;
    for (char c : bytes)
        (void)check.Feed(static_cast<unsigned char>(c));
    if (!check.IsUtf8Text())
        return false;
    // One character for each byte in a one-byte page ("?" for an undefined one).
    const QString reading = DecodeRaw(bytes, codePage);
    if (reading.size() != bytes.size())
        return false;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    qsizetype previousEnd = -1;
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Two sequences in a row.
        if (previousEnd == i)
            return true;
        // A byte the page leaves undefined or reads as a control character.
        for (qsizetype k = i; k < i + length; ++k)
            if ((reading.at(k) == QLatin1Char('?') && byte(k) != '?') || reading.at(k).category() == QChar::Other_Control)
                return true;
        // A lower-case letter right before (not a subfield code after its mark).
        if (i > 0 && reading.at(i - 1).isLower()
            && !(i > 1 && (bytes.at(i - 2) == '$' || bytes.at(i - 2) == '%')))
            return true;
        i += length;
        previousEnd = i;
    }
    return false;
}

QByteArray PolishLettersToCp1250(const QByteArray& bytes, int codePage)
{
    if (codePage != Mazovia && codePage != Cp852)
        return bytes;
    const int p = codePage == Mazovia ? 0 : 1;
    const LetterTables& t = Tables();
    QByteArray out = bytes;
    for (char& c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (t.to1250[p][b])
            c = char(t.to1250[p][b]);
    }
    return out;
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

bool LoneCrLineEnds(const QByteArray& bytes)
{
    qsizetype lf = 0, loneCr = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n')
            ++lf;
        else if (bytes.at(i) == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n') && (i == 0 || bytes.at(i - 1) != '\n'))
            ++loneCr;
    }
    return loneCr > lf;
}

bool LineSplitter::Feed(char c)
{
    const bool end = c == '\n' || (m_cr && c == '\r');
    if (!end) {
        if (c == '\r' && m_endedBy == '\n' && m_line.isEmpty())
            return false; // LF CR: the CR belongs to the line end
        m_endedBy = 0;
        m_line += c;
        return false;
    }
    // The second byte of CR LF or LF CR.
    if (m_line.isEmpty() && m_endedBy && m_endedBy != c) {
        m_endedBy = 0;
        return false;
    }
    m_done = m_line;
    m_line.clear();
    m_endedBy = c;
    return true;
}

QByteArray LineSplitter::Take()
{
    return std::exchange(m_done, QByteArray());
}

QList<QByteArray> LineSplitter::Split(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (char c : bytes)
        if (Feed(c))
            lines << Take();
    if (!m_line.isEmpty())
        lines << std::exchange(m_line, QByteArray());
    return lines;
}

bool IsFill(char c)
{
    return c == '\0' || c == '\x1A';
}

} // namespace ImportCodePage
