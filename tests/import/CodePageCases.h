#pragma once
// Titles of records in each code page the import reads, in the languages a library meets, with their bytes
// made by converters that are not the program's: iconv for Windows 1250, ISO-8859-2 and DOS 852, YAZ's
// yaz-iconv for MARC-8 (from decomposed text: marks before their letters, ligature halves), and the
// published table of Mazovia's Polish letters over code page 437. The title as the bank keeps it is the
// text with every character Windows 1250 cannot hold as "?", asked of iconv character by character.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <iconv.h>

#include <yaz/yaz-iconv.h>

namespace CodePageCases {

struct Case {
    const char* name;
    const char* page; // iconv's name, "MARC-8", "Mazovia" or "UTF-8"
    const char* title;
};

// One record each: the title is in its page's letters only, at most 25 bytes in its page.
inline const QList<Case>& Cases()
{
    static const QList<Case> cases = {
        {"Polish, Windows 1250", "CP1250", "Zażółć gęślą jaźń"},
        {"Polish, ISO-8859-2", "ISO-8859-2", "Śląsk i źródła Odry"},
        {"Polish, DOS 852", "CP852", "Wąwóz i Łódź"},
        {"Polish, Mazovia", "Mazovia", "Wąwóz, Żółw i Łódź"},
        {"Polish, MARC-8", "MARC-8", "Stanisław Żółkiewski"},
        {"Polish, UTF-8", "UTF-8", "Łódź – Gdańsk"},
        {"Czech, Windows 1250", "CP1250", "Šťastný Hašek a Švejk"},
        {"Czech, ISO-8859-2", "ISO-8859-2", "Dobrý voják Švejk"},
        {"Czech, DOS 852", "CP852", "Dům u řeky"},
        {"Czech, MARC-8", "MARC-8", "Dům u řeky"},
        {"Czech, UTF-8", "UTF-8", "Žluťoučký kůň"},
        {"Slovak, Windows 1250", "CP1250", "Ťahavé ľudové piesne"},
        {"Slovak, ISO-8859-2", "ISO-8859-2", "Šťastné ľudové piesne"},
        {"Slovak, MARC-8", "MARC-8", "Ľudové piesne, ťava"},
        {"German, Windows 1250", "CP1250", "Über die Größe"},
        {"German, DOS 852", "CP852", "Größe und Übermut"},
        {"German, MARC-8", "MARC-8", "Über die Größe"},
        {"French, Windows 1250", "CP1250", "Ça ira, l'été"},
        {"French, MARC-8", "MARC-8", "Où êtes-vous, François"},
        {"French, UTF-8", "UTF-8", "Où êtes-vous, François"},
        {"Hungarian, Windows 1250", "CP1250", "Ők ügyes tűzoltók"},
        {"Hungarian, MARC-8", "MARC-8", "Ők ügyes tűzoltók"},
        {"Lithuanian, MARC-8", "MARC-8", "Lietuvių kalba"},
        {"Lithuanian, UTF-8", "UTF-8", "Lietuvių kalba, ėjimas"},
        {"Turkish, MARC-8", "MARC-8", "Türkçe ağaç, ışık"},
        {"Turkish, UTF-8", "UTF-8", "Türkçe ağaç, ışık"},
        {"Russian romanised, MARC-8", "MARC-8", "Voĭna i mir"},
        {"Russian romanised with ligature halves, MARC-8", "MARC-8", "Stanisław, Istorii︠a︡"},
        {"Russian romanised with ligature halves, UTF-8", "UTF-8", "Istorii︠a︡ Rossii"},
        {"Chemistry, MARC-8 with subscripts", "MARC-8", "Woda H₂O i CO₂"},
    };
    return cases;
}

// The letters outside ASCII of the languages a catalogue holds (Polish, Czech, Slovak, German, French,
// Hungarian, Lithuanian, Turkish, Croatian, Spanish, Portuguese, Icelandic, Romanian and romanised
// Cyrillic), small.
inline const QString& CatalogueLetters()
{
    static const QString letters = QStringLiteral("ąćęłńóśźżáčďéěíňřšťúůýžľĺôŕäöüßàâçèêëîïùûœőűėįųūğışđĭāēīșțăñòìãõøåæÿ");
    return letters;
}

// The bytes converted by YAZ's converter in memory, as the yaz-iconv program converts them. The program
// itself reads its input in pieces and, where a piece ends between a MARC-8 combining mark and its letter,
// puts the mark on another letter ("źŕodła"): the tables are YAZ's, the whole text one call.
inline QByteArray Yaz(const QByteArray& bytes, const char* from, const char* to)
{
    yaz_iconv_t cd = yaz_iconv_open(to, from);
    if (!cd)
        return QByteArray();
    QByteArray in = bytes;
    QByteArray out(bytes.size() * 6 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    const bool ok = yaz_iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1);
    (void)yaz_iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    yaz_iconv_close(cd);
    out.resize(dst - out.data());
    return ok ? out : QByteArray();
}

inline QByteArray Run(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// The bytes converted by iconv in memory (glibc's converter, as the iconv program); empty when a character
// has no place in the page it is converted to.
inline QByteArray IconvBytes(const QByteArray& bytes, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return QByteArray();
    QByteArray in = bytes;
    QByteArray out(bytes.size() * 4 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
    iconv_close(cd);
    out.resize(dst - out.data());
    return ok ? out : QByteArray();
}

// The Polish letters of Mazovia, as the code page's table places them over code page 437, in the order of
// MazoviaLetters.
inline const QString& MazoviaLetters()
{
    static const QString letters = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    return letters;
}
inline const QByteArray& MazoviaLetterBytes()
{
    static const QByteArray bytes("\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1");
    return bytes;
}

// The text in Mazovia: its Polish letters from the code page's table, the rest as code page 437.
inline QByteArray MazoviaBytes(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        const qsizetype i = MazoviaLetters().indexOf(c);
        out += i >= 0 ? QByteArray(1, MazoviaLetterBytes().at(i)) : c.unicode() < 0x80 ? QByteArray(1, c.toLatin1())
                                                                                         : IconvBytes(QString(c).toUtf8(), "UTF-8", "CP437");
    }
    return out;
}

// The text of Mazovia bytes.
inline QString MazoviaText(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        const qsizetype i = MazoviaLetterBytes().indexOf(c);
        out += i >= 0 ? QString(MazoviaLetters().at(i)) : static_cast<unsigned char>(c) < 0x80 ? QString(QLatin1Char(c))
                                                                                            : QString::fromUtf8(IconvBytes(QByteArray(1, c), "CP437", "UTF-8"));
    }
    return out;
}

// The title's bytes in the page; empty when the converter cannot write it.
inline QByteArray Bytes(const Case& c)
{
    const QString title = QString::fromUtf8(c.title);
    const QByteArray page(c.page);
    if (page == "UTF-8")
        return title.toUtf8();
    if (page == "Mazovia")
        return MazoviaBytes(title);
    if (page == "MARC-8")
        return Run("yaz-iconv", {"-f", "utf-8", "-t", "marc8"}, title.normalized(QString::NormalizationForm_D).toUtf8());
    return Run("iconv", {"-f", "UTF-8", "-t", c.page}, title.toUtf8());
}

// The title as the converter reads its bytes back (MARC-8's ligature halves come back as YAZ writes them),
// composed.
inline QString Read(const Case& c)
{
    const QByteArray page(c.page);
    const QByteArray bytes = Bytes(c);
    if (page == "UTF-8" || page == "Mazovia")
        return QString::fromUtf8(c.title).normalized(QString::NormalizationForm_C);
    if (page == "MARC-8")
        return QString::fromUtf8(Run("yaz-iconv", {"-f", "marc8", "-t", "utf-8"}, bytes)).normalized(QString::NormalizationForm_C);
    return QString::fromUtf8(Run("iconv", {"-f", c.page, "-t", "UTF-8"}, bytes)).normalized(QString::NormalizationForm_C);
}

// The text as the bank keeps it: a character Windows 1250 cannot hold becomes "?" (asked of iconv), one
// for each character, also of those written with two UTF-16 units.
inline QString Kept(const QString& text)
{
    QString out;
    const QString composed = text.normalized(QString::NormalizationForm_C);
    for (const char32_t code : composed.toUcs4()) {
        QByteArray in = QString::fromUcs4(&code, 1).toUtf8();
        char buffer[8];
        char* src = in.data();
        size_t srcLeft = size_t(in.size());
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv_t cd = iconv_open("CP1250", "UTF-8");
        const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
        iconv_close(cd);
        out += ok ? QString::fromUcs4(&code, 1) : QStringLiteral("?");
    }
    return out;
}

// An ISO 2709 record of the fields given (tag and data, the data with its indicators and subfields,
// without its terminator), leader/09 as given, as programs that write their own code page make them. A
// length over five digits keeps its last five, as such programs write it.
inline QByteArray IsoRecord(const QList<QPair<QByteArray, QByteArray>>& fields, char leader09 = ' ')
{
    QByteArray directory, data;
    for (const auto& [tag, field] : fields) {
        directory += tag + QByteArray::number(field.size() + 1).rightJustified(4, '0') + QByteArray::number(data.size()).rightJustified(5, '0');
        data += field + '\x1E';
    }
    directory += '\x1E';
    const int base = 24 + int(directory.size());
    const int length = base + int(data.size()) + 1;
    return QByteArray::number(length % 100000).rightJustified(5, '0') + "nam " + leader09 + "22" + QByteArray::number(base).rightJustified(5, '0')
           + " a 4500" + directory + data + "\x1D";
}

} // namespace CodePageCases
