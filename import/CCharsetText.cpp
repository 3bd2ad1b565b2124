/*
 * Keeps one text as a QString and converts it from and to the bytes of each code set. Set replaces
 * the stored text by decoding; Get encodes it anew at each call and leaves it unchanged. For
 * ISO/IEC 6937, Set joins a mark and its base letter into one character, while To6937 splits the
 * Polish letters again by table. Code set 2 is built on the output of To6937.
 */
#include "CCharsetText.h"

#include "ImportCodePage.h"

namespace {

// An entry uses either mark and base or single: with a nonzero mark two bytes go out, mark first,
// so ą becomes CE 61; with mark 0 only single goes out, so ł becomes F8.
struct PolishLetter {
    char16_t letter;
    unsigned char mark; // 0: a byte of its own
    char base;
    unsigned char single;
};

// The 18 Polish letters in ISO/IEC 6937.
constexpr PolishLetter kLetters[] = {
    {u'Ą', 0xCE, 'A', 0}, {u'ą', 0xCE, 'a', 0}, {u'Ć', 0xC2, 'C', 0}, {u'ć', 0xC2, 'c', 0}, {u'Ę', 0xCE, 'E', 0},
    {u'ę', 0xCE, 'e', 0}, {u'Ł', 0, 0, 0xE8},   {u'ł', 0, 0, 0xF8},   {u'Ń', 0xC2, 'N', 0}, {u'ń', 0xC2, 'n', 0},
    {u'Ó', 0xC2, 'O', 0}, {u'ó', 0xC2, 'o', 0}, {u'Ś', 0xC2, 'S', 0}, {u'ś', 0xC2, 's', 0}, {u'Ź', 0xC2, 'Z', 0},
    {u'ź', 0xC2, 'z', 0}, {u'Ż', 0xC7, 'Z', 0}, {u'ż', 0xC7, 'z', 0},
};

// The combining character of an ISO/IEC 6937 non-spacing mark (0 for C9 and CC, which carry none).
char16_t CombiningMark(unsigned char mark)
{
    // Indexed by mark minus 0xC1, so the order and the 15 places must match C1 to CF: 0xCE gives
    // index 13, U+0328, the ogonek.
    static const char16_t marks[15] = {0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308,
                                       0,      0x030A, 0x0327, 0,      0x030B, 0x0328, 0x030C};
    return mark >= 0xC1 && mark <= 0xCF ? marks[mark - 0xC1] : 0;
}

bool InCp1250(QChar c)
{
    // A character is held by the code page when reducing it to the repertoire leaves it unchanged.
    return ImportCodePage::ToCp1250Repertoire(QString(c)) == QString(c);
}

QByteArray To6937(const QString& text)
{
    QByteArray out;
    // The text is encoded and decoded back so that byte i and character i belong together: the
    // table is searched by the character, and one without an entry keeps its byte.
    const QByteArray bytes = ImportCodePage::EncodeCp1250(text);
    const QString decoded = ImportCodePage::Decode(bytes, ImportCodePage::Cp1250);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QChar c = i < decoded.size() ? decoded.at(i) : QChar();
        bool done = false;
        for (const PolishLetter& l : kLetters)
            if (l.letter == c.unicode()) {
                if (l.mark) {
                    out += char(l.mark);
                    out += l.base;
                } else {
                    out += char(l.single);
                }
                done = true;
                break;
            }
        if (!done)
            out += bytes.at(i);
    }
    return out;
}

} // namespace

CCharsetText::CCharsetText() = default;

void CCharsetText::Set(const QByteArray& bytes, int codeSet)
{
    m_text.clear();
    if (codeSet == 1) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes.at(i));
            if (b >= 0xC1 && b <= 0xCF) {
                if (i + 1 >= bytes.size())
                    break; // a mark at the very end is dropped
                const QChar base = QChar::fromLatin1(bytes.at(i + 1));
                // The base byte is consumed before the mark is checked, so C9 or CC drops the byte
                // after it too.
                ++i;
                const char16_t mark = CombiningMark(b);
                if (!mark)
                    continue;
                // Composition must give a single character: CE 61 becomes a plus U+0328, then ą. A
                // pair without a composed form stays two characters long and is left out whole,
                // base letter included.
                const QString composed = (QString(base) + QChar(mark)).normalized(QString::NormalizationForm_C);
                if (composed.size() == 1 && InCp1250(composed.at(0)))
                    m_text += composed;
            } else if (b == 0xE8) {
                m_text += QChar(u'Ł');
            } else if (b == 0xF8) {
                m_text += QChar(u'ł');
            } else {
                m_text += ImportCodePage::Decode(QByteArray(1, char(b)), ImportCodePage::Cp1250);
            }
        }
        return;
    }
    if (codeSet == 3) {
        for (qsizetype i = 0; i < bytes.size();) {
            const unsigned char b = static_cast<unsigned char>(bytes.at(i));
            if (b < 0x80) {
                m_text += QLatin1Char(char(b));
                ++i;
                continue;
            }
            // The length comes from the lead byte alone. A stray continuation byte (80 to BF)
            // counts as 1 and gives one "?"; a broken longer sequence also gives one "?" and is
            // skipped at its full length.
            int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (i + length > bytes.size()) {
                // An incomplete sequence at the very end is dropped.
                break;
            }
            const QString c = length > 1 ? QString::fromUtf8(bytes.mid(i, length)) : QString();
            i += length;
            if (c.isEmpty() || c.contains(QChar::ReplacementCharacter)) {
                m_text += QLatin1Char('?');
            } else if (b >= 0xC3 && b <= 0xC5) {
                // Letters U+00C0 to U+017F: those Windows 1250 holds, except ß; the others give nothing.
                if (c.at(0) != QChar(0x00DF) && c.at(0).unicode() >= 0xC0 && InCp1250(c.at(0)))
                    m_text += c;
            } else {
                m_text += ImportCodePage::ToCp1250Repertoire(c);
            }
        }
        return;
    }
    m_text = ImportCodePage::Decode(bytes, ImportCodePage::Cp1250);
}

QByteArray CCharsetText::Get(int codeSet) const
{
    switch (codeSet) {
    case 1: return To6937(m_text);
    case 2: {
        QByteArray out;
        // Works on the finished ISO/IEC 6937 bytes, so the mark still stands before its letter: ą
        // is CE 61, and CE is 206, plus 640 is 846, giving "{846}a"; ł (F8, 248) gives "{888}".
        for (char c : To6937(m_text)) {
            const unsigned char b = static_cast<unsigned char>(c);
            if ((b >= 0xC1 && b <= 0xCF) || b == 0xE8 || b == 0xF8)
                out += '{' + QByteArray::number(int(b) + 640) + '}';
            else
                out += c;
        }
        return out;
    }
    // SetText stores its text unchecked, so the repertoire is applied here before the text leaves
    // as UTF-8.
    case 3: return ImportCodePage::ToCp1250Repertoire(m_text).toUtf8();
    default: return ImportCodePage::EncodeCp1250(m_text);
    }
}
