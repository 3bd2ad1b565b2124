// Each code page's whole repertoire through the three paths of the import, recognised and chosen: every
// character MARC-8 writes (ANSEL's letters and signs, each combining mark on a letter it makes one with or
// on any letter where it makes none, the ligatures' halves, spacing marks, Greek, Cyrillic, superscripts
// and subscripts), every character of the blocks of UTF-8 a catalogue holds (Latin-1 Supplement, Latin
// Extended-A and -B, General Punctuation, superscripts and subscripts, currency, letter-like and musical
// signs), each at the start, inside and at the end of a word, alone and in Polish text; and every byte of
// Windows 1250, ISO-8859-2, DOS 852 and Mazovia in Polish words. A file of each page (leader/09 blank, and
// "a" for UTF-8) goes through the ISO 2709 reading module and command, the MARC text import, and the
// Z39.50 client and saver against Zebra serving the file's bytes; each value comes in as the converters
// that are not the program's read it (yaz-iconv for MARC-8, iconv for the one-byte pages, Mazovia by its
// table over code page 437), in the bank with "?" for what Windows 1250 cannot hold. The records of a
// file hold several characters each, so that a file carries many.

#include "app/frame/ImportWiring.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/CZ3950Saver.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/RecordReading.h"
#include "import/Z3950Query.h"
#include "tests/import/CodePageCases.h"
#include "tests/import/ImportTestProgress.h"
#include "tests/import/Iso2709Command.h"
#include "tests/import/Z3950TestServer.h"
#include "tests/support/TestDb.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>


namespace {

// The characters of a word around a character placed in it.
const QString kPolish[] = {QStringLiteral("Śląsk "), QStringLiteral("gęślą"), QStringLiteral(" źródła")};
const QString kPolishBytes[] = {QStringLiteral("Zażółć "), QStringLiteral("gęślą"), QStringLiteral(" jaźń")};

// The character u at the start, inside and at the end of a word: alone (ASCII words) or in Polish text.
// A spacing mark (a mark on a blank) stands apart from the words, before one and between two.
QString Placed(const QString& u, bool polish, bool spacing = false)
{
    const QString* words = polish ? kPolish : nullptr;
    const QString before = polish ? words[0] : QStringLiteral("x ");
    const QString word = polish ? words[1] : QStringLiteral("ab");
    const QString after = polish ? words[2] : QStringLiteral(" x");
    if (spacing)
        return before + word + QLatin1Char(' ') + u + word + QLatin1Char(' ') + word + QLatin1Char(' ') + u + QLatin1Char(' ') + word + after;
    return before + u + word + QLatin1Char(' ') + word.left(2) + u + word.mid(2) + QLatin1Char(' ') + word + u + after;
}

using CodePageCases::Yaz;

// One file of a page: each record's single note (500) in the page's bytes and as the oracle reads it.
struct Sample {
    QString name;
    int code = 0;          // ImportCodePage's number of the page
    char leader09 = ' ';
    QByteArray word;       // the word of the records' titles that finds them on the server
    QString extension;     // of the file on the server
    QList<QByteArray> notes;
    QStringList read;

    QByteArray Title(qsizetype r) const { return "Rekord " + word + ' ' + QByteArray::number(r + 1); }
    QByteArray Iso() const
    {
        QByteArray bytes;
        for (qsizetype r = 0; r < notes.size(); ++r)
            bytes += CodePageCases::IsoRecord({{"001", word + QByteArray::number(r + 1)}, {"245", "00\x1F" "a" + Title(r)},
                                             {"500", "  \x1F" "a" + notes.at(r)}},
                                            leader09);
        return bytes;
    }
    // The MARC text file; run tells the numbers of one reading from another's (a number in the bank is
    // not saved again).
    QByteArray Text(int run) const
    {
        QByteArray bytes;
        for (qsizetype r = 0; r < notes.size(); ++r)
            bytes += "001  $a" + word + QByteArray::number(r + 1) + 'x' + QByteArray::number(run) + "\r\n245  $a" + Title(r) + "\r\n500  $a"
                     + notes.at(r) + "\r\n";
        return bytes;
    }
};

// Groups of size units each, placed alone and in Polish text, as one note.
template <typename Note>
void Group(const QStringList& units, int size, Note note)
{
    for (qsizetype at = 0; at < units.size(); at += size)
        note(units.mid(at, size));
}

// MARC-8 as YAZ writes it: ANSEL's letters and signs (the bytes of its upper half YAZ has a character for),
// each combining mark on a letter it makes one with (or on "m" where it makes none with a Latin letter) and
// as a spacing mark, the ligature and double tilde, Greek, Cyrillic, superscripts and subscripts. Between
// these records, records of ordinary Polish text, as a catalogue's file holds them.
Sample Marc8Sample()
{
    Sample s{QStringLiteral("MARC-8"), ImportCodePage::Marc8, ' ', "zbiormarc", QStringLiteral("mrc8"), {}, {}};
    QStringList units, spacing;
    QByteArray probe;
    // YAZ drops line ends of MARC-8: the bytes are told apart by "|".
    for (int b = 0xA1; b <= 0xFE; ++b)
        probe += QByteArray("a") + char(b) + "a|";
    const QList<QByteArray> read = Yaz(probe, "marc8", "utf-8").split('|');
    for (int b = 0xA1; b <= 0xFE; ++b) {
        const QString one = QString::fromUtf8(read.value(b - 0xA1));
        if (one.size() < 3 || b == 0xEB || b == 0xEC || b == 0xFA || b == 0xFB)
            continue; // a byte YAZ has no character for; the halves come in pairs below
        if (b < 0xE0) {
            units << one.mid(1, one.size() - 2);
            continue;
        }
        // A combining mark: YAZ writes it after the letter it stood before.
        const QChar mark = one.at(2);
        QString base = QStringLiteral("m");
        for (const QChar letter : QStringLiteral("aeiouynsczgrkdhtlwAEIOUYNSCZ"))
            if ((QString(letter) + mark).normalized(QString::NormalizationForm_C).size() == 1) {
                base = letter;
                break;
            }
        units << base + mark;
        spacing << QStringLiteral(" ") + mark;
    }
    units << QStringLiteral("t\u0361s") << QStringLiteral("n\u0360g");
    units += QStringLiteral("αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ").split(QString(), Qt::SkipEmptyParts);
    units += QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯђѓєѕіїјљњћќўџЂЃЄЅІЇЈЉЊЋЌЎЏ")
                 .split(QString(), Qt::SkipEmptyParts);
    units += QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁽⁾₀₁₂₃₄₅₆₇₈₉₊₋₍₎").split(QString(), Qt::SkipEmptyParts);
    const QStringList ordinary = {QStringLiteral("Śląskie opowieści z Krakowa"), QStringLiteral("Źródła Wisły i Łódź"),
                                  QStringLiteral("Żółta łódź i Ósmy dzień"), QStringLiteral("Ćwiczenia z gramatyki: Gdańsk")};
    const auto add = [&s](const QString& text) {
        const QByteArray bytes = Yaz(text.normalized(QString::NormalizationForm_D).toUtf8(), "utf-8", "marc8");
        s.notes << bytes;
        s.read << QString::fromUtf8(Yaz(bytes, "marc8", "utf-8")).normalized(QString::NormalizationForm_C);
    };
    int ordinal = 0;
    const auto note = [&](const QStringList& group, bool spaced) {
        add(ordinary.at(ordinal++ % ordinary.size()));
        QStringList placed;
        for (const QString& u : group)
            placed << Placed(u, false, spaced) << Placed(u, true, spaced);
        add(placed.join(QStringLiteral(" ")));
    };
    Group(units, 3, [&](const QStringList& group) { note(group, false); });
    Group(spacing, 6, [&](const QStringList& group) { note(group, true); });
    return s;
}

// Every assigned character of the blocks of UTF-8 a catalogue holds but the controls.
QStringList Utf8Units()
{
    QStringList units;
    const QList<QPair<char32_t, char32_t>> blocks = {{0x00A0, 0x00FF}, {0x0100, 0x017F}, {0x0180, 0x024F}, {0x2000, 0x206F},
                                                     {0x2070, 0x209F}, {0x20A0, 0x20CF}, {0x2100, 0x214F}, {0x2669, 0x266F},
                                                     {0x1D100, 0x1D1FF}};
    for (const auto& [first, last] : blocks)
        for (char32_t c = first; c <= last; ++c)
            if (QChar::category(c) != QChar::Other_NotAssigned && QChar::category(c) != QChar::Other_Control)
                units << QString::fromUcs4(&c, 1);
    return units;
}

Sample Utf8Sample(char leader09)
{
    Sample s{leader09 == 'a' ? QStringLiteral("UTF-8") : QStringLiteral("UTF-8, leader/09 blank"), ImportCodePage::Utf8, leader09,
             leader09 == 'a' ? "zbiorutf" : "zbiorutfb", QStringLiteral("mrc"), {}, {}};
    Group(Utf8Units(), 24, [&s](const QStringList& group) {
        QStringList placed;
        for (const QString& u : group)
            placed << Placed(u, false) << Placed(u, true);
        const QString text = placed.join(QStringLiteral(" "));
        s.notes << text.toUtf8();
        s.read << text.normalized(QString::NormalizationForm_C);
    });
    return s;
}

// Every byte of a one-byte page that is a character there, in Polish words of the page.
Sample OneByteSample(const QString& name, int code, const char* iconvName, const QByteArray& word, const QString& extension)
{
    Sample s{name, code, ' ', word, extension, {}, {}};
    const bool mazovia = code == ImportCodePage::Mazovia;
    const auto encode = [&](const QString& text) {
        return mazovia ? CodePageCases::MazoviaBytes(text) : CodePageCases::IconvBytes(text.toUtf8(), "UTF-8", iconvName);
    };
    const auto decode = [&](const QByteArray& bytes) {
        return mazovia ? CodePageCases::MazoviaText(bytes) : QString::fromUtf8(CodePageCases::IconvBytes(bytes, iconvName, "UTF-8"));
    };
    // The bytes that are a character of the page (not a control, not left undefined).
    QList<QByteArray> bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        if (const QString c = decode(QByteArray(1, char(b))); c.size() == 1 && c.at(0).category() != QChar::Other_Control)
            bytes << QByteArray(1, char(b));
    const QByteArray before = encode(kPolishBytes[0]), polish = encode(kPolishBytes[1]), after = encode(kPolishBytes[2]);
    for (qsizetype at = 0; at < bytes.size(); at += 4) {
        QByteArray note;
        for (const QByteArray& b : bytes.mid(at, 4))
            note += (note.isEmpty() ? QByteArray() : QByteArray(" ")) + before + b + polish + ' ' + polish.left(2) + b + polish.mid(2) + ' '
                    + polish + b + after;
        s.notes << note;
        s.read << decode(note);
    }
    return s;
}

const QString kCatalogueLetters = CodePageCases::CatalogueLetters();

// A record alone under a blank leader/09: its title's bytes, its title as YAZ reads them, and its titles
// in the one-byte pages whose letters its bytes are, of which the record is to be named with one (none
// for genuine MARC-8, read without a question).
struct AloneRecord {
    QByteArray title;
    QString marc8;
    QStringList oneByte;
};

// Words whose first letter is a one-byte page's letter of a catalogue's language before an ASCII letter
// that MARC-8 reads as a mark making a letter of none of them ("Sándor" of Windows 1250 as "Sǹdor"): every
// such byte of Windows 1250, ISO-8859-2, DOS 852 and Mazovia before every small letter.
QList<AloneRecord> OneByteWordsAsRareMarc8()
{
    QList<AloneRecord> records;
    QHash<QByteArray, qsizetype> at;
    // iconv's names of the pages; Mazovia by its table.
    for (const char* iconvName : {"CP1250", "ISO-8859-2", "CP852", static_cast<const char*>(nullptr)})
        for (int b = 0x80; b <= 0xFF; ++b) {
            const auto decode = [iconvName](const QByteArray& bytes) {
                return iconvName ? QString::fromUtf8(CodePageCases::IconvBytes(bytes, iconvName, "UTF-8")) : CodePageCases::MazoviaText(bytes);
            };
            const QString letter = decode(QByteArray(1, char(b)));
            if (letter.size() != 1 || !kCatalogueLetters.contains(letter.at(0).toLower()))
                continue;
            for (char base = 'a'; base <= 'z'; ++base) {
                const QByteArray title = QByteArray(1, char(b)) + base + "ndor";
                const QString marc8 = QString::fromUtf8(Yaz(title, "marc8", "utf-8")).normalized(QString::NormalizationForm_C);
                const QString made = marc8.left(1).normalized(QString::NormalizationForm_D);
                if (marc8.size() != 5 || made.size() < 2 || made.at(0) != QLatin1Char(base) || kCatalogueLetters.contains(marc8.at(0).toLower()))
                    continue;
                if (!at.contains(title)) {
                    at.insert(title, records.size());
                    records << AloneRecord{title, marc8, {}};
                }
                records[at.value(title)].oneByte << decode(title);
            }
        }
    return records;
}

// Genuine MARC-8 as YAZ writes it: every letter of a catalogue's languages that MARC-8 writes with a mark,
// small and capital, at the start, inside and at the end of a word; and titles of foreign catalogues.
QList<AloneRecord> GenuineMarc8()
{
    QStringList texts;
    for (const QChar small : kCatalogueLetters)
        for (const QChar letter : {small, small.toUpper()})
            if (QString(letter).normalized(QString::NormalizationForm_D).size() > 1)
                texts << Placed(letter, false);
    for (const CodePageCases::Case& c : CodePageCases::Cases())
        if (QByteArray(c.page) == "MARC-8")
            texts << QString::fromUtf8(c.title);
    texts << QStringLiteral("¿Qué tal? : curso de español") << QStringLiteral("Cien años de soledad / Gabriel García Márquez")
          << QStringLiteral("Íslandsklukkan / Halldór Laxness") << QStringLiteral("Þórbergur Þórðarson : Íslenzkur aðall")
          << QStringLiteral("Márai Sándor : A gyertyák csonkig égnek") << QStringLiteral("Sonate für Violine in B♭")
          << QStringLiteral("Równanie x² + y² = z²") << QStringLiteral("Kwas H₂SO₄ i NaCl") << QStringLiteral("Война и мир")
          << QStringLiteral("Čapek Karel : Válka s mloky") << QStringLiteral("Ady Endre : Új versek");
    QList<AloneRecord> records;
    for (const QString& text : std::as_const(texts)) {
        const QByteArray bytes = Yaz(text.normalized(QString::NormalizationForm_D).toUtf8(), "utf-8", "marc8");
        records << AloneRecord{bytes, QString::fromUtf8(Yaz(bytes, "marc8", "utf-8")).normalized(QString::NormalizationForm_C), {}};
    }
    return records;
}

// A word of its own for the n-th record alone, which finds it alone on the server.
QByteArray AloneWord(qsizetype n)
{
    return QByteArray("zbz") + char('a' + n / 676 % 26) + char('a' + n / 26 % 26) + char('a' + n % 26);
}

// The note of each record of the module's or the client's line text, by the record's title.
QHash<QString, QString> NotesOfLines(const QStringList& records)
{
    QHash<QString, QString> notes;
    for (const QString& record : records) {
        QString title, note;
        for (const QString& line : record.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("245 ")))
                title = line.section(QChar(0x1F), 1, 1).mid(1);
            if (line.startsWith(QStringLiteral("500 ")))
                note = line.section(QChar(0x1F), 1, 1).mid(1);
        }
        notes.insert(title, note);
    }
    return notes;
}

} // namespace

class TestImportRepertoire : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb::Fresh> m_bank;
    Z3950TestServer m_server;
    QList<Sample> m_samples;
    Iso2709Command m_command;
    QList<AloneRecord> m_alone[2]; // one-byte words MARC-8 reads with a rare letter; genuine MARC-8

    const Sample& SampleNamed(const QString& name) const
    {
        for (const Sample& s : m_samples)
            if (s.name == name)
                return s;
        return m_samples.first();
    }
    QString FilePath(const Sample& s) const { return m_dir.filePath(QStringLiteral("zebra/records/") + QString::fromLatin1(s.word) + '.' + s.extension); }
    // Each record's note as read (by its title) against the oracle's reading; kept: as the bank keeps it.
    static void CompareNotes(const Sample& s, const QHash<QString, QString>& notes, bool kept)
    {
        QCOMPARE(notes.size(), s.notes.size());
        for (qsizetype r = 0; r < s.notes.size(); ++r) {
            const QString title = QString::fromLatin1(s.Title(r));
            QVERIFY2(notes.contains(title), qPrintable(title));
            const QString expected = kept ? CodePageCases::Kept(s.read.at(r)) : s.read.at(r);
            QVERIFY2(notes.value(title) == expected,
                     qPrintable(QStringLiteral("%1\n read: %2\n   not: %3").arg(title, notes.value(title), expected)));
        }
    }
    // The notes of the descriptions of a statement, by their titles (the line 500 of the description).
    QHash<QString, QString> BankNotes(const QString& statement)
    {
        QHash<QString, QString> notes;
        const QStringList rows = m_bank->scalar("SELECT string_agg(OPIS_TYTUL || chr(1) || OPIS_DANE, chr(2)) FROM OPIS JOIN WYST_ZST "
                                                "ON WST_OPIS_ID = OPIS_ID WHERE WST_ZST_ID = " + statement)
                                     .split(QChar(2), Qt::SkipEmptyParts);
        for (const QString& row : rows) {
            QString note;
            for (const QString& line : row.section(QChar(1), 1).split(QStringLiteral("\r\n")))
                if (line.startsWith(QStringLiteral("500  a")))
                    note = line.mid(6);
            notes.insert(row.section(QChar(1), 0, 0), note);
        }
        return notes;
    }
    // The records of a file as the reading module gives them (page 0: recognised).
    static QStringList ModuleRecords(const QString& path, int page)
    {
        void* handle = dlopen(VEYIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return {};
        auto inPage = reinterpret_cast<const char* (*)(const char*, int)>(dlsym(handle, "ImportFileInPage"));
        const QString text = inPage ? QString::fromUtf8(inPage(QFile::encodeName(path).constData(), page)) : QString();
        dlclose(handle);
        return CIso2709Import::SplitRecords(text.normalized(QString::NormalizationForm_C));
    }
    // The records the Z39.50 client fetches for a word of their titles (page 0: recognised).
    QStringList ServerRecords(const Sample& s, int page) { return ServerRecords(s.word, page); }
    QStringList ServerRecords(const QByteArray& word, int page)
    {
        Z3950Search search;
        Z3950Query::Build(Z3950Query::Title, QString::fromLatin1(word), QStringLiteral("Biblioteka Narodowa"), search);
        CZ3950Client client(CZ3950Client::NationalLibrary);
        client.ChoosePage(page);
        if (client.Connect(m_server.Host(QStringLiteral("Default"))) != 0)
            return {};
        const int hits = client.Search(search.nationalQuery);
        QStringList records;
        for (int i = 0; i < hits; ++i)
            records << client.Record(i).value_or(QString());
        return records;
    }
    QString LastStatement() { return m_bank->scalar("SELECT max(ZST_ID) FROM ZESTAW"); }
    // A row for each file.
    static void Samples()
    {
        QTest::addColumn<QString>("sample");
        for (const char* name : {"MARC-8", "UTF-8", "UTF-8, leader/09 blank", "Windows 1250", "ISO-8859-2", "DOS 852", "Mazovia"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

private slots:
    void initTestCase()
    {
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        m_samples << Marc8Sample() << Utf8Sample('a') << Utf8Sample(' ')
                  << OneByteSample(QStringLiteral("Windows 1250"), ImportCodePage::Cp1250, "CP1250", "zbiorwin", QStringLiteral("w1250"))
                  << OneByteSample(QStringLiteral("ISO-8859-2"), ImportCodePage::Iso88592, "ISO-8859-2", "zbioriso", QStringLiteral("l2"))
                  << OneByteSample(QStringLiteral("DOS 852"), ImportCodePage::Cp852, "CP852", "zbiordos", QStringLiteral("d852"))
                  << OneByteSample(QStringLiteral("Mazovia"), ImportCodePage::Mazovia, nullptr, "zbiormaz", QStringLiteral("maz"));
        m_alone[0] = OneByteWordsAsRareMarc8();
        m_alone[1] = GenuineMarc8();
        QVERIFY(m_alone[0].size() > 20 && m_alone[1].size() > 100);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("zebra/records")));
        QFile alone(m_dir.filePath(QStringLiteral("zebra/records/alone.mrc8")));
        QVERIFY(alone.open(QIODevice::WriteOnly));
        for (int kind = 0, n = 0; kind < 2; ++kind)
            for (const AloneRecord& r : std::as_const(m_alone[kind]))
                alone.write(CodePageCases::IsoRecord({{"001", AloneWord(n)}, {"245", "00\x1F" "a" + r.title + ' ' + AloneWord(n++)}}));
        alone.close();
        for (const Sample& s : std::as_const(m_samples)) {
            QVERIFY2(s.notes.size() > 10, qPrintable(s.name));
            QFile file(FilePath(s));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(s.Iso()) > 0);
        }
        QVERIFY(m_server.StartZebra(m_dir.filePath(QStringLiteral("zebra")), {{QStringLiteral("w1250"), QStringLiteral("cp1250")},
                                                                              {QStringLiteral("l2"), QStringLiteral("iso-8859-2")},
                                                                              {QStringLiteral("d852"), QStringLiteral("cp852")},
                                                                              {QStringLiteral("maz"), QStringLiteral("cp437")}}));
        QVERIFY(OpenCommandBank(m_bank));
    }
    void cleanupTestCase() { CloseCommandBank(m_bank); }

    // The ISO 2709 reading module, recognised and with the page chosen, and the command into the bank.
    void isoCommand_data() { Samples(); }
    void isoCommand()
    {
        QFETCH(QString, sample);
        const Sample& s = SampleNamed(sample);
        CompareNotes(s, NotesOfLines(ModuleRecords(FilePath(s), 0)), false);
        CompareNotes(s, NotesOfLines(ModuleRecords(FilePath(s), s.code)), false);
        const QStringList messages = m_command.Run(FilePath(s));
        QVERIFY2(messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku: %1 z %1.").arg(s.notes.size())),
                 qPrintable(messages.join('|')));
        CompareNotes(s, BankNotes(LastStatement()), true);
    }

    // A record alone under a blank leader/09, through the ISO 2709 reading module (a file of it) and the
    // Z39.50 client (a hit alone): read as MARC-8 as leader/09 says, as YAZ reads it; named with its one-byte
    // page's reading, for the question before the save, when MARC-8's marks made a letter of no language
    // of a catalogue where that page reads a letter of one; genuine MARC-8 named only where a one-byte page
    // reads it as text with letters about as usual, its own reading first.
    void recordAloneNamedByItsLetters_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("one-byte words read by MARC-8 with a rare letter") << 0;
        QTest::newRow("genuine MARC-8") << 1;
    }
    void recordAloneNamedByItsLetters()
    {
        QFETCH(int, kind);
        const QString path = m_dir.filePath(QStringLiteral("alone.mrc"));
        const auto check = [kind](const QString& record, const AloneRecord& r, const QString& title, const char* where) {
            QString read;
            for (const QString& line : record.split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("245 ")))
                    read = line.section(QChar(0x1F), 1, 1).mid(1);
            const auto reading = ImportCodePage::ReadingOfRecord(record);
            const bool named = reading && RecordReading::Named(*reading, ImportCodePage::Marc8);
            const QString titles = reading ? reading->titles.join(QStringLiteral(" | ")) : QString();
            const QString what = QStringLiteral("%1: %2\n read: %3\n titles: %4").arg(QLatin1String(where), title, read, titles);
            QVERIFY2(read == title && (!reading || reading->page == ImportCodePage::Marc8), qPrintable(what));
            // Genuine MARC-8 is named where a one-byte page reads its bytes as text with letters about as usual
            // ("Dęum u éreky" of "Dům u řeky"): its MARC-8 reading first, as taken.
            QVERIFY2(named == (kind == 0) || (kind == 1 && reading->titles.value(0) == title && reading->titles.size() > 1), qPrintable(what));
            if (kind == 0) {
                bool oneByte = false;
                for (const QString& t : r.oneByte)
                    oneByte = oneByte || reading->titles.contains(t + title.mid(r.marc8.size()));
                QVERIFY2(reading->titles.value(0) == title && oneByte, qPrintable(what));
            }
        };
        const qsizetype first = kind == 0 ? 0 : m_alone[0].size();
        for (qsizetype i = 0; i < m_alone[kind].size(); ++i) {
            const AloneRecord& r = m_alone[kind].at(i);
            const QByteArray word = AloneWord(first + i);
            const QString title = r.marc8 + QLatin1Char(' ') + QString::fromLatin1(word);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(CodePageCases::IsoRecord({{"001", word}, {"245", "00\x1F" "a" + r.title + ' ' + word}}));
            file.close();
            const QStringList fromFile = ModuleRecords(path, 0);
            QCOMPARE(fromFile.size(), 1);
            check(fromFile.at(0), r, title, "ISO 2709");
            const QStringList fromServer = ServerRecords(word, 0);
            QCOMPARE(fromServer.size(), 1);
            check(fromServer.at(0), r, title, "Z39.50");
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The MARC text import into the bank, recognised and with the page chosen in its dialog. A text file
    // declares no page: UTF-8 goes through once.
    void textImport_data() { Samples(); }
    void textImport()
    {
        QFETCH(QString, sample);
        const Sample& s = SampleNamed(sample);
        if (s.leader09 == ' ' && s.code == ImportCodePage::Utf8)
            QSKIP("a text file declares no page: the same as UTF-8");
        for (const int chosen : {0, s.code}) {
            const QString path = m_dir.filePath(QStringLiteral("text.txt"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(s.Text(chosen)) > 0);
            file.close();
            Import e;
            ImportTestProgress p;
            p.codePageChoice = chosen;
            e.dialog = &p;
            e.Start(path, 0);
            e.Wait();
            QCOMPARE(e.recordsAdded, int(s.notes.size()));
            CompareNotes(s, BankNotes(LastStatement()), true);
        }
    }

    // The Z39.50 client against Zebra serving the file's bytes, recognised and with the page chosen, and
    // the saver into the bank.
    void z3950_data() { Samples(); }
    void z3950()
    {
        QFETCH(QString, sample);
        const Sample& s = SampleNamed(sample);
        const QStringList records = ServerRecords(s, 0);
        CompareNotes(s, NotesOfLines(records), false);
        CompareNotes(s, NotesOfLines(ServerRecords(s, s.code)), false);
        QList<QStringList> lines;
        for (const QString& record : records) {
            CMarcRecordConverter converter;
            converter.Convert(record);
            lines << converter.RecordLines();
        }
        const CZ3950Saver::Result saved = CZ3950Saver().Save(lines, true, QStringLiteral("Tytuł"));
        QCOMPARE(saved.saved, int(s.notes.size()));
        CompareNotes(s, BankNotes(QString::number(saved.statementId)), true);
    }
};

QTEST_MAIN(TestImportRepertoire)
#include "tst_import_repertoire.moc"
