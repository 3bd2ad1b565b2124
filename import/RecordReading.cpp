#include "RecordReading.h"

#include <yaz/yaz-iconv.h>

#include <array>
#include <cstring>
#include <string>

namespace RecordReading {

namespace {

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
        if (cd)
            yaz_iconv_close(cd);
        return table;
    }();
    return lacks[byte];
}

} // namespace

int Declared(const char* record, int length)
{
    return length > 9 && record[9] == 'a' ? ImportCodePage::Utf8 : ImportCodePage::Marc8;
}

int DeclaredInText(const QString& recordText)
{
    return recordText.size() > 15 && recordText.at(15) == QLatin1Char('a') ? ImportCodePage::Utf8 : ImportCodePage::Marc8;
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
    // Outside the default sets (after an escape) the bytes mean other characters.
    if (!bytes.contains('\x1B'))
        for (char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80 && Marc8Lacks(static_cast<unsigned char>(c)))
                text += QChar(QChar::ReplacementCharacter);
    return text;
}

ImportCodePage::ReadingChoice Choose(const char* record, int length)
{
    using namespace ImportCodePage;
    const QByteArray bytes = QByteArray::fromRawData(record, length);
    const int declared = Declared(record, length);
    ReadingChoice utf8Only;
    utf8Only.page = Utf8;
    if (declared == Utf8)
        return utf8Only;
    bool high = false;
    for (char c : bytes)
        high = high || static_cast<unsigned char>(c) >= 0x80;
    if (!high && !bytes.contains('\x1B')) {
        ReadingChoice ascii;
        ascii.page = declared;
        return ascii;
    }
    const QString utf8 = Reading(bytes, Utf8);
    const QList<QPair<int, QString>> others = {{Marc8, Marc8Reading(bytes)},
                                               {Cp1250, Reading(bytes, Cp1250)},
                                               {Iso88592, Reading(bytes, Iso88592)},
                                               {Cp852, Reading(bytes, Cp852)}};
    // Valid UTF-8 that reads plausibly is UTF-8 (a MARC-8 escape is no UTF-8 text).
    if (high && !bytes.contains('\x1B') && IsValidUtf8(bytes) && ReadingFaults(utf8) == 0)
        return ChooseReading(QList<QPair<int, QString>>{{Utf8, utf8}} + others, true);
    return ChooseReading(others + QList<QPair<int, QString>>{{Utf8, utf8}}, false);
}

bool Named(const ImportCodePage::ReadingChoice& choice, int declared)
{
    if (choice.page == ImportCodePage::Undecided)
        return true;
    if (choice.others.isEmpty())
        return choice.page != declared && choice.page != ImportCodePage::Utf8;
    return choice.page != declared || choice.tie;
}

} // namespace RecordReading
