// The export of bibliographic data from a real main database: the descriptions of chosen document kinds
// and the subject-heading dictionary compared byte for byte with small fixtures (code page 1250, CR LF),
// the descriptions of a statement without periodicals, an empty selection, the cancel question and a
// full disk.

#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "import/BibExport.h"
#include "import/Import.h"
#include "tests/import/ImportTestProgress.h"
#include "tests/support/TestDb.h"

#include <QScopeGuard>
#include <QThread>
#include <QtTest>

namespace {

// A file that cannot be opened gives the same empty result as an empty one. A test that compares
// with a fixture should therefore see that the fixture was found, and a check for an empty result
// accepts a missing file as well.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the text of OPIS_DANE or SKL_DANE. A field is a three-character tag, two indicators and
// its subfields, and it ends with CR LF; a CR alone inside it begins the next subfield.
// "24500aŚlady\rbopowiadania" is thus field 245 with the indicators 00 and the subfields a and b.
QString Data(const QStringList& fields)
{
    QString out;
    for (const QString& f : fields)
        out += f + QStringLiteral("\r\n");
    return out;
}

} // namespace

// The tests share one main database, filled once in initTestCase. An export is set up by Setup,
// run into a temporary folder and judged by its file, its counters and the messages caught through
// its callbacks. The round-trip tests go on from there: they import the file into a fresh bank and
// load the description back as an Opis. Since the database is shared, a test that adds rows uses
// keys of its own and removes them by a scope guard, or the fixtures and counts of other tests
// would change.
class TestBibExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::Fresh> m_db;

    // Fixed values keep the output the same on any machine, which the comparison byte for byte
    // needs. The installation id goes into the record numbers: key 500 becomes "vveyTEST-0000500".
    // The connection is borrowed from m_db.
    void Setup(CBibExport& e)
    {
        e.connection = &m_db->connection();
        e.installationId = QStringLiteral("TEST");
        e.databaseVersionText = QStringLiteral("2.27");
        e.programVersion = 1600;
    }
    bool Insert(int id, int type, const QString& data)
    {
        // Apostrophes are doubled for the SQL literal. The three values are filled in by one arg
        // call, in a single pass, so percent signs inside the data are not taken for place
        // markers.
        return m_db->exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_DANE) VALUES (%1, %2, '%3')")
                              .arg(QString::number(id),
                                   QString::number(type),
                                   QString(data).replace(QLatin1Char('\''), QStringLiteral("''"))));
    }

    // The export file read by the bank import, as the import dialog's worker reads it; its messages.
    static QStringList ImportInto(TestDb::Fresh& bank, const QString& path, int* added)
    {
        // The import runs between Start and Wait, so the count and the messages are read after
        // Wait has returned. An empty list of messages means that the import had nothing to
        // complain about, which is what the callers compare with.
        Import import;
        import.bankConnection = &bank.connection();
        ImportTestProgress progress;
        progress.createStatement = 0;
        import.dialog = &progress;
        import.Start(path, 0);
        import.Wait();
        *added = import.recordsAdded;
        return progress.messages;
    }

private slots:
    // Runs once for the class. The keys given here are fixed because descriptions name dictionary
    // rows by key, and the fixtures contain the record numbers made from them.
    void initTestCase()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        // Rows that a fresh database brings along would turn up in the exports and could clash
        // with the fixed keys. The links go first, before the descriptions they name.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM WYST_ZST; DELETE FROM OPIS; DELETE FROM SLOWA_KL; DELETE FROM HASLA_OS; "
                                          "DELETE FROM SERIA")));
        // Description 1 names this person as "1001 a7" and description 3 in the x subfield of its
        // field 501. The export has to replace the key by the text.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO HASLA_OS (HOS_ID, HOS_DODAT, HOS_TEKST) VALUES (7, '', 'Kowalski, Jan')")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST) VALUES (3, '', 'Proza polska')")));
        // A heading with its own record data: 150 holds the heading itself, and its subfield x is
        // the part after the dash in SKL_TEKST, "Powieść polska - 20 w.".
        const QString heading1 = Data({"001  avey2000", "150  aPowieść polska\rx20 w.", "450  aStare odesłanie",
                                       "550  aLiteratura polska"});
        const QString heading4 = Data({"001  avey2000", "150  aPoezja"});
        // Rows 1 and 4 name themselves in SKL_WLASC and rows 2, 3 and 5 name one of these two. The
        // export of headings writes 2 records from these 5 rows.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_DANE) VALUES "
                                          "(1, 1, '', 'Powieść polska - 20 w.', '%1'), (2, 1, '', 'Powieść - Polska', NULL), "
                                          "(3, 1, '', 'Proza polska', NULL), (4, 4, '', 'Poezja', '%2'), "
                                          "(5, 4, '', 'Wiersze', NULL)")
                               .arg(heading1, heading4)));
        // Covers the replacement of keys: person 7 in field 100, series 3 in 440 and subject 1 in
        // 650. The 0 in field 700 names no heading. The apostrophe-free text has Polish letters so
        // that the code page shows in the fixture.
        QVERIFY(Insert(1, 11,
                       Data({"001  avey2000", "1001 a7", "24510a*Żółta łódź\rcJan Kowalski\rnCz. 1\rpPoczątek",
                             "260  aKraków\rbZnak\rc1999", "300  a120 s.\rc24 cm", "440  a3\rx1234-5678", "650  a1",
                             "700  a0", "920  aabc"})));
        QVERIFY(Insert(2, 21, Data({"001  avey2000", "24500aNagranie"})));
        // The second book, of type 12 where the first has 11; an export of books has to take both.
        QVERIFY(Insert(3, 12,
                       Data({"001  avey2000", "24500aŚlady\rbopowiadania", "500  aUwaga", "501  aRazem z\rx7",
                             "900  c112"})));
        // A periodical. It is linked to statement 1 below, so that its absence from the
        // statement's export means something.
        QVERIFY(Insert(4, 71, Data({"001  avey2000", "24500aCzasopismo"})));
        // Films: more than one block of the export's read.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_DANE) SELECT 100 + g, 31, "
                                          "E'001  avey2000\\r\\n24500aFilm ' || g || E'\\r\\n' FROM generate_series(1, 60) g")));
        // Statement 1 holds two descriptions that can be exported and the periodical; statement 2
        // stays empty. The apostrophe in the first name checks that the export quotes the name
        // when it looks the statement up.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (1, 'Lektury O''Briena'), (2, 'Pusty'); "
                                          "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (1, 1), (1, 2), (1, 4)")));
    }
    void cleanupTestCase() { m_db.reset(); }

    void booksByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("eksport.txt"));
        CBibExport e;
        Setup(e);
        const bool kinds[7] = {true, false, false, false, false, false, false};
        // The seven choices become a string of ten characters. The first choice, books, sets the
        // eighth one.
        QCOMPARE(CBibExport::KindFlags(kinds), QStringLiteral("1000000100"));
        // Start and Wait are used here, the way with a run of its own to wait for; the other tests
        // call Run, which gives the result directly.
        QVERIFY(e.Start(path, CBibExport::DescriptionsByKind, CBibExport::KindFlags(kinds)));
        QVERIFY(e.Wait(20000));
        // Descriptions 1 and 3, of types 11 and 12. The recording, the periodical and the 60 films
        // are left out.
        QCOMPARE(e.Written(), 2);
        QCOMPARE(e.BarPos(), e.BarMax());
        QCOMPARE(e.Label(), QStringLiteral("Ilość wyeksportowanych opisów:"));
        const QByteArray expected = ReadAll(QStringLiteral(VEY_SOURCE_DIR "/tests/import/data/bib_export_books.txt"));
        // Without this check a fixture that is not found would read as empty and show up as a
        // puzzling difference in the next line.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ReadAll(path), expected);
    }

    void headingsByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hasla.txt"));
        CBibExport e;
        Setup(e);
        // The selection stays empty, because the dictionary is exported whole and not by kind or
        // by statement.
        QVERIFY(e.Run(path, CBibExport::Headings, QString()));
        QCOMPARE(e.Written(), 2);
        QCOMPARE(ReadAll(path), ReadAll(QStringLiteral(VEY_SOURCE_DIR "/tests/import/data/bib_export_headings.txt")));
    }

    void statementLeavesOutPeriodicals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zestaw.txt"));
        CBibExport e;
        Setup(e);
        QVERIFY(e.Run(path, CBibExport::DescriptionsOfStatement, QStringLiteral("Lektury O'Briena")));
        QCOMPARE(e.Written(), 2);
        const QByteArray text = ReadAll(path);
        QVERIFY(text.contains("001  $avveyTEST-0000001\r\n"));
        // In the file a dollar sign marks a subfield and closing punctuation is added. The stored
        // data of description 2 has no field 900: the export makes it from the type, so 21 is
        // written as 121.
        QVERIFY(text.contains("001  $avveyTEST-0000002\r\n24500$aNagranie.\r\n900  $c121\r\n"));
        // Description 4 is the periodical, and its record number would end in 0000004.
        QVERIFY(!text.contains("0000004"));
    }

    void emptySelections_data()
    {
        // The kind is a plain int so that a value outside the known ones, 5, can be passed as
        // well.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("text");
        // The flags are those of a kind without descriptions in this database, so the query itself
        // succeeds and finds nothing.
        QTest::newRow("no cartographic documents") << 1 << "1000000010" << "Brak danych do eksportu!";
        QTest::newRow("empty statement") << 2 << "Pusty" << "Wybrane zestawienie jest puste!";
        QTest::newRow("unknown kind") << 5 << "" << "Błąd identyfikacji rodzaju eksportu";
    }
    void emptySelections()
    {
        QFETCH(int, kind);
        QFETCH(QString, selection);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        // An empty selection counts as a failed run: it returns false, gives exactly one message
        // and leaves nothing to read at the path.
        QVERIFY(!e.Run(path, kind, selection));
        QCOMPARE(told, QStringList{text});
        QCOMPARE(ReadAll(path), QByteArray());
    }

    void cancelAsksAndKeepsWhatWasWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        CBibExport e;
        Setup(e);
        QStringList asked;
        e.askYesNo = [&](const QString& t) {
            asked << t;
            return true;
        };
        // The request is made before the run and has to survive its start. The question then comes
        // before the first record is counted, so Written stays at 0 and the label has not yet
        // changed to the counting one.
        e.RequestCancel();
        // A selection in which no kind has its flag set is not treated as empty: the run gets as
        // far as the question.
        QVERIFY(!e.Run(path, CBibExport::DescriptionsByKind, QStringLiteral("1000000000")));
        QCOMPARE(asked, QStringList{QStringLiteral("Czy przerwać eksport?       ")});
        QCOMPARE(e.Written(), 0);
        QCOMPARE(e.Label(), QStringLiteral("Proszę czekać..."));
    }

    void fullDiskStopsTheExport()
    {
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        // On Linux this device can be opened like a file, but writing to it fails with the error
        // of a full disk. The failure thus comes at writing and not at opening.
        QVERIFY(!e.Run(QStringLiteral("/dev/full"), CBibExport::DescriptionsByKind, QStringLiteral("1000000000")));
        // A record that did not reach the disk must not be counted.
        QCOMPARE(e.Written(), 0);
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().startsWith(QStringLiteral("Eksport danych został przerwany!")));
    }

    // The written file cannot take the chosen name at the end (a folder has come in its place meanwhile):
    // the export says so and leaves no file behind.
    void failedFinalRenameLeavesNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        e.RequestCancel(); // the question comes while the file is being written
        e.askYesNo = [&](const QString&) {
            // The folder takes the name of the chosen file and holds another folder, so it is not
            // empty and no file can be renamed over it. Answering no lets the export go on to its
            // end, where the rename fails.
            QDir(dir.path()).mkpath(QStringLiteral("x.txt/in"));
            return false;
        };
        QVERIFY(!e.Run(path, CBibExport::DescriptionsByKind, QStringLiteral("1000000000")));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("Eksport danych został przerwany!\nNie można zapisać danych do pliku.")),
                 qPrintable(told.first()));
        // Hidden files are listed too, so a temporary file left under a hidden name would be
        // found. The folder x.txt is no file and does not count.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A read that fails ends the export with a message and leaves no file that looks whole: a dictionary
    // that the books' records need cannot be read, or the session ends after the first block of films.
    void failedReadLeavesNoFile_data()
    {
        QTest::addColumn<QString>("table"); // put out of reach for the run; none: the session is ended
        // Books need all three dictionaries: description 1 names a person, a series and a subject
        // heading. Renaming any one of the tables makes a query of the export fail.
        QTest::newRow("personal headings") << "HASLA_OS";
        QTest::newRow("series") << "SERIA";
        QTest::newRow("subject headings") << "SLOWA_KL";
        QTest::newRow("session ended") << "";
    }
    void failedReadLeavesNoFile()
    {
        QFETCH(QString, table);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        QFile chosen(path); // the dialog creates the chosen file empty
        QVERIFY(chosen.open(QIODevice::WriteOnly));
        chosen.close();
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        // Gives the table its name back when the test function is left, also after a failed check.
        // Otherwise the tests that follow on the shared database would miss a dictionary. It works
        // through m_db, whose session is not the one ended below.
        struct Restore {
            TestDb::Fresh* db;
            QString table;
            ~Restore()
            {
                if (!table.isEmpty())
                    db->exec(QStringLiteral("ALTER TABLE %1_X RENAME TO %1").arg(table));
            }
        } restore{m_db.get(), table};
        // A connection of its own, since its session is going to be ended. Ending the session of
        // m_db would break the remaining tests.
        CSQLConnection own;
        QString selection = QStringLiteral("1000000100"); // books
        if (!table.isEmpty()) {
            // Both places named %1 are filled by the one argument: HASLA_OS is renamed to
            // HASLA_OS_X.
            QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_X").arg(table)));
        } else {
            // The 60 films do not fit into one block of the read, so the export still has to fetch
            // from the server after the first rows have arrived.
            selection = QStringLiteral("1000010000"); // films
            own.m_dsn = TestDb::ChunkedConnectionString(m_db->name());
            QVERIFY(own.Open());
            int pid = 0;
            // The process number has to be asked through the connection that the export will use,
            // as it names that very session.
            QVERIFY(Sql::ScalarInt(&own, QStringLiteral("SELECT pg_backend_pid()"), pid));
            e.connection = &own;
            // The first row's cancel question ends the session and goes on.
            e.RequestCancel();
            // Ending a session is a request that the server carries out a little later. The loop
            // therefore waits until the process has left the list of sessions, at most 100 times
            // 50 ms, which is 5 seconds. Without the wait the export could still fetch its next
            // block. The answer no makes it go on and meet the closed session.
            e.askYesNo = [pid](const QString&) {
                TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
                for (int i = 0; i < 100 && TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1")
                                                                   .arg(pid)) != QLatin1String("0");
                     ++i)
                    QThread::msleep(50);
                return false;
            };
        }
        QVERIFY(!e.Run(path, CBibExport::DescriptionsByKind, selection));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("Eksport danych został przerwany!\nBłąd odczytu danych z bazy.")),
                 qPrintable(told.first()));
        // The chosen file is still there and empty, as it was before the run. An incomplete export
        // must not be found under the chosen name.
        QCOMPARE(ReadAll(path), QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.txt")});
        // The bar must not reach its end either, since a full bar belongs to a finished export.
        QVERIFY(e.BarPos() < e.BarMax());
    }

    // The export read back by the bank import (the own dialect): every value as it was, "$", "%", "~"
    // and "*" among its characters, headings, series and subjects included; what the file cannot carry
    // (characters outside code page 1250, written as "?"; blanks at a value's ends) is named by record.
    void exportReadBackByTheImport()
    {
        // Set up before the rows are inserted, so they are removed even if a check between fails.
        // Links go first, then what they connect.
        const auto cleanup = qScopeGuard([this] {
            m_db->exec(QStringLiteral("DELETE FROM WYST_ZST WHERE WST_ZST_ID = 3; DELETE FROM ZESTAW WHERE ZST_ID = 3; "
                                      "DELETE FROM OPIS WHERE OPIS_ID IN (500, 501); DELETE FROM HASLA_OS WHERE HOS_ID = 8; "
                                      "DELETE FROM SERIA WHERE SER_ID = 4; DELETE FROM SLOWA_KL WHERE SKL_ID = 6"));
        });
        // The signs that mark up the file, "$", "%" and "~", stand inside the dictionary texts as
        // well, since these reach the file by another way than the fields of the description do.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO HASLA_OS (HOS_ID, HOS_DODAT, HOS_TEKST) VALUES (8, '', 'Kowalski, $Jan %x ~'); "
                                          "INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST) VALUES (4, '', 'Seria $x ~ :'); "
                                          "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST) VALUES (6, 6, '', 'Koty $a - Psy ~')")));
        // The keys 8, 4 and 6 in fields 100, 440, 501 and 650 point to the rows above. Several
        // values end in a colon, a slash or a percent sign, which the import must not mistake for
        // the punctuation that the export adds between subfields.
        QVERIFY(Insert(500, 11,
                       Data({"001  avey2000", "020  a------", "022  a1234-5678", "028  aSM 123 $", "080  aC++ i C# :", "1001 a8",
                             "24510aA $a B %b C~x *gwiazdka*\rbpod $ztytuł.\rcJan ~Kowalski %s\rnCz. 1 :\rpTom $1 /\rrAnna ~Nowak", "260  aKraków $x\rbZnak %\rc1999 ~",
                             "24010aMsza\rlłac.\rkfragm.\rnnr 2", "246  aWariant $a ~", "362  aR. 1 (2000)-",
                             "440  a4\rx1234-5678",
                             "500  aUwagi 100% $5 ~:a http://www.example.org/~kowalska/",
                             "501  aRazem z\rcJan Nowak\rx8\r0\rbSonaty\rlłac.", "650  a6", "860  aII 123 :"})));
        // The record for the losses: six Greek letters outside the code page, a blank at the end
        // of 080 and one at the start of 860. The Polish letters in the same title have to
        // survive.
        QVERIFY(Insert(501, 11, Data({"001  avey2000", QStringLiteral("24500aΕλλάδα i Łódź"), "080  a821 ", "860  a II 5"})));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (3, 'Znaki'); "
                                          "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (3, 500), (3, 501)")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("znaki.txt"));
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        // The losses are told, but they do not make the run fail: both records are written and the
        // result is true.
        QVERIFY(e.Run(path, CBibExport::DescriptionsOfStatement, QStringLiteral("Znaki")));
        QCOMPARE(e.Written(), 2);
        QCOMPARE(e.OutsideCodePage(), QList<int>{501});
        QCOMPARE(e.WithEdgeBlanks(), QList<int>{501});
        // The order is fixed, first the characters and then the blanks. The number counts records:
        // record 501 has blanks in two fields and is still counted once.
        QCOMPARE(told, QStringList({QStringLiteral("Znaki spoza strony kodowej Windows 1250 zapisano w pliku jako \"?\" "
                                                   "(rekordów: 1).\nKlucze rekordów: 501."),
                                    QStringLiteral("Odstępów na początku i na końcu wartości plik nie przenosi: zostaną pominięte "
                                                   "przy imporcie (rekordów: 1).\nKlucze rekordów: 501.")}));

        // A new bank is empty of descriptions and headings, so the queries below can read the
        // dictionary without naming a key.
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        int added = 0;
        QCOMPARE(ImportInto(bank, path, &added), QStringList());
        QCOMPARE(added, 2);
        const QString row = QStringLiteral(" FROM OPIS WHERE OPIS_NUMER = 'vveyTEST-0000500'");
        // The bank keeps the title and its addition in one column, joined by " : ", and the author
        // as text instead of a key.
        QCOMPARE(bank.scalar(QStringLiteral("SELECT concat_ws('|', OPIS_TYTUL, OPIS_AUTOR, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD)") + row),
                 QStringLiteral("A $a B %b C~x *gwiazdka* : pod $ztytuł.|Kowalski, $Jan %x ~|Kraków $x|Znak %|1999 ~"));
        // Split at CR LF, a field stays in one piece, because the separators of its subfields are
        // single CRs.
        const QStringList fields = bank.scalar(QStringLiteral("SELECT OPIS_DANE") + row).split(QStringLiteral("\r\n"));
        // The bank's fields hold texts where the main database had keys: "1001 a8" comes back as
        // "100  aKowalski, $Jan %x ~". The subfields of 245 come in the order a, b, n, p, c, r,
        // although c stood before n in the source. The subject is divided at its dash into a and
        // x.
        for (const QString& field : {QStringLiteral("020  a------"), QStringLiteral("080  aC++ i C# :"),
                                     QStringLiteral("100  aKowalski, $Jan %x ~"),
                                     QStringLiteral("245 0aA $a B %b C~x *gwiazdka*\rbpod $ztytuł.\rnCz. 1 :\rpTom $1 /\rcJan ~Kowalski %s\rrAnna ~Nowak"),
                                     QStringLiteral("260  aKraków $x\rbZnak %\rc1999 ~"), QStringLiteral("440  aSeria $x ~ :\rx1234-5678"),
                                     QStringLiteral("500  aUwagi 100% $5 ~:a http://www.example.org/~kowalska/"),
                                     QStringLiteral("650  aKoty $a\rxPsy ~"), QStringLiteral("022  a1234-5678"),
                                     QStringLiteral("028  aSM 123 $"), QStringLiteral("246  aWariant $a ~"),
                                     QStringLiteral("362  aR. 1 (2000)-"), QStringLiteral("860  aII 123 :"), QStringLiteral("240 0aMsza\rlłac.\rkfragm.\rnnr 2"),
                                     QStringLiteral("501  aRazem z\rcJan Nowak\rxKowalski, $Jan %x ~\r0\rbSonaty\rlłac.")})
            QVERIFY2(fields.contains(field), qPrintable(field + QStringLiteral(" not in:\n") + fields.join('\n')));
        // The two parts of the subject are joined by the dash again, so the dictionary text equals
        // the one in the main database.
        QCOMPARE(bank.scalar(QStringLiteral("SELECT SKL_TEKST FROM SLOWA_KL")), QStringLiteral("Koty $a - Psy ~"));

        // Taken over from the bank, the description has every element back.
        Opis taken;
        // The loading takes both connections, that of the main database and that of the bank in
        // which the description stands.
        QVERIFY(taken.LoadFromBank(bank.scalar(QStringLiteral("SELECT OPIS_ID") + row).toInt(), &m_db->connection(), &bank.connection(), 0) == Loaded::Row);
        // The values are compared in one list, so the order of the names here has to match the
        // order of the texts below. The title and its addition, one column in the bank, are apart
        // again.
        QCOMPARE(QStringList({taken.issn, taken.publisherNumber, taken.ukd, taken.title, taken.titleAddition, taken.responsibility,
                              taken.place, taken.publisher, taken.date, taken.variantTitle, taken.numbering, taken.notes,
                              taken.callNumber, taken.uniformTitle, taken.uniformLanguage, taken.uniformForm, taken.uniformNumber}),
                 QStringList({"1234-5678", "SM 123 $", "C++ i C# :", "A $a B %b C~x *gwiazdka*", "pod $ztytuł.", "Jan ~Kowalski %s",
                              "Kraków $x", "Znak %", "1999 ~", "Wariant $a ~", "R. 1 (2000)-",
                              "Uwagi 100% $5 ~:a http://www.example.org/~kowalska/", "II 123 :", "Msza", "łac.", "fragm.", "nr 2"}));
        // The subfields n, p and r of field 245 end up as the volume's number, title and
        // responsibility.
        QCOMPARE(QStringList({taken.volumeNumber, taken.volumeTitle, taken.volumeResponsibility}),
                 QStringList({"Cz. 1 :", "Tom $1 /", "Anna ~Nowak"}));
        QCOMPARE(taken.authors, QStringList{"Kowalski, $Jan %x ~"});
        QCOMPARE(taken.subjects, QStringList{"Koty $a - Psy ~"});
        // The size is checked before the first element is taken; a failed comparison leaves the
        // test, so an empty list is not dereferenced below.
        QCOMPARE(taken.coPublished.size(), 1);
        const CCoPublishedItem& item = *taken.coPublished.first();
        QCOMPARE(QStringList({item.title, item.responsibility, item.headings.join('|'), item.uniformTitle, item.language}),
                 QStringList({"Razem z", "Jan Nowak", "Kowalski, $Jan %x ~", "Sonaty", "łac."}));
        // "Ελλάδα" has six letters, hence six question marks; the rest of the title is unharmed.
        QCOMPARE(bank.scalar(QStringLiteral("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = 'vveyTEST-0000501'")),
                 QStringLiteral("?????? i Łódź"));
    }

    // What the export writes, the import reads back to the same place: headings and series that begin
    // with "%", the non-filing indicators of 245 and 240, a volume's own publisher number, letters stored
    // decomposed; fields naming a heading or series no longer in the dictionary are left out by name.
    void roundTripOfMarksIndicatorsVolumesAndLetters()
    {
        const auto cleanup = qScopeGuard([this] {
            m_db->exec(QStringLiteral("DELETE FROM WYST_ZST WHERE WST_ZST_ID = 4; DELETE FROM ZESTAW WHERE ZST_ID = 4; "
                                      "DELETE FROM OPIS WHERE OPIS_ID IN (600, 601, 602); DELETE FROM SERIA WHERE SER_ID IN (10, 11); "
                                      "DELETE FROM SLOWA_KL WHERE SKL_ID IN (10, 11)"));
        });
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST) VALUES (10, '', '%Procent'), (11, '', 'Druga'); "
                                          "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST) VALUES (10, 10, '', '%Procent - Historia'), "
                                          "(11, 11, '', 'Koty')")));
        // The marks follow their letters as separate characters: "e" and U+0328 instead of "ę".
        // Such text looks the same on the screen but has no single byte in code page 1250 until it
        // is composed.
        const QString nfd = QStringLiteral("Ge\u0328s\u0301la\u0328 ksie\u0328ga");
        // The second indicator 4 in 245 and 240 is the number of characters to skip when sorting:
        // "The " has 4. Two series with different numbers show whether x and v stay with their own
        // series.
        QVERIFY(Insert(600, 11,
                       Data({"001  avey2000", "24014aThe Lord of the Rings", "24514aThe Hobbit\rcJ. R. R. Tolkien",
                             "440  a10\rx1234-5678\rv3", "440  a11\rx1111-2222\rv4", "650  a10", "650  a11", "500  a" + nfd})));
        // The field 000 divides the description: what follows belongs to the volume. The same tag
        // 028 therefore stands for two things, WYD-1 for the whole and TOM-1 for the volume.
        QVERIFY(Insert(601, 12,
                       Data({"001  avey2000", "028  aWYD-1", "24500aDzieła zebrane", "000  a", "028  aTOM-1",
                             "245  nT. 1\raWiersze"})));
        // The keys 97, 98 and 99 are in no dictionary. Subject 11 exists and has to stay although
        // its neighbour of the same tag goes, and the 0 in field 700 names nothing that could be
        // missing.
        QVERIFY(Insert(602, 11, Data({"001  avey2000", "1001 a99", "24500aBez haseł", "440  a98\rx\rv2", "650  a97",
                                      "650  a11", "700  a0"})));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (4, 'Powrót'); "
                                          "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (4, 600), (4, 601), (4, 602)")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("powrot.txt"));
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        QVERIFY(e.Run(path, CBibExport::DescriptionsOfStatement, QStringLiteral("Powrót")));
        QCOMPARE(e.Written(), 3);
        // The record is counted once although three of its fields were left out, and these are
        // listed by tag. Field 700 is not among them, since 0 is no lost heading.
        QCOMPARE(told, QStringList{"Pól, których hasła lub serii nie ma już w słowniku, nie wyeksportowano (rekordów: 1).\n"
                                   "Klucze rekordów (pola): 602 (100, 440, 650)."});
        // The decomposed letters are written as the composed ones of code page 1250.
        QVERIFY(ReadAll(path).contains("G\xEA\x9Cl\xB9 ksi\xEAga"));

        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        int added = 0;
        QCOMPARE(ImportInto(bank, path, &added), QStringList());
        QCOMPARE(added, 3);
        // Finds the description by the number the export gave it: the key is padded with zeros to
        // seven digits, so 600 is looked up as vveyTEST-0000600.
        const auto taken = [&](int key, Opis& o) {
            const QString id = bank.scalar(QStringLiteral("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = 'vveyTEST-%1'")
                                               .arg(key, 7, 10, QLatin1Char('0')));
            return o.LoadFromBank(id.toInt(), &m_db->connection(), &bank.connection(), 0) == Loaded::Row;
        };
        Opis hobbit;
        QVERIFY(taken(600, hobbit));
        QCOMPARE(QStringList({hobbit.title, hobbit.titleSkipChars, hobbit.uniformTitle, hobbit.uniformSkipChars, hobbit.notes}),
                 QStringList({"The Hobbit", "4", "The Lord of the Rings", "4", QStringLiteral("Gęślą księga")}));
        QCOMPARE(hobbit.subjects, (QStringList{"%Procent - Historia", "Koty"}));
        // The two columns are joined for the check, so a leading "%" that got lost on the way
        // would show whichever of them it was taken from.
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(SER_DODAT || SER_TEKST, '|' ORDER BY SER_ID) FROM SERIA")), QString("%Procent|Druga"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(SKL_DODAT || SKL_TEKST, '|' ORDER BY SKL_ID) FROM SLOWA_KL")),
                 QString("%Procent - Historia|Koty"));
        // The key is replaced by the series' text while x and v stay with it: %Procent has number
        // 3 and Druga number 4, in the order of the source.
        QVERIFY2(bank.scalar(QStringLiteral("SELECT OPIS_DANE FROM OPIS WHERE OPIS_NUMER = 'vveyTEST-0000600'"))
                     .contains("440  a%Procent\rx1234-5678\rv3\r\n440  aDruga\rx1111-2222\rv4\r\n"),
                 qPrintable(bank.scalar(QStringLiteral("SELECT OPIS_DANE FROM OPIS WHERE OPIS_NUMER = 'vveyTEST-0000600'"))));
        Opis works;
        QVERIFY(taken(601, works));
        // The number after the dividing field 000 comes back as the second one and does not
        // overwrite the first.
        QCOMPARE(QStringList({works.publisherNumber, works.publisherNumber2, works.volumeNumber, works.volumeTitle}),
                 QStringList({"WYD-1", "TOM-1", "T. 1", "Wiersze"}));
        Opis bare;
        QVERIFY(taken(602, bare));
        QCOMPARE(bare.title, QString("Bez haseł"));
        // Of the two subjects the one still in the dictionary is left; the missing one brings no
        // empty entry along.
        QCOMPARE(bare.subjects, QStringList{"Koty"});
        // Joined before the check, so a list of empty names passes just as an empty list does.
        QVERIFY(bare.authors.join(QString()).isEmpty());
    }

    // Every type of description the editor saves comes back from the export through the bank import with
    // its title, its volume's number and name, and the characters of code page 1250 that have
    // compatibility forms (an ellipsis, the trade mark, a no-break space, the micro sign).
    void everyTypeComesBack_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("bankType");
        // The majors 1 to 5 have the levels 0 to 2 and major 6 has 0 to 4, which gives 15 + 5 = 20
        // types, from 10 to 64.
        for (int major = 1; major <= 6; ++major)
            for (int level = 0; level <= (major == 6 ? 4 : 2); ++level) {
                const int type = major * 10 + level;
                // Below 60 a type of level 0 comes back from the bank as level 1: 10 becomes 11,
                // while 12 stays 12 and 60 stays 60.
                QTest::newRow(qPrintable(QString::number(type))) << type << (major < 6 && level == 0 ? type + 1 : type);
            }
    }
    void everyTypeComesBack()
    {
        QFETCH(int, type);
        QFETCH(int, bankType);
        const auto cleanup = qScopeGuard([this] {
            m_db->exec(QStringLiteral("DELETE FROM WYST_ZST WHERE WST_ZST_ID = 5; DELETE FROM ZESTAW WHERE ZST_ID = 5; "
                                      "DELETE FROM OPIS WHERE OPIS_ID = 700"));
        });
        // True for 12, 22, 32, 42 and 52. Type 62 also ends in 2 but is excluded by the first
        // condition.
        const bool twoLevel = type < 60 && type % 10 == 2;
        // A compatibility normalization would turn the trade mark into "TM" and the ellipsis into
        // three dots. The title therefore shows that letters are composed without touching such
        // characters.
        const QString title = QStringLiteral("Tytuł %1… Znak™ a\u00A0b 5 µm").arg(type);
        QStringList fields{"001  avey2000"};
        // A card-file description has a volume's number but no name of its own.
        const QString volumeTitle = type >= 60 ? QString() : QStringLiteral("Wiersze");
        // A two-level description keeps the volume in its own 245 after the field 000; the others
        // carry it as the subfields n and p of the one title field. Both forms have to come back
        // as the same volume number and title.
        if (twoLevel)
            fields << "24500a" + title << "000  a" << "245  nT. 2\raWiersze";
        else
            fields << "24500a" + title + "\rnT. 2" + (volumeTitle.isEmpty() ? QString() : "\rp" + volumeTitle);
        QVERIFY(Insert(700, type, Data(fields)));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Typy'); "
                                          "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (5, 700)")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("typy.txt"));
        CBibExport e;
        Setup(e);
        QStringList told;
        e.message = [&](const QString& t) { told << t; };
        QVERIFY(e.Run(path, CBibExport::DescriptionsOfStatement, QStringLiteral("Typy")));
        QCOMPARE(e.Written(), 1);
        // No message is expected, since every character of the title has a place in code page
        // 1250.
        QCOMPARE(told, QStringList());

        // A new bank for each row of the data, so the queries on OPIS without a condition find the
        // one description just imported.
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        int added = 0;
        QCOMPARE(ImportInto(bank, path, &added), QStringList());
        QCOMPARE(added, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT OPIS_TYP || '|' || OPIS_TYTUL FROM OPIS")), QString::number(bankType) + '|' + title);
        Opis taken;
        QVERIFY(taken.LoadFromBank(bank.scalar(QStringLiteral("SELECT OPIS_ID FROM OPIS")).toInt(), &m_db->connection(),
                                   &bank.connection(), 0) == Loaded::Row);
        QCOMPARE(QStringList({taken.title, taken.volumeNumber, taken.volumeTitle}), QStringList({title, "T. 2", volumeTitle}));
    }

    void punctuation_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("punctuated");
        // The bracket opens before the first of l, k and n and closes at the end of the line. The
        // mark is added without regard to the value's own dot, so "fragm." followed by n has two.
        // Field 240 gets no full stop at its end.
        QTest::newRow("240") << "240  $aMsza $lłac. $kfragm. $nnr 2" << "240  $aMsza ($lłac.$kfragm.. $nnr 2)";
        // Here the bracket has to close earlier, before x, because the heading does not belong
        // inside it. The next row has no x, and the end of the line closes the bracket.
        QTest::newRow("501 x closes") << "501  $aRazem z $llat. $xKowalski" << "501  $aRazem z ($llat.) $xKowalski.";
        QTest::newRow("501 open at end") << "501  $aRazem z $llat." << "501  $aRazem z ($llat.).";
        // Within 300 the subfield b is led in by a colon and e by a plus sign. The blank before
        // the dollar sign is taken up by the mark, so no double blank arises.
        QTest::newRow("300 e") << "300  $a12 s. $bil. $e1 mapa" << "300  $a12 s. : $bil. + $e1 mapa.";
        QTest::newRow("245 unlisted") << "245  $aTytuł $hdźwięk" << "245  $aTytułhdźwięk.";
        QTest::newRow("830") << "830  $aSeria" << "830  $aSeria.";
        QTest::newRow("245 r") << "245  $aTytuł $pTom $rJan" << "245  $aTytuł, $pTom / $rJan.";
        // The b after the indicator 0 is a uniform title and gets no mark before it, only the full
        // stop that ends the field.
        QTest::newRow("501 uniform title after its indicator") << "501  $aRazem z $xChopin, Fryderyk $0 $bSonaty"
                                                               << "501  $aRazem z $xChopin, Fryderyk $0 $bSonaty.";
        // A field outside the punctuated ones comes back unchanged, without a full stop, which
        // would spoil a number.
        QTest::newRow("020") << "020  $a83-1" << "020  $a83-1";
    }
    void punctuation()
    {
        QFETCH(QString, line);
        QFETCH(QString, punctuated);
        // Punctuate is called on the class, without an export object or a database: its result
        // depends on the line alone.
        QCOMPARE(CBibExport::Punctuate(line), punctuated);
    }
};

QTEST_GUILESS_MAIN(TestBibExport)
#include "tst_bib_export.moc"
