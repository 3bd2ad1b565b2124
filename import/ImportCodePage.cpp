#include "ImportCodePage.h"

#include <QHash>
#include <QIODevice>

#include <iconv.h>

#include <cerrno>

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

struct LetterTables {
    bool isLetter[3][256] = {};        // Mazovia, 852, 1250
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
    QByteArray Convert(const QByteArray& in, Skip skipBytes)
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

QString DecodeWith(const char* codePage, const QByteArray& bytes)
{
    thread_local Iconv cp1250("UTF-8", "CP1250");
    thread_local Iconv cp852("UTF-8", "CP852");
    thread_local Iconv cp437("UTF-8", "CP437");
    Iconv& cd = qstrcmp(codePage, "CP852") == 0 ? cp852 : qstrcmp(codePage, "CP437") == 0 ? cp437 : cp1250;
    return QString::fromUtf8(cd.Convert(bytes, OneByte));
}

bool AllAscii(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

bool Detector::Feed(unsigned char byte)
{
    if (m_result != Undecided)
        return true;
    const LetterTables& t = Tables();
    for (int p = 0; p < 3; ++p)
        if (t.isLetter[p][byte])
            ++m_count[p];
    const int maz = m_count[0], dos = m_count[1], win = m_count[2];
    int first = std::max({maz, dos, win});
    int second = maz + dos + win - first - std::min({maz, dos, win});
    if (first - second <= 3)
        return false;
    if (dos > maz && dos > win)
        m_result = Cp852;
    else if (win >= dos && win > maz)
        m_result = Cp1250;
    else
        m_result = Mazovia;
    return true;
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
        if (d.Feed(static_cast<unsigned char>(c)))
            break;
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

namespace {

// The text of bytes in a code page, characters outside Windows 1250 not yet replaced.
QString DecodeRaw(const QByteArray& bytes, int codePage)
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
        return DecodeWith("CP1250", bytes);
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

namespace {

// The length of a UTF-8 sequence of two or three bytes at bytes[at] whose character Windows 1250 holds
// (its characters above ASCII lie below U+2200); 0 when there is none.
qsizetype Cp1250Utf8At(const QByteArray& bytes, qsizetype at, QString* character)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : 0u; };
    const unsigned lead = byte(at);
    qsizetype length = 0;
    char32_t code = 0;
    const auto continuation = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    if (lead >= 0xC2 && lead <= 0xDF && continuation(byte(at + 1))) {
        length = 2;
        code = ((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
    } else if (lead == 0xE2 && continuation(byte(at + 1)) && continuation(byte(at + 2))) {
        length = 3;
        code = ((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    } else {
        return 0;
    }
    const QString text = QString::fromUcs4(&code, 1);
    if (ToCp1250Repertoire(text) != text)
        return 0;
    *character = text;
    return length;
}

} // namespace

QString Decode(const QByteArray& bytes, int codePage, DecodeNotes* notes)
{
    QString raw;
    if (codePage == Utf8 || AllAscii(bytes)) {
        raw = DecodeRaw(bytes, codePage);
    } else {
        QByteArray run;
        for (qsizetype i = 0; i < bytes.size();) {
            QString character;
            const qsizetype length = Cp1250Utf8At(bytes, i, &character);
            if (length == 0) {
                run += bytes.at(i++);
                continue;
            }
            raw += DecodeRaw(run, codePage) + character;
            run.clear();
            i += length;
            if (notes)
                notes->utf8 = true;
        }
        raw += DecodeRaw(run, codePage);
    }
    if (WholeInCp1250(codePage))
        return raw;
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
