// Heading groups on a real database: the rules of the heading list (duplicates, one heading group,
// headings taken over), the subject authority record, the deletion of a formal heading group, and the
// saving of formal and subject headings with their other and rejected forms, all or nothing.

#include "db/AppContext.h"
#include "authority/HeadingGroups.h"
#include "authority/HeadingListRules.h"
#include "authority/SubjectAuthorityRecord.h"
#include "AuthorityTestCase.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/TestDb.h"
#include "db/VeyMessageBox.h"

#include <QtTest>

using Refusal = HeadingListRules::Refusal;
// The metatype lets the enum travel through the QVariant columns of a QtTest data table, which
// listRules_data needs for addColumn and listRules for QFETCH.
Q_DECLARE_METATYPE(HeadingListRules::Refusal)

class TestHeadingGroups : public AuthorityTestCase {
    Q_OBJECT
private:
    // Group 5 (5 main, 6 other form, both unused), group 7 (7 main unused, 8 other form used), group 9
    // (main used), 40 "100%_Procent" alone; subject heading 20 (used, with a reference) with rejected
    // form 22.
    void AddFixture()
    {
        // The rows carry explicit ids, which do not advance a serial sequence. setval puts both
        // sequences at 100, so the next generated id is 101 and the tests can tell a newly saved
        // row from a fixture row by "id > 100".
        QVERIFY(m_db->exec(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
            "(5, 5, 'F', '', 'Nowak, Jan', '100000000', 2), (6, 5, 'F', '', 'Nowak, J.', '100000000', 0), "
            "(7, 7, 'T', '', 'Kowalski, Adam', '100000010', 2), (8, 7, 'T', '', 'Kowalski, A.', '100000010', 1), "
            "(9, 9, 'T', '', 'Zieliński, Piotr', '100000001', 3), (40, 40, 'F', '', '100%_Procent', '100000000', 2);"
            "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), 100);"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_DANE, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) VALUES "
            "(20, 20, 'T', 'Koty', '001  avey2000\r\n150  aKoty\r\n550  aPsy\r\n', '100000010', 1, 3), "
            "(22, 20, 'T', 'Kot', NULL, '100000010', 0, 4);"
            "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), 100);"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
            "(1, 10, 't', 'Kowalski, A.', '001  avey2000\r\n100  a8\r\n245  aJeden\r\n650  a20\r\n'), "
            "(2, 10, 't', 'Zieliński, Piotr', '001  avey2000\r\n100  a9\r\n245  aDwa\r\n');"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (8, 1, 7), (9, 2, 9);"
            "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (20, 1)"));
    }
    // One string for the whole table, ordered by id so that two calls can be compared. Heading 5
    // reads "5:Nowak, Jan:5:2F100000000": id, text, group, then mark, catalogue letter and type
    // flags. COALESCE is needed because a NULL group would make the whole concatenation NULL, and
    // string_agg drops NULLs, so the row would vanish from the snapshot.
    QString Hos()
    {
        return m_db->scalar("SELECT string_agg(HOS_ID || ':' || HOS_DODAT || HOS_TEKST || ':' || COALESCE(HOS_NUM_GR, 0) || ':' || "
                            "HOS_ICON || HOS_KATAL || HOS_TYP_DOK, ' ' ORDER BY HOS_ID) FROM HASLA_OS");
    }
    // Works like Hos() for the subject dictionary. A missing SKL_ODSYLACZ shows as -1, so that it
    // stays distinct from the real value 0.
    QString Skl()
    {
        return m_db->scalar("SELECT string_agg(SKL_ID || ':' || SKL_DODAT || SKL_TEKST || ':' || COALESCE(SKL_WLASC, 0) || ':' || "
                            "SKL_ICON || ':' || COALESCE(SKL_ODSYLACZ, -1), ' ' ORDER BY SKL_ID) FROM SLOWA_KL");
    }
    // Snapshot of both dictionaries, the author texts and both link tables. A test takes it before
    // an attempt that must fail and compares it afterwards, so a half-finished save shows up
    // whichever of these tables it touched.
    QString Everything()
    {
        return Hos() + "\n" + Skl() + "\n" + m_db->scalar("SELECT string_agg(OPIS_ID || OPIS_AUTOR, '|' ORDER BY OPIS_ID) FROM OPIS") +
               m_db->scalar("SELECT string_agg(WST_HOS_ID || '/' || WST_HOS_NUM_GR, ' ' ORDER BY WST_HOS_ID) FROM WYST_HOS") +
               m_db->scalar("SELECT string_agg(WST_SKL_ID || '/' || WST_OPIS_ID, ' ' ORDER BY WST_SKL_ID) FROM WYST_SKL");
    }
    // Installs a trigger that raises an error for the rows of a table that meet an SQL condition,
    // to make a save fail midway. The condition may use TG_OP, OLD and NEW. The function and
    // trigger names are fixed and created without OR REPLACE, so a second call on the same
    // database fails.
    void Refuse(const char* table, const char* when)
    {
        // A BEFORE DELETE trigger has to return OLD: NEW is null there, and a null result would
        // skip the delete silently instead of letting it through. The arg call with two strings
        // fills both places in one pass, so a percent sign in the condition is not taken for a
        // placeholder.
        QVERIFY(m_db->exec(QString("CREATE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN IF %1 THEN RAISE EXCEPTION 'refused'; END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; "
                                   "RETURN NEW; END$$;"
                                   "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION refuse_row();")
                               .arg(when, table)));
    }

    void Prepare() override
    {
        // m_db must be open by now, because the fixture is written through it.
        AddFixture();
    }

private slots:
    // --- the heading list ---
    void listRules_data()
    {
        QTest::addColumn<QStringList>("items");
        // "new" leads to AddNew, "picked" to AddPicked, and any other word to TakeOver.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Refusal>("expected");
        const QStringList one{"Nowak, Jan"};
        QTest::newRow("typed, case differs: duplicate") << one << "new" << "NOWAK, jan" << Refusal::Duplicate;
        QTest::newRow("picked, case differs: no duplicate") << one << "picked" << "NOWAK, jan" << Refusal::None;
        QTest::newRow("picked, equal: duplicate") << one << "picked" << "Nowak, Jan" << Refusal::Duplicate;
        // "Nowak, J." is heading 6 of group 5, whose main form is already listed. The listed item
        // was appended with the number 0, so the clash can be found only by looking the texts up
        // in the dictionary.
        QTest::newRow("typed, other form of the group") << one << "new" << "Nowak, J." << Refusal::SameGroup;
        QTest::newRow("picked, other form of the group") << one << "picked" << "Nowak, J." << Refusal::SameGroup;
        QTest::newRow("other group") << one << "picked" << "Kowalski, A." << Refusal::None;
        // Neither text is in HASLA_OS, so neither has a group. Two missing groups must not compare
        // as equal, or no second new name could be added.
        QTest::newRow("headings without a group never clash") << QStringList{"Brak, Ktoś"} << "new" << "Inny, Ktoś" << Refusal::None;
        // The same text is refused by AddNew and AddPicked above. TakeOver lets it in, but still
        // refuses a text that is already listed.
        QTest::newRow("taken over: no group check") << one << "takeover" << "Nowak, J." << Refusal::None;
        QTest::newRow("taken over: duplicate") << one << "takeover" << "Nowak, Jan" << Refusal::Duplicate;
    }
    void listRules()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(Refusal, expected);
        HeadingListRules list(Conn());
        // Append serves as setup: its items stand in the list before the rule under test is asked.
        for (const QString& i : items)
            list.Append(i, 0);
        // TakeOver gets the number 6 in both of its rows, although "Nowak, Jan" is heading 5: in
        // the duplicate row the text decides, not the number.
        const Refusal r = how == "new" ? list.AddNew(text) : how == "picked" ? list.AddPicked(text) : list.TakeOver(text, 6, "100000010", true);
        QCOMPARE(r, expected);
        // A refused text must not slip into the list: one starting item stays one, and becomes two
        // only on Refusal::None.
        QCOMPARE(list.Items().size(), items.size() + (r == Refusal::None ? 1 : 0));
        if (r != Refusal::None)
            QVERIFY(!HeadingListRules::Message(r).isEmpty());
    }

    // One list is carried through all the steps, so their order matters. It grows to the groups 7,
    // 9 and 5 at positions 0, 1 and 2, shrinks to "Nowak, Jan" alone, and then gets "Ręczne" at
    // position 1.
    void takenOver()
    {
        HeadingListRules list(Conn());
        // The list is still empty, so position 0 selects nothing.
        QCOMPARE(list.Modify(0, "x"), Refusal::NothingSelected);
        QCOMPARE(HeadingListRules::Message(Refusal::NothingSelected), QString("Nie zaznaczono hasła"));
        QCOMPARE(list.TakeOver("Kowalski, Adam", 7, "100000010", true), Refusal::None);
        QCOMPARE(list.TakeOver("Zieliński, Piotr", 9, "100000001", true), Refusal::None);
        QCOMPARE(list.TakeOver("Nowak, Jan", 5, "100100000", false), Refusal::None);
        // The entry is made of the type flags, the letter K and the group number: "100000010",
        // "K", "7".
        QCOMPARE(list.TakenOver().first(), QString("100000010K7"));
        // IsTakenOver expects a group number, not a position. Group 9 stands at position 1, yet
        // asking for 1 gives false.
        QVERIFY(list.IsTakenOver(9) && !list.IsTakenOver(1));
        QVERIFY(list.HasCatalogued());
        // The flags are united place by place: 100000010 and 100000001 give 100000011. "Nowak,
        // Jan" was taken over with false as its last argument, so the fourth flag of its 100100000
        // stays out.
        QCOMPARE(list.MergedTypeFlags(), QString("100000011"));
        // A heading taken over belongs to an existing group, so its text cannot be edited in the
        // list.
        QCOMPARE(list.Modify(1, "Inny"), Refusal::TakenOverEdit);
        // Removing group 9 must also drop what was remembered about it, so its last flag leaves
        // the merged value in the next check.
        QCOMPARE(list.Remove(1), 1);
        QCOMPARE(list.MergedTypeFlags(), QString("100000010"));
        QCOMPARE(list.Remove(0), 0);
        // What remains is the heading taken over with false, which counts neither as catalogued
        // nor towards the flags. The merged value falls back to 100000000.
        QVERIFY(!list.HasCatalogued());
        QCOMPARE(list.MergedTypeFlags(), QString("100000000"));
        // The list has one item left, so position 5 is outside it and the answer is -1.
        QCOMPARE(list.Remove(5), -1);
        list.Append("Ręczne", -1);
        // Modify compares the new text with the edited item as well, so giving an item its own
        // text counts as a duplicate.
        QCOMPARE(list.Modify(1, "Ręczne"), Refusal::Duplicate);
        QCOMPARE(list.Modify(1, "Nowak, Jan"), Refusal::Duplicate);
        QCOMPARE(list.Modify(1, "Poprawione"), Refusal::None);
        QCOMPARE(list.Items().at(1).text, QString("Poprawione"));
    }

    void typedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        // In the typed text a comma parts one person from the next; in the result it parts the
        // surname, taken from the end, from the first name.
        QTest::newRow("first name first") << "Jan Nowak" << QStringList{"Nowak, Jan"};
        // The blank at the end must not count as an empty last word, which would otherwise become
        // the surname.
        QTest::newRow("trailing blank") << "Jan Nowak " << QStringList{"Nowak, Jan"};
        QTest::newRow("one word") << "Homer" << QStringList{"Homer"};
        // The second comma has no blank after it, and still separates. The fourth person is
        // dropped without a sign to the caller.
        QTest::newRow("four names: three kept") << "Jan Nowak, Adam Kowalski,Ewa Lis, Piotr Zieliński"
                                                << QStringList{"Nowak, Jan", "Kowalski, Adam", "Lis, Ewa"};
        QTest::newRow("part before the semicolon") << "Jan Nowak; Adam Kowalski" << QStringList{"Nowak, Jan"};
        QTest::newRow("two names") << "Jan Nowak, Ewa Lis" << QStringList{"Nowak, Jan", "Lis, Ewa"};
    }
    void typedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QCOMPARE(HeadingListRules::TypedNames(typed), names);
    }

    void typedNameIsLiteralInLike()
    {
        HeadingListRules list(Conn());
        // The start of a heading is enough: "100%_" finds heading 40, "100%_Procent". A bare "%"
        // below is not found although heading 40 contains one, so the match is tied to the
        // beginning of the text.
        QVERIFY(list.DictionaryHas("100%_"));
        QVERIFY(list.DictionaryHas("Nowak"));
        // "%" and "_" typed by the user match only themselves.
        QVERIFY(!list.DictionaryHas("%"));
        // Read as a wildcard, the underscore would stand for the "o" and find "Nowak, Jan".
        QVERIFY(!list.DictionaryHas("N_wak"));
        // The quotes have to stay part of the value. Read as SQL, the OR would hold for every row
        // and the answer would be true.
        QVERIFY(!list.DictionaryHas("x' OR 'a' = 'a"));
    }

    // --- the subject authority record ---
    void subjectRecord()
    {
        SubjectAuthorityRecord r;
        r.heading = "A - B";
        r.ukd = "821.162.1";
        r.seeAlso = QStringList{"Psy"};
        // Build writes its fields in ascending order: ukd as 080, the heading as 150 and one 550
        // for each seeAlso entry. An empty ukd gives no 080 at all, as the next check shows.
        QCOMPARE(r.Build(), Rec({"001  avey2000", "080  a821.162.1", "150  aA - B", "550  aPsy"}));
        r.ukd.clear();
        QCOMPARE(r.Build(), Rec({"001  avey2000", "150  aA - B", "550  aPsy"}));
        // The record has repeated fields and subfields on purpose. Of two 080 fields the later one
        // counts, and only its subfield a, so ukd is "2". The subfields of 150 and 550 are joined
        // with " - ".
        const SubjectAuthorityRecord p =
            SubjectAuthorityRecord::Parse(Rec({"001  avey2000", "080  a1", "080  a2\rbx", "150  aA\rxB\rxC", "550  aD\rxE", "550  aF", "670  aZ"}));
        QCOMPARE(p.ukd, QString("2"));
        QCOMPARE(p.heading, QString("A - B - C"));
        QCOMPARE(p.seeAlso, (QStringList{"D - E", "F"}));
        SubjectAuthorityRecord q = p;
        q.ukd.clear();
        // Parsing and building again is not a round trip. The joined heading is written back into
        // one subfield a, and field 670, which has no place in the structure, is gone.
        QCOMPARE(q.Build(), Rec({"001  avey2000", "150  aA - B - C", "550  aD - E", "550  aF"}));
    }

    // --- formal heading groups ---
    void deleteChecks_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("heading");
        // The enum travels as int because no metatype is declared for DeleteCheck here.
        QTest::addColumn<int>("check");
        // Heading 6 belongs to group 5 without being its main form, and a group can be deleted
        // only through its main form.
        QTest::newRow("other form") << 5 << 6 << int(HeadingGroups::DeleteCheck::OtherForm);
        QTest::newRow("used") << 9 << 9 << int(HeadingGroups::DeleteCheck::Used);
        // Heading 7 itself has no link, but its form 8 is linked to description 1. The whole group
        // would go, so one used form is enough to stop it.
        QTest::newRow("other form used") << 7 << 7 << int(HeadingGroups::DeleteCheck::FormUsed);
        QTest::newRow("allowed") << 5 << 5 << int(HeadingGroups::DeleteCheck::Allowed);
    }
    void deleteChecks()
    {
        QFETCH(int, group);
        QFETCH(int, heading);
        QFETCH(int, check);
        const QString before = Everything();
        HeadingGroups g(Conn());
        QCOMPARE(int(g.CheckDelete(group, heading)), check);
        // The allowed case ends here; deleteGroup carries the deletion out.
        if (check != int(HeadingGroups::DeleteCheck::Allowed)) {
            // DeleteFormalGroup makes the check itself, so a caller that did not ask CheckDelete
            // first still cannot delete a used heading.
            QVERIFY(!g.DeleteFormalGroup(group, heading));
            QCOMPARE(g.Message(), HeadingGroups::Message(HeadingGroups::DeleteCheck(check)));
            QCOMPARE(Everything(), before);
        }
    }
    void deleteGroup()
    {
        HeadingGroups g(Conn());
        // The out value tells the caller that further forms would go with the main one. Group 5
        // has heading 6, so it must turn true.
        bool others = false;
        QCOMPARE(g.CheckDelete(5, 5, &others), HeadingGroups::DeleteCheck::Allowed);
        QVERIFY(others);
        // With the second right withheld the deletion is refused and both rows stay, although
        // CheckDelete allowed it. The same object deletes once the right is given back.
        g.SetUserRights(true, false);
        QVERIFY(!g.DeleteFormalGroup(5, 5));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM HASLA_OS WHERE HOS_NUM_GR = 5"), QString("2"));
        g.SetUserRights(true, true);
        QVERIFY2(g.DeleteFormalGroup(5, 5), qPrintable(g.Message() + g.LastError()));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM HASLA_OS WHERE HOS_NUM_GR = 5"), QString("0"));
    }
    void deleteGroupFailureLeavesAll()
    {
        // Row 6 is the other form of group 5. Its refusal stops the deletion partway, so row 5
        // must be there afterwards even if it had already been deleted.
        Refuse("HASLA_OS", "TG_OP = 'DELETE' AND OLD.HOS_ID = 6");
        const QString before = Everything();
        HeadingGroups g(Conn());
        QVERIFY(!g.DeleteFormalGroup(5, 5));
        // The failed call has to end its own transaction. PostgreSQL rejects further statements in
        // an aborted one, so leaving it open would also break the snapshot query below.
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Everything(), before);
    }

    // Saves a new group made of a typed form and a heading taken over with its links, then tries a
    // basic form that already exists. The later steps rely on group 5 of the fixture.
    void newFormalGroup()
    {
        HeadingGroups g(Conn());
        HeadingListRules list(Conn());
        QCOMPARE(list.AddNew("Lis, E."), Refusal::None);
        QCOMPARE(list.TakeOver("Zieliński, Piotr", 9, "100000001", true), Refusal::None);
        int group = 0;
        QCOMPARE(g.SaveNewFormal("Lis, Ewa", list, false, &group), HeadingGroups::NewOutcome::Saved);
        QVERIFY(group > 100);
        // All three forms get the letter T and the flags of the heading taken over. Its mark goes
        // from 3, a used main form, to 1, a used other form; the new main form gets 2 and the
        // unused form 0.
        QCOMPARE(m_db->scalar(QString("SELECT string_agg(HOS_TEKST || ':' || HOS_ICON || HOS_KATAL || HOS_TYP_DOK, ' ' ORDER BY HOS_TEKST) "
                                      "FROM HASLA_OS WHERE HOS_NUM_GR = %1").arg(group)),
                 QString("Lis, E.:0T100000001 Lis, Ewa:2T100000001 Zieliński, Piotr:1T100000001"));
        // Each link row holds a copy of the group number, so moving heading 9 into another group
        // must rewrite its links too.
        QCOMPARE(m_db->scalar("SELECT WST_HOS_NUM_GR FROM WYST_HOS WHERE WST_HOS_ID = 9"), QString::number(group));
        // The basic form is an existing main form: the forms join it only when asked.
        HeadingListRules more(Conn());
        QCOMPARE(more.AddNew("Nowak, Janek"), Refusal::None);
        // With false as the last argument nothing is joined; the outcome asks the caller to
        // confirm. The second call passes true, and "Nowak, Janek" lands in group 5.
        QCOMPARE(g.SaveNewFormal("Nowak, Jan", more, false), HeadingGroups::NewOutcome::AskJoin);
        QCOMPARE(g.SaveNewFormal("Nowak, Jan", more, true), HeadingGroups::NewOutcome::Saved);
        QCOMPARE(m_db->scalar("SELECT HOS_NUM_GR FROM HASLA_OS WHERE HOS_TEKST = 'Nowak, Janek'"), QString("5"));
        // "Nowak, J." exists as an other form, not as a main one. There is no group to join under
        // that basic form, so even true does not help.
        QCOMPARE(g.SaveNewFormal("Nowak, J.", more, true), HeadingGroups::NewOutcome::Refused);
    }
    void newFormalGroupFailureLeavesAll()
    {
        // Heading 9 has a link that must get the new group number, and the trigger refuses that
        // write. Whatever reached HASLA_OS by then must be undone.
        Refuse("WYST_HOS", "TRUE");
        const QString before = Everything();
        HeadingGroups g(Conn());
        HeadingListRules list(Conn());
        QCOMPARE(list.AddNew("Lis, E."), Refusal::None);
        QCOMPARE(list.TakeOver("Zieliński, Piotr", 9, "100000001", true), Refusal::None);
        QCOMPARE(g.SaveNewFormal("Lis, Ewa", list, false), HeadingGroups::NewOutcome::Failed);
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Everything(), before);
    }
    void modifyFormalGroup()
    {
        // A description without a main entry that names the renamed form in a co-published work.
        QVERIFY(m_db->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
                           "(3, 10, 't', 'Kowalski, A.', '001  avey2000\r\n245  aTrzy\r\n501  aDodatek\rx8\r\n');"
                           "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (8, 3, 7)"));
        // The added description 3 has no field 100, and its field 501 names heading 8 in subfield
        // x. Its author text therefore depends on that name and has to change when heading 8 is
        // renamed.
        HeadingGroups g(Conn());
        HeadingListRules list(Conn());
        // The id 8 ties the new text to the existing row, so the save renames it. "Kowal, A." has
        // no row yet and is inserted, with the catalogue letter passed for the group.
        list.Append("Kowalski, Adaś", 8); // renamed other form
        QCOMPARE(list.AddNew("Kowal, A."), Refusal::None);
        // The forms as they were, with their ids, go in next to the edited list, so that the save
        // can tell renamed, added and dropped forms apart.
        QVERIFY2(g.SaveModifiedFormal(7, "Kowalski, Adam", "Kowalski, Adam Jan", {{"Kowalski, A.", 8}}, list, "100000010", true),
                 qPrintable(g.Message() + g.LastError()));
        QCOMPARE(m_db->scalar("SELECT string_agg(HOS_TEKST || ':' || HOS_KATAL, ' ' ORDER BY HOS_ID) FROM HASLA_OS WHERE HOS_NUM_GR = 7"),
                 QString("Kowalski, Adam Jan:T Kowalski, Adaś:T Kowal, A.:T"));
        // The description whose main entry is the renamed form follows it.
        QCOMPARE(m_db->scalar("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = 1"), QString("Kowalski, Adaś"));
        QCOMPARE(m_db->scalar("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = 3"), QString("Kowalski, Adaś"));
        // A basic form that another heading has: refused, nothing changed.
        const QString before = Everything();
        // The old basic form is given as "Kowalski, Adam Jan", since the save above has already
        // renamed heading 7. "Nowak, Jan" is heading 5 of another group.
        QVERIFY(!g.SaveModifiedFormal(7, "Kowalski, Adam Jan", "Nowak, Jan", {}, HeadingListRules(Conn()), "100000010", true));
        QCOMPARE(g.Message(), QString("Hasło nie zostało zmodyfikowane - podane hasło już istnieje w słowniku."));
        QCOMPARE(Everything(), before);
    }

    // Heading texts that hold "%1" and "%2" are stored as typed: a formal group with its other form, and a
    // subject heading with its rejected form and record.
    void placeholdersInHeadingTexts()
    {
        HeadingGroups g(Conn());
        HeadingListRules list(Conn());
        QCOMPARE(list.AddNew("Rabat 50%2, %1"), Refusal::None);
        int group = 0;
        // SQL built with chained arg calls would take the "%2" of an inserted text for the next
        // placeholder and put another value there. The texts hold both signs, in both orders, to
        // bring that out.
        QCOMPARE(g.SaveNewFormal("Kod %1%2, Ala", list, false, &group), HeadingGroups::NewOutcome::Saved);
        QCOMPARE(m_db->scalar(QString("SELECT string_agg(HOS_TEKST, '|' ORDER BY HOS_TEKST) FROM HASLA_OS WHERE HOS_NUM_GR = %1")
                                  .arg(group)),
                 QString("Kod %1%2, Ala|Rabat 50%2, %1"));
        SubjectAuthorityRecord r;
        r.heading = "Zniżki %2 - %1";
        // The id -1 marks a rejected form that has no row yet.
        const int id = g.SaveNewSubject(r, {{"Rabaty %2", -1}});
        QVERIFY2(id > 100, qPrintable(g.Message() + g.LastError()));
        QCOMPARE(m_db->scalar(QString("SELECT SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)), QString("Zniżki %2 - %1"));
        QCOMPARE(m_db->scalar(QString("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)),
                 Rec({"001  avey2000", "150  aZniżki %2 - %1"}));
        // arg replaces the lowest numbered placeholder, here "%1", so the "%2" inside the quoted
        // text survives and is searched for as it stands.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM SLOWA_KL WHERE SKL_TEKST = 'Rabaty %2' AND SKL_WLASC = %1").arg(id)),
                 QString("1"));
    }

    void ownBasicFormIsNotTakenOver()
    {
        // The dialog of group 9 does not take its own basic form over.
        HeadingListRules own(Conn());
        // SetOwnGroup tells the list which group is being edited. TakeOver then refuses that
        // group's number, which an unset list accepts a few lines below.
        own.SetOwnGroup(9);
        QCOMPARE(own.TakeOver("Zieliński, Piotr", 9, "100000001", true), Refusal::SameGroup);
        QVERIFY(own.Items().isEmpty());
        // Saving a list that holds it anyway, as a modified group or as a new heading joining the group.
        HeadingListRules list(Conn());
        QCOMPARE(list.TakeOver("Zieliński, Piotr", 9, "100000001", true), Refusal::None);
        const QString before = Everything();
        HeadingGroups g(Conn());
        // The list was built without its own group, so the save has to notice by itself that the
        // basic form is also among the forms. Otherwise heading 9 would be both main and other
        // form of one group.
        QVERIFY(!g.SaveModifiedFormal(9, "Zieliński, Piotr", "Zieliński, Piotr", {}, list, "100000001", true));
        QCOMPARE(g.Message(), QString("Hasło z tej grupy jest już na liście"));
        QCOMPARE(g.SaveNewFormal("Zieliński, Piotr", list, true), HeadingGroups::NewOutcome::Refused);
        QCOMPARE(g.Message(), QString("Hasło z tej grupy jest już na liście"));
        QCOMPARE(Everything(), before);
    }

    // --- subject headings ---
    void newSubject()
    {
        HeadingGroups g(Conn());
        SubjectAuthorityRecord r;
        r.heading = "A - B";
        r.ukd = "94";
        r.seeAlso = QStringList{"Koty"};
        const int id = g.SaveNewSubject(r, {{"AB", -1}});
        QVERIFY2(id > 100, qPrintable(g.Message() + g.LastError()));
        QCOMPARE(m_db->scalar(QString("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)),
                 Rec({"001  avey2000", "080  a94", "150  aA - B", "550  aKoty"}));
        // A preferred heading owns itself: SKL_WLASC is its own id. The seeAlso entry sets
        // SKL_ODSYLACZ to 1, and mark 2 stands for unused with a reference. No description uses
        // the heading yet, hence F and the bare flags.
        QCOMPARE(m_db->scalar(QString("SELECT SKL_WLASC || ':' || SKL_ODSYLACZ || ':' || SKL_ICON || ':' || SKL_KATAL || SKL_TYP_DOK "
                                      "FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)),
                 QString("%1:1:2:F100000000").arg(id));
        QCOMPARE(m_db->scalar(QString("SELECT SKL_WLASC || ':' || SKL_ICON FROM SLOWA_KL WHERE SKL_TEKST = 'AB'")), QString("%1:4").arg(id));
        // A rejected form that exists already: nothing of the heading is left behind.
        const QString before = Everything();
        // "Kot" already exists as heading 22. The heading "C" is new and could be inserted, so its
        // row must disappear again when the rejected form fails.
        r.heading = "C";
        QCOMPARE(g.SaveNewSubject(r, {{"Kot", -1}}), -1);
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Everything(), before);
    }
    void modifySubject()
    {
        HeadingGroups g(Conn());
        SubjectAuthorityRecord r;
        r.heading = "Koty domowe";
        // The last reference goes; the rejected form is renamed and a new one added.
        QVERIFY2(g.SaveModifiedSubject(20, r, {{"Kot", 22}}, {{"Kotek", 22}, {"Kocur", -1}}), qPrintable(g.Message() + g.LastError()));
        // The new record has no seeAlso entry, so SKL_ODSYLACZ falls from 1 to 0. The heading is
        // still used by description 1, so its mark goes from 3 to 1, not to 0.
        QCOMPARE(m_db->scalar("SELECT SKL_TEKST || ':' || SKL_ICON || ':' || SKL_ODSYLACZ FROM SLOWA_KL WHERE SKL_ID = 20"), QString("Koty domowe:1:0"));
        QCOMPARE(m_db->scalar("SELECT string_agg(SKL_TEKST || ':' || SKL_WLASC || ':' || SKL_ICON || SKL_KATAL, ' ' ORDER BY SKL_TEKST) "
                              "FROM SLOWA_KL WHERE SKL_ID <> 20"),
                 QString("Kocur:20:4T Kotek:20:4T"));
        QCOMPARE(m_db->scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 20"), Rec({"001  avey2000", "150  aKoty domowe"}));
    }
    // A renamed subject heading: the see-also references of the other headings name it by its new text.
    void renamedSubjectKeepsReferencesToIt()
    {
        // Heading 24 refers to "Psy myśliwskie" as well as to "Psy". Only a field whose whole
        // value is the old text may change; a plain text replacement would spoil the longer one.
        QVERIFY(m_db->exec("INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_DANE, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
                           "VALUES (21, 21, 'F', 'Psy', '001  avey2000\r\n150  aPsy\r\n', '100000000', 0, 0), "
                           "(24, 24, 'F', 'Zwierzęta', '001  avey2000\r\n150  aZwierzęta\r\n550  aPsy myśliwskie\r\n550  aPsy\r\n', "
                           "'100000000', 1, 2)"));
        HeadingGroups g(Conn());
        SubjectAuthorityRecord r;
        r.heading = "Psy domowe";
        QVERIFY2(g.SaveModifiedSubject(21, r, {}, {}), qPrintable(g.Message() + g.LastError()));
        QCOMPARE(m_db->scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 20"),
                 Rec({"001  avey2000", "150  aKoty", "550  aPsy domowe"}));
        QCOMPARE(m_db->scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 24"),
                 Rec({"001  avey2000", "150  aZwierzęta", "550  aPsy myśliwskie", "550  aPsy domowe"}));
    }
    void modifySubjectFailureLeavesAll()
    {
        // Only inserts fail, so changing heading 20 and dropping "Kot" can succeed before "Kocur"
        // is refused. Both changes must be taken back.
        Refuse("SLOWA_KL", "TG_OP = 'INSERT'");
        const QString before = Everything();
        HeadingGroups g(Conn());
        SubjectAuthorityRecord r;
        r.heading = "Koty domowe";
        QVERIFY(!g.SaveModifiedSubject(20, r, {{"Kot", 22}}, {{"Kocur", -1}}));
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Everything(), before);
    }
    void modifySubjectWhoseRowIsGone()
    {
        // No row has the id 99, yet form 22 now names it as its owner, as if the preferred heading
        // had been deleted meanwhile.
        QVERIFY(m_db->exec("UPDATE SLOWA_KL SET SKL_WLASC = 99 WHERE SKL_ID = 22"));
        HeadingGroups g(Conn());
        SubjectAuthorityRecord r;
        r.heading = "Zwierzęta";
        int id = 0;
        // Without a row to update, the save inserts the heading, reports its new id through the
        // last argument and moves form 22 from owner 99 to that id.
        QVERIFY2(g.SaveModifiedSubject(99, r, {{"Kot", 22}}, {{"Kot", 22}}, &id), qPrintable(g.Message() + g.LastError()));
        QVERIFY(id > 100);
        QCOMPARE(m_db->scalar("SELECT SKL_WLASC FROM SLOWA_KL WHERE SKL_ID = 22"), QString::number(id));
        QCOMPARE(m_db->scalar(QString("SELECT SKL_TEKST || SKL_WLASC FROM SLOWA_KL WHERE SKL_ID = %1").arg(id)), QString("Zwierzęta%1").arg(id));
    }

    // Another workstation saves a description whose main entry was the renamed form, with another main
    // entry now, while the group is saved: the author text follows the description as it was saved.
    void descriptionSavedMeanwhileKeepsItsAuthor()
    {
        bool saved = false;
        // The other session's update makes heading 9 the main entry and moves 8 to an added entry.
        // Description 1 still names the renamed heading, so a save that judged it by the text read
        // earlier would write "Kowalski, Adaś" as its author.
        const bool met = ChangedWhileWaiting(
            m_db->connectionString(),
            "UPDATE OPIS SET OPIS_DANE = replace(OPIS_DANE, '100  a8', '100  a9' || chr(13) || chr(10) || '700  a8'), "
            "OPIS_AUTOR = 'Zieliński, Piotr' WHERE OPIS_ID = 1",
            [&saved](CSQLConnection* connection) {
                // The list and the save both work on the connection handed in, not on Conn(),
                // because that is the session that has to wait.
                HeadingListRules list(connection);
                list.Append("Kowalski, Adaś", 8);
                saved = HeadingGroups(connection).SaveModifiedFormal(7, "Kowalski, Adam", "Kowalski, Adam", {{"Kowalski, A.", 8}},
                                                                     list, "100000010", true);
            });
        // If the two sessions did not meet, the author check below would prove nothing.
        QVERIFY(met);
        QVERIFY(saved);
        QCOMPARE(m_db->scalar("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = 1"), QString("Zieliński, Piotr"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a source file rather than in a header.
QTEST_GUILESS_MAIN(TestHeadingGroups)
#include "tst_heading_groups.moc"
