// Each record of a source read in its own page or named: generated sources that mix records of two pages
// (MARC-8 with each one-byte page and UTF-8, in every order and in several proportions) as files of the ISO
// 2709 command and as Z39.50 result sets larger than one piece of the server's; one-record sources of every
// pair of a catalogue's letters in each page; UTF-8 with the marks of a non-filing part and decomposed
// letters; a Windows 1251 file. The oracle is each record's own page read by converters that are not the
// program's (iconv, yaz-iconv, Mazovia's table): a record saved with other letters than its own and not
// named with its readings fails.

#include "app/admin/CIso2709Import.h"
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
#include "tests/import/SchoolCatalogue.h"
#include "tests/import/Z3950TestServer.h"
#include "tests/support/TestDb.h"

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include <dlfcn.h>

namespace {

using CodePageCases::Kept;

// The pages a record is written in: the name the program gives it and how its bytes are made.
struct Page {
    int code;
    const char* iconvName; // nullptr: MARC-8 (yaz-iconv) or Mazovia (its table)
};
const QList<Page>& OneBytePages()
{
    static const QList<Page> pages = {{ImportCodePage::Cp1250, "CP1250"},
                                      {ImportCodePage::Iso88592, "ISO-8859-2"},
                                      {ImportCodePage::Cp852, "CP852"},
                                      {ImportCodePage::Mazovia, nullptr}};
    return pages;
}

// The text's bytes in a page; empty when the page cannot write it.
QByteArray Encode(const QString& text, int page)
{
    switch (page) {
    case ImportCodePage::Utf8: return text.toUtf8();
    case ImportCodePage::Marc8:
        return CodePageCases::Yaz(text.normalized(QString::NormalizationForm_D).toUtf8(), "utf-8", "marc8");
    case ImportCodePage::Mazovia: {
        const QByteArray bytes = CodePageCases::MazoviaBytes(text);
        return CodePageCases::MazoviaText(bytes) == text ? bytes : QByteArray();
    }
    default:
        for (const Page& p : OneBytePages())
            if (p.code == page)
                return CodePageCases::IconvBytes(text.toUtf8(), "UTF-8", p.iconvName);
        return QByteArray();
    }
}

// The text of bytes in their own page as the converters that are not the program's read them, composed.
QString Oracle(const QByteArray& bytes, int page)
{
    switch (page) {
    case ImportCodePage::Utf8: return QString::fromUtf8(bytes).normalized(QString::NormalizationForm_C);
    case ImportCodePage::Marc8:
        return QString::fromUtf8(CodePageCases::Yaz(bytes, "marc8", "utf-8")).normalized(QString::NormalizationForm_C);
    case ImportCodePage::Mazovia: return CodePageCases::MazoviaText(bytes);
    default:
        for (const Page& p : OneBytePages())
            if (p.code == page)
                return QString::fromUtf8(CodePageCases::IconvBytes(bytes, p.iconvName, "UTF-8"));
        return QString();
    }
}

// Titles of a school's catalogue in the languages it meets; each page writes those it can.
const QStringList kTitles = {QStringLiteral("Lem, Stanisław"),        QStringLiteral("Miłosz, Czesław"),   QStringLiteral("Śląsk i Wisła"),
                             QStringLiteral("Kraków i okolice"),      QStringLiteral("Dům u řeky"),        QStringLiteral("Kertész Imre, przekład"),
                             QStringLiteral("Zażółć gęślą jaźń"),     QStringLiteral("Książka o wąwozie"), QStringLiteral("Ósmy cud świata"),
                             QStringLiteral("Über die Größe"),        QStringLiteral("Łódź przewodnik"),   QStringLiteral("Żywoty świętych"),
                             QStringLiteral("Ząb mądrości"),          QStringLiteral("Tytuł"),             QStringLiteral("Ćwiczenia gramatyczne"),
                             QStringLiteral("Gdańsk")};

// One record of a generated source: its page and its title's bytes, and the title its own page reads.
struct Record {
    int page;
    QByteArray title;
    QString read;
    const char* language = nullptr; // the language its 008 names (none: no 008)
};

// A result set of the Z39.50 server: the word its records are found by, and its records.
struct ResultSet {
    QByteArray word;
    QList<Record> records;
};

// Authors and titles of a Polish school's catalogue, every Polish letter among them: the records of an ordinary
// file, none of which another page reads as words.
const QStringList kPolishCatalogue = {
    QStringLiteral("Dąbrowska, Maria, Noce i dnie"),        QStringLiteral("Lem, Stanisław, Bajki robotów"),
    QStringLiteral("Zając i jeż"),                          QStringLiteral("Zwierzęta leśne"),
    QStringLiteral("Koziołek Matołek"), QStringLiteral("Sienkiewicz, Henryk, Krzyżacy"),
    QStringLiteral("Reymont, Władysław, Chłopi"),  QStringLiteral("Kraszewski, Stara baśń"),
    QStringLiteral("Żeromski, Stefan, Przedwiośnie"),        QStringLiteral("Ćwiczenia z polskiego, klasa piąta"),
    QStringLiteral("Historia Polski, podręcznik"),          QStringLiteral("Geografia świata, zeszyt ćwiczeń"),
    QStringLiteral("Łódź i okolice, przewodnik"),           QStringLiteral("Źródła rzek i jezior"),
    QStringLiteral("Żółw i mrówka, bajki"),                 QStringLiteral("Szymborska, Widok z ziarnkiem"),
    QStringLiteral("Miłosz, Czesław, Dolina Issy"),         QStringLiteral("Kapuściński, Ryszard, Cesarz"),
    QStringLiteral("Szatan z siódmej klasy"), QStringLiteral("Ślady dinozaurów"),
    QStringLiteral("Świat wokół nas"),                      QStringLiteral("Ósmy cud świata"),
    QStringLiteral("Podróże Guliwera"),                     QStringLiteral("Półwysep Helski"),
    QStringLiteral("Późne wnuki"),                          QStringLiteral("Tuwim, Julian, Lokomotywa"),
    QStringLiteral("Akademia pana Kleksa"),  QStringLiteral("Konopnicka, O krasnoludkach"),
    QStringLiteral("Orzeszkowa, Eliza, Nad Niemnem"),       QStringLiteral("Słownik ortograficzny"),
    QStringLiteral("Mickiewicz, Adam, Pan Tadeusz"),        QStringLiteral("Słowacki, Juliusz, Balladyna"),
    QStringLiteral("Prus, Bolesław, Lalka"),                QStringLiteral("Zwierzęta i rośliny"),
    QStringLiteral("Gdańsk, Gdynia i Sopot"),               QStringLiteral("Atlas ptaków Europy"),
    QStringLiteral("Prawiek i inne czasy"), QStringLiteral("Mały Książę"),
    QStringLiteral("Ania z Zielonego Wzgórza"),             QStringLiteral("Przygody dziesięciu skarpetek"),
};

// Records of the Polish catalogue in a page, count of them (the list over again where it is longer).
QList<Record> PolishRecords(int page, int count)
{
    QList<Record> records;
    for (int i = 0; records.size() < count; ++i) {
        const QString title = kPolishCatalogue.at(i % kPolishCatalogue.size());
        records << Record{page, Encode(title, page), title};
    }
    return records;
}

// Records with the non-filing end mark right after the part's word: UTF-8 (U+0098/U+009C, U+0088/U+0089) and
// MARC-8 (0x88/0x89).
QList<Record> NonFilingEndMarks()
{
    return {Record{ImportCodePage::Utf8, QStringLiteral("\u0098Die\u009c Blechtrommel, Grass, G\u00FCnter").toUtf8(),
                   QStringLiteral("Die Blechtrommel, Grass, Günter")},
            Record{ImportCodePage::Utf8, QStringLiteral("\u0088The\u0089 Göttingen story").toUtf8(), QStringLiteral("The Göttingen story")},
            Record{ImportCodePage::Marc8, "\x88" "Die\x89 Blechtrommel, G\xE8" "ottingen", QStringLiteral("Die Blechtrommel, Göttingen")}};
}

// Records of the school's catalogue in one language and page, count of them (its entries over again where it
// is longer), each with its language in 008.
QList<Record> CatalogueRecords(const SchoolCatalogue::Language& language, int page, int count)
{
    const QList<SchoolCatalogue::Entry> entries = SchoolCatalogue::EntriesIn(language, page);
    QList<Record> records;
    for (int i = 0; !entries.isEmpty() && records.size() < count; ++i) {
        const SchoolCatalogue::Entry& e = entries.at(i % entries.size());
        records << Record{page, SchoolCatalogue::CatalogueBytes(e.text, page), e.text.normalized(QString::NormalizationForm_C), e.language};
    }
    return records;
}

// The records' titles in a page, each made unique by a word of ASCII ("r7") the oracle finds it by.
QList<Record> TitlesIn(int page, int count, int first)
{
    QList<Record> records;
    for (int i = 0, t = first; records.size() < count && i < 4 * kTitles.size(); ++i, ++t) {
        const QString title = kTitles.at(t % kTitles.size());
        const QByteArray bytes = Encode(title, page);
        if (bytes.isEmpty() || Oracle(bytes, page) != title.normalized(QString::NormalizationForm_C))
            continue;
        records << Record{page, bytes, Oracle(bytes, page)};
    }
    return records;
}

// The records of two pages in an order: the first page's first ("first"), the second's first, or taking turns.
QList<Record> Mixed(const QList<Record>& a, const QList<Record>& b, int order)
{
    if (order == 0)
        return a + b;
    if (order == 1)
        return b + a;
    QList<Record> mixed;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size())
            mixed << a.at(i);
        if (i < b.size())
            mixed << b.at(i);
    }
    return mixed;
}

// The record's word of ASCII, its number from 1.
QByteArray Word(const QByteArray& source, qsizetype n)
{
    return source + 'r' + QByteArray::number(n + 1);
}

// The file of ISO 2709 records, leader/09 blank (as programs that write their own page leave it).
QByteArray IsoFile(const QList<Record>& records, const QByteArray& source, char leader09 = ' ')
{
    QByteArray bytes;
    for (qsizetype r = 0; r < records.size(); ++r) {
        QList<QPair<QByteArray, QByteArray>> fields = {{"001", Word(source, r)}};
        if (records.at(r).language)
            fields << qMakePair(QByteArray("008"), SchoolCatalogue::Field008(records.at(r).language));
        fields << qMakePair(QByteArray("245"), "00\x1F" "a" + records.at(r).title + ' ' + source + ' ' + Word(source, r));
        bytes += CodePageCases::IsoRecord(fields, leader09);
    }
    return bytes;
}

} // namespace

class TestImportMixedSources : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb::Fresh> m_bank;
    Z3950TestServer m_server;
    Iso2709Command m_command;
    bool m_zebra = false;

    QString LastStatement() { return m_bank->scalar("SELECT max(ZST_ID) FROM ZESTAW"); }
    // The titles of a statement's descriptions, by the record's word.
    QHash<QString, QString> SavedTitles(const QString& statement)
    {
        QHash<QString, QString> titles;
        const QStringList rows = m_bank->scalar("SELECT string_agg(OPIS_TYTUL, chr(2)) FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                                "WHERE WST_ZST_ID = " + statement)
                                     .split(QChar(2), Qt::SkipEmptyParts);
        for (const QString& title : rows)
            titles.insert(title.section(QLatin1Char(' '), -1), title.section(QLatin1Char(' '), 0, -3));
        return titles;
    }
    // Every record saved with its own letters, or named (in the question or the closing notes), or refused
    // as text of no page and named so.
    static void CheckEach(const QList<Record>& records, const QByteArray& source, const QHash<QString, QString>& saved,
                          const QSet<int>& named, const QString& what)
    {
        for (qsizetype r = 0; r < records.size(); ++r) {
            const QString word = QString::fromLatin1(Word(source, r));
            const QString expected = Kept(records.at(r).read);
            const bool right = saved.contains(word) && saved.value(word) == expected;
            QVERIFY2(right || named.contains(int(r + 1)),
                     qPrintable(QStringLiteral("%1: record %2 (%3) saved \"%4\", not \"%5\", and not named")
                                    .arg(what, QString::number(r + 1), ImportCodePage::Name(records.at(r).page), saved.value(word), expected)));
        }
    }
    // The bytes as a file of the test's folder; its path.
    QString Written(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // The records as a file through the ISO 2709 command, the question answered with the page given (0: the
    // page recognised); the messages it showed.
    QStringList Command(const QByteArray& bytes, const QByteArray& source, int answer = 0)
    {
        m_command.pageAnswer = answer;
        const QStringList messages = m_command.Run(Written(QString::fromLatin1(source) + QStringLiteral(".mrc"), bytes));
        m_command.pageAnswer = 0;
        return messages;
    }
    // The bytes as a MARC text file through the text import; the records it added.
    int TextImport(const QByteArray& bytes, ImportTestProgress& p)
    {
        Import e;
        e.dialog = &p;
        e.Start(Written(QStringLiteral("text.txt"), bytes), 0);
        e.Wait();
        return e.recordsAdded;
    }
    // The file through the ISO 2709 command, the question answered with the page recognised.
    void ThroughCommand(const QList<Record>& records, const QByteArray& source, char leader09 = ' ')
    {
        const QString before = LastStatement();
        const QStringList messages = Command(IsoFile(records, source, leader09), source);
        QVERIFY2(messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku:")), qPrintable(messages.join('|')));
        const QString statement = LastStatement();
        CheckEach(records, source, statement == before ? QHash<QString, QString>() : SavedTitles(statement),
                  SchoolCatalogue::NamedIn(m_command.pageNotes + messages), QString::fromLatin1(source));
    }

    // The records through the ISO 2709 command as one file, its UTF-8 records under leader/09 "a" (source `a`)
    // and then under a blank one (source `b`): each saved in its own letters, nothing asked, nothing named.
    void CommandReadsEachUnnamed(const QList<Record>& records, const QByteArray& a, const QByteArray& b)
    {
        for (const char leader09 : {'a', ' '}) {
            const QByteArray source = leader09 == 'a' ? a : b;
            QByteArray bytes;
            for (qsizetype r = 0; r < records.size(); ++r)
                bytes += CodePageCases::IsoRecord(
                    {{"001", Word(source, r)}, {"245", "00\x1F" "a" + records.at(r).title + ' ' + source + ' ' + Word(source, r)}},
                    records.at(r).page == ImportCodePage::Utf8 ? leader09 : ' ');
            const QStringList messages = Command(bytes, source);
            QVERIFY2(m_command.pageNotes.isEmpty(), qPrintable(m_command.pageNotes.join('\n')));
            QVERIFY2(!messages.join('|').contains(QStringLiteral("możliwy też odczyt")), qPrintable(messages.join('|')));
            CheckEach(records, source, SavedTitles(LastStatement()), {}, QString::fromLatin1(source));
        }
    }

    // The sets written as the Zebra peer's records in a folder of its own, each under its word with the
    // leader/09 `leader09` gives it (blank unless said), and the peer started on them.
    bool Serve(Z3950TestServer& server, const QString& folder, const QList<ResultSet>& sets,
               const std::function<char(const ResultSet&)>& leader09 = {})
    {
        if (!QDir(m_dir.path()).mkpath(folder + QStringLiteral("/records")))
            return false;
        for (const ResultSet& s : sets)
            if (Written(folder + QStringLiteral("/records/") + QString::fromLatin1(s.word) + QStringLiteral(".l2"),
                        IsoFile(s.records, s.word, leader09 ? leader09(s) : ' '))
                    .isEmpty())
                return false;
        return server.StartZebra(m_dir.filePath(folder), {{QStringLiteral("l2"), QStringLiteral("iso-8859-2")}});
    }

    // The result set searched on the server by its word, through the Z39.50 client and saver, each record
    // checked (CheckEach); the places in the set of the records the client named with their readings or refused.
    QSet<int> ThroughServer(Z3950TestServer& server, const ResultSet& s)
    {
        QSet<int> named;
        Z3950Search search;
        Z3950Query::Build(Z3950Query::Title, QString::fromLatin1(s.word), QStringLiteral("Biblioteka Narodowa"), search);
        CZ3950Client client(CZ3950Client::NationalLibrary);
        [&] {
            QCOMPARE(client.Connect(server.Host(QStringLiteral("Default"))), 0);
            QCOMPARE(client.Search(search.nationalQuery), int(s.records.size()));
        }();
        if (QTest::currentTestFailed())
            return named;
        QList<QStringList> lines;
        for (int i = 0; i < s.records.size(); ++i) {
            const QString text = client.Record(i).value_or(QString());
            QString title;
            for (const QString& line : text.split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("245 ")))
                    title = line.section(QChar(0x1F), 1, 1).mid(1);
            const int place = title.section(QLatin1Char('r'), -1).toInt();
            const auto reading = ImportCodePage::ReadingOfRecord(text);
            if (reading && (reading->page == ImportCodePage::Undecided
                            || (RecordReading::Named(*reading, RecordReading::DeclaredInText(text)) && !reading->others.isEmpty())))
                named << place;
            if (reading && reading->page == ImportCodePage::Undecided)
                continue;
            CMarcRecordConverter converter;
            converter.Convert(text);
            lines << converter.RecordLines();
        }
        const CZ3950Saver::Result saved = CZ3950Saver().Save(lines, true, QStringLiteral("mieszane"));
        [&] { QCOMPARE(saved.saved, int(lines.size())); }();
        CheckEach(s.records, s.word, SavedTitles(QString::number(saved.statementId)), named, QString::fromLatin1(s.word));
        return named;
    }
    // The records as a MARC text file through the text import (the 001 line its word, the 245 line its title, the
    // source and its word), each checked (CheckEach); the messages of the import.
    QStringList ThroughTextImport(const QList<Record>& records, const QByteArray& source)
    {
        QByteArray text;
        for (qsizetype r = 0; r < records.size(); ++r)
            text += "001  $a" + Word(source, r) + "\r\n"
                    + (records.at(r).language ? "008  $a" + SchoolCatalogue::Field008(records.at(r).language) + "\r\n" : QByteArray())
                    + "245  $a" + records.at(r).title + ' ' + source + ' ' + Word(source, r) + "\r\n";
        ImportTestProgress p;
        const int added = TextImport(text, p);
        QHash<QString, QString> saved;
        const QStringList rows = m_bank->scalar("SELECT string_agg(OPIS_TYTUL, chr(2)) FROM OPIS WHERE OPIS_NUMER LIKE '" + QString::fromLatin1(source)
                                                + "r%'")
                                     .split(QChar(2), Qt::SkipEmptyParts);
        for (const QString& title : rows)
            saved.insert(title.section(QLatin1Char(' '), -1), title.section(QLatin1Char(' '), 0, -3));
        CheckEach(records, source, saved, SchoolCatalogue::NamedIn(p.messages), QStringLiteral("text ") + QString::fromLatin1(source));
        [&] { QVERIFY2(added <= records.size(), qPrintable(QString::number(added))); }();
        return p.messages;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(OpenCommandBank(m_bank));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("zebra/records")));
    }
    void cleanupTestCase() { CloseCommandBank(m_bank); }

    // Files of MARC-8 with records of another page (each one-byte page and UTF-8): one of one page among
    // five of the other, three and three, in every order, through the ISO 2709 command.
    void mixedFiles_data()
    {
        QTest::addColumn<int>("other");
        QTest::addColumn<int>("marc8");
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("order");
        const QList<int> pages = {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia,
                                  ImportCodePage::Utf8};
        for (int page : pages)
            for (const auto& [m, o] : QList<QPair<int, int>>{{1, 5}, {5, 1}, {3, 3}})
                for (int order = 0; order < 3; ++order)
                    QTest::newRow(qPrintable(QStringLiteral("MARC-8 %1, %2 %3, order %4")
                                                 .arg(QString::number(m), ImportCodePage::Name(page), QString::number(o), QString::number(order))))
                        << page << m << o << order;
    }
    void mixedFiles()
    {
        QFETCH(int, other);
        QFETCH(int, marc8);
        QFETCH(int, others);
        QFETCH(int, order);
        const QList<Record> records = Mixed(TitlesIn(ImportCodePage::Marc8, marc8, other), TitlesIn(other, others, marc8 + order), order);
        QCOMPARE(records.size(), marc8 + others);
        static int file = 0;
        ThroughCommand(records, QByteArray("mx") + char('a' + file / 26 % 26) + char('a' + file % 26));
        ++file;
    }

    // Result sets of 26 records (more than the server's piece of 20) of MARC-8 with another page: the MARC-8
    // record first, last or among them, and half and half; through the Z39.50 client and saver. A record
    // whose reading is named comes with its readings (the results window names it at the end of the search).
    void mixedResultSets()
    {
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        QList<ResultSet> sets;
        const QList<int> pages = {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia,
                                  ImportCodePage::Utf8};
        // Shape 4: one MARC-8 record whose marks prove it first, then records whose only letter outside ASCII is
        // "ł" (which MARC-8 reads as "đ").
        const QStringList onlyL = {QStringLiteral("Lem, Stanisław"), QStringLiteral("Miłosz, Czesław"), QStringLiteral("Tytuł")};
        // Shape 5 (Windows 1250 alone): genuine MARC-8 records of MARC-8's own letters without a mark ("Međugorje")
        // fetched in the second piece, after records that disprove MARC-8.
        for (int page : pages)
            for (int shape = 0; shape < (page == ImportCodePage::Cp1250 ? 6 : 5); ++shape) {
                if (shape == 5) {
                    QList<Record> records;
                    while (records.size() < 24)
                        records += TitlesIn(page, 3, 2);
                    for (const QString& t : {QStringLiteral("Međugorje"), QStringLiteral("Mađarska")})
                        records << Record{ImportCodePage::Marc8, Encode(t, ImportCodePage::Marc8), t};
                    sets << ResultSet{QByteArray("zs") + char('a' + page) + char('a' + shape), records};
                    continue;
                }
                const QList<Record> one = shape == 4 ? QList<Record>{Record{ImportCodePage::Marc8,
                                                                            Encode(QStringLiteral("Kraków i okolice"), ImportCodePage::Marc8),
                                                                            QStringLiteral("Kraków i okolice")}}
                                                     : TitlesIn(ImportCodePage::Marc8, shape == 3 ? 13 : 1, page);
                QList<Record> many;
                while (shape == 4 && many.size() < 25) {
                    const QString t = onlyL.at(many.size() % onlyL.size());
                    many << Record{page, Encode(t, page), t};
                }
                while (many.size() < 26 - one.size())
                    many += TitlesIn(page, int(26 - one.size() - many.size()), int(many.size()) + shape);
                const QList<Record> records = shape == 0 || shape == 4 ? one + many
                                              : shape == 1             ? many + one
                                              : shape == 2             ? many.mid(0, 19) + one + many.mid(19)
                                                                       : Mixed(one, many, 2);
                sets << ResultSet{QByteArray("zs") + char('a' + page) + char('a' + shape), records};
            }
        for (const ResultSet& s : std::as_const(sets)) {
            QVERIFY(!Written(QStringLiteral("zebra/records/") + QString::fromLatin1(s.word) + QStringLiteral(".l2"), IsoFile(s.records, s.word)).isEmpty());
        }
        // The server indexes the records as ISO-8859-2, which takes every byte: each record is found, whatever
        // its page; it sends their bytes as they are.
        QVERIFY(m_server.StartZebra(m_dir.filePath(QStringLiteral("zebra")), {{QStringLiteral("l2"), QStringLiteral("iso-8859-2")}}));
        for (const ResultSet& s : std::as_const(sets)) {
            (void)ThroughServer(m_server, s);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // One record alone of each pair of a catalogue's letters, each letter in a word of its own (one inside a
    // word, the other a capital opening one), in every page
    // that writes both (MARC-8, the one-byte pages, UTF-8 under "a" and under a blank leader/09), through the
    // ISO 2709 reading module: read with its own letters, or named for the question before the save.
    void oneRecordOfEveryLetterPair()
    {
        void* handle = dlopen(VEYIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY(handle);
        auto inPage = reinterpret_cast<const char* (*)(const char*, int)>(dlsym(handle, "ImportFileInPage"));
        QVERIFY(inPage);
        const QString& letters = CodePageCases::CatalogueLetters();
        int tried = 0;
        QStringList wrong;
        for (qsizetype a = 0; a < letters.size(); ++a)
            for (qsizetype b = a; b < letters.size(); ++b) {
                // One letter inside a word, the other opening one as a capital.
                const QString title = QStringLiteral("Ka%1rel %2asto").arg(letters.at(a), letters.at(b).toUpper());
                for (const auto& [page, leader09] : QList<QPair<int, char>>{{ImportCodePage::Marc8, ' '},
                                                                            {ImportCodePage::Cp1250, ' '},
                                                                            {ImportCodePage::Iso88592, ' '},
                                                                            {ImportCodePage::Cp852, ' '},
                                                                            {ImportCodePage::Mazovia, ' '},
                                                                            {ImportCodePage::Utf8, 'a'},
                                                                            {ImportCodePage::Utf8, ' '}}) {
                    const QByteArray bytes = Encode(title, page);
                    if (bytes.isEmpty() || Oracle(bytes, page) != title.normalized(QString::NormalizationForm_C))
                        continue;
                    const QString path = Written(QStringLiteral("pair.mrc"), CodePageCases::IsoRecord({{"001", "p1"}, {"245", "00\x1F" "a" + bytes}}, leader09));
                    ++tried;
                    const QString text = QString::fromUtf8(inPage(QFile::encodeName(path).constData(), 0)).normalized(QString::NormalizationForm_C);
                    const QStringList records = CIso2709Import::SplitRecords(text);
                    QString read;
                    for (const QString& line : records.value(0).split(QLatin1Char('\n')))
                        if (line.startsWith(QStringLiteral("245 ")))
                            read = line.section(QChar(0x1F), 1, 1).mid(1);
                    const auto reading = ImportCodePage::ReadingOfRecord(records.value(0));
                    const bool refused = reading && reading->page == ImportCodePage::Undecided;
                    if (read != title.normalized(QString::NormalizationForm_C) && !refused && CIso2709Import::NamedReadings(text).isEmpty())
                        wrong << QStringLiteral("%1 %2: %3").arg(ImportCodePage::Name(page), title, read);
                }
            }
        dlclose(handle);
        QVERIFY2(tried > 6000, qPrintable(QString::number(tried)));
        for (const QString& w : std::as_const(wrong))
            qWarning().noquote() << w;
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 records read with other letters, not named").arg(QString::number(wrong.size()), QString::number(tried))));
    }

    // UTF-8 whose non-filing parts are marked with MARC's control characters (U+0098/U+009C and U+0088/U+0089),
    // with the joiners and with decomposed letters, and MARC-8 with its own marks (0x88/0x89): read as what
    // they are, through the ISO 2709 command, the MARC text import and the Z39.50 client and saver; the
    // marks left out of the saved text, the letters composed.
    void nonFilingMarksAndDecomposedLetters()
    {
        const QList<QPair<QString, QString>> titles = {
            {QStringLiteral("\u0098Die \u009cBlechtrommel"), QStringLiteral("Die Blechtrommel")},
            {QStringLiteral("\u0088The \u0089Göttingen story"), QStringLiteral("The Göttingen story")},
            {QStringLiteral("Grass, G\u0075\u0308nter : \u0098Der \u009cButt"), QStringLiteral("Grass, Günter : Der Butt")},
            {QStringLiteral("Z\u0061\u0328b i \u0142\u006F\u0301d\u017A"), QStringLiteral("Ząb i łódź")},
            {QStringLiteral("\u0098La \u009cSe\u0301ance"), QStringLiteral("La Séance")},
        };
        QList<Record> records;
        for (const auto& [raw, read] : titles)
            records << Record{ImportCodePage::Utf8, raw.toUtf8(), read};
        // MARC-8: the non-sorting marks as MARC-8 writes them (0x88, 0x89), YAZ reading them as U+0098, U+009C.
        records << Record{ImportCodePage::Marc8, "\x88" "Die \x89" "Blechtrommel, G\xE8" "ottingen", QStringLiteral("Die Blechtrommel, Göttingen")};
        for (const char leader09 : {'a', ' '}) {
            const QByteArray source = leader09 == 'a' ? "nfa" : "nfb";
            QByteArray bytes;
            for (qsizetype r = 0; r < records.size(); ++r)
                bytes += CodePageCases::IsoRecord(
                    {{"001", Word(source, r)}, {"245", "00\x1F" "a" + records.at(r).title + ' ' + source + ' ' + Word(source, r)}},
                    records.at(r).page == ImportCodePage::Utf8 ? leader09 : ' ');
            const QStringList messages = Command(bytes, source);
            QVERIFY2(messages.value(0) == QStringLiteral("Zapisano opisy do banku: %1 z %1.").arg(records.size())
                         || messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku: %1 z %1.\n").arg(records.size())),
                     qPrintable(messages.join('|')));
            const QHash<QString, QString> saved = SavedTitles(LastStatement());
            for (qsizetype r = 0; r < records.size(); ++r)
                QCOMPARE(saved.value(QString::fromLatin1(Word(source, r))), records.at(r).read);
        }
        // The MARC text import: a file of UTF-8 records alone.
        QByteArray text;
        for (qsizetype r = 0; r + 1 < records.size(); ++r)
            text += "001  $anft" + QByteArray::number(r + 1) + "\r\n245  $a" + records.at(r).title + "\r\n";
        ImportTestProgress p;
        QCOMPARE(TextImport(text, p), int(records.size()) - 1);
        QCOMPARE(p.messages, QStringList());
        QStringList expected;
        for (qsizetype r = 0; r + 1 < records.size(); ++r)
            expected << records.at(r).read;
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER LIKE 'nft%'"),
                 expected.join('|'));
    }

    // A file of Windows 1251 (Cyrillic): no page the program reads makes text of it; every record is refused
    // by name, none saved with letters of another alphabet's page.
    void cyrillicWindows1251IsRefused()
    {
        const QStringList titles = {QStringLiteral("Война и мир"), QStringLiteral("Преступление и наказание"),
                                    QStringLiteral("Мастер и Маргарита"), QStringLiteral("Толстой, Лев Николаевич"),
                                    QStringLiteral("Москва : Художественная литература"), QStringLiteral("Евгений Онегин")};
        QList<Record> records;
        for (const QString& t : titles)
            records << Record{0, CodePageCases::IconvBytes(t.toUtf8(), "UTF-8", "CP1251"), t};
        const QString before = LastStatement();
        const QStringList messages = Command(IsoFile(records, "cyr"), "cyr");
        QCOMPARE(messages.value(0).left(35), QStringLiteral("Zapisano opisy do banku: 0 z 6.\nNie"));
        QVERIFY2(messages.value(0).contains(ImportCodePage::UnreadableRecordsNote({"1", "2", "3", "4", "5", "6"})), qPrintable(messages.join('|')));
        QCOMPARE(LastStatement(), before);
    }

    // Within a file whose MARC-8 its records' marks prove, a record of UTF-8 under a blank leader/09 whose bytes
    // MARC-8 decodes too ("Krak©đw") is UTF-8; and a record of UTF-8 alone whose bytes MARC-8 reads as letters
    // without a mark ("Ǳemal", MARC-8 "ßłemal") is UTF-8, not MARC-8 by its blank leader/09.
    void utf8AmongMarc8()
    {
        const QList<Record> records = {Record{ImportCodePage::Marc8, Encode(QStringLiteral("Kraków i okolice"), ImportCodePage::Marc8),
                                              QStringLiteral("Kraków i okolice")},
                                       Record{ImportCodePage::Utf8, QByteArray("Krak\xC3\xB3wek"), QStringLiteral("Krakówek")},
                                       Record{ImportCodePage::Marc8, Encode(QStringLiteral("Dům u řeky"), ImportCodePage::Marc8),
                                              QStringLiteral("Dům u řeky")}};
        (void)Command(IsoFile(records, "um"), "um");
        QHash<QString, QString> saved = SavedTitles(LastStatement());
        for (qsizetype r = 0; r < records.size(); ++r)
            QCOMPARE(saved.value(QString::fromLatin1(Word("um", r))), records.at(r).read);

        // The MARC text import: a file of MARC-8 text whose marks prove it, with a record of UTF-8.
        QByteArray text;
        for (qsizetype r = 0; r < records.size(); ++r)
            text += "001  $aut" + QByteArray::number(r + 1) + "\r\n245  $a" + records.at(r).title + "\r\n";
        ImportTestProgress p;
        QCOMPARE(TextImport(text, p), int(records.size()));
        QStringList expected;
        for (const Record& r : records)
            expected << r.read;
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER LIKE 'ut%'"),
                 expected.join('|'));

        const QList<Record> alone = {Record{ImportCodePage::Utf8, QByteArray("\xC7\xB1" "emal"), Kept(QStringLiteral("Ǳemal"))}};
        (void)Command(IsoFile(alone, "ua"), "ua");
        saved = SavedTitles(LastStatement());
        QCOMPARE(saved.value(QString::fromLatin1(Word("ua", 0))), alone.at(0).read);
    }

    // The page the user chose is taken for every record that decodes in it, also where it reads the record
    // with a fault ("Mi¶" of Windows 1250 for the ISO-8859-2 "Miś"); a blank leader/09 holds for a record
    // MARC-8 decodes with a fault no other page reads it without ("Price©").
    void chosenAndDeclaredPagesHold()
    {
        // The question comes for the surname, which no word list holds and MARC-8 reads "Wođđowicz" as well.
        const QList<Record> iso = {Record{ImportCodePage::Iso88592, Encode(QStringLiteral("Wołłowicz"), ImportCodePage::Iso88592), QStringLiteral("Wołłowicz")},
                                   Record{ImportCodePage::Iso88592, Encode(QStringLiteral("Ząb"), ImportCodePage::Iso88592), QStringLiteral("Z±b")},
                                   Record{ImportCodePage::Iso88592, Encode(QStringLiteral("Miś"), ImportCodePage::Iso88592), QStringLiteral("Mi¶")}};
        (void)Command(IsoFile(iso, "ch"), "ch", ImportCodePage::Cp1250);
        QCOMPARE(m_command.pageNotes.size(), 1);
        QHash<QString, QString> saved = SavedTitles(LastStatement());
        for (qsizetype r = 0; r < iso.size(); ++r)
            QCOMPARE(saved.value(QString::fromLatin1(Word("ch", r))), iso.at(r).read);

        const QList<Record> declared = {Record{ImportCodePage::Marc8, QByteArray("Fisher-Price\xC3"), QStringLiteral("Fisher-Price©")}};
        (void)Command(IsoFile(declared, "de"), "de");
        saved = SavedTitles(LastStatement());
        QCOMPARE(saved.value(QString::fromLatin1(Word("de", 0))), declared.at(0).read);
    }

    // The program's own export (its mark "vvey" in 001) converted to ISO-8859-2 or UTF-8 since: read in the page
    // its records show, not in the Windows 1250 the export writes.
    void ownExportConvertedToAnotherPage()
    {
        const QString text = QStringLiteral("001  $avvey%1\r\n245  $aŚląsk i źródła Wisły\r\n001  $avvey%2\r\n245  $aŻółć i jaźń\r\n");
        int n = 0;
        for (const char* page : {"ISO-8859-2", "UTF-8", "CP1250"}) {
            ImportTestProgress p;
            const QString first = QString::number(++n), second = QString::number(++n);
            QCOMPARE(TextImport(CodePageCases::IconvBytes(text.arg(first, second).toUtf8(), "UTF-8", page), p), 2);
            QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER IN ('vvey" + first
                                    + "', 'vvey" + second + "')"),
                     QStringLiteral("Śląsk i źródła Wisły|Żółć i jaźń"));
        }
    }

    // A record whose title reads alike in every page is shown in the question by the first field whose readings
    // differ: the user sees the letters that decide (a surname that no word list holds, so that the words do not).
    void questionShowsTheFieldThatDiffers()
    {
        const QByteArray bytes = CodePageCases::IsoRecord({{"001", "fd1"}, {"100", "1 \x1F" "a" + Encode(QStringLiteral("Wołłowicz, Jan"), ImportCodePage::Iso88592)},
                                                           {"245", "10\x1F" "aSolaris"}});
        (void)Command(bytes, "fd");
        QCOMPARE(m_command.pageNotes.size(), 1);
        const QString asked = m_command.pageNotes.value(0);
        QVERIFY2(asked.contains(QStringLiteral("„pole 100: Wołłowicz, Jan”")) && asked.contains(QStringLiteral("„pole 100: Wođđowicz, Jan”")),
                 qPrintable(asked));
    }

    // MARC-8 with characters of its East Asian set, three bytes each: those YAZ has a character for read as YAZ
    // reads them; those it has none for (a code its table lacks, three bytes with a control byte: 0x14, 0x19, 0x7F)
    // keep their place as "?" and the record is named with the characters written so, never dropped or left out
    // silently, nor the characters after them read out of step ("?人", not YAZ's "一"); through the ISO 2709 command
    // and the MARC text import. Outside such a character a control byte still refuses its record.
    void eastAsianMarc8IsText()
    {
        const QList<QPair<QByteArray, QString>> titles = {{"Chiny \x1B$1!0d\x21\x7F\x21\x1B(B i Japonia", QStringLiteral("Chiny 人？ i Japonia")},
                                                          {"Korea \x1B$1!0d\x21\x14\x30\x1B(B dzisiaj", QStringLiteral("Korea 人？ dzisiaj")},
                                                          {"Tokio \x1B$1\x19!0!0d\x1B(B nocą", QStringLiteral("Tokio ？人 nocą")},
                                                          {"Japonia \x1B$1\x21\x7F\x21\x1B(B dzisiaj", QStringLiteral("Japonia ？ dzisiaj")},
                                                          {"Pekin \x1B$1!0d\x1B(B nocą", QStringLiteral("Pekin 人 nocą")}};
        QList<Record> records;
        for (const auto& [t, read] : titles) {
            QByteArray bytes = t;
            // YAZ writes MARC-8's marks from decomposed letters.
            bytes.replace("ą", CodePageCases::Yaz(QStringLiteral("ą").normalized(QString::NormalizationForm_D).toUtf8(), "utf-8", "marc8"));
            records << Record{ImportCodePage::Marc8, bytes, read};
        }
        const QStringList named = {"1", "2", "3", "4", "5"};
        const QStringList messages = Command(IsoFile(records, "ea"), "ea");
        QVERIFY2(messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku: 5 z 5.")), qPrintable(messages.join('|')));
        QVERIFY2(messages.value(0).contains(ImportCodePage::ReplacedCharactersNote(named)), qPrintable(messages.join('|')));
        const QHash<QString, QString> saved = SavedTitles(LastStatement());
        for (qsizetype r = 0; r < records.size(); ++r)
            QCOMPARE(saved.value(QString::fromLatin1(Word("ea", r))), Kept(records.at(r).read));

        // The MARC text import: the same MARC-8 lines, and a record with a control byte outside such a character.
        QByteArray text;
        for (qsizetype r = 0; r < records.size(); ++r)
            text += "001  $aeat" + QByteArray::number(r + 1) + "\r\n245  $a" + records.at(r).title + "\r\n";
        text += "001  $aeat6\r\n245  $aChiny \x1B$1!0d\x1B(B i\x14 Japonia\r\n";
        ImportTestProgress p;
        QCOMPARE(TextImport(text, p), int(records.size()));
        QStringList expected;
        for (const Record& r : std::as_const(records))
            expected << Kept(r.read);
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER LIKE 'eat%'"),
                 expected.join('|'));
        QVERIFY2(p.messages.join('|').contains(QStringLiteral("Znaki spoza strony kodowej Windows 1250")), qPrintable(p.messages.join('|')));
        for (const QString& n : named)
            QVERIFY2(p.messages.join('|').contains(QRegularExpression(QStringLiteral("Rekordy nr: [^.]*\\b%1\\b").arg(n))), qPrintable(p.messages.join('|')));
    }

    // A Windows 1250 file in which one record holds a stray escape (one that changes no set, "ESC ( B", "ESC s",
    // or one to a set that has no character for the letters after it, "ESC b"), in a continuation line or in
    // its 245 line: that record is refused by name alike wherever the escape stands, and the others are read in
    // their own page, not as MARC-8 ("Stanisđaw"); through the MARC text import and the ISO 2709 command.
    void strayEscapeDecidesNoOtherRecord()
    {
        int n = 0;
        for (const QByteArray& escape : {QByteArray("\x1B(B"), QByteArray("\x1B" "s"), QByteArray("\x1B" "b")}) {
            for (const bool continuation : {true, false}) {
                const QByteArray word = "se" + QByteArray::number(++n) + "x";
                QByteArray text = "001  $a" + word + "1\r\n245  $aLem, Stanisław\r\n001  $a" + word + "2\r\n245  $aMiłosz, Czesław :"
                                  + (continuation ? "\r\n     " : " ") + "$bwiersze" + escape + " zebrane\r\n001  $a" + word
                                  + "3\r\n245  $aŁódź i okolice, Wisła\r\n";
                ImportTestProgress p;
                QCOMPARE(TextImport(CodePageCases::IconvBytes(text, "UTF-8", "CP1250"), p), 2);
                QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER LIKE '" + QString::fromLatin1(word) + "%'"),
                         QStringLiteral("Lem, Stanisław|Łódź i okolice, Wisła"));
                QVERIFY2(p.messages.join('|').contains(QStringLiteral("nie są tekstem w żadnej")), qPrintable(p.messages.join('|')));
            }
            const QByteArray source = "si" + QByteArray::number(n);
            const QList<Record> records = {Record{ImportCodePage::Cp1250, Encode(QStringLiteral("Lem, Stanisław"), ImportCodePage::Cp1250),
                                                  QStringLiteral("Lem, Stanisław")},
                                           Record{ImportCodePage::Cp1250, Encode(QStringLiteral("Miłosz, Czesław"), ImportCodePage::Cp1250) + escape + " wiersze",
                                                  QString()},
                                           Record{ImportCodePage::Cp1250, Encode(QStringLiteral("Łódź i okolice"), ImportCodePage::Cp1250),
                                                  QStringLiteral("Łódź i okolice")}};
            const QStringList messages = Command(IsoFile(records, source), source);
            QVERIFY2(messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku: 2 z 3.")), qPrintable(messages.join('|')));
            QVERIFY2(messages.value(0).contains(ImportCodePage::UnreadableRecordsNote({"2"})), qPrintable(messages.join('|')));
            const QHash<QString, QString> saved = SavedTitles(LastStatement());
            QCOMPARE(saved.value(QString::fromLatin1(Word(source, 0))), records.at(0).read);
            QCOMPARE(saved.value(QString::fromLatin1(Word(source, 2))), records.at(2).read);
        }
    }

    // Genuine MARC-8 records (blank leader/09) whose only letters outside ASCII are MARC-8's own letters without a
    // mark ("Međugorje", which Windows 1250 reads "Meługorje"), in files of Windows 1250 records that MARC-8 does not
    // read: read as MARC-8 or named with their readings, as each is alone; through the ISO 2709 command.
    void marc8OfOwnLettersAmongOneBytePage()
    {
        const QList<Record> marc8 = {Record{ImportCodePage::Marc8, Encode(QStringLiteral("Međugorje"), ImportCodePage::Marc8), QStringLiteral("Međugorje")},
                                     Record{ImportCodePage::Marc8, Encode(QStringLiteral("Mađarska"), ImportCodePage::Marc8), QStringLiteral("Mađarska")}};
        const QList<Record> cp1250 = TitlesIn(ImportCodePage::Cp1250, 3, 2);
        int n = 0;
        for (const QList<Record>& records : {marc8.mid(0, 1), marc8 + cp1250, cp1250 + marc8, cp1250.mid(0, 1) + marc8.mid(1)})
            ThroughCommand(records, "mo" + QByteArray::number(++n));
    }

    // The program's own export (Windows 1250, its mark "vvey" in 001) with records of another program joined to it
    // (DOS 852, ISO-8859-2, UTF-8): the export's mark decides the export's records only; the others are read in
    // their own page, not silently as Windows 1250 ("Zażółć gę¶l± jaĽń").
    void ownExportJoinedWithOtherRecords()
    {
        int n = 0;
        for (const char* page : {"CP852", "ISO-8859-2", "UTF-8"}) {
            const QString w = QString::number(++n);
            QByteArray text = CodePageCases::IconvBytes(QStringLiteral("001  $avveyj%1a\r\n245  $aŚląsk i źródła Wisły\r\n001  $avveyj%1b\r\n245  $aŻółć i jaźń\r\n"
                                                                       "001  $avveyj%1c\r\n245  $aPięść i gęś\r\n001  $avveyj%1d\r\n245  $aĆma\r\n")
                                                            .arg(w).toUtf8(),
                                                        "UTF-8", "CP1250");
            text += CodePageCases::IconvBytes(QStringLiteral("001  $aobcyj%1a\r\n245  $aZażółć gęślą jaźń\r\n001  $aobcyj%1b\r\n245  $aŁódź i Kraków\r\n").arg(w).toUtf8(),
                                              "UTF-8", page);
            ImportTestProgress p;
            QCOMPARE(TextImport(text, p), 6);
            QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER LIKE '%j" + w + "_'"),
                     QStringLiteral("Zażółć gęślą jaźń|Łódź i Kraków|Śląsk i źródła Wisły|Żółć i jaźń|Pięść i gęś|Ćma"));
        }
    }

    // The program's own export (Windows 1250, its mark "vvey" in 001) whose letters outside ASCII read as
    // letters of a DOS page too: typographic apostrophes and quotes, a section sign and a no-break space
    // (ł, ę, ż and Ź of Mazovia, ĺ and ž of DOS 852: "Rockĺnĺroll"), Czech and Slovak ž (ś of Mazovia). Such
    // a reading proves nothing of a page: the export is read as its own.
    void ownExportThatReadsAsADosPageIsItsOwn_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("typographic marks") << QStringList{QStringLiteral("Rock’n’roll"), QStringLiteral("Alice’s Adventures"),
                                                          QStringLiteral("Don’t stop"), QStringLiteral("‘Prawo’ §\u00A012")};
        QTest::newRow("apostrophes") << QStringList{QStringLiteral("Rock’n’roll"), QStringLiteral("Alice’s Adventures"),
                                                    QStringLiteral("Don’t stop")};
        QTest::newRow("Czech z with caron") << QStringList{QStringLiteral("Žena a žizen"), QStringLiteral("Kniha o žabach"),
                                                           QStringLiteral("Zeme a ži")};
        QTest::newRow("quotes and sections") << QStringList{QStringLiteral("‘Ustawa’ § 12"), QStringLiteral("§ 5 i § 6"),
                                                            QStringLiteral("‘Prawo’")};
    }
    void ownExportThatReadsAsADosPageIsItsOwn()
    {
        QFETCH(QStringList, titles);
        static int file = 0;
        const QString mark = QStringLiteral("vveyd%1-").arg(++file);
        QString text;
        for (qsizetype i = 0; i < titles.size(); ++i)
            text += QStringLiteral("001  $a%1%2\r\n245  $a%3\r\n").arg(mark, QString::number(i + 1), titles.at(i));
        const QByteArray bytes = CodePageCases::IconvBytes(text.toUtf8(), "UTF-8", "CP1250");
        QVERIFY(!bytes.isEmpty());
        ImportTestProgress p;
        QCOMPARE(TextImport(bytes, p), int(titles.size()));
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER LIKE '" + mark + "%'"),
                 titles.join('|'));
    }

    // Windows 1251 titles with as many Cyrillic letters in words of three letters or more as in shorter
    // words ("Сад и ты": Windows 1250 reads "ńŕä č ňű"): half of what a one-byte page reads outside ASCII
    // are letters of no language, which is no text of the page; the records are refused by number, each
    // alone and in one file, not saved as some page's letters.
    void cyrillicHalfInLongWordsIsRefused()
    {
        const QStringList titles = {QStringLiteral("Сад и ты"), QStringLiteral("Дом и мы"), QStringLiteral("Лес и он")};
        QList<Record> records;
        for (const QString& t : titles)
            records << Record{0, CodePageCases::IconvBytes(t.toUtf8(), "UTF-8", "CP1251"), t};
        const QString before = LastStatement();
        const QStringList messages = Command(IsoFile(records, "cyh"), "cyh");
        QCOMPARE(LastStatement(), before);
        QCOMPARE(messages.value(0).left(35), QStringLiteral("Zapisano opisy do banku: 0 z 3.\nNie"));
        QVERIFY2(messages.value(0).contains(ImportCodePage::UnreadableRecordsNote({"1", "2", "3"})), qPrintable(messages.join('|')));
    }

    // A file of CR LF lines whose last value goes on after a lone LF, with no line end at the end: the text
    // after the LF is the value's own, also where the file ends before it could tell a field's tag from it
    // ("Tytuł 1999", "Tytuł ciąg").
    void lastValueGoesOnAfterALoneLf()
    {
        int n = 0;
        for (const char* rest : {"1999", "19", "ciąg"}) {
            const QByteArray number = "lf" + QByteArray::number(++n);
            ImportTestProgress p;
            QCOMPARE(TextImport(CodePageCases::IconvBytes("001  $a" + number + "\r\n245  $aTytuł\n" + rest, "UTF-8", "CP1250"), p), 1);
            QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = '" + QString::fromLatin1(number) + "'"),
                     QStringLiteral("Tytuł ") + QString::fromUtf8(rest));
        }
    }
    // Ordinary Polish files of one page (every Polish letter, every record written right), through the ISO 2709
    // command (leader/09 blank, but "a" for UTF-8) and the MARC text import: no question, no note of readings,
    // every record saved in its own letters. No record is named for a reading whose words are of no language
    // ("Stanisđaw", "Dšbrowska", "zajšc", "Zwierzŕta leťne").
    void ordinaryPolishFilesAskNothing_data()
    {
        QTest::addColumn<int>("page");
        for (int page : {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia, ImportCodePage::Utf8,
                         ImportCodePage::Marc8})
            QTest::newRow(qPrintable(ImportCodePage::Name(page))) << page;
    }
    void ordinaryPolishFilesAskNothing()
    {
        QFETCH(int, page);
        const QList<Record> records = PolishRecords(page, 45);
        const QByteArray source = "op" + QByteArray::number(page);
        const QStringList messages = Command(IsoFile(records, source, page == ImportCodePage::Utf8 ? 'a' : ' '), source);
        QVERIFY2(m_command.pageNotes.isEmpty(), qPrintable(m_command.pageNotes.join('\n')));
        QVERIFY2(messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku: 45 z 45.")), qPrintable(messages.join('|')));
        QVERIFY2(!messages.join('|').contains(QStringLiteral("możliwy też odczyt")), qPrintable(messages.join('|')));
        CheckEach(records, source, SavedTitles(LastStatement()), {}, QString::fromLatin1(source));

        const QStringList notes = ThroughTextImport(records, "ot" + QByteArray::number(page));
        QVERIFY2(!notes.join('|').contains(QStringLiteral("możliwy też odczyt")) && !notes.join('|').contains(QStringLiteral("nie rozpoznano na pewno")),
                 qPrintable(notes.join('|')));
    }

    // Result sets of the Z39.50 server, through the client and saver: ordinary Polish sets of each page; a Windows
    // 1250 set that opens with records whose bytes are valid UTF-8 ("PODRÓŻE", "PÓŁWYSEP", "PÓŹNE": UTF-8 reads
    // "PODRӯE"); a Windows 1250 set whose only Polish letter is "ł" (MARC-8 reads "Koziođek Matođek"); UTF-8 and
    // MARC-8 with the non-filing end mark right after the part's word. Every record saved in its own letters and
    // none named.
    void ordinaryResultSetsAskNothing()
    {
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        QList<ResultSet> sets;
        for (int page : {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia, ImportCodePage::Utf8,
                         ImportCodePage::Marc8})
            sets << ResultSet{QByteArray("zo") + char('a' + page), PolishRecords(page, 26)};
        QList<Record> utf8Like;
        for (const QString& t : {QStringLiteral("PODRÓŻE GULIWERA"), QStringLiteral("PÓŁWYSEP HELSKI"), QStringLiteral("PÓŹNE WNUKI")})
            utf8Like << Record{ImportCodePage::Cp1250, Encode(t, ImportCodePage::Cp1250), t};
        sets << ResultSet{"zou", utf8Like + PolishRecords(ImportCodePage::Cp1250, 23)};
        QList<Record> onlyL;
        for (int i = 0; i < 26; ++i) {
            const QString t = QStringList{QStringLiteral("Koziołek Matołek"), QStringLiteral("Lem, Stanisław"), QStringLiteral("Miłosz, Czesław"),
                                          QStringLiteral("Tytuł")}.at(i % 4);
            onlyL << Record{ImportCodePage::Cp1250, Encode(t, ImportCodePage::Cp1250), t};
        }
        sets << ResultSet{"zol", onlyL};
        sets << ResultSet{"zon", NonFilingEndMarks()};
        Z3950TestServer server;
        QVERIFY(Serve(server, QStringLiteral("zebra2"), sets));
        for (const ResultSet& s : std::as_const(sets)) {
            const QSet<int> named = ThroughServer(server, s);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(named.isEmpty(), qPrintable(QStringLiteral("%1: %2 named").arg(QString::fromLatin1(s.word), QString::number(named.size()))));
        }
    }

    // The non-filing marks with the end mark right after the part's word ("\u0098Die\u009c Blechtrommel", MARC-8's
    // 0x88 and 0x89 in the same places): read as UTF-8 and MARC-8, the marks left out, through the ISO 2709 command
    // (UTF-8 under "a" and under a blank leader/09) and the MARC text import; not as Mazovia or DOS 852 ("?ŚDie?Ł").
    void nonFilingEndMarkAfterTheWord()
    {
        const QList<Record> records = NonFilingEndMarks();
        CommandReadsEachUnnamed(records, "nea", "neb");
        if (QTest::currentTestFailed())
            return;
        const QList<Record> utf8 = records.mid(0, 2);
        const QStringList notes = ThroughTextImport(utf8, "net");
        QVERIFY2(!notes.join('|').contains(QStringLiteral("możliwy też odczyt")), qPrintable(notes.join('|')));
    }

    // Records of Windows 1250 whose bytes are valid UTF-8 (Ó before Ł, Ż or Ź: "PODRÓŻE", which UTF-8 reads
    // "PODRӯE", a word of two scripts), each alone in a file: read as Windows 1250, whose words are Polish, through
    // the ISO 2709 command and the MARC text import; not saved "PODR?E" unnamed. Through the Z39.50 client too.
    void validUtf8OfWindows1250ReadByItsWords()
    {
        int n = 0;
        QList<ResultSet> sets;
        // Also words of fewer than three letters in UTF-8's reading: the Czech "Déšť" of Windows 1250 and ISO-8859-2,
        // which UTF-8 reads "D隝" and "D鹻", a Latin letter and a Han one in one word; "PÓŁ", read "Pӣ".
        for (const auto& [t, page] : QList<QPair<QString, int>>{{QStringLiteral("PODRÓŻE GULIWERA"), ImportCodePage::Cp1250},
                                                                 {QStringLiteral("PÓŁWYSEP HELSKI"), ImportCodePage::Cp1250},
                                                                 {QStringLiteral("PÓŹNE WNUKI"), ImportCodePage::Cp1250},
                                                                 {QStringLiteral("Déšť"), ImportCodePage::Cp1250},
                                                                 {QStringLiteral("Déšť"), ImportCodePage::Iso88592},
                                                                 {QStringLiteral("PÓŁ NA PÓŁ"), ImportCodePage::Cp1250},
                                                                 {QStringLiteral("DÓŁ I WÓŁ"), ImportCodePage::Iso88592}}) {
            const QList<Record> records = {Record{page, Encode(t, page), t}};
            const QByteArray source = "vu" + QByteArray::number(++n);
            (void)Command(IsoFile(records, source), source);
            QVERIFY2(m_command.pageNotes.isEmpty(), qPrintable(m_command.pageNotes.join('\n')));
            CheckEach(records, source, SavedTitles(LastStatement()), {}, QString::fromLatin1(source));
            // The file is read in the page its record is read in: no note of records in another page than the file's.
            const QStringList notes = ThroughTextImport(records, "vt" + QByteArray::number(n));
            QVERIFY2(notes.isEmpty(), qPrintable(notes.join('|')));
            sets << ResultSet{"zvu" + QByteArray::number(n), records};
        }
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        Z3950TestServer server;
        QVERIFY(Serve(server, QStringLiteral("zebra5"), sets));
        for (const ResultSet& s : std::as_const(sets)) {
            const QSet<int> named = ThroughServer(server, s);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(named.isEmpty(), qPrintable(QStringLiteral("%1: %2 named").arg(QString::fromLatin1(s.word), QString::number(named.size()))));
        }
    }

    // A MARC text file joined from the program's own export (its escapes: "~$" for "$", "~%" for "%") and another
    // program's records (escapes of letters: "~5C" for "Č", "~$" for "Ł", "~:o" for "ö"), in either order: each
    // record read in its own dialect, as its number shows; not the whole file in the dialect of its head.
    void joinedDialectsReadRecordByRecord()
    {
        const QByteArray own = "001  $avveyjd%1\r\n245  $aCena ~$1,00 i 20~% rabatu\r\n";
        const QByteArray other = "001  $aobcjd%1\r\n245  $a~5Capek i ~$\xF3" "d\x9F, G~:ottingen\r\n";
        for (const int order : {0, 1}) {
            const QByteArray w = QByteArray::number(order);
            const QByteArray a = QByteArray(own).replace("%1", w), b = QByteArray(other).replace("%1", w);
            ImportTestProgress p;
            QCOMPARE(TextImport(order == 0 ? a + b : b + a, p), 2);
            QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = 'vveyjd" + QString::fromLatin1(w) + "'"),
                     QStringLiteral("Cena $1,00 i 20% rabatu"));
            QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = 'obcjd" + QString::fromLatin1(w) + "'"),
                     QStringLiteral("Čapek i Łódź, Göttingen"));
        }
    }

    // Genuine MARC-8 records of other alphabets through its escapes (Greek, Cyrillic, Chinese, Japanese, Arabic), and
    // a Cyrillic record that opens each subfield with "ESC ( N" while that set is in place already: MARC-8, not text
    // of no page.
    void otherAlphabetsOfMarc8AreText()
    {
        for (const char* t : {"Ὀδύσσεια, Ὅμηρος", "Война и мир, Лев Толстой", "紅樓夢, 曹雪芹", "こんにちは世界の物語", "كتاب الأغاني"}) {
            const QByteArray bytes = Encode(QString::fromUtf8(t), ImportCodePage::Marc8);
            QVERIFY2(!bytes.isEmpty(), t);
            const QByteArray record = CodePageCases::IsoRecord({{"001", "oa1"}, {"245", "00\x1F" "a" + bytes}});
            QCOMPARE(RecordReading::Choose(record.constData(), int(record.size())).page, int(ImportCodePage::Marc8));
        }
        const QByteArray record = CodePageCases::IsoRecord({{"001", "oa2"}, {"245", "00\x1F" "a\x1B(NwOJNA I MIR\x1F" "b\x1B(NROMAN\x1B(B"}});
        QCOMPARE(RecordReading::Choose(record.constData(), int(record.size())).page, int(ImportCodePage::Marc8));
    }
    // A file whose MARC-8 its records' marks prove, with a record of Windows 1250 that MARC-8 decodes only with a
    // fault ("Krakw̤, Wođđowicz"; a surname that no word list holds, so that the words do not decide): that record's
    // own bytes disprove its blank leader/09, whatever the others prove; read as Windows 1250 without a question.
    void disprovedBlankLeaderAmongMarc8()
    {
        QList<Record> records = TitlesIn(ImportCodePage::Marc8, 3, 3);
        records << Record{ImportCodePage::Cp1250, Encode(QStringLiteral("Kraków, Wołłowicz"), ImportCodePage::Cp1250), QStringLiteral("Kraków, Wołłowicz")};
        (void)Command(IsoFile(records, "dl"), "dl");
        QVERIFY2(m_command.pageNotes.isEmpty(), qPrintable(m_command.pageNotes.join('\n')));
        CheckEach(records, "dl", SavedTitles(LastStatement()), {}, QStringLiteral("dl"));
    }

    // Ordinary files of the school's catalogue in each language (Polish, German, Czech, English, Russian) and each
    // page that writes it (leader/09 "a" for UTF-8, blank for the others; 008 naming the language), through the ISO
    // 2709 command and the MARC text import: no question, no note of readings, every record saved in its own letters.
    void ordinaryFilesOfFiveLanguagesAskNothing_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("page");
        for (qsizetype l = 0; l < SchoolCatalogue::Languages().size(); ++l)
            for (int page : {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia, ImportCodePage::Utf8,
                             ImportCodePage::Marc8})
                if (SchoolCatalogue::EntriesIn(SchoolCatalogue::Languages().at(l), page).size() >= 5)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(SchoolCatalogue::Languages().at(l).name), ImportCodePage::Name(page))))
                        << int(l) << page;
    }
    void ordinaryFilesOfFiveLanguagesAskNothing()
    {
        QFETCH(int, language);
        QFETCH(int, page);
        const QList<Record> records = CatalogueRecords(SchoolCatalogue::Languages().at(language), page, 30);
        const QByteArray source = "fl" + QByteArray::number(language) + QByteArray::number(page);
        const QStringList messages = Command(IsoFile(records, source, page == ImportCodePage::Utf8 ? 'a' : ' '), source);
        QVERIFY2(m_command.pageNotes.isEmpty(), qPrintable(m_command.pageNotes.join('\n')));
        QVERIFY2(messages.value(0).startsWith(QStringLiteral("Zapisano opisy do banku: 30 z 30.")), qPrintable(messages.join('|')));
        QVERIFY2(!messages.join('|').contains(QStringLiteral("możliwy też odczyt")), qPrintable(messages.join('|')));
        CheckEach(records, source, SavedTitles(LastStatement()), {}, QString::fromLatin1(source));

        const QStringList notes = ThroughTextImport(records, "ft" + QByteArray::number(language) + QByteArray::number(page));
        QVERIFY2(!notes.join('|').contains(QStringLiteral("możliwy też odczyt")) && !notes.join('|').contains(QStringLiteral("nie rozpoznano na pewno")),
                 qPrintable(notes.join('|')));
    }

    // The non-filing marks in both their forms (the mark opening the word, "\u0098Die \u009cBlechtrommel"; the end
    // mark right after the article, "\u0098Die\u009c Blechtrommel") and the end mark alone ("Die\u009c Blechtrommel",
    // "Der \u009cButt"), in UTF-8 (U+0098/U+009C, U+0088/U+0089) and MARC-8 (0x88/0x89): read as what they are, the
    // marks left out, nothing asked, through the ISO 2709 command (UTF-8 under "a" and under a blank leader/09), the
    // MARC text import and the Z39.50 client and saver.
    void nonFilingMarksInEveryPlace()
    {
        QList<Record> records = NonFilingEndMarks();
        const QList<QPair<QString, QString>> utf8 = {
            {QStringLiteral("\u0098Die \u009cBlechtrommel, Grass, Günter"), QStringLiteral("Die Blechtrommel, Grass, Günter")},
            {QStringLiteral("\u0088The \u0089Göttingen story"), QStringLiteral("The Göttingen story")},
            {QStringLiteral("Die\u009c Blechtrommel, Grass, Günter"), QStringLiteral("Die Blechtrommel, Grass, Günter")},
            {QStringLiteral("Der \u009cButt, Grass, Günter"), QStringLiteral("Der Butt, Grass, Günter")},
            {QStringLiteral("The\u0089 Göttingen story"), QStringLiteral("The Göttingen story")},
        };
        for (const auto& [raw, read] : utf8)
            records << Record{ImportCodePage::Utf8, raw.toUtf8(), read};
        records << Record{ImportCodePage::Marc8, "\x88" "Die \x89" "Blechtrommel, G\xE8" "unter Grass", QStringLiteral("Die Blechtrommel, Günter Grass")}
                << Record{ImportCodePage::Marc8, "Die\x89 Blechtrommel, G\xE8" "unter Grass", QStringLiteral("Die Blechtrommel, Günter Grass")}
                << Record{ImportCodePage::Marc8, "Der \x89" "Butt, G\xE8" "unter Grass", QStringLiteral("Der Butt, Günter Grass")};
        CommandReadsEachUnnamed(records, "nma", "nmb");
        if (QTest::currentTestFailed())
            return;
        QList<Record> utf8Records, marc8Records;
        for (const Record& r : std::as_const(records))
            (r.page == ImportCodePage::Utf8 ? utf8Records : marc8Records) << r;
        QStringList notes = ThroughTextImport(utf8Records, "nmt");
        QVERIFY2(!notes.join('|').contains(QStringLiteral("możliwy też odczyt")), qPrintable(notes.join('|')));
        notes = ThroughTextImport(marc8Records, "nmm");
        QVERIFY2(!notes.join('|').contains(QStringLiteral("możliwy też odczyt")), qPrintable(notes.join('|')));

        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        const QList<ResultSet> sets = {ResultSet{"znma", records}, ResultSet{"znmu", utf8Records}, ResultSet{"znmm", marc8Records}};
        Z3950TestServer server;
        QVERIFY(Serve(server, QStringLiteral("zebra3"), sets));
        for (const ResultSet& s : sets) {
            const QSet<int> named = ThroughServer(server, s);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(named.isEmpty(), qPrintable(QStringLiteral("%1: %2 named").arg(QString::fromLatin1(s.word), QString::number(named.size()))));
        }
    }

    // Result sets of the Z39.50 server, through the client and saver: the school's catalogue in each language and
    // each page that writes it, 26 records (more than the server's first piece of 20): every record saved in its own
    // letters and none named.
    void ordinaryResultSetsOfFiveLanguagesAskNothing()
    {
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        QList<ResultSet> sets;
        for (qsizetype l = 0; l < SchoolCatalogue::Languages().size(); ++l)
            for (int page : {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia, ImportCodePage::Utf8,
                             ImportCodePage::Marc8})
                if (SchoolCatalogue::EntriesIn(SchoolCatalogue::Languages().at(l), page).size() >= 5)
                    sets << ResultSet{QByteArray("zf") + char('a' + l) + char('a' + page), CatalogueRecords(SchoolCatalogue::Languages().at(l), page, 26)};
        Z3950TestServer server;
        QVERIFY(Serve(server, QStringLiteral("zebra4"), sets, [](const ResultSet& s) { return s.records.value(0).page == ImportCodePage::Utf8 ? 'a' : ' '; }));
        QStringList failed;
        for (const ResultSet& s : std::as_const(sets)) {
            const QSet<int> named = ThroughServer(server, s);
            if (QTest::currentTestFailed())
                return;
            if (!named.isEmpty())
                failed << QStringLiteral("%1: %2 named").arg(QString::fromLatin1(s.word), QString::number(named.size()));
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("; "))));
    }

    // A MARC text file joined from records of a program that writes its own escapes, known by its number ("vvey" of the
    // program's own export, "corva" of Corva 2000, "ciok" of the book information centre: "~$" for "$", "~%" for "%"), and
    // another program's records (escapes of letters: "~5C" for "Č", "~$" for "Ł", "~:o" for "ö"), in either order: each
    // record read in its own dialect.
    void ownEscapesByNumber_data()
    {
        QTest::addColumn<QByteArray>("number");
        for (const char* number : {"vvey", "corva", "ciok"})
            QTest::newRow(number) << QByteArray(number);
    }
    void ownEscapesByNumber()
    {
        QFETCH(QByteArray, number);
        const QByteArray own = "001  $a" + number + "oe%1\r\n245  $aCena ~$1,00 i 20~% rabatu\r\n";
        const QByteArray other = "001  $aobcoe" + number + "%1\r\n245  $a~5Capek i ~$\xF3" "d\x9F, G~:ottingen\r\n";
        for (const int order : {0, 1}) {
            const QByteArray w = QByteArray::number(order);
            const QByteArray a = QByteArray(own).replace("%1", w), b = QByteArray(other).replace("%1", w);
            ImportTestProgress p;
            QCOMPARE(TextImport(order == 0 ? a + b : b + a, p), 2);
            QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = '" + QString::fromLatin1(number) + "oe" + QString::fromLatin1(w) + "'"),
                     QStringLiteral("Cena $1,00 i 20% rabatu"));
            QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = 'obcoe" + QString::fromLatin1(number + w) + "'"),
                     QStringLiteral("Čapek i Łódź, Göttingen"));
        }
    }

    // MARC-8 records under a leader/09 that says UTF-8 (a program that wrote "a" and its MARC-8 all the same),
    // through the Z39.50 client and saver: each saved in its own letters or named, as the ISO 2709 command reads
    // them; never left out of the save and out of the notes both.
    void marc8UnderUtf8LeaderThroughTheServer()
    {
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        QList<Record> records;
        for (const QString& t : {QStringLiteral("Zemsta. Śluby panieńskie"), QStringLiteral("Źdźbło trawy"), QStringLiteral("PODRÓŻE PO ŚWIECIE"),
                                 QStringLiteral("Koziołek i wąż")})
            records << Record{ImportCodePage::Marc8, Encode(t, ImportCodePage::Marc8), t};
        ThroughCommand(records, "mua", 'a');
        // One record a set: the server indexes a record under "a" as UTF-8 and finds some of them by their other words.
        QList<ResultSet> sets;
        for (qsizetype r = 0; r < records.size(); ++r)
            sets << ResultSet{"zmu" + QByteArray(1, char('a' + r)), {records.at(r)}};
        Z3950TestServer server;
        QVERIFY(Serve(server, QStringLiteral("zebra6"), sets, [](const ResultSet&) { return 'a'; }));
        for (const ResultSet& s : std::as_const(sets)) {
            (void)ThroughServer(server, s);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // One-record files of DOS 852 and Mazovia whose letters are MARC-8's marks in its bytes: "ł" (0x88, MARC-8's
    // non-filing start mark) opening a word with no end mark after it, "Ź" (0x8D, its joiner) opening a word, "ë"
    // (0x89, its end mark) before a comma or at the value's end: read as the page's own letters, nothing asked; never
    // saved "Kot i adna pani", "?le" or "Bront"; through the ISO 2709 command and the Z39.50 client and saver.
    void dosLettersThatAreMarc8Marks()
    {
        // The English names with their 008 (without it nothing tells "Brontë" from Windows 1250's "Bront‰").
        QList<Record> records;
        for (const auto& [t, page, language] : QList<std::tuple<QString, int, const char*>>{
                 {QStringLiteral("Kot i ładna pani"), ImportCodePage::Cp852, nullptr},
                 {QStringLiteral("Ludzie i łosie"), ImportCodePage::Cp852, nullptr},
                 {QStringLiteral("Źle i dobrze"), ImportCodePage::Cp852, nullptr},
                 {QStringLiteral("Brontë, Anne"), ImportCodePage::Cp852, "eng"},
                 {QStringLiteral("Smith, Zoë"), ImportCodePage::Cp852, "eng"},
                 {QStringLiteral("Brontë, Anne"), ImportCodePage::Mazovia, "eng"}})
            records << Record{page, Encode(t, page), t, language};
        QList<ResultSet> sets;
        // Saved in their own letters, nothing asked: a question that names the record only with readings that are not
        // its own ("êadna" of Mazovia for "ładna") leaves the user no right choice.
        for (qsizetype r = 0; r < records.size(); ++r) {
            const QByteArray source = "dm" + QByteArray::number(r + 1);
            (void)Command(IsoFile({records.at(r)}, source), source);
            QVERIFY2(m_command.pageNotes.isEmpty(), qPrintable(m_command.pageNotes.join('\n')));
            CheckEach({records.at(r)}, source, SavedTitles(LastStatement()), {}, QString::fromLatin1(source));
            sets << ResultSet{"z" + source, {records.at(r)}};
        }
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        Z3950TestServer server;
        QVERIFY(Serve(server, QStringLiteral("zebra7"), sets));
        for (const ResultSet& s : std::as_const(sets)) {
            const QSet<int> named = ThroughServer(server, s);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(named.isEmpty(), qPrintable(QStringLiteral("%1 named").arg(QString::fromLatin1(s.word))));
        }
    }
};

QTEST_MAIN(TestImportMixedSources)
#include "tst_import_mixed_sources.moc"
