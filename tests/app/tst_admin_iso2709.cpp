// The ISO 2709 import into the description bank: the reading module on files written with yaz-marcdump
// (records, their leader line, UTF-8 text, a damaged record), and the command's saving of the records
// into a new bank statement through the import engine, with the outcome of each record.
#include "db/AppContext.h"
#include "app/admin/CIso2709Import.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

namespace {

// The two records differ where the tests look: the leaders carry the type letters "a" and "j",
// which give the document types 11 and 21, and the second has no field 001 and a title with
// letters outside ASCII.
const char* const kMarcXml =
    "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n"
    "<record><leader>00000nam a2200000 a 4500</leader><controlfield tag=\"001\">r1</controlfield>\n"
    "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">Mickiewicz, Adam</subfield></datafield>\n"
    "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Pan Tadeusz</subfield><subfield code=\"c\">Adam Mickiewicz</subfield></datafield>\n"
    "</record>\n"
    "<record><leader>00000njm a2200000 a 4500</leader>\n"
    "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Mazurki – źdźbło</subfield></datafield>\n"
    "</record>\n"
    "</collection>\n";

// The stand-in engine records what the command gives it; "Zapisz" fails for a record without a title.
struct RecordingEngine : IBankImportEngine {
    struct Saved {
        int statement = 0;
        int source = 0;
        int type = 0;
        QStringList lines;
    };
    QList<Saved> saved;
    // Filled by the setters between Reset and Zapisz, which copies it to the list only on success,
    // so a refused record leaves no trace in "saved".
    Saved current;
    bool OpenTables() override { return true; }
    void Reset() override { current = Saved(); current.type = 11; }
    void SetStatement(int id) override { current.statement = id; }
    void SetSourceKind(int kind) override { current.source = kind; }
    void SetDocumentType(int type) override { current.type = type; }
    void ConvertRecord(const QString& line) override { current.lines << line; }
    void BuildRecordText() override {}
    bool Zapisz() override
    {
        if (!current.lines.join('\n').contains("245"))
            return false;
        saved << current;
        return true;
    }
};

// A converter good enough for the test: every line with subfields (after the delimiter 0x1F).
QStringList Lines(const QString& record)
{
    // The leader line has no 0x1F and is dropped here; so is "ERR  |structure", which leaves a
    // damaged record without converted lines.
    QStringList out;
    for (const QString& line : record.split('\n'))
        if (line.contains(QChar(0x1F)))
            out << line;
    return out;
}

} // namespace

class TestAdminIso2709 : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Written once by initTestCase and only read afterwards, by the module test and the saving
    // test.
    QString m_file;

private slots:
    void initTestCase()
    {
        QFile xml(m_dir.filePath("r.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(kMarcXml);
        // Closed before the converter starts, so that the buffered text is on the disk when the
        // other process reads it.
        xml.close();
        QProcess dump;
        dump.start("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()});
        // Also false when yaz-marcdump cannot be started, so a machine without it fails here and
        // not later on an empty file.
        QVERIFY(dump.waitForFinished(30000));
        QByteArray marc = dump.readAllStandardOutput();
        // ISO 2709 ends each record with 0x1D: two of them mean that both records were converted.
        QVERIFY(marc.count(char(0x1D)) == 2);
        // A damaged third record: its length says more than the file holds.
        marc += "99999nam a2200000 a 4500garbage" + QByteArray(1, char(0x1D));
        m_file = m_dir.filePath("r.mrc");
        QFile out(m_file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(marc);
    }

    void moduleReadsTheFile()
    {
        void* handle = dlopen(VEYIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        using ImportFileFn = const char* (*)(const char*);
        auto importFile = reinterpret_cast<ImportFileFn>(dlsym(handle, "ImportFile"));
        // Import is only looked up, to show that the module exports it; the test calls ImportFile
        // alone.
        QVERIFY(importFile && dlsym(handle, "Import"));
        const QString text = QString::fromUtf8(importFile(QFile::encodeName(m_file).constData()));
        const QStringList records = CIso2709Import::SplitRecords(text);
        QCOMPARE(records.size(), 3);
        QVERIFY(records[0].startsWith("LDR  |"));
        // "LDR  |" takes positions 0 to 5, so the leader's position 6, the type letter, lands at
        // 12.
        QCOMPARE(records[0].at(12), QChar('a'));
        // Each subfield after the record's own delimiter.
        QVERIFY(records[0].contains("245 10\x1F" "aPan Tadeusz\x1F" "cAdam Mickiewicz\n"));
        QVERIFY(records[1].contains("Mazurki – źdźbło"));
        QCOMPARE(CIso2709Import::DocumentType(records[0]), 11);
        QCOMPARE(CIso2709Import::DocumentType(records[1]), 21);
        QCOMPARE(records[2], QString("ERR  |structure\n")); // the damaged record is kept as a piece that says why
        // A null pointer would pass as well as an empty text: fromUtf8 turns it into a null
        // QString, which compares equal to an empty one.
        QCOMPARE(QString::fromUtf8(importFile("/nonexistent/file.mrc")), QString());
        dlclose(handle);
    }

    void recordsAndTypes()
    {
        // The terminator after the last record opens no third, empty one. The literal is split
        // because "b" would otherwise be read as a further hex digit of \x1D.
        QCOMPARE(CIso2709Import::SplitRecords("a\x1D" "b\x1D").size(), 2);
        // Text without any terminator still counts as one record.
        QCOMPARE(CIso2709Import::SplitRecords("bez terminatora").size(), 1);
        // Position 12 with "|" in the first 20 characters, else 13; a short record keeps 11.
        QCOMPARE(CIso2709Import::DocumentType("LDR  |00000ncm a2200000 a 4500"), 51);
        // No "|" here, so position 13 decides: the digits fill 0 to 9, "abc" 10 to 12, and "j"
        // gives 21.
        QCOMPARE(CIso2709Import::DocumentType("0123456789abcjx"), 21);
        QCOMPARE(CIso2709Import::DocumentType("LDR  |00000nem"), 81);
        QCOMPARE(CIso2709Import::DocumentType("LDR  |00000ngm"), 31);
        QCOMPARE(CIso2709Import::DocumentType("short"), 11);
        QCOMPARE(CIso2709Import::DocumentType(""), 11);
        // Only the form is checked, since the identifier is made anew for each record, as the
        // saving test shows.
        QVERIFY(QRegularExpression("^001  \\$a[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(CIso2709Import::IdentifierLine())
                    .hasMatch());
    }

    void savedIntoANewStatement()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        void* handle = dlopen(VEYIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY(handle);
        auto importFile = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "ImportFile"));
        const QString text = QString::fromUtf8(importFile(QFile::encodeName(m_file).constData()));
        // The module can go before the saving starts: fromUtf8 has copied its text into a QString.
        dlclose(handle);

        RecordingEngine engine;
        // The engine writes nothing to the database, so the ZESTAW row read below comes from
        // SaveRecords itself.
        const CIso2709Import::Result result = CIso2709Import::SaveRecords(text, &bank.connection(), engine, Lines);
        QVERIFY(result.statementId > 0);
        QCOMPARE(result.records, 3);
        QCOMPARE(result.saved, 2);
        // Failed records are named by their place in the file counted from 1, so the damaged third
        // one is 3, not 2.
        QCOMPARE(result.failed, QList<int>{3});
        // PostgreSQL writes the result of LIKE as "true" when it is joined to text, hence the last
        // part of the expected string. The name is matched by its beginning only.
        QCOMPARE(bank.scalar(QString("SELECT ZST_UWAGI || '|' || ZST_WWW || '|' || (ZST_NAZWA LIKE 'ISO-2709 - %') "
                                     "FROM ZESTAW WHERE ZST_ID = %1").arg(result.statementId)),
                 QString("Zaimportowanych opisów: 2|0|true")); // the descriptions saved, not the records read
        QCOMPARE(engine.saved.size(), 2);
        QCOMPARE(engine.saved[0].statement, result.statementId);
        QCOMPARE(engine.saved[0].source, 3);
        // The second saved record has the "j" leader; the 21 shows that the type is set for each
        // record and not carried over from the one before.
        QCOMPARE(engine.saved[1].type, 21);
        QVERIFY(engine.saved[0].lines.first().startsWith("001  $a"));
        // Two records of one run must not share an identifier.
        QVERIFY(engine.saved[0].lines.first() != engine.saved[1].lines.first());
        // The identifier line comes first and differs on each run, so it is left out of the
        // comparison. The leader and the file's own "r1" are not among the lines that reach the
        // engine.
        QCOMPARE(engine.saved[0].lines.mid(1),
                 QStringList({"100 1 \x1F" "aMickiewicz, Adam", "245 10\x1F" "aPan Tadeusz\x1F" "cAdam Mickiewicz"}));
        // Record 3 stands in both lists: once as not saved, once as damaged with the reason.
        QCOMPARE(CIso2709Import::ResultText(result), QString("Zapisano opisy do banku: 2 z 3.\nNie zapisano rekordów nr: 3.\nRekordy "
                                                             "uszkodzone: ich etykieta lub katalog pól nie zgadza się z "
                                                             "zawartością.\nRekordy nr: 3."));
    }

    void missingModule()
    {
        TestMessageBoxes boxes;
        // The folder "brak" is never made, so loading fails before any file is asked for; the
        // message names "veyimp.dll" whatever path was given.
        RunIso2709Import(nullptr, m_dir.filePath("brak/veyimp.so"));
        QCOMPARE(boxes.texts(), QStringList{"Bład podczas ładowania biblioteki \"veyimp.dll\"!"});
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestAdminIso2709)
#include "tst_admin_iso2709.moc"
