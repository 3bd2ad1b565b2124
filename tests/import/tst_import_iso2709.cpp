// An ISO 2709 file through the main window's import command: the reading module, the record converter
// and the import engine that the import installs into the shell's hooks, into a real description bank.
// Damaged records and the fill between records, and one record read from a file and fetched from Zebra.

#include "app/admin/CIso2709Import.h"
#include "app/frame/ImportWiring.h"
#include "app/frame/MainFrameServices.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/ImportCodePage.h"
#include "import/CZ3950Saver.h"
#include "import/Import.h"
#include "import/OwnBankSession.h"
#include "import/Z3950Query.h"
#include "import/RecordReading.h"
#include "tests/import/CodePageCases.h"
#include "tests/import/ImportFaults.h"
#include "tests/import/Iso2709Command.h"
#include "tests/import/StatementFaultProxy.h"
#include "tests/import/Z3950TestServer.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QtTest>

#include <thread>

#include <dlfcn.h>

#include <functional>

namespace {

const char* const kMarcXml =
    "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n"
    "<record><leader>00000nam a2200000 a 4500</leader><controlfield tag=\"001\">r1</controlfield>\n"
    "<controlfield tag=\"008\">991231s1834    pl            000 0 pol d</controlfield>\n"
    "<datafield tag=\"020\" ind1=\" \" ind2=\" \"><subfield code=\"a\">9788307033426</subfield></datafield>\n"
    "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">Mickiewicz, Adam</subfield></datafield>\n"
    "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Pan Tadeusz /</subfield><subfield code=\"c\">Adam Mickiewicz.</subfield></datafield>\n"
    "<datafield tag=\"264\" ind1=\" \" ind2=\"1\"><subfield code=\"a\">Paryż :</subfield><subfield code=\"b\">Jełowicki,</subfield><subfield code=\"c\">1834.</subfield></datafield>\n"
    "<datafield tag=\"650\" ind1=\" \" ind2=\"4\"><subfield code=\"a\">Szlachta</subfield><subfield code=\"z\">Litwa</subfield></datafield>\n"
    "</record>\n"
    "<record><leader>00000njm a2200000 a 4500</leader>\n"
    "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Mazurki – źdźbło</subfield></datafield>\n"
    "</record>\n"
    "<record><leader>00000nem a2200000 a 4500</leader>\n"
    "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Mapa</subfield></datafield>\n"
    "</record>\n"
    "</collection>\n";

// Values with the marks of the MARC text form and other signs, each a title and a note of one record
// (its ISBN finds it on the Z39.50 server).
struct SignsRecord {
    const char* isbn;
    const char* title;
    const char* note;
    const char* subtitle = ""; // a second subfield of 245 (the ISBD mark before it ends the title)
    const char* saved = "";    // the saved title when it is not the title itself
    const char* code = "b";    // the second subfield's code
};
const SignsRecord kSigns[] = {
    {"8301000011", "The $64,000 question", "http://www.example.org/~kowalska/"},
    {"8301000022", "Rabat 20%taniej", "~:a i 50% $5"},
    {"8301000033", "C:\\Temp\\a|b^c", "A $a B %b C"},
    {"8301000044", "Ala ~ ma $ kota", "100 % \\ | ^ ~~$$"},
    {"8301000055", "Język C++ :", "Cena 5 $", "podręcznik", "Język C++ : podręcznik"},
    {"8301000066", "Deuteronomy.", "Uwaga", "edited by Moses", "Deuteronomy.", "c"},
};

QString XmlText(QString text)
{
    return text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
}

QByteArray SignsXml()
{
    QString xml = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
    for (const SignsRecord& r : kSigns)
        xml += QStringLiteral("<record><leader>00000nam a2200000 a 4500</leader>"
                              "<datafield tag=\"020\" ind1=\" \" ind2=\" \"><subfield code=\"a\">%1</subfield></datafield>"
                              "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">%2</subfield>%4</datafield>"
                              "<datafield tag=\"500\" ind1=\" \" ind2=\" \"><subfield code=\"a\">%3</subfield></datafield>"
                              "</record>\n")
                   .arg(QString::fromUtf8(r.isbn), XmlText(QString::fromUtf8(r.title)), XmlText(QString::fromUtf8(r.note)),
                        *r.subtitle ? QStringLiteral("<subfield code=\"%1\">").arg(QLatin1String(r.code))
                                          + XmlText(QString::fromUtf8(r.subtitle)) + "</subfield>"
                                    : QString());
    return (xml + "</collection>\n").toUtf8();
}

// A record written by hand, as programs that write their own code page into ISO 2709 do: a 001 field
// and a 245 of the title's bytes with its indicators, leader/09 as given.
QByteArray HandRecord(const QByteArray& title, char leader09 = ' ', const QByteArray& indicators = "00")
{
    return CodePageCases::IsoRecord({{"001", "c1"}, {"245", indicators + "\x1F" "a" + title}}, leader09);
}

// The closing note's line that names damaged records.
QString Broken(const QString& records)
{
    return QStringLiteral("Rekordy uszkodzone: ich etykieta lub katalog pól nie zgadza się z zawartością.\nRekordy nr: %1.").arg(records);
}

QByteArray Encoded(const char* utf8, const char* codec)
{
    QStringEncoder encoder(codec);
    return encoder.encode(QString::fromUtf8(utf8));
}

} // namespace

class TestImportIso2709 : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;
    QList<QByteArray> m_records; // the test file's records, each with its terminator
    std::unique_ptr<TestDb::Fresh> m_bank;

    // The command, its question of the page answered as set (Iso2709Command).
    Iso2709Command m_command;
    QStringList RunCommand(const QString& file) { return m_command.Run(file); }
    // A file of the test's own bytes; empty when it cannot be written.
    QString WriteCase(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    QString LastStatement() { return m_bank->scalar("SELECT max(ZST_ID) FROM ZESTAW"); }
    // An ISO 2709 file made from MARCXML records (each a <record> element); false when it cannot be made.
    static bool WriteMarcFile(const QString& records, const QString& file)
    {
        QTemporaryDir work;
        QFile xml(work.filePath("r.xml"));
        if (!xml.open(QIODevice::WriteOnly))
            return false;
        xml.write(("<collection xmlns=\"http://www.loc.gov/MARC21/slim\">" + records + "</collection>\n").toUtf8());
        xml.close();
        return Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()}, work.path(), file);
    }
    // The module's text of a file of records made from MARCXML records (each a <record> element).
    QString ModuleText(const QString& records)
    {
        QTemporaryDir work;
        const QString file = work.filePath("r.mrc");
        if (!WriteMarcFile(records, file))
            return QString();
        void* handle = dlopen(VEYIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return QString();
        auto importFile = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "ImportFile"));
        const QString text = importFile ? QString::fromUtf8(importFile(QFile::encodeName(file).constData())) : QString();
        dlclose(handle);
        return text;
    }
    // The records of the fault table (ImportFaults): author, title and subject of each; made once.
    static constexpr int kFaultRecords = 5;
    QString m_faultText;
    QString FaultRecords()
    {
        if (m_faultText.isEmpty())
            m_faultText = ModuleText(FaultRecordsXml(kFaultRecords));
        return m_faultText;
    }
    // The first records of the fault table as MARCXML records.
    static QString FaultRecordsXml(int count)
    {
        QString records;
        for (int i = 1; i <= count; ++i)
            records += QStringLiteral("<record><leader>00000nam a2200000 a 4500</leader>"
                                      "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">%1</subfield></datafield>"
                                      "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">%2</subfield></datafield>"
                                      "<datafield tag=\"650\" ind1=\" \" ind2=\"4\"><subfield code=\"a\">Hasło q%3</subfield></datafield>"
                                      "</record>")
                           .arg(ImportFaults::Author(i), ImportFaults::Title(i), QString::number(i));
        return records;
    }
    void EmptyBank()
    {
        QVERIFY(m_bank->exec("TRUNCATE WYST_ZST, ZESTAW, WYST_TYT, WYST_UKD, WYST_ISBN, WYST_NUM, WYST_SER, WYST_HOS, WYST_SKL, OPIS, "
                             "KAT_TYTUL, KAT_UKD, KAT_ISBN, KAT_NUMER, SERIA, HASLA_OS, SLOWA_KL CASCADE"));
    }
    // The records saved through the command's engine, on a session of the save's own, as the command saves
    // them; leaveOut answers the question of records an unfinished import saved before.
    CIso2709Import::Result Save(const QString& text, const std::function<bool(const CIso2709Import::SavedBefore&)>& leaveOut = {})
    {
        std::unique_ptr<IBankImportEngine> engine = Iso2709Services().makeEngine();
        OwnBankSession own;
        return CIso2709Import::SaveRecords(text, own.Connection(), *engine, Iso2709Services().convert, leaveOut);
    }
    // The descriptions of a statement with their dictionary rows, the record's own identifier left out.
    QString Descriptions(const QString& statement)
    {
        return m_bank->scalar(
            "SELECT string_agg(concat_ws(' | ', OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, OPIS_DATA_MOD, "
            "regexp_replace(OPIS_DANE, '001  a[0-9A-F-]{36}', '001'), "
            "(SELECT string_agg(SKL_TEKST, '; ' ORDER BY SKL_TEKST) FROM WYST_SKL JOIN SLOWA_KL ON SKL_ID = WST_SKL_ID WHERE WST_OPIS_ID = OPIS_ID), "
            "(SELECT string_agg(HOS_TEKST, '; ' ORDER BY HOS_TEKST) FROM WYST_HOS JOIN HASLA_OS ON HOS_ID = WST_HOS_ID WHERE WST_OPIS_ID = OPIS_ID), "
            "(SELECT string_agg(KTYT_TEKST, '; ' ORDER BY KTYT_TEKST) FROM WYST_TYT JOIN KAT_TYTUL ON KTYT_ID = WST_KTYT_ID WHERE WST_OPIS_ID = OPIS_ID), "
            "(SELECT string_agg(KIS_TEKST, '; ' ORDER BY KIS_TEKST) FROM WYST_ISBN JOIN KAT_ISBN ON KIS_ID = WIS_KIS_ID WHERE WIS_OPIS_ID = OPIS_ID)), "
            "E'\\n') FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID WHERE WST_ZST_ID = " + statement);
    }

private slots:
    void initTestCase()
    {
        // The workstation's registry file of the test's own: the statements a stopped server kept are
        // remembered there, and the test's shares run side by side.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QFile xml(m_dir.filePath("r.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(kMarcXml);
        xml.close();
        QProcess dump;
        dump.start("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()});
        QVERIFY(dump.waitForFinished(30000));
        m_file = m_dir.filePath("r.mrc");
        QFile out(m_file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray bytes = dump.readAllStandardOutput();
        out.write(bytes);
        out.close();
        for (const QByteArray& record : bytes.split('\x1D'))
            if (!record.isEmpty())
                m_records << record + '\x1D';
        QCOMPARE(m_records.size(), 3);
        QVERIFY(OpenCommandBank(m_bank));
    }
    void cleanupTestCase() { CloseCommandBank(m_bank); }

    void commandSavesIntoTheBank()
    {
        QVERIFY(FrameServices().importDescriptions);
        QCOMPARE(RunCommand(m_file), QStringList{"Zapisano opisy do banku: 2 z 3.\nNie zapisano rekordów nr: 3.\n"
                                                 "Rekordy nr 3: bank nie przyjmuje opisów czasopism i dokumentów kartograficznych."});
        const QString row = m_bank->scalar("SELECT OPIS_TYP || '|' || OPIS_TYTUL || '|' || OPIS_AUTOR || '|' || OPIS_MWYD || '|' || "
                                           "OPIS_WYDAWCA || '|' || OPIS_RWYD || '|' || OPIS_DATA_MOD FROM OPIS WHERE OPIS_TYP = 11");
        QCOMPARE(row, QString("11|Pan Tadeusz|Mickiewicz, Adam|Paryż|Jełowicki|1834|1999-12-31"));
        QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_TYP = 21"), QString("Mazurki – źdźbło"));
        QCOMPARE(m_bank->scalar("SELECT KIS_TEKST FROM KAT_ISBN"), QString("9788307033426"));
        QCOMPARE(m_bank->scalar("SELECT SKL_TEKST FROM SLOWA_KL"), QString("Szlachta - Litwa"));
        const QString statement = m_bank->scalar("SELECT ZST_ID FROM ZESTAW WHERE ZST_NAZWA LIKE 'ISO-2709 - %'");
        QVERIFY(statement.toInt() > 0);
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = " + statement), QString("2"));
        // Each record got an identifier of its own as its number.
        QCOMPARE(m_bank->scalar("SELECT count(DISTINCT OPIS_NUMER) FROM OPIS WHERE length(OPIS_NUMER) = 36"), QString("2"));
    }

    // One record read from an ISO 2709 file and fetched from a Z39.50 server is converted alike: the same
    // description and dictionary rows, with the date of the fixed-length field, headings without their
    // final full stop and the genre among the subjects.
    void sameDescriptionFromFileAndServer()
    {
        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        QTemporaryDir zebra;
        QVERIFY(QDir(zebra.path()).mkpath("records"));
        const QString file = zebra.filePath("records/headings.mrc");
        QVERIFY(Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", QStringLiteral(VEY_SOURCE_DIR "/tests/import/data/iso2709/headings.xml")},
                                         zebra.path(), file));
        Z3950TestServer server;
        QVERIFY(server.StartZebra(zebra.path()));

        QCOMPARE(RunCommand(file), QStringList{"Zapisano opisy do banku: 1 z 1."});
        const QString fromFile = Descriptions(LastStatement());

        Z3950Search search;
        Z3950Query::Build(Z3950Query::Isbn, QStringLiteral("8320512345"), QStringLiteral("Biblioteka Narodowa"), search);
        CZ3950Client client(CZ3950Client::NationalLibrary);
        QCOMPARE(client.Connect(server.Host("Default")), 0);
        QCOMPARE(client.Search(search.nationalQuery), 1);
        const std::optional<QString> record = client.Record(0);
        QVERIFY(record);
        CMarcRecordConverter converter;
        converter.Convert(*record);
        const CZ3950Saver::Result saved = CZ3950Saver().Save({converter.RecordLines()}, true, QStringLiteral("ISBN"));
        QCOMPARE(saved.saved, 1);

        QCOMPARE(Descriptions(QString::number(saved.statementId)), fromFile);
        const QStringList parts = fromFile.split(QStringLiteral(" | "));
        QCOMPARE(parts.at(6), QString("1985-03-15"));
        QCOMPARE(parts.mid(8), QStringList({"Materiały konferencyjne; Medycyna nuklearna - Congresses",
                                            "Kowalska, Maria.; Polskie Towarzystwo Lekarskie. Nuclear Medicine Division",
                                            "Medycyna nuklearna : materiały zjazdu", "8320512345"}));
    }

    // Titles and notes with "$", "%", "~", "\\", "|" and "^" come into the bank as they stand in the
    // records, through the ISO 2709 command and through the Z39.50 save alike; of a title's ISBD mark
    // before its subtitle only the mark is taken off, and a full stop before the statement of
    // responsibility, which is no ISBD mark, stays.
    void signsInValuesThroughFileAndServer()
    {
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath("records"));
        QFile xml(work.filePath("signs.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(SignsXml());
        xml.close();
        const QString file = work.filePath("records/signs.mrc");
        QVERIFY(Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()}, work.path(), file));
        const int count = int(std::size(kSigns));
        QCOMPARE(RunCommand(file), QStringList{QStringLiteral("Zapisano opisy do banku: %1 z %1.").arg(count)});
        const auto check = [this](const QString& statement) {
            for (const SignsRecord& r : kSigns) {
                const QString where = " FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID JOIN WYST_ISBN ON WIS_OPIS_ID = OPIS_ID "
                                      "JOIN KAT_ISBN ON KIS_ID = WIS_KIS_ID WHERE WST_ZST_ID = " + statement + " AND KIS_TEKST = '"
                                      + QString::fromUtf8(r.isbn) + "'";
                QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL" + where), QString::fromUtf8(*r.saved ? r.saved : r.title));
                const QStringList fields = m_bank->scalar("SELECT OPIS_DANE" + where).split("\r\n");
                QVERIFY2(fields.contains("500  a" + QString::fromUtf8(r.note)), qPrintable(fields.join('\n')));
            }
        };
        check(LastStatement());

        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        Z3950TestServer server;
        QVERIFY(server.StartZebra(work.path()));
        CZ3950Client client(CZ3950Client::NationalLibrary);
        QCOMPARE(client.Connect(server.Host("Default")), 0);
        QList<QStringList> records;
        for (const SignsRecord& r : kSigns) {
            Z3950Search search;
            Z3950Query::Build(Z3950Query::Isbn, QString::fromUtf8(r.isbn), QStringLiteral("Biblioteka Narodowa"), search);
            QCOMPARE(client.Search(search.nationalQuery), 1);
            const std::optional<QString> record = client.Record(0);
            QVERIFY(record);
            CMarcRecordConverter converter;
            converter.Convert(*record);
            records << converter.RecordLines();
        }
        const CZ3950Saver::Result saved = CZ3950Saver().Save(records, true, QStringLiteral("ISBN"));
        QCOMPARE(saved.saved, count);
        check(QString::number(saved.statementId));
    }

    // A record in UTF-8 whose leader/09 is blank is read as UTF-8 when its bytes can be nothing else; the
    // log names it.
    void utf8RecordWithBlankLeader09()
    {
        QTemporaryDir work;
        QFile xml(work.filePath("blank09.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral("<collection xmlns=\"http://www.loc.gov/MARC21/slim\"><record><leader>00000nam  2200000 a 4500</leader>"
                                 "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Przedwiośnie – Żółw</subfield>"
                                 "</datafield></record></collection>\n")
                      .toUtf8());
        xml.close();
        const QString file = work.filePath("blank09.mrc");
        QVERIFY(Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()}, work.path(), file));
        QFile log(VeyPaths::LogFolder() + "/vey.log");
        const qint64 logBefore = log.exists() ? log.size() : 0;
        QCOMPARE(RunCommand(file), QStringList{"Zapisano opisy do banku: 1 z 1."});
        QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID WHERE WST_ZST_ID = " + LastStatement()),
                 QStringLiteral("Przedwiośnie – Żółw"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(logBefore);
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains("Import ISO 2709: rekord nr 1 odczytano jako UTF-8, choć pozycja 09 etykiety wskazuje MARC-8."));
    }

    // Records whose leader says MARC-8 but whose letters were written in Windows 1250 by the program
    // that made the file: MARC-8 cannot read them; they are read in Windows 1250 and named.
    void cp1250RecordWithBlankLeader09()
    {
        // Written by hand: a record of ASCII whose title takes the letters in their Windows 1250 bytes.
        const QString path = WriteCase("cp1250.mrc", HandRecord("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1") + HandRecord("Bez liter"));
        QVERIFY(!path.isEmpty());
        // Every record with letters outside ASCII read so, by its words: the file is as such programs write it,
        // nothing to check.
        QCOMPARE(RunCommand(path), QStringList{"Zapisano opisy do banku: 2 z 2."});
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                "WHERE WST_ZST_ID = " + LastStatement()),
                 QStringLiteral("Zażółć gęślą jaźń|Bez liter"));
    }

    // Records whose leader/09 does not hold are read in the page of the file: records of Windows 1250, DOS
    // 852 and ISO-8859-2 whose letters MARC-8 has codes for too (but no combining mark), UTF-8 under a blank
    // leader/09; a record that reads as text in more than one page is named with the reading taken, and
    // one that reads as text in none is refused by name.
    void recordsReadByWhatTheirBytesAre_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("message");
        const char* const cp1250[] = {"Łąka", "Wrocław", "Gdańsk", "Ósmy cud", "Poznań", "Pięć ćwiczeń", "Kraków"};
        QByteArray bytes;
        QStringList titles;
        for (const char* title : cp1250) {
            bytes += HandRecord(Encoded(title, "windows-1250"));
            titles << QString::fromUtf8(title);
        }
        const QString ambiguous = "Bajty niektórych rekordów można odczytać w więcej niż jednej stronie kodowej; odczytano je tak, jak "
                                  "podano. Sprawdź litery w tych opisach.\nRekordy nr: ";
        const auto despite = [](const QString& page, const QString& records) {
            return QStringLiteral("Rekordy zapisane w stronie kodowej %1, choć etykieta wskazuje MARC-8, odczytano jako %1. Sprawdź te "
                                  "opisy.\nRekordy nr: %2.").arg(page, records);
        };
        // The same of every record of the file with letters outside ASCII, said once where the label says UTF-8;
        // under a blank leader/09 (MARC-8), as programs writing their own page leave it, nothing is said.
        const auto allDespite = [](const QString& page, const QString& declared = QStringLiteral("MARC-8")) {
            return declared == QStringLiteral("MARC-8")
                       ? QString()
                       : QStringLiteral("\nWszystkie rekordy zapisano w stronie kodowej %1, choć etykiety wskazują %2; odczytano je jako "
                                        "%1. Sprawdź te opisy.").arg(page, declared);
        };
        // The file is one source: Windows 1250 reads every record, ISO-8859-2 all of them too ("Łška"), MARC-8
        // "Wrocław" as "Wrocđaw", DOS 852 "Ósmy" as "Ësmy": readings that are no words, so no record is named.
        QTest::newRow("Windows 1250") << bytes << titles.join('|')
                                      << "Zapisano opisy do banku: 7 z 7.";
        QTest::newRow("DOS 852") << HandRecord(Encoded("Zażółć gęślą jaźń", "IBM852")) + HandRecord(Encoded("Łódź", "IBM852"))
                                 << "Zażółć gęślą jaźń|Łódź"
                                 << "Zapisano opisy do banku: 2 z 2." + allDespite("DOS 852");
        QTest::newRow("UTF-8") << HandRecord(QByteArray("Łąka – Gdańsk")) + HandRecord(QByteArray("Ósmy cud")) << "Łąka – Gdańsk|Ósmy cud"
                               << "Zapisano opisy do banku: 2 z 2.";
        // MARC-8 itself, read as the leader says and not named: its letters decide it (no other page's letters
        // come near: "Zaçzâoąâc", "Ąâodâz").
        QTest::newRow("MARC-8") << HandRecord("Za\xE7z\xE2o\xB1\xE2" "c g\xF1" "e\xE2sl\xF1" "a ja\xE2z\xE2n")
                                       + HandRecord("\xA1\xE2od\xE2z i Krak\xE2ow")
                                << "Zażółć gęślą jaźń|Łódź i Kraków" << "Zapisano opisy do banku: 2 z 2.";
        // Control bytes are no text in any page: refused, the record after it saved.
        QTest::newRow("no page") << HandRecord(Encoded("Łąka", "windows-1250") + "\x01\x02") + HandRecord("Bez liter") << "Bez liter"
                                 << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\nBajty niektórych rekordów nie są "
                                    "tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, Windows 1250, ISO-8859-2, DOS 852, "
                                    "Mazovia); tych rekordów nie zapisano.\nRekordy nr: 1.";
        // A control byte without any letter outside ASCII: no text in any page either, refused (YAZ would drop it).
        QTest::newRow("control byte, no letter") << HandRecord("Bez\x01liter") + HandRecord("Bez liter") << "Bez liter"
                                                 << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\nBajty niektórych "
                                                    "rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, "
                                                    "Windows 1250, ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\nRekordy nr: 1.";
        // Files of several records: MARC-8 records are read as their leader says even where another page
        // reads their bytes as letters too, and named where that page's letters are about as usual; records of other pages under a blank leader/09 are read in the
        // page of the file; a record whose leader/09 says UTF-8 but whose bytes are of a one-byte page is
        // read in that page (its structure is sound), named.
        const auto marc8 = [](const char* utf8) {
            return CodePageCases::Run("yaz-iconv", {"-f", "utf-8", "-t", "marc8"},
                                      QString::fromUtf8(utf8).normalized(QString::NormalizationForm_D).toUtf8());
        };
        QTest::newRow("MARC-8") << HandRecord(marc8("Dům u řeky")) + HandRecord(marc8("Où êtes-vous, François"))
                                       + HandRecord(marc8("Lietuvių kalba")) + HandRecord(marc8("Voĭna i mir"))
                                << "Dům u řeky|O? ?tes-vous, François|Lietuvi? kalba|Vo?na i mir"
                                << "Zapisano opisy do banku: 4 z 4.\n" + ambiguous
                                       + "2 – MARC-8 „Où êtes-vous, François” (możliwy też odczyt: "
                                         "Windows 1250 „Oáu ăetes-vous, Franđcois”, ISO-8859-2 „Oáu ăetes-vous, Franđcois”); 3 – MARC-8 "
                                         "„Lietuvių kalba” (możliwy też odczyt: Windows 1250 „Lietuvińu kalba”, ISO-8859-2 „Lietuvińu "
                                         "kalba”); 4 – MARC-8 „Voĭna i mir” (możliwy też odczyt: Windows 1250 „Voćina i mir”, ISO-8859-2 "
                                         "„Voćina i mir”).\nZnaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: "
                                         "3).\nRekordy nr: 2, 3, 4.";
        // A record of MARC-8 without a combining mark ("Đakovo", which Windows 1250 reads as "Łakovo") in a file
        // whose other MARC-8 record's marks make letters: the blank leader/09 holds, and the record, whose own
        // bytes decide nothing, is named with the other readings whatever the other record proves.
        QTest::newRow("MARC-8 without marks")
            << HandRecord(marc8("Đakovo")) + HandRecord(marc8("Dům u řeky")) << "Đakovo|Dům u řeky"
            << "Zapisano opisy do banku: 2 z 2.\n" + ambiguous
                   + "1 – MARC-8 „Đakovo” (możliwy też odczyt: Windows 1250 „Łakovo”, ISO-8859-2 „Łakovo”, DOS 852 „úakovo”, Mazovia "
                     "„Óakovo”).";
        QTest::newRow("Windows 1250 under leader/09 a")
            << HandRecord(Encoded("Zażółć gęślą jaźń", "windows-1250"), 'a') + HandRecord("Bez liter", 'a')
            << "Zażółć gęślą jaźń|Bez liter"
            << "Zapisano opisy do banku: 2 z 2." + allDespite("Windows 1250", "UTF-8");
        // UTF-8 as leader/09 says, its only letter of more than one byte a subscript before a letter.
        QTest::newRow("UTF-8, a subscript") << HandRecord(QByteArray("H\xE2\x82\x82O : a biography of water"), 'a') + HandRecord("Bez liter", 'a')
                                            << "H?O : a biography of water|Bez liter"
                                            << "Zapisano opisy do banku: 2 z 2.\nZnaki spoza strony kodowej Windows 1250 zapisano w banku jako "
                                               "\"?\" (rekordów: 1).\nRekordy nr: 1.";
        QTest::newRow("DOS 852, German and Czech")
            << HandRecord(Encoded("Größe und Übermut", "IBM852")) + HandRecord(Encoded("Dům u řeky", "IBM852"))
            << "Größe und Übermut|Dům u řeky"
            << "Zapisano opisy do banku: 2 z 2." + allDespite("DOS 852");
        // MARC-8 that its marks prove beside a record of Windows 1250 that MARC-8 cannot read: only that
        // record is read in another page than its leader/09's, named by its number; the MARC-8 record, which
        // the page of that other record reads too, is named with both readings.
        const QByteArray river = marc8("Dům u řeky");
        QTest::newRow("MARC-8 and one record of Windows 1250")
            << HandRecord(river) + HandRecord(Encoded("Zażółć gęślą jaźń", "windows-1250")) << "Dům u řeky|Zażółć gęślą jaźń"
            << "Zapisano opisy do banku: 2 z 2.\n" + despite("Windows 1250", "2");
    }
    void recordsReadByWhatTheirBytesAre()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, titles);
        QFETCH(QString, message);
        const QString path = WriteCase("pages.mrc", bytes);
        QVERIFY(!path.isEmpty());
        const QStringList messages = RunCommand(path);
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                "WHERE WST_ZST_ID = " + LastStatement()),
                 titles);
        QCOMPARE(messages.join('|'), message);
    }

    // Records that read validly in more than one page: before the save the user is asked for the page the
    // file is read in, the records named; the file recognised keeps leader/09's MARC-8 while the bytes read
    // validly in it and a record in the page of the file while that page reads it; a page chosen reads the
    // file again in it.
    void pageChosenBeforeTheSave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("message");
        // The text of the bytes in a page as YAZ and iconv read them, composed; as the bank keeps it.
        const auto text = [](const QByteArray& bytes, const char* page) {
            return QString::fromUtf8(QByteArray(page) == "marc8" ? CodePageCases::Run("yaz-iconv", {"-f", "marc8", "-t", "utf-8"}, bytes)
                                                                 : CodePageCases::Run("iconv", {"-f", page, "-t", "UTF-8"}, bytes))
                .normalized(QString::NormalizationForm_C);
        };
        const auto read = [&text](const QByteArray& bytes, const char* page) { return CodePageCases::Kept(text(bytes, page)); };
        const auto marc8 = [](const char* utf8) {
            return CodePageCases::Run("yaz-iconv", {"-f", "utf-8", "-t", "marc8"},
                                      QString::fromUtf8(utf8).normalized(QString::NormalizationForm_D).toUtf8());
        };
        const QString ambiguous = "Bajty niektórych rekordów można odczytać w więcej niż jednej stronie kodowej; odczytano je tak, jak "
                                  "podano. Sprawdź litery w tych opisach.\nRekordy nr: ";
        const QString question = ambiguous + "%1.|strona kodowa:";
        const QString saved = "Zapisano opisy do banku: %1.";

        // Polish in ISO-8859-2 that MARC-8 reads too ("Miœ", no word): read in ISO-8859-2, its words Polish; nothing asked.
        const QByteArray silesia = Encoded("Biblioteka Śląska", "ISO-8859-2"), bear = Encoded("Miś", "ISO-8859-2");
        QTest::newRow("ISO-8859-2 as leader/09 says") << HandRecord(silesia) + HandRecord(bear) << 0
                                                      << read(silesia, "ISO-8859-2") + "|" + read(bear, "ISO-8859-2") << QString()
                                                      << saved.arg("2 z 2");
        QTest::newRow("ISO-8859-2 chosen") << HandRecord(silesia) + HandRecord(bear) << int(ImportCodePage::Iso88592)
                                           << read(silesia, "ISO-8859-2") + "|" + read(bear, "ISO-8859-2") << QString()
                                           << saved.arg("2 z 2");
        // Czech beside Polish, both in ISO-8859-2: the file's page reads both ("Hašek", not the Windows 1250
        // "Haąek"); the record is named with the other reading.
        const QByteArray hasek = Encoded("Hašek", "ISO-8859-2"), gorge = Encoded("Wąwóz", "ISO-8859-2");
        QTest::newRow("Czech beside Polish, ISO-8859-2")
            << HandRecord(hasek) + HandRecord(gorge) << 0 << read(hasek, "ISO-8859-2") + "|" + read(gorge, "ISO-8859-2")
            << QString() << saved.arg("2 z 2");
        // Czech alone: a guess between the two pages, named; the page chosen reads it.
        QTest::newRow("Czech alone, chosen") << HandRecord(hasek) << int(ImportCodePage::Iso88592) << read(hasek, "ISO-8859-2")
                                             << QString()
                                             << saved.arg("1 z 1");
        // MARC-8 without a combining mark ("Đakovo") alone: MARC-8 as leader/09 says, not Windows 1250's "Łakovo".
        const QByteArray dakovo = marc8("Đakovo");
        const QString dakovoNames = QStringLiteral("MARC-8 „%1” (możliwy też odczyt: Windows 1250 „%2”, ISO-8859-2 „%3”, DOS 852 „%4”, "
                                                   "Mazovia „%5”)")
                                        .arg(text(dakovo, "marc8"), text(dakovo, "CP1250"), text(dakovo, "ISO-8859-2"), text(dakovo, "CP852"),
                                             CodePageCases::MazoviaText(dakovo));
        QTest::newRow("MARC-8 without marks alone") << HandRecord(dakovo) << 0 << read(dakovo, "marc8")
                                                    << question.arg("1 – " + dakovoNames)
                                                    << saved.arg("1 z 1") + "\n" + ambiguous + "1 – " + dakovoNames + ".";
        // A Hungarian name of Windows 1250 whose "á" before a letter MARC-8 reads as a mark making a letter of
        // no language of a catalogue ("Sǹdor"), beside a Polish name without a mark ("Wrocđaw"): MARC-8 as
        // leader/09 says, both named with the Windows 1250 reading, which the page chosen reads.
        const QByteArray sandor = Encoded("Sándor", "windows-1250"), wroclaw = Encoded("Wrocław", "windows-1250");
        QTest::newRow("Hungarian and Polish of Windows 1250 as MARC-8")
            << HandRecord(sandor) + HandRecord(wroclaw) << 0 << "Sándor|Wrocław" << QString() << saved.arg("2 z 2");
        QTest::newRow("Hungarian and Polish of Windows 1250, chosen")
            << HandRecord(sandor) + HandRecord(wroclaw) << int(ImportCodePage::Cp1250) << "Sándor|Wrocław" << QString()
            << saved.arg("2 z 2");
        // Records MARC-8 cannot read outnumber those whose marks prove it: the file's blank leaders do not
        // hold, and a name that needs no mark is read in the page that reads it alone ("Stanisąaw"), named with
        // its MARC-8 reading, also a record of MARC-8 that the file's page reads otherwise. MARC-8 chosen
        // reads every record it can; the others are read in their own page, named after the save.
        const QByteArray cracow = marc8("Kraków"), lem = marc8("Lem, Stanisław");
        const QByteArray mixed = HandRecord(cracow) + HandRecord(Encoded("Zażółć gęślą jaźń", "windows-1250"))
                                 + HandRecord(Encoded("Gęślą jaźń", "windows-1250")) + HandRecord(lem);
        const QString cp1250Records = "\nRekordy zapisane w stronie kodowej Windows 1250, choć etykieta wskazuje MARC-8, odczytano jako "
                                      "Windows 1250. Sprawdź te opisy.\nRekordy nr: 2, 3.";
        QTest::newRow("MARC-8 names overruled, named") << mixed << 0 << "Kraków|Zażółć gęślą jaźń|Gęślą jaźń|Lem, Stanisław" << QString()
                                                       << saved.arg("4 z 4") + cp1250Records;
        QTest::newRow("MARC-8 names overruled, MARC-8 chosen") << mixed << int(ImportCodePage::Marc8)
                                                               << "Kraków|Zażółć gęślą jaźń|Gęślą jaźń|Lem, Stanisław" << QString()
                                                               << saved.arg("4 z 4") + cp1250Records;
    }
    void pageChosenBeforeTheSave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, page);
        QFETCH(QString, titles);
        QFETCH(QString, question);
        QFETCH(QString, message);
        const QString path = WriteCase("chosen.mrc", bytes);
        QVERIFY(!path.isEmpty());
        m_command.pageAnswer = page;
        const QStringList messages = RunCommand(path);
        m_command.pageAnswer = 0;
        QCOMPARE(m_command.pageNotes.join('|'), question);
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                "WHERE WST_ZST_ID = " + LastStatement()),
                 titles);
        QCOMPARE(messages.join('|'), message);
    }

    // A file of one record in each page and language, leader/09 "a" for UTF-8 and blank for the others, as
    // programs write them: the title is saved with its own letters ("?" only for a letter Windows 1250
    // cannot hold), as iconv and YAZ read the bytes.
    void recordOfEachPage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        for (const CodePageCases::Case& c : CodePageCases::Cases())
            QTest::newRow(c.name) << HandRecord(CodePageCases::Bytes(c), QByteArray(c.page) == "UTF-8" ? 'a' : ' ')
                                  << CodePageCases::Kept(CodePageCases::Read(c));
    }
    void recordOfEachPage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        const QString path = WriteCase("page.mrc", bytes);
        QVERIFY(!path.isEmpty());
        const QStringList messages = RunCommand(path);
        QVERIFY2(messages.value(0).startsWith("Zapisano opisy do banku: 1 z 1."), qPrintable(messages.join('|')));
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                "WHERE WST_ZST_ID = " + LastStatement()),
                 title);
    }

    // The second indicator of 245 (the characters the filing skips) comes in with the title.
    void titleIndicatorKept()
    {
        const QString path = WriteCase("skip.mrc", HandRecord("The C++ book", ' ', "14"));
        QVERIFY(!path.isEmpty());
        QCOMPARE(RunCommand(path), QStringList{"Zapisano opisy do banku: 1 z 1."});
        const QString where = " FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID WHERE WST_ZST_ID = " + LastStatement();
        QVERIFY2(m_bank->scalar("SELECT OPIS_DANE" + where).contains("\r\n245 4aThe C++ book\r\n"),
                 qPrintable(m_bank->scalar("SELECT OPIS_DANE" + where)));
    }

    // A record longer than the five digits of its length can say, and one whose directory is broken, are
    // named with the reason.
    void damagedRecordsNamedWithTheReason()
    {
        QByteArray broken = HandRecord("Drugi");
        broken.replace(24 + 12 + 3, 4, "0099"); // the length of 245 in the directory
        const QString path = WriteCase("reasons.mrc", HandRecord(QByteArray(100000, 'x')) + broken + HandRecord("Trzeci"));
        QVERIFY(!path.isEmpty());
        QCOMPARE(RunCommand(path), QStringList{"Zapisano opisy do banku: 1 z 3.\nNie zapisano rekordów nr: 1, 2.\n"
                                               "Rekordy dłuższe niż 99 999 bajtów (więcej, niż zapisuje etykieta rekordu ISO 2709).\n"
                                               "Rekordy nr: 1.\nRekordy uszkodzone: ich etykieta lub katalog pól nie zgadza się z "
                                               "zawartością.\nRekordy nr: 2."});
    }

    // A record whose leader does not agree with its directory is not saved but named; the fill that
    // programs leave between and after records is no record.
    void damagedRecordsAndFill_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("saved");
        // Listing the rows (-datatags, which dealing them out to shares asks for) runs before initTestCase has
        // read the records: blanks stand in for them there.
        const QList<QByteArray> records = m_records.size() == 3 ? m_records : QList<QByteArray>(3, QByteArray(64, ' '));
        QByteArray baseMoved = records.at(0);
        const int base = baseMoved.mid(12, 5).toInt();
        baseMoved.replace(12, 5, QByteArray::number(base + 1).rightJustified(5, '0'));
        QByteArray lengthShort = records.at(0);
        const int first = lengthShort.mid(24 + 3, 4).toInt(); // the first field's length in the directory
        lengthShort.replace(24 + 3, 4, QByteArray::number(first - 2).rightJustified(4, '0'));
        QByteArray tagTerminator = records.at(0);
        tagTerminator[24 + 12 + 1] = '\x1D'; // the second field's tag
        QByteArray leaderNul = records.at(0);
        leaderNul[18] = '\0';
        QByteArray longCodes = records.at(0);
        longCodes[11] = '9'; // subfield codes of eight characters
        const QByteArray two = records.at(0) + records.at(1);
        QByteArray lengthOverNext = records.at(0); // its length takes the next record in as well
        lengthOverNext.replace(0, 5, QByteArray::number(records.at(0).size() + records.at(1).size()).rightJustified(5, '0'));
        QTest::newRow("base address moved") << records.at(1) + baseMoved + records.at(1)
                                            << "Zapisano opisy do banku: 2 z 3.\nNie zapisano rekordów nr: 2.\n" + Broken("2") << 2;
        QTest::newRow("field length short") << lengthShort + records.at(1)
                                            << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\n" + Broken("1") << 1;
        QTest::newRow("record terminator in a tag") << tagTerminator + records.at(1)
                                                    << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\n" + Broken("1") << 1;
        QTest::newRow("NUL in the leader") << leaderNul + records.at(1)
                                           << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\n" + Broken("1") << 1;
        QTest::newRow("subfield codes longer than one") << longCodes + records.at(1)
                                                        << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\n" + Broken("1") << 1;
        QTest::newRow("length over the next record") << lengthOverNext + records.at(1)
                                                     << "Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 1.\n" + Broken("1") << 1;
        // The first record's length ends on the second's terminator, and the second's own length is wrong:
        // both are counted and named, the third is read.
        QByteArray secondLengthWrong = records.at(1);
        secondLengthWrong.replace(0, 5, QByteArray::number(records.at(1).size() + 7).rightJustified(5, '0'));
        QTest::newRow("damaged record behind a length over it")
            << lengthOverNext + secondLengthWrong + records.at(0)
            << "Zapisano opisy do banku: 1 z 3.\nNie zapisano rekordów nr: 1, 2.\n" + Broken("1, 2") << 1;
        QTest::newRow("terminators and NUL after the last") << two + QByteArray("\x1D\x1D\0", 3)
                                                            << "Zapisano opisy do banku: 2 z 2." << 2;
        QTest::newRow("line ends and the DOS end mark") << records.at(0) + "\r\n" + records.at(1) + "\r\n\x1A"
                                                        << "Zapisano opisy do banku: 2 z 2." << 2;
        // Files saved by an editor and joined: a byte-order mark at the start and between records.
        const QByteArray mark("\xEF\xBB\xBF");
        QTest::newRow("byte-order mark at the start") << mark + two << "Zapisano opisy do banku: 2 z 2." << 2;
        QTest::newRow("byte-order marks between records") << mark + records.at(0) + "\r\n" + mark + records.at(1) + mark
                                                          << "Zapisano opisy do banku: 2 z 2." << 2;
    }
    void damagedRecordsAndFill()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(int, saved);
        const QString path = WriteCase("case.mrc", bytes);
        QVERIFY(!path.isEmpty());
        QCOMPARE(RunCommand(path), QStringList{message});
        const QString statement = LastStatement();
        // The statement's notes count the descriptions saved.
        QCOMPARE(m_bank->scalar("SELECT ZST_UWAGI FROM ZESTAW WHERE ZST_ID = " + statement),
                 QStringLiteral("Zaimportowanych opisów: ") + QString::number(saved));
        // Only whole descriptions came in: each has its title and a fixed-length field without delimiters.
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM WYST_ZST JOIN OPIS ON OPIS_ID = WST_OPIS_ID WHERE WST_ZST_ID = " + statement
                                + " AND (coalesce(OPIS_TYTUL, '') = '' OR strpos(OPIS_DANE, chr(31)) > 0)"),
                 QString("0"));
    }

    // A file without any record, empty or of fill only, is told as the MARC text import tells it; no
    // statement is made.
    void fileWithoutRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0 bytes") << QByteArray();
        QTest::newRow("fill only") << QByteArray("\r\n \0\x1D\x1A", 7);
        QTest::newRow("a byte-order mark only") << QByteArray("\xEF\xBB\xBF\r\n");
    }
    void fileWithoutRecords()
    {
        QFETCH(QByteArray, bytes);
        const QString path = WriteCase("empty.mrc", bytes);
        QVERIFY(!path.isEmpty());
        const QString statements = m_bank->scalar("SELECT count(*) FROM ZESTAW");
        QCOMPARE(RunCommand(path), QStringList{"Nieprawidłowy format danych!"});
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW"), statements);
    }

    // The question of the page answered with "Anuluj": nothing is saved, no statement is left, no box follows.
    // Answered with a page after the file lost its records: the file is told as it is, nothing saved.
    void pageQuestionCancelledOrFileChanged()
    {
        // A surname that no word list holds ("Brušwicz", which Windows 1250 reads "Bruąwicz"): its words do not decide.
        const QString path = WriteCase("asked.mrc", HandRecord(Encoded("Brušwicz", "ISO-8859-2")));
        QVERIFY(!path.isEmpty());
        const QString statements = m_bank->scalar("SELECT count(*) FROM ZESTAW");
        m_command.cancel = true;
        QCOMPARE(RunCommand(path), QStringList());
        m_command.cancel = false;
        QCOMPARE(m_command.pageNotes.size(), 1);
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW"), statements);
        m_command.pageAnswer = int(ImportCodePage::Iso88592);
        m_command.whileAsked = [path] {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        };
        const QStringList messages = RunCommand(path);
        m_command.whileAsked = {};
        m_command.pageAnswer = 0;
        QCOMPARE(m_command.pageNotes.size(), 1);
        QCOMPARE(messages, QStringList{"Nieprawidłowy format danych!"});
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW"), statements);
    }

    // Genuine MARC-8 of a catalogue under a blank leader/09: titles that open with an inverted mark or hold a
    // flat ("¡Hola!", "¿Qué tal?", "B♭"), beside Polish ones with marks and names whose letters need none
    // ("Lem, Stanisław"). Every record comes in as YAZ reads it, through the command and through the Z39.50
    // client and saver (Zebra serving the file's bytes). The records whose own bytes another page reads as
    // text with other letters about as usual ("ĆHola!") are named, whatever the other records prove; "Kraków",
    // whose marks make letters no other reading comes near, is not, nor "Lem, Stanisław", whose words are words
    // where ISO-8859-2's "Stanisąaw" is none.
    void genuineMarc8ThroughFileAndServer()
    {
        const char* const titles[] = {"¡Hola! : curso de español", "¿Qué tal? : rozmówki", "Nocturne in B♭ minor", "Kraków",
                                      "Lem, Stanisław", "Miłosz, Czesław"};
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath("records"));
        QByteArray bytes;
        QStringList read;
        for (const char* title : titles) {
            const QByteArray marc8 = CodePageCases::Run("yaz-iconv", {"-f", "utf-8", "-t", "marc8"},
                                                        QString::fromUtf8(title).normalized(QString::NormalizationForm_D).toUtf8());
            bytes += CodePageCases::IsoRecord({{"001", "m8"}, {"245", "00\x1F" "a" + marc8 + " zbiorhola"}});
            read << CodePageCases::Kept(QString::fromUtf8(CodePageCases::Run("yaz-iconv", {"-f", "marc8", "-t", "utf-8"}, marc8))) + " zbiorhola";
        }
        const QString file = work.filePath("records/hola.mrc8");
        QVERIFY(!WriteCase("hola.mrc8", bytes).isEmpty() && QFile::copy(m_dir.filePath("hola.mrc8"), file));
        const auto titlesOf = [this](const QString& statement) {
            QStringList saved = m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|') FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                               "WHERE WST_ZST_ID = " + statement).split('|');
            saved.sort();
            return saved.join('|');
        };
        read.sort();
        const QStringList messages = RunCommand(file);
        QCOMPARE(m_command.pageNotes.size(), 1);
        const QString asked = m_command.pageNotes.value(0);
        for (const char* record : {"1 – MARC-8 „¡Hola! : curso de español zbiorhola”", "2 – MARC-8 „¿Qué tal? : rozmówki zbiorhola”", "3 – MARC-8 „Nocturne in B♭ minor zbiorhola”"})
            QVERIFY2(asked.contains(QString::fromUtf8(record)), qPrintable(asked));
        // "Stanisław" and "Czesław" are words, ISO-8859-2's "Stanisąaw" and "Czesąaw" none: not named.
        for (const char* record : {"4 – ", "5 – ", "6 – "})
            QVERIFY2(!asked.contains(QString::fromUtf8(record)), qPrintable(asked));
        QVERIFY2(messages.value(0).startsWith("Zapisano opisy do banku: 6 z 6.\n") && messages.value(0).contains("\nZnaki spoza strony kodowej Windows 1250"),
                 qPrintable(messages.join('|')));
        QCOMPARE(titlesOf(LastStatement()), read.join('|'));

        if (!Z3950TestServer::ZebraInstalled())
            QSKIP("Zebra (idzebra-2.0) is not installed");
        Z3950TestServer server;
        QVERIFY(server.StartZebra(work.path()));
        Z3950Search search;
        Z3950Query::Build(Z3950Query::Title, QStringLiteral("zbiorhola"), QStringLiteral("Biblioteka Narodowa"), search);
        CZ3950Client client(CZ3950Client::NationalLibrary);
        QCOMPARE(client.Connect(server.Host("Default")), 0);
        QCOMPARE(client.Search(search.nationalQuery), 6);
        QList<QStringList> records;
        for (int r = 0; r < 6; ++r) {
            const std::optional<QString> record = client.Record(r);
            QVERIFY(record);
            const auto reading = ImportCodePage::ReadingOfRecord(*record);
            const bool named = r < 3;
            QVERIFY2(named == bool(reading), qPrintable(*record));
            QVERIFY2(!named || (reading->page == ImportCodePage::Marc8 && RecordReading::Named(*reading, ImportCodePage::Marc8)),
                     qPrintable(*record));
            CMarcRecordConverter converter;
            converter.Convert(*record);
            records << converter.RecordLines();
        }
        const CZ3950Saver::Result saved = CZ3950Saver().Save(records, true, QStringLiteral("Tytuł"));
        QCOMPARE(saved.saved, 6);
        QCOMPARE(titlesOf(QString::number(saved.statementId)), read.join('|'));
    }

    // Through the ISO 2709 command and the Z39.50 save alike: characters outside the bank's code page are
    // written as "?" and their record named; a heading longer than the bank holds refuses its record; a
    // "+" that ends a subject's part is the value's own.
    void engineNamesRecordsThroughFileAndServer()
    {
        const QString longName = ("Długi, " + QString(200, QChar(u'ż'))).left(116);
        QTemporaryDir work;
        QFile xml(work.filePath("named.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral("<collection xmlns=\"http://www.loc.gov/MARC21/slim\">"
                                 "<record><leader>00000nam a2200000 a 4500</leader>"
                                 "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Ελλάδα i Россия</subfield></datafield>"
                                 "<datafield tag=\"650\" ind1=\" \" ind2=\"4\"><subfield code=\"a\">Języki programowania</subfield>"
                                 "<subfield code=\"x\">C++</subfield><subfield code=\"v\">podręczniki</subfield></datafield></record>"
                                 "<record><leader>00000nam a2200000 a 4500</leader>"
                                 "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">%1</subfield></datafield>"
                                 "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Długi autor</subfield></datafield>"
                                 "</record></collection>\n")
                      .arg(longName)
                      .toUtf8());
        xml.close();
        const QString file = work.filePath("named.mrc");
        QVERIFY(Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()}, work.path(), file));
        const QString refusal = QStringLiteral("Hasło lub tytuł serii może mieć najwyżej 100 znaków; \"%1\" ma ich 116. "
                                               "Opisu nie zapisano.").arg(longName);
        const QString note = "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 1.";
        // The command names the refused records in its one closing message.
        QCOMPARE(RunCommand(file), (QStringList{"Zapisano opisy do banku: 1 z 2.\nNie zapisano rekordów nr: 2.\n"
                                                "Hasło lub tytuł serii może mieć najwyżej 100 znaków. Opisów z dłuższymi nie "
                                                "zapisano (opisów: 1).\nRekordy nr: 2.\n" + note}));
        const auto check = [this](const QString& statement) {
            QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|') FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID "
                                    "WHERE WST_ZST_ID = " + statement),
                     QString("?????? i ??????"));
            QCOMPARE(m_bank->scalar("SELECT string_agg(SKL_TEKST, '|') FROM WYST_ZST z JOIN WYST_SKL k ON k.WST_OPIS_ID = z.WST_OPIS_ID "
                                    "JOIN SLOWA_KL ON SKL_ID = k.WST_SKL_ID WHERE z.WST_ZST_ID = " + statement),
                     QString("Języki programowania - C++ - podręczniki"));
        };
        check(LastStatement());
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST LIKE 'Długi, %'"), QString("0"));

        // The same records as the Z39.50 client gives them (the module's line form, in Unicode).
        void* handle = dlopen(VEYIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY(handle);
        auto importFile = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "ImportFile"));
        const QStringList texts = CIso2709Import::SplitRecords(QString::fromUtf8(importFile(QFile::encodeName(file).constData())));
        dlclose(handle);
        QList<QStringList> records;
        for (const QString& text : texts) {
            CMarcRecordConverter converter;
            converter.Convert(text);
            records << converter.RecordLines();
        }
        TestMessageBoxes boxes;
        const CZ3950Saver::Result saved = CZ3950Saver().Save(records, true, QStringLiteral("ISBN"));
        QCOMPARE(saved.saved, 1);
        QCOMPARE(saved.replaced, QList<int>{1});
        QCOMPARE(boxes.texts(), QStringList{refusal});
        QVERIFY(saved.Text().endsWith("\n" + note));
        check(QString::number(saved.statementId));
    }

    // Every record ends saved whole in the command's statement, or named in the closing message as not
    // saved with the server's words (or the lost link), whatever statement fails for which record; the
    // statement's notes count the descriptions it holds, marked while the run is not through every
    // record, also when the link went before its end; a statement that holds nothing is not left.
    void everyRecordAccountedFor_data()
    {
        using S = ImportFaults::Statement;
        QTest::addColumn<int>("statement");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("state");
        for (const ImportFaults::Fault& f : ImportFaults::Table({S::Description, S::NewTerm, S::TermFlags, S::TermLink, S::StatementLink,
                                                                 S::StatementNotes, S::Commit, S::StatementRow},
                                                                kFaultRecords))
            QTest::newRow(qPrintable(ImportFaults::Name(f))) << int(f.statement) << f.record << f.state;
    }
    void everyRecordAccountedFor()
    {
        QFETCH(int, statement);
        QFETCH(int, record);
        QFETCH(QString, state);
        const QString text = FaultRecords();
        QCOMPARE(CIso2709Import::SplitRecords(text).size(), kFaultRecords);
        EmptyBank();
        const auto clear = qScopeGuard([this] { (void)m_bank->exec(ImportFaults::Clear()); });
        QString error;
        QVERIFY2(m_bank->exec(ImportFaults::Install({ImportFaults::Statement(statement), record, state}), &error), qPrintable(error));
        TestMessageBoxes boxes;
        const CIso2709Import::Result result = Save(text);
        (void)m_bank->exec(ImportFaults::Clear());
        const QString told = CIso2709Import::ResultText(result);

        QCOMPARE(result.saved + result.failed.size(), kFaultRecords);
        for (int i = 1; i <= kFaultRecords; ++i) {
            const QString opis = m_bank->scalar(QStringLiteral("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYTUL = '%1'").arg(ImportFaults::Title(i)));
            QVERIFY2(opis.isEmpty() == result.failed.contains(i), qPrintable(QString::number(i) + ":\n" + told));
            if (!opis.isEmpty()) {
                for (const char* link : {"WYST_TYT", "WYST_HOS", "WYST_SKL"})
                    QVERIFY2(m_bank->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE WST_OPIS_ID = %2").arg(QLatin1String(link), opis)).toInt() >= 1,
                             qPrintable(QString::number(i) + " without its " + link));
                if (result.statementId > 0)
                    QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_OPIS_ID = %1 AND WST_ZST_ID = %2")
                                                .arg(opis, QString::number(result.statementId))),
                             QString("1"));
                continue;
            }
            // Named with its reason: the server's words, or the lost link.
            const auto reason = std::find_if(result.refused.cbegin(), result.refused.cend(), [i](const QList<int>& n) { return n.contains(i); });
            QVERIFY2(reason != result.refused.cend(), qPrintable(QString::number(i) + ":\n" + told));
            QVERIFY2(reason.key().contains(state.isEmpty() ? QStringLiteral("połączenie z serwerem") : ImportFaults::RefusalText(state)),
                     qPrintable(reason.key()));
            QStringList numbers;
            for (int n : reason.value())
                numbers << QString::number(n);
            QVERIFY2(told.contains(Import::RecordsWithReason(numbers, reason.key())), qPrintable(told));
        }
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM OPIS").toInt(), result.saved);
        if (result.linkLost)
            QVERIFY(state.isEmpty() && !result.failed.isEmpty());
        if (result.statementId > 0)
            QCOMPARE(m_bank->scalar("SELECT ZST_UWAGI FROM ZESTAW WHERE ZST_ID = " + QString::number(result.statementId)),
                     CIso2709Import::StatementNotes(result.saved, !result.linkLost));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW WHERE NOT EXISTS (SELECT 1 FROM WYST_ZST WHERE WST_ZST_ID = ZST_ID)"),
                 QString("0"));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
    }

    // Every statement a small save sends, made to fail in turn at the server or on the link (counted
    // through a proxy of the server's protocol), through the ISO 2709 command and the Z39.50 save alike:
    // every record ends saved whole in the save's statement or named as not saved with the server's words
    // or the lost link; the counts agree with the bank, and so do the statement's notes (the command);
    // no statement holding nothing stays (one a stopped server kept goes with the next save).
    void everyStatementFaulted_data()
    {
        QTest::addColumn<bool>("z3950");
        QTest::addColumn<int>("kind");
        for (const bool z3950 : {false, true})
            for (const auto& [kind, name] : StatementFaultProxy::Kinds())
                QTest::newRow(qPrintable(QString::fromLatin1(z3950 ? "Z39.50, " : "ISO 2709, ") + QLatin1String(name))) << z3950 << int(kind);
    }
    void everyStatementFaulted()
    {
        QFETCH(bool, z3950);
        QFETCH(int, kind);
        constexpr int kRecords = 3;
        StatementFaultProxy proxy;
        CSQLConnection& app = VeyApp().m_bankConnection;
        const StatementFaultProxy::Route route(proxy, app);
        QVERIFY(route.Opened());
        QStringList records = CIso2709Import::SplitRecords(FaultRecords()).mid(0, kRecords);
        QString text;
        QList<QStringList> lines;
        for (const QString& record : std::as_const(records)) {
            text += record + QChar(0x1D);
            lines << Iso2709Services().convert(record);
        }
        QCOMPARE(CIso2709Import::SplitRecords(text).size(), kRecords);
        // One save: the records saved (from 1), those named with their reason, the statement, whether the
        // link was lost, and the closing text.
        struct Outcome {
            int saved = 0;
            QMap<QString, QList<int>> refused;
            int statementId = 0;
            bool linkLost = false;
            QString told;
        };
        const auto save = [&] {
            Outcome o;
            if (z3950) {
                const CZ3950Saver::Result r = CZ3950Saver().Save(lines, true, QStringLiteral("ISBN"));
                o = {r.saved, r.refused, r.statementId, r.linkLost, r.Text()};
                if (r.saved + r.notSaved.size() != kRecords)
                    o.told += QStringLiteral("\nsaved %1 and not saved %2").arg(QString::number(r.saved), QString::number(r.notSaved.size()));
            } else {
                const CIso2709Import::Result r = Save(text);
                o = {r.saved, r.refused, r.statementId, r.linkLost, CIso2709Import::ResultText(r)};
                if (r.saved + r.failed.size() != kRecords)
                    o.told += QStringLiteral("\nsaved %1 and failed %2").arg(QString::number(r.saved), QString::number(r.failed.size()));
            }
            return o;
        };
        QStringList statements;
        {
            EmptyBank();
            Outcome clean;
            statements = proxy.Counted([&] { clean = save(); });
            QCOMPARE(clean.saved, kRecords);
        }
        QVERIFY(statements.size() > 10);
        const auto attempt = [&](qsizetype at, const QString& refusal, const ImportFaults::Faulted& faulted) {
            EmptyBank();
            TestMessageBoxes boxes;
            Outcome o;
            faulted([&] { o = save(); });
            QStringList wrong;
            if (o.told.contains(QStringLiteral("\nsaved ")))
                wrong << o.told.mid(o.told.lastIndexOf(QStringLiteral("\nsaved ")) + 1);
            int saved = 0;
            for (int i = 1; i <= kRecords; ++i) {
                const QString opis = m_bank->scalar(QStringLiteral("SELECT string_agg(OPIS_ID::text, ',') FROM OPIS WHERE OPIS_TYTUL = '%1'").arg(ImportFaults::Title(i)));
                const auto reason = std::find_if(o.refused.cbegin(), o.refused.cend(), [i](const QList<int>& n) { return n.contains(i); });
                const bool named = reason != o.refused.cend();
                if (opis.contains(QLatin1Char(',')))
                    wrong << QStringLiteral("%1 saved twice").arg(i);
                if (!opis.isEmpty() && named)
                    wrong << QStringLiteral("%1 saved and named as not saved").arg(i);
                if (!opis.isEmpty()) {
                    ++saved;
                    for (const char* link : {"WYST_TYT", "WYST_HOS", "WYST_SKL"})
                        if (m_bank->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE WST_OPIS_ID = %2").arg(QLatin1String(link), opis)).toInt() < 1)
                            wrong << QStringLiteral("%1 without its %2").arg(QString::number(i), QLatin1String(link));
                    if (o.statementId <= 0
                        || m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_OPIS_ID = %1 AND WST_ZST_ID = %2")
                                              .arg(opis, QString::number(o.statementId))) != QLatin1String("1"))
                        wrong << QStringLiteral("%1 without its statement").arg(i);
                } else if (!named) {
                    wrong << QStringLiteral("%1 neither saved nor named").arg(i);
                } else {
                    // The server's words, or the lost link (or none made: the link is the reason then).
                    if (!reason.key().contains(QStringLiteral("połączenie z serwerem")) && !reason.key().contains(QStringLiteral("brak połączenia"))
                        && (refusal.isEmpty() || !reason.key().contains(refusal)))
                        wrong << QStringLiteral("%1 named with the reason: %2").arg(QString::number(i), reason.key());
                    QStringList numbers;
                    for (int n : reason.value())
                        numbers << QString::number(n);
                    if (!o.told.contains(Import::RecordsWithReason(numbers, reason.key())))
                        wrong << QStringLiteral("%1 not named in the closing text").arg(i);
                }
            }
            if (o.saved != saved)
                wrong << QStringLiteral("counted %1, saved %2").arg(QString::number(o.saved), QString::number(saved));
            if (m_bank->scalar("SELECT count(*) FROM OPIS").toInt() != saved)
                wrong << QStringLiteral("other descriptions in the bank");
            // The notes count what the statement holds; a run that lost its link keeps the mark of an
            // unfinished one (so does a run whose last update of them failed, after every record).
            const QString notes = m_bank->scalar("SELECT ZST_UWAGI FROM ZESTAW WHERE ZST_ID = " + QString::number(o.statementId));
            const bool unfinishedRight = notes == CIso2709Import::StatementNotes(saved, false) && (o.linkLost || at == statements.size());
            const bool finishedRight = notes == CIso2709Import::StatementNotes(saved, true) && !o.linkLost;
            if (!z3950 && o.statementId > 0 && !unfinishedRight && !finishedRight)
                wrong << QStringLiteral("the statement's notes: ") + notes;
            if (m_bank->scalar("SELECT count(*) FROM ZESTAW WHERE NOT EXISTS (SELECT 1 FROM WYST_ZST WHERE WST_ZST_ID = ZST_ID)") != QLatin1String("0"))
                wrong << QStringLiteral("a statement holding nothing left");
            // The command names every failure in its closing message alone (the Z39.50 save's engine also
            // tells its own on the way).
            if (!z3950 && !boxes.texts().isEmpty())
                wrong << QStringLiteral("boxes: ") + boxes.texts().join(QStringLiteral(" | "));
            return wrong.isEmpty() ? QString() : wrong.join(QLatin1Char('\n')) + QStringLiteral("\n") + o.told;
        };
        // The next save drops what the stopped server kept.
        ImportFaults::EveryStatementFaulted(proxy, app, statements, StatementFaultProxy::Kind(kind), true, attempt);
    }

    // Another workstation deletes the command's statement while the command saves (its first description
    // saved): the descriptions after it are not kept without their statement; the closing message counts
    // the one saved and names the others with the server's words.
    void statementDeletedMeanwhile()
    {
        EmptyBank();
        const QString file = m_dir.filePath(QStringLiteral("deleted.mrc"));
        QVERIFY(WriteMarcFile(FaultRecordsXml(3), file));
        ImportFaults::StatementDeletedMeanwhile deleting(*m_bank, 0);
        QVERIFY(deleting.ok());
        int statementId = 0;
        std::thread other([&] { statementId = deleting.Delete(); });
        const QStringList told = RunCommand(file);
        other.join();
        QVERIFY(statementId > 0);
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|') FROM OPIS"), ImportFaults::Title(1));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW"), QStringLiteral("0"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.last().startsWith(QStringLiteral("Zapisano opisy do banku: 1 z 3.\nNie zapisano rekordów nr: 2, 3.\n"
                                                       "Rekordy nr 2, 3: serwer banku nie przyjął opisu (")),
                 qPrintable(told.join(" | ")));
        QVERIFY2(told.last().contains(QStringLiteral("fk_wyst_zst_zestaw")), qPrintable(told.last()));
    }

    // The command run again on a file whose import lost its link: the records that run saved (its
    // statement holds them) are named before anything is saved, and left out at the user's word, or saved
    // again as new descriptions; its statement's notes count what it holds. A run through every record
    // is not asked about.
    void runAgainAfterALostLink()
    {
        const QString text = FaultRecords();
        EmptyBank();
        const auto clear = qScopeGuard([this] { (void)m_bank->exec(ImportFaults::Clear()); });
        QVERIFY(m_bank->exec(ImportFaults::Install({ImportFaults::Statement::Description, 3, QString()})));
        const CIso2709Import::Result lost = Save(text);
        QVERIFY(m_bank->exec(ImportFaults::Clear()));
        QVERIFY(lost.linkLost);
        QCOMPARE(lost.saved, 2);
        const QString first = m_bank->scalar("SELECT ZST_NAZWA FROM ZESTAW");
        QCOMPARE(m_bank->scalar("SELECT ZST_UWAGI FROM ZESTAW"), QString("Zaimportowanych opisów: 2 (import niedokończony)"));

        QList<CIso2709Import::SavedBefore> asked;
        const CIso2709Import::Result again = Save(text, [&asked](const CIso2709Import::SavedBefore& saved) {
            asked << saved;
            return true;
        });
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().records, (QList<int>{1, 2}));
        QCOMPARE(asked.first().statements, QStringList{first});
        QCOMPARE(CIso2709Import::SavedBeforeQuestion(asked.first()),
                 QStringLiteral("Opisy niektórych rekordów tego pliku zapisał już do banku import, który nie został dokończony "
                                "(zestawienie: %1). Rekordów: 2.\nRekordy nr: 1, 2.\n\nCzy pominąć te rekordy? Tak: zostaną "
                                "zapisane tylko pozostałe. Nie: zostaną zapisane ponownie, jako nowe opisy.")
                     .arg(first));
        QCOMPARE(again.saved, 3);
        QCOMPARE(again.savedBefore, (QList<int>{1, 2}));
        QCOMPARE(CIso2709Import::ResultText(again),
                 QStringLiteral("Zapisano opisy do banku: 3 z 5.\nPominięto rekordy, których opisy zapisał już niedokończony import "
                                "(zestawienie: %1).\nRekordy nr: 1, 2.")
                     .arg(first));
        QCOMPARE(m_bank->scalar("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_TYTUL) FROM OPIS"),
                 QString("Tytuł q1|Tytuł q2|Tytuł q3|Tytuł q4|Tytuł q5"));
        QCOMPARE(m_bank->scalar("SELECT ZST_UWAGI FROM ZESTAW WHERE ZST_ID = " + QString::number(again.statementId)),
                 QString("Zaimportowanych opisów: 3"));

        // Asked again (the first run stays unfinished), and answered "Nie": saved again, as new descriptions.
        asked.clear();
        const CIso2709Import::Result anew = Save(text, [&asked](const CIso2709Import::SavedBefore& saved) {
            asked << saved;
            return false;
        });
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().records, (QList<int>{1, 2}));
        QCOMPARE(anew.saved, 5);
        QVERIFY(anew.savedBefore.isEmpty());
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM OPIS"), QString("10"));

        // The link lost at the last update of the notes, after every record: they count the descriptions.
        EmptyBank();
        QVERIFY(m_bank->exec("CREATE FUNCTION vey_fault() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                             "IF NEW.ZST_UWAGI NOT LIKE '%niedokończony%' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
                             "RETURN NEW; END $f$; CREATE TRIGGER vey_fault BEFORE UPDATE ON ZESTAW FOR EACH ROW EXECUTE FUNCTION vey_fault()"));
        const CIso2709Import::Result last = Save(text);
        QCOMPARE(last.saved, 5);
        QCOMPARE(m_bank->scalar("SELECT ZST_UWAGI FROM ZESTAW"), QString("Zaimportowanych opisów: 5 (import niedokończony)"));
    }

    // Through the command: the records of the run that lost its link are named in a question before the
    // save, left out (the question's first answer), and named in the closing message.
    void commandNamesRecordsOfARunThatLostItsLink()
    {
        EmptyBank();
        const QString path = WriteCase("again.mrc", m_records.at(0) + m_records.at(1) + m_records.at(0));
        QVERIFY(!path.isEmpty());
        const auto clear = qScopeGuard([this] { (void)m_bank->exec(ImportFaults::Clear()); });
        QVERIFY(m_bank->exec("CREATE FUNCTION vey_fault() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                             "IF NEW.OPIS_TYP = 21 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
                             "RETURN NEW; END $f$; CREATE TRIGGER vey_fault BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION vey_fault()"));
        const QStringList lost = RunCommand(path);
        QVERIFY(m_bank->exec(ImportFaults::Clear()));
        QCOMPARE(lost, QStringList{"Połączenie z serwerem banku opisów zostało przerwane, zapis nie został dokończony.\n"
                                   "Zapisano opisy do banku: 1 z 3.\nNie zapisano rekordów nr: 2, 3.\n"
                                   "Rekordy nr 2, 3: połączenie z serwerem zostało przerwane."});
        const QString first = m_bank->scalar("SELECT ZST_NAZWA FROM ZESTAW");
        const QStringList again = RunCommand(path);
        QCOMPARE(again.size(), 2);
        QVERIFY2(again.first().contains(QStringLiteral("Rekordy nr: 1.")) && again.first().contains(first), qPrintable(again.first()));
        QCOMPARE(again.last(), QStringLiteral("Zapisano opisy do banku: 2 z 3.\nPominięto rekordy, których opisy zapisał już "
                                              "niedokończony import (zestawienie: %1).\nRekordy nr: 1.").arg(first));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM OPIS"), QString("3"));
    }
};

QTEST_MAIN(TestImportIso2709)
#include "tst_import_iso2709.moc"

