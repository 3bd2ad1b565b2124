// The series dictionary on a real database: rename with the duplicate check, delete only of a series no
// description uses, and the replacement of one series by another in the links, the flags and the record
// texts, all or nothing.

#include "db/AppContext.h"
#include "authority/SeriesDictionary.h"
#include "AuthorityTestCase.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/TestDb.h"
#include "db/VeyMessageBox.h"

#include <QtTest>

// Checks SeriesDictionary by comparing database contents as strings before and after a call.
// Prepare puts in series and descriptions linked to one another; the slots work through Conn() and
// read the tables back through m_db. Links, Series and Text each turn a part of the state into a
// string, and Everything joins them, so that a failed merge can be shown to have left them as they
// were. The series numbers 1, 12 and 123 begin with one another, so a match on part of a number
// would show up.
class TestSeriesDictionary : public AuthorityTestCase {
    Q_OBJECT
private:
    // Series 1, 5, 12 and 123; descriptions 1 (type 10, series 12 volume 3), 2 (type 20, series 12 and 5)
    // and 3 (type 10, series 123 and 1).
    void AddFixture()
    {
        // Rows that carry their own numbers do not move the sequence, so setval does: the next
        // series that Add creates gets 201 and cannot meet a number used here, nor the 7 and 8
        // that slots insert.
        QVERIFY(m_db->exec(
            "INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES "
            "(1, '', 'Jedynka', '100000010', 1), (5, '', 'Nowa seria', '100000010', 1), "
            "(12, '', 'Stara seria', '100000110', 1), (123, '\"', 'Sto dwadzieścia trzy\"', '100000010', 1);"
            "SELECT setval(pg_get_serial_sequence('seria', 'ser_id'), 200);"));
        // Description 2 holds both 5 and 12, so merging 12 into 5 meets a record that already has
        // the target. Description 3 has 123 as a series and 12 as a volume, neither of which is
        // series 12.
        const QList<QPair<int, QString>> texts = {
            {10, Rec({"001  avey2000", "245  aPierwsza", "440  a12\rx0208-2155\rv3", "650  a1"})},
            {20, Rec({"001  avey2000", "245  aDruga", "440  a5\rv7", "440  a12\rv9"})},
            {10, Rec({"001  avey2000", "245  aTrzecia", "440  a123", "440  a1\rv12"})},
        };
        // The position in the list gives the number: k = 0 becomes description 1. The text goes
        // into the SQL literal as it is, so it must hold no apostrophe.
        for (int k = 0; k < texts.size(); ++k)
            QVERIFY(m_db->exec(QString("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (%1, %2, 't', '%3')")
                                   .arg(QString::number(k + 1), QString::number(texts[k].first), texts[k].second)));
        QVERIFY(m_db->exec("INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (12, 1), (5, 2), (12, 2), (123, 3), (1, 3)"));
    }
    QString Links()
    {
        return m_db->scalar("SELECT string_agg(WST_SER_ID || '/' || WST_OPIS_ID, ' ' ORDER BY WST_OPIS_ID, WST_SER_ID) FROM WYST_SER");
    }
    QString Series()
    {
        // Prefix and title are joined without a separator, so how a title is split between the two
        // columns does not show here; addAndRename looks at that itself.
        return m_db->scalar("SELECT string_agg(SER_ID || ':' || SER_DODAT || SER_TEKST || ':' || SER_TYP_DOK || ':' || SER_ICON, "
                            "' ' ORDER BY SER_ID) FROM SERIA");
    }
    QString Text(int id) { return m_db->scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id)); }
    QString Everything() { return Links() + "\n" + Series() + "\n" + Text(1) + Text(2) + Text(3); }

    void Prepare() override
    {
        AddFixture();
    }

private slots:
    void rewriteFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("found");
        QTest::newRow("subfield a replaced, others kept")
            << Rec({"001  avey2000", "440  a12\rx0208-2155\rv3", "650  a1"})
            << Rec({"001  avey2000", "440  a5\rx0208-2155\rv3", "650  a1"}) << true;
        // Series 5 is already there with volume 7, so renumbering 12 would list it twice; the
        // field of 12 goes together with its volume 9.
        QTest::newRow("new series present: old field removed whole")
            << Rec({"001  avey2000", "440  a5\rv7", "440  a12\rv9", "650  a1"})
            << Rec({"001  avey2000", "440  a5\rv7", "650  a1"}) << true;
        // 123 only begins with 12, the 12 after v is a volume, and the last 12 stands in field
        // 500, so the text comes back unchanged.
        QTest::newRow("only whole values count")
            << Rec({"001  avey2000", "440  a123", "440  a1\rv12", "500  a12"})
            << Rec({"001  avey2000", "440  a123", "440  a1\rv12", "500  a12"}) << false;
        QTest::newRow("last field without its line end")
            << "001  avey2000\r\n440  a12\rv1" << "001  avey2000\r\n440  a5\rv1" << true;
        QTest::newRow("last field removed without its line end")
            << "001  avey2000\r\n440  a5\r\n440  a12\rv1" << "001  avey2000\r\n440  a5\r\n" << true;
    }
    void rewriteFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, found);
        // Starts as the opposite of the expected value, so the comparison fails if the function
        // leaves the flag unwritten.
        bool held = !found;
        QCOMPARE(SeriesDictionary::RewriteSeriesFields(text, 12, 5, &held), expected);
        QCOMPARE(held, found);
    }

    void addAndRename()
    {
        SeriesDictionary s(Conn());
        const int id = s.Add("  (Nowa) ");
        QVERIFY(id > 200);
        // An existing title, compared without letter case, is not added again: its number comes
        // back.
        QCOMPARE(s.Add("(nowa)"), id);
        // Letter case only: nothing changes.
        QVERIFY(s.Rename("(Nowa)", "(NOWA)"));
        QCOMPARE(m_db->scalar(QString("SELECT SER_DODAT || SER_TEKST FROM SERIA WHERE SER_ID = %1").arg(id)), QString("(Nowa)"));
        // Another title with the same prefix and text, letter case ignored.
        QVERIFY(!s.Rename("(Nowa)", "stara SERIA"));
        QCOMPARE(s.Message(), QString("Taki tytuł serii już istnieje!"));
        QCOMPARE(s.MessageFlags(), unsigned(Vey::MB_ICONINFORMATION));
        QVERIFY(!s.Rename("Nie ma takiej", "Zupełnie nowa"));
        QVERIFY(s.Message().startsWith("Błąd pobierania danych!"));
        // The outer spaces go and the opening bracket is split off into SER_DODAT. The old title
        // is still found, because the refused renames changed nothing.
        QVERIFY(s.Rename("(Nowa)", " [Inna] "));
        QCOMPARE(m_db->scalar(QString("SELECT SER_DODAT || '|' || SER_TEKST FROM SERIA WHERE SER_ID = %1").arg(id)),
                 QString("[|Inna]"));
    }

    void deleteLooksAtTheLinks()
    {
        // The cached marks say the opposite of the links.
        QVERIFY(m_db->exec("UPDATE SERIA SET SER_ICON = 0 WHERE SER_ID = 123"));
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES (7, 'Nieużywana', '100000000', 1)"));
        SeriesDictionary s(Conn());
        QVERIFY(!s.Delete(123));
        QCOMPARE(s.Message(), QString("Tytuł serii nie można usunąć gdyż został użyty w opisie."));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SERIA WHERE SER_ID = 123"), QString("1"));
        QVERIFY(s.Delete(7));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SERIA WHERE SER_ID = 7"), QString("0"));
    }

    void replace()
    {
        SeriesDictionary s(Conn());
        QVERIFY2(s.Replace(12, 5), qPrintable(s.Message() + " " + s.LastError()));
        // Description 2 was linked to both series, so its links 5/2 and 12/2 become the one 5/2.
        QCOMPARE(Links(), QString("5/1 5/2 1/3 123/3"));
        // The flags of 5 are no mere union with those of 12: the seventh digit, set in 100000110,
        // does not appear, while the ninth, set in neither, does.
        QCOMPARE(Series(), QString("1:Jedynka:100000010:1 5:Nowa seria:100000011:1 123:\"Sto dwadzieścia trzy\":100000010:1"));
        QCOMPARE(Text(1), Rec({"001  avey2000", "245  aPierwsza", "440  a5\rx0208-2155\rv3", "650  a1"}));
        QCOMPARE(Text(2), Rec({"001  avey2000", "245  aDruga", "440  a5\rv7"}));
        QCOMPARE(Text(3), Rec({"001  avey2000", "245  aTrzecia", "440  a123", "440  a1\rv12"}));
    }

    void replaceSetsFlagsAndMark()
    {
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES (8, 'Pusta', '100000000', 0)"));
        SeriesDictionary s(Conn());
        QVERIFY(s.Replace(12, 8));
        // The eighth and ninth digits and the mark were all 0 before the descriptions of series 12
        // moved here.
        QCOMPARE(m_db->scalar("SELECT SER_TYP_DOK || ':' || SER_ICON FROM SERIA WHERE SER_ID = 8"), QString("100000011:1"));
        // Unlike series 5 in replace, series 8 is not yet in this description, so the field is
        // renumbered in place and keeps its volume 9.
        QCOMPARE(Text(2), Rec({"001  avey2000", "245  aDruga", "440  a5\rv7", "440  a8\rv9"}));
    }

    void replaceUnusedOnlyDeletes()
    {
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES (7, 'Nieużywana', '100000000', 1)"));
        const QString before = Everything();
        SeriesDictionary s(Conn());
        QVERIFY(s.Replace(7, 5));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SERIA WHERE SER_ID = 7"), QString("0"));
        // The snapshot was taken with series 7 in it, so the same row is put back; if the strings
        // then agree, the merge touched no other series, link or record text.
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES (7, 'Nieużywana', '100000000', 1)"));
        QCOMPARE(Everything(), before);
    }

    void failedRewriteLeavesEverything()
    {
        // The second description's record text cannot be written.
        RefuseTextUpdates("NEW.OPIS_ID = 2");
        const QString before = Everything();
        SeriesDictionary s(Conn());
        QVERIFY(!s.Replace(12, 5));
        QCOMPARE(s.Message(), QString("Błąd aktualizacji serii w opisach!\rSkontaktuj się z serwisem oprogramowania."));
        QCOMPARE(s.MessageFlags(), unsigned(Vey::MB_ICONERROR));
        // The transaction must be over by now: PostgreSQL refuses further statements in a failed
        // one until it is rolled back, and the rename below would fail.
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Everything(), before);
        // The connection goes on working.
        QVERIFY(s.Rename("Jedynka", "Jedynka nowa"));
        QCOMPARE(m_db->scalar("SELECT SER_TEKST FROM SERIA WHERE SER_ID = 1"), QString("Jedynka nowa"));
    }

    void replaceLinkWithoutFieldFails()
    {
        // A link that no record text backs: nothing is moved.
        QVERIFY(m_db->exec("UPDATE OPIS SET OPIS_DANE = '001  avey2000\r\n' WHERE OPIS_ID IN (1, 2)"));
        // Taken after the fields were removed, so it is the state Replace meets: links 12/1 and
        // 12/2 with no 440 field to rewrite.
        const QString before = Everything();
        SeriesDictionary s(Conn());
        QVERIFY(!s.Replace(12, 5));
        QVERIFY(s.Message().startsWith("Błąd aktualizacji serii w opisach!"));
        QCOMPARE(Everything(), before);
    }

    // Another workstation saves a description of the series while the merge runs: the merge waits for the
    // saved row and rewrites the text as it was saved, so the new title stays.
    void descriptionSavedMeanwhileKeepsItsText()
    {
        bool merged = false;
        const bool met = ChangedWhileWaiting(
            m_db->connectionString(),
            "UPDATE OPIS SET OPIS_DANE = replace(OPIS_DANE, '245  aPierwsza', '245  aPierwsza poprawiona'), "
            "OPIS_TYTUL = 'Pierwsza poprawiona' WHERE OPIS_ID = 1",
            [&merged](CSQLConnection* connection) { merged = SeriesDictionary(connection).Replace(12, 5); });
        QVERIFY(met);
        QVERIFY(merged);
        // Both changes must be there: a merge that wrote back a text read before the save would
        // lose the corrected title, and a save that overwrote the merge would bring back a12.
        QCOMPARE(Text(1), Rec({"001  avey2000", "245  aPierwsza poprawiona", "440  a5\rx0208-2155\rv3", "650  a1"}));
    }
};

QTEST_GUILESS_MAIN(TestSeriesDictionary)
#include "tst_series_dictionary.moc"
