// The step modules of the upgrade library: the split of a heading's combined text into prefix and text,
// and the statement procedures, which take their source only from the fixed list.
#include "VEYDBUpgrade/CCatalogueModule.h"
#include "VEYDBUpgrade/CCataloguingModule.h"
#include "db/CSQLConnection.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QFile>
#include <QtTest>

// Checks the step modules directly, without loading the upgrade library. The text functions are
// static and run on table rows alone, while the merge and the statement procedures each work on a
// database created for that one test, so no case relies on another having run first. The merges
// are called inside a transaction the test itself opens and commits; the procedures are installed
// from their SQL text and then called by plain SELECTs. The last case compares that same SQL text
// with the schema script.
class TestDbUpgradeSteps : public QObject {
    Q_OBJECT

private slots:
    // The flag decides what counts as a letter: without the code page only ASCII letters end the
    // prefix, with it the national ones do too.
    void headingSplit_data()
    {
        QTest::addColumn<QString>("combined");
        QTest::addColumn<bool>("codePage");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        // Ł and ó are passed over as if they were punctuation, so the text starts only at the d.
        QTest::newRow("national letters, ASCII") << "(Łódź" << false << "(Łó" << "dź";
        QTest::newRow("national letters, code page") << "(Łódź" << true << "(" << "Łódź";
        QTest::newRow("no prefix") << "Mickiewicz Adam" << false << "" << "Mickiewicz Adam";
        // The prefix stays empty although no letter occurs: digits belong to the text.
        QTest::newRow("digits") << "1984" << true << "" << "1984";
        QTest::newRow("punctuation after the first letter") << "[s.l.]" << false << "[" << "s.l.]";
        // Eleven dots precede the letters; ten fill the prefix and the eleventh opens the text, so
        // nothing is lost at the limit.
        QTest::newRow("ten characters at most") << "...........abc" << true << ".........." << ".abc";
        QTest::newRow("empty") << "" << true << "" << "";
    }
    void headingSplit()
    {
        QFETCH(QString, combined);
        QFETCH(bool, codePage);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        const HeadingSplit s = CCataloguingModule::SplitHeading(combined, codePage);
        QCOMPARE(s.prefix, prefix);
        QCOMPARE(s.text, text);
    }

    // The record text of a description after a merge of heading 6 into heading 5: only the fields that
    // name a heading, only a whole number, every subfield that names it.
    void headingIdRewrite_data()
    {
        // False rewrites the fields that name a personal heading (100, 700 and the $x of 501),
        // true the subject field 650. The two kinds have separate numbering, so a 6 in the other
        // kind's field must stay.
        QTest::addColumn<bool>("subject");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("rewritten");
        // The 16 contains a 6 but is another heading: numbers are compared whole, not as pieces of
        // text.
        QTest::newRow("main and added entry") << false << "001  avey2000\r\n100  a6\r\n245  aLalka\r\n700  a6\r\n700  a16\r\n"
                                              << "001  avey2000\r\n100  a5\r\n245  aLalka\r\n700  a5\r\n700  a16\r\n";
        // A lone carriage return parts the subfields here and CR LF ends the field. The $x
        // repeats, and only the one holding 6 changes.
        QTest::newRow("co-published work") << false << "501  aNowele\rx7\rx6\r\n"
                                           << "501  aNowele\rx7\rx5\r\n";
        // Field 440 has the same $a and $x shape yet is left alone, so the choice rests on the
        // field number and not on the subfield.
        QTest::newRow("other fields stay") << false << "245  a6\r\n650  a6\r\n440  a6\rx6\r\n"
                                           << "245  a6\r\n650  a6\r\n440  a6\rx6\r\n";
        QTest::newRow("subject") << true << "100  a6\r\n650  a6\rxHistoria\r\n650  a61\r\n"
                                 << "100  a6\r\n650  a5\rxHistoria\r\n650  a61\r\n";
        // The last number is found without a closing CR LF, and none is added.
        QTest::newRow("last field without its end") << false << "100  a6" << "100  a5";
    }
    void headingIdRewrite()
    {
        QFETCH(bool, subject);
        QFETCH(QString, record);
        QFETCH(QString, rewritten);
        // The heading being dropped comes first and the kept one second: 6 becomes 5.
        QCOMPARE(CCataloguingModule::RewriteHeadingId(record, subject, 6, 5), rewritten);
    }

    // The merge of headings stored twice: the record texts that name the duplicate name the kept heading,
    // in the same transaction as the links, and the duplicate goes. A co-published work names it in its
    // $x alone (no 100 or 700 field names it).
    void mergeRewritesRecordTexts()
    {
        // The data directory is moved to a temporary one before the database and the module are
        // used, so what is written below it disappears with the test.
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QDir().mkpath(home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
        TestDb::Fresh db(TestDb::Kind::Main);
        QVERIFY(db.ok());
        // The unique indexes have to go first, or the repeated headings could not be inserted.
        // Headings 5 and 6 are equal and 7 differs; keywords 1 and 2 are equal. Description 1
        // names the duplicate keyword, 2 the duplicate person in a 700, and 3 the duplicate person
        // in a 501 only.
        QVERIFY(db.exec(QStringLiteral(
            "DROP INDEX IX_UNIQUE_HASLO_OS; DROP INDEX IX_UNIQUE_HASLO_PRZED; DROP INDEX IF EXISTS IX_OPISHOS_ID;"
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK) VALUES "
            "(5, 5, '', 'Żeromski Stefan', '100000000'), (6, 6, '', 'Żeromski Stefan', '100000000'),"
            "(7, 7, '', 'Sienkiewicz Henryk', '100000000');"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_ODSYLACZ) VALUES "
            "(1, 1, '', 'Powieść', 0), (2, 2, '', 'Powieść', 0);"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
            "(1, 11, 'Ludzie bezdomni', 'Żeromski Stefan', E'100  a5\\r\\n245  aLudzie bezdomni\\r\\n650  a2\\r\\n'),"
            "(2, 11, 'Quo vadis', 'Sienkiewicz Henryk', E'100  a7\\r\\n245  aQuo vadis\\r\\n700  a6\\r\\n650  a1\\r\\n'),"
            "(3, 11, 'Nowele', '', E'245  aNowele\\r\\n501  aWierna rzeka\\rx6\\r\\n');"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (5, 1, 5), (7, 2, 7), (6, 2, 6), (6, 3, 6);"
            "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (2, 1), (1, 2)")));
        CSQLConnection c;
        c.SetDSN(db.connectionString());
        QVERIFY(c.Open());
        // The merges leave the transaction to their caller, so it is opened here; the count read
        // below over another connection still shows all three headings.
        QVERIFY(c.BeginTrans());
        CCataloguingModule module(&c);
        module.MergePersonalHeadings();
        module.MergeSubjectHeadings();
        // Nothing is seen before the step's transaction ends.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM HASLA_OS")), QStringLiteral("3"));
        QVERIFY(c.CommitTrans());
        // Only CR LF is turned into a bar, so the lone carriage return inside field 501 remains in
        // the expected text. Descriptions 1 and 2 each get keyword 1, and the person 6 becomes 5
        // in descriptions 2 and 3.
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(OPIS_ID || ':' || replace(OPIS_DANE, E'\\r\\n', '|'), ' ' ORDER BY OPIS_ID) FROM OPIS")),
                 QStringLiteral("1:100  a5|245  aLudzie bezdomni|650  a1| 2:100  a7|245  aQuo vadis|700  a5|650  a1| "
                                "3:245  aNowele|501  aWierna rzeka\rx5|"));
        // The lowest number of the equal headings is the one kept.
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(HOS_ID::text, ',' ORDER BY HOS_ID) FROM HASLA_OS")), QStringLiteral("5,7"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(SKL_ID::text, ',' ORDER BY SKL_ID) FROM SLOWA_KL")), QStringLiteral("1"));
        // The links 6-2 and 6-3 now read 5-2 and 5-3, while 7-2 is untouched.
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(WST_HOS_ID || '-' || WST_OPIS_ID, ',' ORDER BY WST_OPIS_ID, WST_HOS_ID) "
                                          "FROM WYST_HOS")),
                 QStringLiteral("5-1,5-2,7-2,5-3"));
        c.Close();
    }

    void statementProcedures()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QDir().mkpath(home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
        TestDb::Fresh db(TestDb::Kind::Main);
        QVERIFY(db.ok());
        // The server parses each definition as it is created, and a failure names the procedure
        // with the server's message.
        for (const QString& name : CCatalogueModule::ProcedureNames()) {
            QString error;
            QVERIFY2(db.exec(CCatalogueModule::ProcedureSql(name), &error), qPrintable(name + QLatin1Char(' ') + error));
        }
        // Set 5 starts with description 1 only, so the additions below meet one link that exists
        // already.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (1, 11, 'A'), (2, 11, 'B'), (3, 21, 'C');"
                                       "INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Lektury');"
                                       "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (5, 1)")));
        // Descriptions 1 and 2 both match, but the answer is 1: the check weighs the matches
        // against what the set holds.
        QCOMPARE(db.scalar(QStringLiteral("SELECT retcount FROM vey_zestawienie_add_all_check('opis', 'opis_typ = 11', 5)")),
                 QStringLiteral("1"));
        // The return value is a status, with 0 for done and 1 for refused. The source name is
        // accepted in capitals, and description 1 must not be linked twice.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_add_all('OPIS', 'opis_typ = 11 or opis_tytul = ''C''', 5)")),
                 QStringLiteral("0"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(wst_opis_id::text, ',' ORDER BY wst_opis_id) FROM wyst_zst")),
                 QStringLiteral("1,2,3"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT retcount FROM vey_zestawienie_remove_all_check('k_zestaw', 'wst_zst_id = 5', 5)")),
                 QStringLiteral("3"));
        // Only the tables and views of the list, and one condition: nothing else runs.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_add_all('param', 'true', 5)")), QStringLiteral("1"));
        // A semicolon outside quotes makes the whole call refused, including its harmless first
        // part.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_remove_all('opis', 'true; DELETE FROM opis', 5)")),
                 QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM opis")), QStringLiteral("3"));
        // Within a quoted value the semicolon is ordinary text. No title equals it, so only
        // description 2 leaves the set.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_remove_all('opis', 'opis_tytul = ''a;b'' or opis_id = 2', 5)")),
                 QStringLiteral("0"));
        // Descriptions 1 and 3 being still there also shows that the refused removal, whose
        // condition began with true, took nothing out.
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(wst_opis_id::text, ',' ORDER BY wst_opis_id) FROM wyst_zst")),
                 QStringLiteral("1,3"));
        // A condition that is more than the program writes: a function call or a subquery.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_add_all('opis', 'pg_sleep(0) IS NOT NULL', 5)")), QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_remove_all('opis', 'opis_id IN (SELECT par_int FROM param)', 5)")),
                 QStringLiteral("1"));
    }

    // The statement procedures of the step are the texts of the schema script of a new database.
    void statementProceduresComeFromTheScript()
    {
        QFile f(QStringLiteral(VEY_SOURCE_DIR "/sql/vey2000.sql"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(f.readAll());
        for (const QString& name : CCatalogueModule::ProcedureNames()) {
            // Procedures with other names are not compared with the script.
            if (!name.startsWith(QLatin1String("vey_zestawienie_")))
                continue;
            const QString sql = CCatalogueModule::ProcedureSql(name);
            QVERIFY2(sql.startsWith(QStringLiteral("CREATE OR REPLACE FUNCTION %1(").arg(name)), qPrintable(name));
            // The text ends at the closing quote of the body, without a semicolon; the comparison
            // below adds one.
            QVERIFY2(sql.endsWith(QLatin1String("$$")), qPrintable(name));
            // The script says CREATE where the step says CREATE OR REPLACE, so that opening is
            // swapped before the search. The rest must match character for character, spaces and
            // line ends included: a procedure changed in one place only fails here.
            QVERIFY2(script.contains(QStringLiteral("CREATE") + sql.mid(int(qstrlen("CREATE OR REPLACE"))) + QLatin1Char(';')),
                     qPrintable(name));
        }
    }
};

// No window is opened by these cases, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestDbUpgradeSteps)
#include "tst_dbupgrade_steps.moc"
