// Replacing a personal or subject heading by another on a small catalogue: the links, the record texts,
// the author texts and the marks and flags of both headings afterwards; a failure anywhere or a user
// without the rights leaves everything as it was.

#include "db/AppContext.h"
#include "authority/HeadingGroups.h"
#include "authority/HeadingReplacement.h"
#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/TestMessageBoxes.h"
#include "AuthorityTestCase.h"
#include "tests/support/TestDb.h"
#include "db/VeyMessageBox.h"

#include <QtTest>

// Runs heading replacements against PostgreSQL and reads the rows back. Prepare loads the small
// catalogue, Replace is called with true for personal and false for subject headings, and the
// short query helpers turn links, texts and marks into strings to compare. The rewriting of record
// texts is also tried alone, on strings. Other tests first write descriptions through Opis::Save,
// so that the replacement meets records as the catalogue stores them, and load them again
// afterwards. Expected values follow from the fixture's ids, so a changed row there usually
// changes several tests.
class TestHeadingReplacement : public AuthorityTestCase {
    Q_OBJECT
private:
    // Personal headings: group 12 (12 main, 13 used other form, 14 unused other form), group 5 (5 main,
    // 6 other form), 1 and 123. Subject headings 20 and 21 (preferred), 22 rejected form of 20.
    void AddFixture()
    {
        // The ids 1, 12 and 123 begin alike on purpose: a rewrite that matched part of a number
        // would turn 123 into 53 when 12 becomes 5.
        QVERIFY(m_db->exec(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
            "(1, 1, 'T', '', 'Jedynka', '100000010', 3), (12, 12, 'T', '', 'Stary, Jan', '100000010', 3), "
            "(13, 12, 'T', '', 'Stary, J.', '100000010', 1), (14, 12, 'T', '', 'Old, John', '100000010', 0), "
            "(5, 5, 'F', '', 'Nowy, Adam', '100000001', 2), (6, 5, 'F', '', 'Nowy, A.', '100000000', 0), "
            "(123, 123, 'T', '', 'Sto', '100000010', 3);"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) VALUES "
            "(20, 20, 'T', 'Koty', '100000010', 0, 1), (21, 21, 'T', 'Psy', '100000100', 1, 3), "
            "(22, 20, 'T', 'Kot', '100000010', 0, 4);"));
        // Each text sets up one case for replacing 12 by 5: 12 as main entry, 12 next to an
        // existing 5, 12 as added entry with a further subfield, and the form 13, which must stay.
        // The number in front is the description type.
        const QList<QPair<int, QString>> texts = {
            {10, Rec({"001  avey2000", "100  a12", "245  aPierwsza", "650  a20", "650  a21", "700  a123"})},
            {20, Rec({"001  avey2000", "100  a12", "245  aDruga", "650  a20", "700  a5"})},
            {10, Rec({"001  avey2000", "100  a123", "245  aTrzecia", "700  a12\rePrzekład", "700  a1"})},
            {10, Rec({"001  avey2000", "100  a5", "245  aCzwarta", "700  a13"})},
        };
        // The description id is the list position plus one. The three values go into one arg call,
        // which fills all places in a single pass, so a percent sign in a record text would not be
        // replaced.
        for (int k = 0; k < texts.size(); ++k)
            QVERIFY(m_db->exec(QString("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES (%1, %2, 't', 'a', '%3')")
                                   .arg(QString::number(k + 1), QString::number(texts[k].first), texts[k].second)));
        // The links repeat the heading ids of the texts above and must agree with them. The third
        // value is the group, so form 13 is linked with group 12.
        QVERIFY(m_db->exec("INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (12, 1, 12), (123, 1, 123), "
                           "(12, 2, 12), (5, 2, 5), (123, 3, 123), (12, 3, 12), (1, 3, 1), (5, 4, 5), (13, 4, 12);"
                           "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (20, 1), (21, 1), (20, 2)"));
    }
    // Each link reads heading/description/group, so "13/4/12" is form 13 in description 4 with
    // group 12. The order by description and heading keeps the expected strings stable.
    QString HosLinks()
    {
        return m_db->scalar("SELECT string_agg(WST_HOS_ID || '/' || WST_OPIS_ID || '/' || WST_HOS_NUM_GR, ' ' "
                            "ORDER BY WST_OPIS_ID, WST_HOS_ID) FROM WYST_HOS");
    }
    QString SklLinks()
    {
        return m_db->scalar("SELECT string_agg(WST_SKL_ID || '/' || WST_OPIS_ID, ' ' ORDER BY WST_OPIS_ID, WST_SKL_ID) FROM WYST_SKL");
    }
    // Mark, catalogue letter and type flags in one string: heading 12 starts as "3:T:100000010".
    QString Hos(int id)
    {
        return m_db->scalar(QString("SELECT HOS_ICON || ':' || HOS_KATAL || ':' || HOS_TYP_DOK FROM HASLA_OS WHERE HOS_ID = %1").arg(id));
    }
    QString Skl(int id)
    {
        return m_db->scalar(QString("SELECT SKL_ICON || ':' || SKL_KATAL || ':' || SKL_TYP_DOK FROM SLOWA_KL WHERE SKL_ID = %1").arg(id));
    }
    QString Text(int id) { return m_db->scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id)); }
    QString Author(int id) { return m_db->scalar(QString("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = %1").arg(id)); }
    // Unlike the short helpers, this takes in the full record texts too, so one rewritten field in
    // one description is enough to make two snapshots differ.
    QString Everything()
    {
        return HosLinks() + "\n" + SklLinks() + "\n" +
               m_db->scalar("SELECT string_agg(HOS_ID || ':' || HOS_ICON || HOS_KATAL || HOS_TYP_DOK || COALESCE(HOS_NUM_GR, 0), ' ' "
                            "ORDER BY HOS_ID) FROM HASLA_OS") +
               m_db->scalar("SELECT string_agg(SKL_ID || ':' || SKL_ICON || SKL_KATAL || SKL_TYP_DOK, ' ' ORDER BY SKL_ID) FROM SLOWA_KL") +
               m_db->scalar("SELECT string_agg(OPIS_ID || OPIS_AUTOR || OPIS_DANE, '|' ORDER BY OPIS_ID) FROM OPIS");
    }

    void Prepare() override
    {
        AddFixture();
    }

private slots:
    void rewritePersonal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The flag reports whether field 100 was changed, which decides whether the author text
        // has to follow.
        QTest::addColumn<bool>("mainChanged");
        QTest::newRow("main entry moves")
            << Rec({"100  a12", "700  a123"}) << Rec({"100  a5", "700  a123"}) << true;
        // Once the main entry becomes 5, the added entry 5 would name the same person twice, so it
        // is dropped.
        QTest::newRow("main entry moves, the new added entry goes")
            << Rec({"100  a12", "700  a5"}) << Rec({"100  a5"}) << true;
        QTest::newRow("added entry moves, other subfields stay")
            << Rec({"100  a123", "700  a12\rePrzekład", "700  a1"}) << Rec({"100  a123", "700  a5\rePrzekład", "700  a1"}) << false;
        // Here 5 is already an added entry. Rewriting 12 would double it, so the old field goes
        // instead.
        QTest::newRow("new heading already added: old added entry goes")
            << Rec({"100  a1", "700  a5", "700  a12"}) << Rec({"100  a1", "700  a5"}) << false;
        // The main entry was 5 before and after, so the flag stays false although the text
        // changes.
        QTest::newRow("new heading already main: old main entry stays, old added goes")
            << Rec({"100  a5", "700  a12"}) << Rec({"100  a5"}) << false;
        // 123 and 1 only share digits with 12, and field 500 does not hold heading ids, so its
        // "12" is ordinary text.
        QTest::newRow("only whole values count")
            << Rec({"100  a123", "700  a1", "500  a12"}) << Rec({"100  a123", "700  a1", "500  a12"}) << false;
        // In field 501 the ids stand in subfields x, several to a field, so single subfields are
        // replaced and the title beside them stays.
        QTest::newRow("names of a co-published work move")
            << Rec({"100  a1", "501  aDodatek\rx12\rx123"}) << Rec({"100  a1", "501  aDodatek\rx5\rx123"}) << false;
        QTest::newRow("a work that names the new heading drops the old name")
            << Rec({"501  x5\rx12\raDodatek"}) << Rec({"501  x5\raDodatek"}) << false;
        // The last field must be found without a closing line end, and none is added to the
        // result.
        QTest::newRow("last field without its line end")
            << QString("100  a1\r\n700  a12") << QString("100  a1\r\n700  a5") << false;
    }
    void rewritePersonal()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, mainChanged);
        // Starting from the opposite value makes the check fail if the function leaves the flag
        // unwritten.
        bool changed = !mainChanged;
        QCOMPARE(HeadingReplacement::RewritePersonal(text, 12, 5, &changed), expected);
        QCOMPARE(changed, mainChanged);
    }
    void rewriteSubject()
    {
        QCOMPARE(HeadingReplacement::RewriteSubject(Rec({"650  a12", "650  a123"}), 12, 5), Rec({"650  a5", "650  a123"}));
        // As with personal headings, a field that would repeat the new heading is removed rather
        // than rewritten.
        QCOMPARE(HeadingReplacement::RewriteSubject(Rec({"650  a12", "650  a5"}), 12, 5), Rec({"650  a5"}));
        QCOMPARE(HeadingReplacement::UnionFlags("100000010", "100000001"), QString("100000011"));
        // The result treats "10" as aligned to the right, as 000000010, lets the empty value add
        // nothing and sets the first flag.
        QCOMPARE(HeadingReplacement::UnionFlags("10", ""), QString("100000010"));
    }

    void replacePersonal()
    {
        HeadingReplacement r(Conn());
        bool replaced = false;
        QVERIFY2(r.Replace(true, 12, 5, &replaced), qPrintable(r.Message() + " " + r.LastError()));
        QVERIFY(replaced);
        // In description 2 heading 5 was linked already, so the link of 12 is dropped instead of
        // becoming a second 5/2. In descriptions 1 and 3 the link moves and takes the group number
        // 5 with it.
        QCOMPARE(HosLinks(), QString("5/1/5 123/1/123 5/2/5 1/3/1 5/3/5 123/3/123 5/4/5 13/4/12"));
        QCOMPARE(Text(1), Rec({"001  avey2000", "100  a5", "245  aPierwsza", "650  a20", "650  a21", "700  a123"}));
        QCOMPARE(Text(2), Rec({"001  avey2000", "100  a5", "245  aDruga", "650  a20"}));
        QCOMPARE(Text(3), Rec({"001  avey2000", "100  a123", "245  aTrzecia", "700  a5\rePrzekład", "700  a1"}));
        // Form 13 belongs to the old heading's group but is not the heading being replaced, so its
        // description stays as it was.
        QCOMPARE(Text(4), Rec({"001  avey2000", "100  a5", "245  aCzwarta", "700  a13"}));
        QCOMPARE(Author(1), QString("Nowy, Adam"));
        QCOMPARE(Author(2), QString("Nowy, Adam"));
        // The main entry of description 3 is 123, and 12 was only an added entry there. The
        // placeholder author "a" therefore survives, while the first two descriptions get the new
        // heading's text.
        QCOMPARE(Author(3), QString("a"));
        // Old heading: no longer used, out of the catalogue; new heading: used, with both flags.
        QCOMPARE(Hos(12), QString("2:F:100000000"));
        // The flags 100000001 and 100000010 unite to 100000011, and the mark goes from 2 to 3
        // because the heading now has links.
        QCOMPARE(Hos(5), QString("3:T:100000011"));
        // The other form of the new group is not used itself and keeps mark 0. It enters the
        // catalogue with its own flags 100000000 joined with the old heading's 100000010, without
        // the last flag of its main form.
        QCOMPARE(Hos(6), QString("0:T:100000010"));
        // The old group's forms: the used one keeps its flags, the unused one loses them.
        QCOMPARE(Hos(13), QString("1:T:100000010"));
        // Form 14 has no link, while 13 is still linked to description 4.
        QCOMPARE(Hos(14), QString("0:F:100000000"));
    }

    void replaceSubject()
    {
        // A rejected form of the new heading, not yet in the catalogue.
        QVERIFY(m_db->exec("INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
                           "VALUES (23, 21, 'F', 'Psiaki', '100000000', 0, 4)"));
        HeadingReplacement r(Conn());
        QVERIFY2(r.Replace(false, 20, 21), qPrintable(r.Message() + " " + r.LastError()));
        // Description 1 had both headings and is left with a single link; in description 2 the
        // link moves from 20 to 21.
        QCOMPARE(SklLinks(), QString("21/1 21/2"));
        QCOMPARE(Text(1), Rec({"001  avey2000", "100  a12", "245  aPierwsza", "650  a21", "700  a123"}));
        QCOMPARE(Text(2), Rec({"001  avey2000", "100  a12", "245  aDruga", "650  a21", "700  a5"}));
        QCOMPARE(Skl(20), QString("0:F:100000000"));
        // Heading 21 had mark 3 already, used and with a reference. The flags 100000100 and
        // 100000010 give 100000110.
        QCOMPARE(Skl(21), QString("3:T:100000110"));
        // The rejected forms go with their headings: the old one's leads to no description any more, the
        // new one's leads to all of them.
        QCOMPARE(Skl(22), QString("4:F:100000000"));
        // Form 23 gets the full united flags of its heading, unlike the personal form 6 above,
        // which received just those of the old heading.
        QCOMPARE(Skl(23), QString("4:T:100000110"));
    }

    // The only used form of a group is another form: once it is replaced, no form of the group is
    // used, and the group's basic form leaves the catalogue as well.
    void replaceOnlyUsedFormOfGroup()
    {
        // Form 31 is linked to description 4, whose text does not name it. The link alone makes
        // the form count as used.
        QVERIFY(m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
                           "(30, 30, 'T', '', 'Trzydziesty, Jan', '100000010', 2), (31, 30, 'T', '', 'Trzydziesty, J.', '100000010', 1);"
                           "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (31, 4, 30)"));
        HeadingReplacement r(Conn());
        QVERIFY2(r.Replace(true, 31, 1), qPrintable(r.Message() + " " + r.LastError()));
        QCOMPARE(Hos(31), QString("0:F:100000000"));
        // Heading 30 had no link of its own and was in the catalogue through form 31. It keeps
        // mark 2, an unused main form, but loses the letter T and its flag.
        QCOMPARE(Hos(30), QString("2:F:100000000"));
    }

    void refusals()
    {
        const QString before = Everything();
        HeadingReplacement r(Conn());
        QVERIFY(!r.Replace(true, 12, 12));
        QCOMPARE(r.Message(), QString("Wybrano identyczne hasła"));
        // An unknown id is refused on either side, first as the old heading and then as the new
        // one.
        QVERIFY(!r.Replace(true, 999, 5));
        QCOMPARE(r.Message(), QString("Błąd odczytu hasła"));
        QVERIFY(!r.Replace(true, 12, 999));
        QCOMPARE(r.Message(), QString("Błąd odczytu hasła"));
        // Starts as true, so that the false expected below must have been written by the call.
        bool replaced = true;
        // Nothing to replace counts as success: the call returns true, and the caller learns from
        // the flag that no description was changed.
        QVERIFY(r.Replace(true, 14, 5, &replaced)); // unused: nothing to do
        QVERIFY(!replaced);
        r.SetUserRights(true, false);
        QVERIFY(!r.Replace(true, 12, 5));
        QCOMPARE(r.Message(), HeadingReplacement::AdministratorOnlyMessage());
        r.SetUserRights(true, true);
        QCOMPARE(Everything(), before);
        // The same object with valid headings and both rights succeeds, so the refusals came from
        // their arguments. It has to follow the snapshot comparison, since it changes the data.
        QVERIFY(r.Replace(true, 12, 5));
    }

    void descriptionsSavedByTheCatalogue()
    {
        // Two descriptions written by the catalogue's own save over the dictionary above.
        QVERIFY(m_db->exec("SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), 500);"
                           "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), 500);"
                           "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), 500);"));
        // The object must exist before the first Save, so that the count at the end covers all the
        // saves.
        TestMessageBoxes boxes;
        Opis a;
        a.SetNewType(1, 0, Conn());
        a.title = "Koty i ludzie";
        // The old heading is the main entry here and an added entry in the second description, so
        // both ways of ending up with a doubled person are tried on saved records.
        a.authors << "Stary, Jan" << "Nowy, Adam";
        a.subjects << "Koty";
        QVERIFY(a.Save());
        Opis b;
        b.SetNewType(1, 0, Conn());
        b.title = "Psy i koty";
        b.authors << "Nowy, Adam" << "Stary, Jan";
        b.subjects << "Koty" << "Psy";
        QVERIFY(b.Save());
        HeadingReplacement r(Conn());
        QVERIFY2(r.Replace(true, 12, 5), qPrintable(r.Message() + " " + r.LastError()));
        QVERIFY2(r.Replace(false, 20, 21), qPrintable(r.Message() + " " + r.LastError()));
        for (int id : {a.GetId(), b.GetId()}) {
            Opis back;
            // Loading through Opis turns the stored ids back into names, which shows that the
            // rewritten text still fits the dictionary.
            QVERIFY(back.Load(id, Conn()) == Loaded::Row);
            QCOMPARE(back.authors, QStringList{"Nowy, Adam"});
            QCOMPARE(back.subjects, QStringList{"Psy"});
            QCOMPARE(m_db->scalar(QString("SELECT string_agg(WST_HOS_ID::text, ' ') FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(id)), QString("5"));
            QCOMPARE(m_db->scalar(QString("SELECT string_agg(WST_SKL_ID::text, ' ') FROM WYST_SKL WHERE WST_OPIS_ID = %1").arg(id)), QString("21"));
            QCOMPARE(Author(id), QString("Nowy, Adam"));
            // The description saves again as it stands.
            QVERIFY(back.Save());
        }
        QCOMPARE(boxes.count(), 0);
    }

    void coPublishedNamesFollow_data()
    {
        QTest::addColumn<bool>("deleteOld");
        QTest::addColumn<bool>("mainEntry");
        QTest::newRow("old heading kept") << false << true;
        QTest::newRow("old heading deleted") << true << true;
        // The author column was taken from the co-published work's name, and follows it.
        QTest::newRow("no main entry") << false << false;
    }
    void coPublishedNamesFollow()
    {
        // A work published with the description names a person; the person's heading is replaced (and
        // deleted, as the heading window does when asked), then the description is loaded and saved.
        QFETCH(bool, deleteOld);
        QFETCH(bool, mainEntry);
        // The fixture's explicit ids left the sequences behind. Without moving them on, Save would
        // draw ids that are already taken.
        QVERIFY(m_db->exec("SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), 500);"
                           "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), 500);"));
        TestMessageBoxes boxes;
        Opis a;
        a.SetNewType(1, 0, Conn());
        a.title = "Zbiór";
        if (mainEntry)
            a.authors << "Sto";
        auto* work = new CCoPublishedItem;
        work->title = "Dodatek";
        // The name is not in the dictionary, so Save has to create its heading; the id above 500
        // checked below confirms that it came from the sequence.
        work->headings << "Kowal, Ewa";
        a.coPublished.append(work);
        QVERIFY(a.Save());
        const int oldId = m_db->scalar("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = 'Kowal, Ewa'").toInt();
        QVERIFY(oldId > 500);
        HeadingReplacement r(Conn());
        // With no main entry the author text is taken from the co-published work's name, so it has
        // to follow that name in the replacement.
        QCOMPARE(Author(a.GetId()), QString(mainEntry ? "Sto" : "Kowal, Ewa"));
        QVERIFY2(r.Replace(true, oldId, 1), qPrintable(r.Message() + " " + r.LastError()));
        QCOMPARE(Author(a.GetId()), QString(mainEntry ? "Sto" : "Jedynka"));
        if (deleteOld) {
            HeadingGroups g(Conn());
            // The heading is the main form of its own group, so one id serves as both arguments.
            // Deleting is possible only after the replacement, which takes away its last link.
            QVERIFY2(g.DeleteFormalGroup(oldId, oldId), qPrintable(g.Message() + g.LastError()));
        }
        // The second pass loads what the first one saved, so a name that is lost or doubled by a
        // load and save would show up there.
        for (int pass = 0; pass < 2; ++pass) {
            Opis back;
            QVERIFY(back.Load(a.GetId(), Conn()) == Loaded::Row);
            QCOMPARE(back.coPublished.size(), 1);
            QCOMPARE(back.coPublished.first()->headings, QStringList{"Jedynka"});
            QVERIFY(back.Save());
            // Heading 1 comes from the work and 123, "Sto", from the main entry, which is absent
            // in the third data row.
            QCOMPARE(m_db->scalar(QString("SELECT string_agg(WST_HOS_ID::text, ' ' ORDER BY WST_HOS_ID) FROM WYST_HOS "
                                          "WHERE WST_OPIS_ID = %1").arg(a.GetId())),
                     QString(mainEntry ? "1 123" : "1"));
            QCOMPARE(Author(a.GetId()), QString(mainEntry ? "Sto" : "Jedynka"));
        }
        QCOMPARE(boxes.count(), 0);
    }

    void failedTextLeavesEverything_data()
    {
        QTest::addColumn<bool>("formal");
        QTest::newRow("personal") << true;
        QTest::newRow("subject") << false;
    }
    void failedTextLeavesEverything()
    {
        QFETCH(bool, formal);
        // Description 2 uses both heading 12 and heading 20, so the refusal hits the personal and
        // the subject replacement alike. Description 1 uses them as well, and its rewritten text
        // must be undone.
        RefuseTextUpdates("NEW.OPIS_ID = 2");
        const QString before = Everything();
        HeadingReplacement r(Conn());
        QVERIFY(!(formal ? r.Replace(true, 12, 5) : r.Replace(false, 20, 21)));
        QCOMPARE(r.Message(), QString("Błąd zapisu opisu"));
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Everything(), before);
        // With the trigger gone the same object can replace again, so the failure left neither a
        // transaction nor a state behind that blocks it.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON OPIS"));
        QVERIFY(r.Replace(false, 20, 21));
    }

    // Another workstation saves a description that uses the heading while the replacement runs: the
    // replacement waits for the saved row and rewrites the text as it was saved, so the new title stays.
    void descriptionSavedMeanwhileKeepsItsText()
    {
        bool replaced = false;
        // The other session changes the title in field 245 of description 2. A replacement that
        // wrote back a text read before the wait would restore "aDruga" and lose that change.
        const bool met = ChangedWhileWaiting(
            m_db->connectionString(),
            "UPDATE OPIS SET OPIS_DANE = replace(OPIS_DANE, '245  aDruga', '245  aDruga poprawiona'), "
            "OPIS_TYTUL = 'Druga poprawiona' WHERE OPIS_ID = 2",
            [&replaced](CSQLConnection* connection) { replaced = HeadingReplacement(connection).Replace(true, 12, 5); });
        QVERIFY(met);
        QVERIFY(replaced);
        // Both changes must be in the text: the corrected title from the other session, and 5 as
        // main entry with its added entry dropped.
        QCOMPARE(Text(2), Rec({"001  avey2000", "100  a5", "245  aDruga poprawiona", "650  a20"}));
    }
};

// This is a main function of its own, so the test is built as a separate program from the heading
// group tests.
QTEST_GUILESS_MAIN(TestHeadingReplacement)
#include "tst_heading_replacement.moc"
