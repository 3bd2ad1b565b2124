// Heading dictionaries imported into a real main database: subject headings with see-from rows and the
// classification merged into a heading already there; personal names merged by number and date, the
// author column of the descriptions that refer to an updated heading (by the whole id, never by a part
// of a longer one), and a heading whose save fails, rolled back alone, counted and reported.

#include "db/AppContext.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "tests/import/CodePageCases.h"
#include "tests/import/ImportFaults.h"
#include "tests/import/ImportTestProgress.h"
#include "tests/import/StatementFaultProxy.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

class TestImportDictionary : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb::Fresh> m_main;
    std::unique_ptr<TestDb::Fresh> m_bank;
    QTemporaryDir m_dir;

    QString Write(const QString& name, const QString& text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(ImportCodePage::EncodeCp1250(text));
        return path;
    }
    QString WriteBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString S(const QString& sql) { return m_main->scalar(sql); }
    int I(const QString& sql) { return m_main->scalar(sql).toInt(); }
    void Run(Import& e, ImportTestProgress& p, const QString& path, int kind)
    {
        e.dialog = &p;
        e.Start(path, kind);
        e.Wait();
    }

private slots:
    void initTestCase()
    {
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
        QVERIFY(m_main->ok() && m_bank->ok());
        VeyApp().m_mainConnection.SetDSN(m_main->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        VeyApp().m_bankConnection.SetDSN(m_bank->connectionString());
        QVERIFY(VeyApp().m_bankConnection.Open());
    }
    void cleanupTestCase()
    {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_main.reset();
        m_bank.reset();
    }

    void subjectHeadings()
    {
        QVERIFY(m_main->exec("INSERT INTO SLOWA_KL (SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_DANE, SKL_TYP_DOK) "
                             "VALUES ('F', '', 'Historia', '001  ah1\r\n150  aHistoria\r\n', '100000000')"));
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("skl.txt", "001  $as1\n080  $a94\n150  $aHistoria\n"
                                   "001  $as2\n150  $aPolska$xhistoria$y1918-1939\n150  $aDrugie\n450  $aRzeczpospolita\n"
                                   "550  $aEuropa\n"),
            1);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(S("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_TEKST = 'Historia'"), QString("001  ah1\r\n080  a94\r\n150  aHistoria\r\n"));
        const int id = I("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'Polska - historia - 1918-1939'");
        QVERIFY(id > 0);
        QCOMPARE(S(QString("SELECT SKL_TEMAT || '|' || SKL_ODSYLACZ || '|' || SKL_ICON FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)), QString("Polska|1|2"));
        QCOMPARE(S(QString("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)),
                 QString("001  as2\r\n150  aPolska\rxhistoria\rx1918-1939\r\n550  aEuropa\r\n"));
        QCOMPARE(S(QString("SELECT SKL_TEKST || '|' || SKL_ICON FROM SLOWA_KL WHERE SKL_WLASC = %1 AND SKL_ID <> %1").arg(id)),
                 QString("Rzeczpospolita|4"));
        QCOMPARE(I("SELECT count(*) FROM SLOWA_KL WHERE SKL_TEKST = 'Drugie'"), 0);
    }

    // A dictionary file with lone carriage returns as its line ends, and the DOS end-of-file mark after
    // its last line: each heading is read.
    void subjectHeadingsWithCarriageReturnLines()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("skl_cr.txt", "001  $ac1\r150  $aGeografia\r001  $ac2\r150  $aGeologia$xhistoria\r\x1A"), 1);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(S("SELECT string_agg(SKL_TEKST, '|' ORDER BY SKL_TEKST) FROM SLOWA_KL WHERE SKL_TEKST LIKE 'Geo%'"),
                 QString("Geografia|Geologia - historia"));
    }

    // A CR inside a heading of a CR LF file is a blank of the heading; a line that is no field is named with
    // its record; a continuation on the last line, without a line end, joins its field.
    void linesThatAreNoField()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("skl_lines.txt", "001  $ad1\r\n150  $aKartografia\rfizyczna\r\n001  $ad2\r\nbłąd w pliku\r\n"
                                         "150  $aHydrologia\r\n     $xhistoria"),
            1);
        // ISO-8859-2 reads the file as text too, but as "błšd", no word, where Windows 1250's "błąd" is a Polish one:
        // no page is named.
        QCOMPARE(p.messages, (QStringList{"Wierszy pliku, które nie są polami (nie zaczynają się od znacznika pola), nie odczytano "
                                          "(wierszy: 1). Sprawdź te rekordy.\nrekord nr 2: „błąd w pliku”"}));
        QCOMPARE(S("SELECT string_agg(SKL_TEKST, '|' ORDER BY SKL_TEKST) FROM SLOWA_KL WHERE SKL_TEKST IN ('Kartografia fizyczna', 'Kartografia', 'Hydrologia', 'Hydrologia - historia')"),
                 QString("Hydrologia - historia|Kartografia fizyczna"));
        QCOMPARE(e.recordsAdded, 2);
    }

    // A file joined from parts an editor saved with a byte-order mark: each part's first record is a record
    // of its own, whether its mark begins a line (after a lone CR or a CR LF) or follows a last line
    // without its line end.
    void partsWithByteOrderMarks()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p,
            WriteBytes("skl_bom.txt", "001  $ab1\r150  $aKartografia\r\xEF\xBB\xBF" "001  $ab2\r\n150  $aHydrologia"
                                      "\xEF\xBB\xBF" "001  $ab3\r\n150  $aGeodezja\r\n"),
            1);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(S("SELECT string_agg(SKL_TEKST, '|' ORDER BY SKL_TEKST) FROM SLOWA_KL WHERE SKL_TEKST IN ('Kartografia', 'Hydrologia', 'Geodezja')"),
                 QString("Geodezja|Hydrologia|Kartografia"));
        QCOMPARE(e.recordsAdded, 3);
    }

    // A headings file of the own dialect (the program's export) keeps "$", "%" and "~" of its headings:
    // its escapes are the program's own, not the old letters.
    void ownDialectHeadingsKeepTheirSigns()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("own.txt", "001  $avveyTEST-7\n150  $aKoty ~$a ~~ 100~%$xPsy ~~:a\n450  $aKot ~%x\n"), 1);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 1);
        const int id = I("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'Koty $a ~ 100% - Psy ~:a'");
        QVERIFY(id > 0);
        QCOMPARE(S(QString("SELECT SKL_TEKST FROM SLOWA_KL WHERE SKL_WLASC = %1 AND SKL_ID <> %1").arg(id)), QString("Kot %x"));
    }

    // A heading, a see-from and a see-also form whose own text begins with "%" (escaped by the export) keep
    // it as their text: the authority record has it in $a, where the next export takes it from.
    void headingsBeginningWithPercent()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("pct.txt", "001  $avveyTEST-8\n150  $a~%Procent$xHistoria\n450  $a~%Odsyłacz\n550  $a~%Zobacz$xTeż\n"), 1);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 1);
        const int id = I("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_DODAT || SKL_TEKST = '%Procent - Historia'");
        QVERIFY(id > 0);
        QCOMPARE(S(QString("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)),
                 QString("001  avveyTEST-8\r\n150  a%Procent\rxHistoria\r\n550  a%Zobacz\rxTeż\r\n"));
        QCOMPARE(S(QString("SELECT SKL_DODAT || SKL_TEKST FROM SLOWA_KL WHERE SKL_WLASC = %1 AND SKL_ID <> %1").arg(id)),
                 QString("%Odsyłacz"));
    }

    void personalNames()
    {
        // Headings 12 and 123; descriptions referring to each.
        QVERIFY(m_main->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_NUMER, HOS_DATE) "
                             "VALUES (12, 'F', 12, 'F', '', 'Kowalski, Jan', '100000001', 'veyhos1', '2001-01-01'), "
                             "(123, 'F', 123, 'F', '', 'Nowak, Adam', '100000001', 'veyhos2', '2001-01-01')"));
        QVERIFY(m_main->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
                             "(1, 11, 'A', 'Kowalski, Jan', E'001  a1\\r\\n100  a12\\r\\n245  aA\\r\\n'), "
                             "(2, 11, 'B', 'Nowak, Adam', E'001  a2\\r\\n100  a123\\r\\n245  aB\\r\\n')"));
        QVERIFY(m_main->exec("INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID) VALUES (12, 1), (123, 2), (12, 2)"));
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("hos.txt", "001  $aveyhos1\n008  $a050607\n100  $aKowalski-Nowy, Jan$d1950-\n400  $aKowalski, J.\n"
                                   "001  $aveyhos3\n008  $a050607\n100  $aZieliński, Piotr\n400  $aZieliński, P.\n"
                                   "001  $aveyhos2\n008  $a010101\n100  $aNowak, A.\n"),
            2);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(e.headingsUpdated, 1);
        QCOMPARE(S("SELECT HOS_TEKST || '|' || HOS_DATE FROM HASLA_OS WHERE HOS_ID = 12"), QString("Kowalski-Nowy, Jan 1950-|2005-06-07"));
        // The author column follows heading 12 only where the record text refers to 12 itself.
        QCOMPARE(S("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = 1"), QString("Kowalski-Nowy, Jan"));
        QCOMPARE(S("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = 2"), QString("Nowak, Adam"));
        QCOMPARE(S("SELECT HOS_TEKST FROM HASLA_OS WHERE HOS_NUM_GR = 12 AND HOS_ID <> 12"), QString("Kowalski, J."));
        // The same date changes nothing.
        QCOMPARE(S("SELECT HOS_TEKST FROM HASLA_OS WHERE HOS_ID = 123"), QString("Nowak, Adam"));
        const int id = I("SELECT HOS_ID FROM HASLA_OS WHERE HOS_NUMER = 'veyhos3'");
        QCOMPARE(I(QString("SELECT HOS_NUM_GR FROM HASLA_OS WHERE HOS_ID = %1").arg(id)), id);
        QCOMPARE(S(QString("SELECT HOS_TEKST FROM HASLA_OS WHERE HOS_NUM_GR = %1 AND HOS_ID <> %1").arg(id)), QString("Zieliński, P."));
        QCOMPARE(S(QString("SELECT HOS_DANE FROM HASLA_OS WHERE HOS_ID = %1").arg(id)),
                 QString("001  aveyhos3\r\n008  a050607\r\n100  aZieliński, Piotr\r\n400  aZieliński, P.\r\n"));
    }

    // A headings file is one source (its numbers as the program's own personal-name export writes them): a
    // record is read in the file's page while that page reads it, else in
    // the page that does (named); a record that no page reads is refused by name, never saved with "?".
    void headingsReadInThePageTheirLettersFit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("query");
        QTest::newRow("subject headings") << 1 << QByteArray("150") << "SELECT string_agg(SKL_TEKST, '|' ORDER BY SKL_TEKST) FROM SLOWA_KL";
        QTest::newRow("personal names") << 2 << QByteArray("100") << "SELECT string_agg(HOS_TEKST, '|' ORDER BY HOS_TEKST) FROM HASLA_OS";
    }
    void headingsReadInThePageTheirLettersFit()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, tag);
        QFETCH(QString, query);
        QVERIFY(m_main->exec("DELETE FROM SLOWA_KL") && m_main->exec("DELETE FROM WYST_HOS") && m_main->exec("DELETE FROM HASLA_OS"));
        const auto iconv = [](const QByteArray& utf8, const char* page) {
            return CodePageCases::Run("iconv", {"-f", "UTF-8", "-t", page}, utf8);
        };
        const QByteArray bytes = iconv("001  $aveyhosp1\n008  $a050607\n" + tag + "  $aŚląsk\n001  $ap2\n" + tag + "  $aŹródła Odry\n", "ISO-8859-2")
                                 + iconv("001  $aveyhosp3\n" + tag + "  $aŚwięta ziemia\n", "CP1250")
                                 + "001  $aveyhosp4\n" + tag + "  $aa\x81\x83\x88\x90\x98" "b\n";
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteBytes("pages.txt", bytes), kind);
        QCOMPARE(S(query), QStringLiteral("Śląsk|Święta ziemia|Źródła Odry"));
        QCOMPARE(p.messages, (QStringList{"Bajty niektórych rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, "
                                          "Windows 1250, ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\nRekordy nr: 4.",
                                          "Plik odczytano w stronie kodowej ISO-8859-2, ale litery niektórych rekordów są literami "
                                          "innej strony kodowej; odczytano je w tej stronie. Sprawdź te opisy.\nRekordy nr: 3 – "
                                          "Windows 1250."}));
    }

    // A heading that fails is named by its record; a file of the descriptions server that left one unsaved
    // is not noted as imported, so that it is offered again. One whose headings all came in is.
    void failedHeadingIsCountedAndReported()
    {
        QVERIFY(m_bank->exec("TRUNCATE FTP_LIST"));
        QVERIFY(m_main->exec("ALTER TABLE HASLA_OS ADD CONSTRAINT CK_TEST_HOS CHECK (HOS_TEKST <> 'Zły')"));
        Import e;
        ImportTestProgress p;
        p.noteFile = 1;
        Run(e, p, Write("bad.txt", "001  $aveyhos7\n100  $aZły\n400  $aZły wariant\n001  $aveyhos8\n100  $aDobry\n"), 2);
        QVERIFY(m_main->exec("ALTER TABLE HASLA_OS DROP CONSTRAINT CK_TEST_HOS"));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM FTP_LIST"), QString("0"));
        Import good;
        ImportTestProgress pg;
        pg.noteFile = 1;
        Run(good, pg, Write("good.txt", "001  $aveyhos9\n100  $aInny\n"), 2);
        QCOMPARE(m_bank->scalar("SELECT FTP_NAME FROM FTP_LIST"), QString("good.txt"));
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(e.headingsFailed, 1);
        QCOMPARE(p.messages.size(), 1);
        QVERIFY2(p.messages.first().startsWith("Nie udało się zapisać haseł: 1.\nRekordy nr 1: serwer bazy danych nie przyjął hasła (")
                     && p.messages.first().contains("ck_test_hos"),
                 qPrintable(p.messages.first()));
        QCOMPARE(I("SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST LIKE 'Zły%'"), 0);
        QCOMPARE(I("SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST = 'Dobry'"), 1);
        QVERIFY(!VeyApp().m_mainConnection.InTransaction());
    }

    // Every statement a small heading import sends, made to fail in turn at the server or on the link
    // (counted through a proxy of the server's protocol), the file holding new headings and headings
    // already in the dictionary that it updates (by number, by text, the classification merged): each
    // heading ends saved or updated whole (its see-from rows, the author column of its descriptions) or
    // named by its record (or with the whole file, when nothing could be saved) with the server's words or
    // the lost link and left as it was; the counts and the closing screen count the saved and the updated;
    // a file of the descriptions server counts as imported only when every heading came in.
    void everyStatementFaulted_data()
    {
        QTest::addColumn<bool>("subjects");
        QTest::addColumn<int>("kind");
        for (const bool subjects : {true, false})
            for (const auto& [kind, name] : StatementFaultProxy::Kinds())
                QTest::newRow(qPrintable(QString::fromLatin1(subjects ? "subjects, " : "names, ") + QLatin1String(name))) << subjects << int(kind);
    }
    void everyStatementFaulted()
    {
        QFETCH(bool, subjects);
        QFETCH(int, kind);
        constexpr int kRecords = 3;
        StatementFaultProxy proxy;
        CSQLConnection& main = VeyApp().m_mainConnection;
        const StatementFaultProxy::Route route(proxy, main);
        QVERIFY(route.Opened());
        // Subjects: 1 and 2 new, 3 in the dictionary (its classification merged). Names: 1 in the dictionary
        // under its number with an older date, a see-from row and a description whose author it is; 2 new;
        // 3 in the dictionary by its text alone, the head of its group.
        const QString text =
            subjects ? QStringLiteral("001  $as1\n150  $aTemat q1\n450  $aOdsyłacz q1\n001  $as2\n150  $aTemat q2\n450  $aOdsyłacz q2\n"
                                      "001  $as3\n080  $a94\n150  $aTemat q3\n450  $aOdsyłacz q3\n")
                     : QStringLiteral("001  $aveyhosq1\n008  $a050607\n100  $aAutor q1\n400  $aWariant q1\n"
                                      "001  $aveyhosq2\n100  $aAutor q2\n400  $aWariant q2\n"
                                      "001  $aveyhosq3\n100  $aAutor q3\n400  $aWariant q3\n");
        const QString path = Write("statements.txt", text);
        const QString before =
            subjects ? QStringLiteral("INSERT INTO SLOWA_KL (SKL_ID, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_DANE, SKL_TYP_DOK) "
                                      "VALUES (900003, 'F', '', 'Temat q3', E'001  ah3\\r\\n150  aTemat q3\\r\\n', '100000000')")
                     : QStringLiteral("INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_NUMER, HOS_DATE) "
                                      "VALUES (900001, 'F', 900001, 'F', '', 'Stary q1', '100000001', 'veyhosq1', '2001-01-01'), "
                                      "(900002, 'F', 900001, 'F', '', 'Stary wariant q1', '100000001', NULL, '2001-01-01'), "
                                      "(900003, 'F', 900003, 'F', '', 'Autor q3', '100000001', NULL, '2001-01-01'); "
                                      "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) "
                                      "VALUES (900001, 11, 'A', 'Stary q1', E'001  a1\\r\\n100  a900001\\r\\n245  aA\\r\\n'); "
                                      "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID) VALUES (900001, 900001)");
        const auto fresh = [&] {
            QVERIFY(m_main->exec("DELETE FROM WYST_HOS; DELETE FROM OPIS; DELETE FROM SLOWA_KL; DELETE FROM HASLA_OS"));
            QVERIFY(m_bank->exec("TRUNCATE FTP_LIST"));
            QVERIFY(m_main->exec(before));
        };
        // Per record: whether it was kept whole, whether it is as before the import, whether it updates.
        const auto count = [&](const QString& table, const QString& where) {
            return I(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where));
        };
        const auto isNew = [&](int i) {
            const int n = subjects ? count("SLOWA_KL", QStringLiteral("SKL_TEKST = 'Temat q%1'").arg(i))
                                   : count("HASLA_OS", QStringLiteral("HOS_TEKST = 'Autor q%1' AND HOS_NUMER = 'veyhosq%1'").arg(i));
            const int forms = subjects ? count("SLOWA_KL", QStringLiteral("SKL_TEKST = 'Odsyłacz q%1'").arg(i))
                                       : count("HASLA_OS", QStringLiteral("HOS_TEKST = 'Wariant q%1'").arg(i));
            return std::pair{n == 1 && forms == 1, n == 0 && forms == 0};
        };
        const auto outcome = [&](int i) -> std::pair<bool, bool> {
            if (subjects && i == 3) {
                const QString data = S("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 900003");
                return {data == "001  ah3\r\n080  a94\r\n150  aTemat q3\r\n", data == "001  ah3\r\n150  aTemat q3\r\n"};
            }
            if (!subjects && i == 1)
                return {count("HASLA_OS", "HOS_ID = 900001 AND HOS_TEKST = 'Autor q1' AND HOS_DATE = '2005-06-07'") == 1
                            && count("OPIS", "OPIS_AUTOR = 'Autor q1'") == 1 && count("HASLA_OS", "HOS_TEKST = 'Stary wariant q1'") == 0
                            && count("HASLA_OS", "HOS_TEKST = 'Wariant q1' AND HOS_NUM_GR = 900001") == 1,
                        count("HASLA_OS", "HOS_ID = 900001 AND HOS_TEKST = 'Stary q1' AND HOS_DATE = '2001-01-01'") == 1
                            && count("OPIS", "OPIS_AUTOR = 'Stary q1'") == 1 && count("HASLA_OS", "HOS_TEKST = 'Stary wariant q1'") == 1
                            && count("HASLA_OS", "HOS_TEKST = 'Wariant q1'") == 0};
            if (!subjects && i == 3)
                return {count("HASLA_OS", "HOS_ID = 900003 AND HOS_NUMER = 'veyhosq3'") == 1
                            && count("HASLA_OS", "HOS_TEKST = 'Wariant q3' AND HOS_NUM_GR = 900003") == 1,
                        count("HASLA_OS", "HOS_ID = 900003 AND HOS_NUMER IS NULL") == 1 && count("HASLA_OS", "HOS_TEKST = 'Wariant q3'") == 0};
            return isNew(i);
        };
        // Whether the record's heading is a new one (else one the file updates).
        const auto added = [&](int i) { return subjects ? i != 3 : i == 2; };
        QStringList statements;
        {
            fresh();
            Import e;
            ImportTestProgress p;
            statements = proxy.Counted([&] { Run(e, p, path, subjects ? 1 : 2); });
            QCOMPARE(p.messages, QStringList());
            for (int i = 1; i <= kRecords; ++i)
                QVERIFY2(outcome(i).first, qPrintable(QString::number(i)));
        }
        const auto attempt = [&](qsizetype, const QString& refusal, const ImportFaults::Faulted& faulted) {
            fresh();
            Import e;
            ImportTestProgress p;
            p.noteFile = subjects ? 0 : 1;
            faulted([&] { Run(e, p, path, subjects ? 1 : 2); });
            // The records named as not saved, by the lines of the closing message.
            QMap<int, QString> named;
            const QString noneSaved = QStringLiteral("Nie zapisano żadnego hasła: ");
            for (const QString& message : std::as_const(p.messages)) {
                if (message.startsWith(noneSaved))
                    for (int i = 1; i <= kRecords; ++i)
                        named[i] = message.mid(noneSaved.size());
                for (const QString& line : message.split(QLatin1Char('\n')))
                    if (line.startsWith(QStringLiteral("Rekordy nr ")) && line.contains(QStringLiteral(": ")))
                        for (const QString& n : line.mid(11, line.indexOf(QStringLiteral(": ")) - 11).split(QStringLiteral(", ")))
                            named[n.toInt()] = line.mid(line.indexOf(QStringLiteral(": ")) + 2);
            }
            QStringList wrong;
            int saved = 0, updated = 0;
            for (int i = 1; i <= kRecords; ++i) {
                const auto [kept, asBefore] = outcome(i);
                if (kept && named.contains(i))
                    wrong << QStringLiteral("%1 saved and named as not saved").arg(i);
                if (kept) {
                    ++(added(i) ? saved : updated);
                } else if (!named.contains(i)) {
                    wrong << QStringLiteral("%1 neither saved nor named").arg(i);
                } else {
                    if (!asBefore)
                        wrong << QStringLiteral("%1 named as not saved, and written in part").arg(i);
                    const QString& reason = named.value(i);
                    if (!reason.contains(QStringLiteral("połączenie z serwerem")) && (refusal.isEmpty() || !reason.contains(refusal)))
                        wrong << QStringLiteral("%1 named with the reason: %2").arg(QString::number(i), reason);
                }
            }
            if (e.recordsAdded != saved)
                wrong << QStringLiteral("counted %1 added, saved %2").arg(QString::number(e.recordsAdded), QString::number(saved));
            if (p.Read().counter.toInt() != saved)
                wrong << QStringLiteral("the closing screen says %1, saved %2").arg(p.Read().counter, QString::number(saved));
            if (!subjects && (e.headingsUpdated != updated || p.Read().secondCounter.toInt() != updated))
                wrong << QStringLiteral("counted %1 updated (the closing screen %2), updated %3")
                             .arg(QString::number(e.headingsUpdated), p.Read().secondCounter, QString::number(updated));
            if (m_bank->scalar("SELECT count(*) FROM FTP_LIST").toInt() > (!subjects && named.isEmpty() ? 1 : 0))
                wrong << QStringLiteral("the file noted as imported");
            if (main.InTransaction())
                wrong << QStringLiteral("the connection left in a transaction");
            return wrong.isEmpty() ? QString() : wrong.join(QLatin1Char('\n')) + QStringLiteral("\n") + p.messages.join(QStringLiteral("\n|\n"));
        };
        // The connection is opened again before the next run, when its link was lost.
        ImportFaults::EveryStatementFaulted(proxy, main, statements, StatementFaultProxy::Kind(kind), false, attempt);
    }

    void withoutHeadingRecordsAsks()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("ask.txt", "001  $ax1\n100  $aNikt\n"), 2);
        QCOMPARE(p.questions.size(), 1);
        QVERIFY(p.questions.first().startsWith("Zamierzasz wykonac import słownika haseł osobowych,\r\n"));
        QCOMPARE(I("SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST = 'Nikt'"), 0);
    }
};

QTEST_MAIN(TestImportDictionary)
#include "tst_import_dictionary.moc"
