// The save of the description editor on a real database: the dictionary auto-add (which texts go into
// which dictionary), the save or rewrite with the dictionary entries in one transaction, a failed save
// that leaves nothing behind, and two connections saving one description.

#include "EditorTestCase.h"
#include "editor/DescriptionSaver.h"
#include "editor/DictionaryAutoAdd.h"
#include "tests/support/CrossedSessions.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"

// Drives DescriptionSaver::Save with Opis objects filled in memory and judges it by what SQL reads
// back, the messages it showed and the version it handed out. Except in the pure planning test, an
// Opis is loaded or given a new type, changed, and saved with a plan of dictionary steps, which is
// empty where dictionaries play no part. The version string ties successive saves together: it
// goes in as the state the editor knows and comes out replaced after a save. Slots ending in _data
// feed rows to the slot of the same name, which runs once per row.
class TestDescriptionSave : public EditorTestCase {
    Q_OBJECT
private:
    // Turns each step into "kind:text", for example "1:PWN", so a whole plan compares as one list
    // and a wrong order fails as surely as a wrong text.
    static QStringList Texts(const QList<DictionaryAddStep>& steps)
    {
        QStringList out;
        for (const DictionaryAddStep& s : steps)
            out << QString::number(s.kind) + ":" + s.text;
        return out;
    }
    // The separators matter: the publisher and place texts each hold two names, which a save must
    // split into two dictionary entries. The author is appended, so on a loaded description it
    // joins the authors already there; callers that need exactly one author replace the list
    // afterwards.
    static void FillBook(Opis& o)
    {
        o.title = "Pan Tadeusz";
        o.responsibility = "Adam Mickiewicz, Jan Kowalski";
        o.publisher = "Czytelnik : Znak";
        o.place = "Warszawa ; Kraków";
        o.date = "2005";
        o.authors << "Mickiewicz, Adam";
    }

    // A book whose publishers and places go into their dictionaries.
    static DictionaryAddInput PublishersAndPlaces()
    {
        DictionaryAddInput in;
        in.major = 1;
        in.level = 1;
        in.addPublishers = in.addPlaces = true;
        return in;
    }

private slots:
    void planFollowsPagesAndOptions_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("level");
        // The numbers are bits that add up: 3 turns on publishers and places, 4 the responsibility
        // alone.
        QTest::addColumn<int>("options");       // 1 publishers, 2 places, 4 responsibility
        QTest::addColumn<bool>("titleShown");
        QTest::addColumn<bool>("titleTicked");
        QTest::addColumn<bool>("tabsShown");
        QTest::addColumn<bool>("tabsTicked");
        QTest::addColumn<QStringList>("expected");
        // A plan keeps each field whole, with publishers before places; splitting at the
        // separators happens later, during the save.
        const QStringList pub{"1:Czytelnik : Znak", "2:Warszawa ; Kraków"};
        QTest::newRow("book, nothing on") << 1 << 1 << 0 << false << false << false << false << QStringList();
        // No option is on here, so the tick alone brings the statement in, and the text is the
        // page's own.
        QTest::newRow("book, title page ticked")
            << 1 << 1 << 0 << true << true << false << false << QStringList{"3:Jan Nowak, Anna Nowak"};
        // An unticked box on a shown title page outweighs the option, so the page's names stay
        // out. The co-published item still goes in, because its tabs are not shown and the option
        // decides for it.
        QTest::newRow("book, title page unticked, option on")
            << 1 << 1 << 4 << true << false << false << false << QStringList{"3:Ozn. pozycji"};
        QTest::newRow("book, publication page not shown, options on")
            << 1 << 1 << 3 << false << false << false << false << pub;
        // With the tabs shown and ticked, the text typed in the tab replaces the stored item's
        // "Ozn. pozycji".
        QTest::newRow("book, tabs shown and ticked")
            << 1 << 1 << 0 << false << false << true << true << QStringList{"3:Z zakładki"};
        // Unlike the title page, unticked tabs do not silence the option: the plan falls back to
        // the stored item and ignores the tab text.
        QTest::newRow("book, tabs shown unticked, option on: the stored items")
            << 1 << 1 << 4 << false << false << true << false << QStringList{"3:Ozn. pozycji"};
        // Only the level differs from the one-level book; level 2 lets the volume statement in,
        // after the co-published item.
        QTest::newRow("two-level book, option on: the volume statement")
            << 1 << 2 << 4 << false << false << false << false << QStringList{"3:Ozn. pozycji", "3:red. tomu"};
        // The second publisher counts only at level 2: the one-level row with publishers on has
        // the same "PWN" in its description and does not expect it.
        QTest::newRow("two-level book, publishers: both levels")
            << 1 << 2 << 1 << false << false << false << false << QStringList{"1:Czytelnik : Znak", "1:PWN"};
        QTest::newRow("cartographic: no publishers or places") << 8 << 1 << 3 << false << false << false << false << QStringList();
        QTest::newRow("card catalogue: only a shown page counts") << 6 << 2 << 3 << false << false << false << false << QStringList();
    }
    void planFollowsPagesAndOptions()
    {
        QFETCH(int, major);
        QFETCH(int, level);
        QFETCH(int, options);
        QFETCH(bool, titleShown);
        QFETCH(bool, titleTicked);
        QFETCH(bool, tabsShown);
        QFETCH(bool, tabsTicked);
        QFETCH(QStringList, expected);
        Opis o;
        // The type code packs both numbers into two digits: major 1 with level 2 gives 12. The
        // same pair goes separately into the input below, so the two have to agree.
        o.typeCode = major * 10 + level;
        o.publisher = "Czytelnik : Znak";
        o.place = "Warszawa ; Kraków";
        o.publisher2 = "PWN";
        o.volumeResponsibility = "red. tomu";
        auto* item = new CCoPublishedItem;
        item->responsibility = "Ozn. pozycji";
        o.coPublished << item;
        DictionaryAddInput in;
        in.major = major;
        in.level = level;
        // Masking picks one bit, and the conversion to bool makes any non-zero result true:
        // options 3 sets publishers and places but not responsibility, while 4 & 4 gives 4, which
        // is true.
        in.addPublishers = options & 1;
        in.addPlaces = options & 2;
        in.addResponsibility = options & 4;
        // Both pages are present in every row and only shown varies, so the rows test whether a
        // page was shown, not whether it exists.
        in.title.present = true;
        in.title.shown = titleShown;
        in.title.responsibilityTicked = titleTicked;
        in.title.responsibility = "Jan Nowak, Anna Nowak";
        in.coPublishedTabs.present = true;
        in.coPublishedTabs.shown = tabsShown;
        in.coPublishedTabs.responsibilityTicked = tabsTicked;
        in.coPublishedTabs.tabResponsibilities = {"Z zakładki"};
        QCOMPARE(Texts(DictionaryAutoAdd::Plan(o, in)), expected);
    }

    void newBookAddsPublishersAndPlaces()
    {
        TestMessageBoxes boxes;
        // Stored in lower case beforehand, so that "Znak" from the publisher field meets an entry
        // differing only in case. The existing spelling must survive and only "Czytelnik" be
        // added.
        QVERIFY(m_db->exec("INSERT INTO SLOWN_WYD (SLWYD_TEXT) VALUES ('znak')"));
        Opis o;
        o.SetNewType(1, 1, Conn());
        FillBook(o);
        DictionaryAddInput in;
        in.major = 1;
        in.level = 1;
        in.addPublishers = in.addPlaces = in.addResponsibility = true;
        in.title.present = in.title.shown = in.title.responsibilityTicked = true;
        // Differs from the description's own statement by "Piotr Nowak", so finding him in the
        // dictionary proves that the page's text was used. The comma and the semicolon both have
        // to split, giving three entries.
        in.title.responsibility = "Adam Mickiewicz, Jan Kowalski; Piotr Nowak";
        DescriptionSaver saver;
        QString version;
        QCOMPARE(saver.Save(o, DictionaryAutoAdd::Plan(o, in), version), DescriptionSaver::Result::Saved);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(o.GetId() > 0);
        QVERIFY(!version.isEmpty());
        // The version handed back must equal the one read from the row now, or the next save from
        // this editor would take its own write for somebody else's.
        QCOMPARE(version, DescriptionSaver::RowVersion(Conn(), o.GetId()));
        // "znak" was there already (letter case ignored); each piece of the place and of the statement.
        QCOMPARE(Dictionary("SLOWN_WYD", "SLWYD"), QString("znak#Czytelnik"));
        QCOMPARE(Dictionary("SLOWN_MSCWYD", "SLMSCWYD"), QString("Warszawa#Kraków"));
        QCOMPARE(Dictionary("SLOWN_OZNODP", "SLOZNODP"), QString("Adam Mickiewicz#Jan Kowalski#Piotr Nowak"));
        QVERIFY(StoredText(o.GetId()).contains("245  aPan Tadeusz"));
    }

    // In PostgreSQL a failed statement blocks the rest of its transaction until a rollback, so the
    // failed publisher step must be undone on its own for the place entries and the description to
    // be kept. The publisher text holds two names, yet one message is expected.
    void failedDictionaryStepIsShownAndTheSaveGoesOn()
    {
        TestMessageBoxes boxes;
        FailWrites("SLOWN_WYD");
        Opis o;
        o.SetNewType(1, 1, Conn());
        FillBook(o);
        const DictionaryAddInput in = PublishersAndPlaces();
        DescriptionSaver saver;
        QString version;
        QCOMPARE(saver.Save(o, DictionaryAutoAdd::Plan(o, in), version), DescriptionSaver::Result::Saved);
        QCOMPARE(boxes.texts(), QStringList{DictionaryAutoAdd::kPublishersFailed});
        QCOMPARE(Dictionary("SLOWN_MSCWYD", "SLMSCWYD"), QString("Warszawa#Kraków"));
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("1"));
    }

    void failedSaveLeavesNothing_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("new description") << false;
        QTest::newRow("rewrite of a stored one") << true;
    }
    void failedSaveLeavesNothing()
    {
        QFETCH(bool, stored);
        TestMessageBoxes boxes;
        // An id of 0 only stands for the new description, which gets its real id from the save.
        const int id = stored ? StoreLinked(11, Fixture("book.rec")) : 0;
        Opis o;
        if (stored)
            QVERIFY(o.Load(id, Conn()) == Loaded::Row);
        else
            o.SetNewType(1, 1, Conn());
        FillBook(o);
        // Replaces the whole list, including what FillBook appended, so the closing query can look
        // for one known heading.
        o.authors = QStringList{"Nowy, Autor"};
        // Joins four row counts into one string, such as 3/2/1/1, so a single comparison shows a
        // leftover description, personal heading, title or title link.
        const QString before = Scalar("SELECT (SELECT count(*) FROM OPIS) || '/' || (SELECT count(*) FROM HASLA_OS) || '/' || "
                                      "(SELECT count(*) FROM KAT_TYTUL) || '/' || (SELECT count(*) FROM WYST_TYT)");
        const QString text = stored ? StoredText(id) : QString();
        // Must come after the stored description and the counts are in place, since writing the
        // fixture needs the same table. The dictionaries stay writable, so their entries can
        // vanish only through the rollback.
        FailWrites("OPIS");
        const DictionaryAddInput in = PublishersAndPlaces();
        DescriptionSaver saver;
        QString version = stored ? DescriptionSaver::RowVersion(Conn(), id) : QString();
        QCOMPARE(saver.Save(o, DictionaryAutoAdd::Plan(o, in), version), DescriptionSaver::Result::Failed);
        QVERIFY(boxes.anyContains("Błąd zapisu opisu"));
        // Nothing of the save stays: no dictionary entry, no heading, no row, no link.
        QCOMPARE(Dictionary("SLOWN_WYD", "SLWYD"), QString());
        QCOMPARE(Dictionary("SLOWN_MSCWYD", "SLMSCWYD"), QString());
        QCOMPARE(Scalar("SELECT (SELECT count(*) FROM OPIS) || '/' || (SELECT count(*) FROM HASLA_OS) || '/' || "
                        "(SELECT count(*) FROM KAT_TYTUL) || '/' || (SELECT count(*) FROM WYST_TYT)"),
                 before);
        // An open transaction here would hold its locks and swallow the next save on this
        // connection.
        QVERIFY(!Conn()->InTransaction());
        if (stored) {
            QCOMPARE(StoredText(id), text);
            QCOMPARE(o.GetId(), id);
        } else {
            // The object must still count as new, or the repeated save would try to update a row
            // that was never kept.
            QVERIFY(o.isNew);
        }
        // Once the table accepts writes again the same object saves, without the question of a change
        // elsewhere: nobody else wrote the row, and the failed save left nothing to tell it by.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON OPIS"));
        boxes.clear();
        int asked = 0;
        // The hook answers yes, so an unwanted question would not stop the save; only the counter
        // reveals it.
        saver.confirmOverwrite = [&asked] { ++asked; return true; };
        QCOMPARE(saver.Save(o, DictionaryAutoAdd::Plan(o, in), version), DescriptionSaver::Result::Saved);
        QCOMPARE(asked, 0);
        QVERIFY2(!boxes.anyContains(DescriptionSaver::kChangedElsewhere), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(Dictionary("SLOWN_WYD", "SLWYD"), QString("Czytelnik#Znak"));
        QVERIFY(Scalar(QString("SELECT count(*) FROM WYST_HOS w JOIN HASLA_OS h ON h.HOS_ID = w.WST_HOS_ID "
                               "WHERE h.HOS_TEKST = 'Nowy, Autor' AND w.WST_OPIS_ID = %1").arg(o.GetId())) == "1");
    }

    // The version a save leaves is the one it wrote, read before its commit: another workstation's save
    // right after it (here while its message is shown) is noticed by the next save of this editor.
    void versionIsTheSavesOwn()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        Opis o;
        QVERIFY(o.Load(id, Conn()) == Loaded::Row);
        // Loading already notes the row's version, and it has to match a separate read, because
        // the editor passes it to its first save.
        QString version = o.rowVersion;
        QCOMPARE(version, DescriptionSaver::RowVersion(Conn(), id));
        // The auto-add of the publisher fails, so the save has a message to show once it has committed.
        FailWrites("SLOWN_WYD");
        DictionaryAddInput in;
        in.major = 1;
        in.level = 1;
        in.addPublishers = true;
        bool otherSaved = false;
        // Runs inside Save, at the moment the message is shown, and plays the other workstation.
        // The save must have committed by then: otherwise this UPDATE would wait for a row lock
        // held by its own thread and never return.
        const Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            if (r.text == DictionaryAutoAdd::kPublishersFailed)
                otherSaved = Sql::Exec(&second, QString("UPDATE OPIS SET OPIS_DANE = replace(OPIS_DANE, 'Indeks.', "
                                                        "'Indeks innego stanowiska.') WHERE OPIS_ID = %1").arg(id));
            return int(Vey::IDOK);
        });
        o.title = "Pierwsza zmiana";
        const DescriptionSaver::Result first = DescriptionSaver().Save(o, DictionaryAutoAdd::Plan(o, in), version);
        // Put back before any check, because a failing QCOMPARE leaves the function at once and
        // the handler refers to local variables that would be gone.
        Vey::SetMessageBoxHandler(previous);
        QCOMPARE(first, DescriptionSaver::Result::Saved);
        QVERIFY(otherSaved);

        int asked = 0;
        DescriptionSaver saver;
        saver.confirmOverwrite = [&asked] { ++asked; return false; };
        o.title = "Druga zmiana";
        // Had the version been read after the message, it would already include the other
        // workstation's change, and this save would overwrite it without asking.
        QCOMPARE(saver.Save(o, {}, version), DescriptionSaver::Result::Declined);
        QCOMPARE(asked, 1);
        QVERIFY(StoredText(id).contains("500  aIndeks innego stanowiska.\r\n"));
        second.Close();
    }

    void twoConnectionsSavingOneDescription()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());

        Opis first, other;
        QVERIFY(first.Load(id, Conn()) == Loaded::Row);
        QVERIFY(other.Load(id, &second) == Loaded::Row);
        // Each side reads the version through its own connection, and both start equal; the first
        // save then replaces only firstVersion, which leaves otherVersion stale.
        QString firstVersion = DescriptionSaver::RowVersion(Conn(), id);
        QString otherVersion = DescriptionSaver::RowVersion(&second, id);
        QCOMPARE(firstVersion, otherVersion);

        DescriptionSaver saver;
        first.title = "Tytuł pierwszego stanowiska";
        QCOMPARE(saver.Save(first, {}, firstVersion), DescriptionSaver::Result::Saved);
        QVERIFY(firstVersion != otherVersion);

        // The second workstation notices the first save and asks; No keeps the first save.
        other.title = "Tytuł drugiego stanowiska";
        int asked = 0;
        DescriptionSaver otherSaver;
        otherSaver.confirmOverwrite = [&asked] { ++asked; return false; };
        QCOMPARE(otherSaver.Save(other, {}, otherVersion), DescriptionSaver::Result::Declined);
        QCOMPARE(asked, 1);
        QVERIFY(StoredText(id).contains("245 0aTytuł pierwszego stanowiska"));
        // Declining must also end the transaction, or the second connection would keep its locks
        // while the cataloguer thinks.
        QVERIFY(!second.InTransaction());

        // Without a hook the question comes through the message-box seam; Yes overwrites, and the first
        // save's title link goes.
        otherSaver.confirmOverwrite = nullptr;
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(otherSaver.Save(other, {}, otherVersion), DescriptionSaver::Result::Saved);
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QVERIFY(StoredText(id).contains("245 0aTytuł drugiego stanowiska"));
        // Lists every title linked to the description, so one value proves the first save's link
        // is gone. The part after the colon comes from the stored record, as only the title was
        // changed.
        QCOMPARE(Scalar(QString("SELECT string_agg(k.KTYT_TEKST, '#' ORDER BY k.KTYT_TEKST) FROM WYST_TYT w "
                                "JOIN KAT_TYTUL k ON k.KTYT_ID = w.WST_KTYT_ID WHERE w.WST_OPIS_ID = %1").arg(id)),
                 QString("Tytuł drugiego stanowiska : historia szlachecka z roku 1811 i 1812 we dwunastu księgach wierszem"));

        // The first workstation, still holding its old version, is asked in turn through the seam; the
        // question left to its default button (Enter) keeps the other workstation's save.
        boxes.clear();
        first.title = "Trzecia zmiana";
        QCOMPARE(saver.Save(first, {}, firstVersion), DescriptionSaver::Result::Declined);
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QCOMPARE(Vey::DefaultAnswer(boxes.shown().constFirst().flags), int(Vey::IDNO));
        QVERIFY(StoredText(id).contains("245 0aTytuł drugiego stanowiska"));

        // A description deleted meanwhile is not written again.
        QVERIFY(m_db->exec(QString("DELETE FROM WYST_TYT WHERE WST_OPIS_ID = %1; DELETE FROM WYST_HOS WHERE WST_OPIS_ID = %1; "
                                   "DELETE FROM WYST_SKL WHERE WST_OPIS_ID = %1; DELETE FROM WYST_UKD WHERE WST_OPIS_ID = %1; "
                                   "DELETE FROM WYST_SER WHERE WST_OPIS_ID = %1; DELETE FROM OPIS WHERE OPIS_ID = %1").arg(id)));
        boxes.clear();
        // A missing row is a failure with its own message, not a question: there is nothing to
        // overwrite, and the count below shows that no row was inserted in its place.
        QCOMPARE(saver.Save(first, {}, firstVersion), DescriptionSaver::Result::Failed);
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kDeletedElsewhere});
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("0"));
        second.Close();
    }

    // A save that the server cancels as a deadlock is run once more, whole, from the editor's own
    // transaction, before the cataloguer is told anything: another session holds the author's group row
    // that the save waits for, then asks for the title row the save has just updated; the save, which
    // waits the shorter time before the server looks for a deadlock, is the one cancelled. The pause
    // before the second run waits here until the other session has committed.
    void saveCancelledAsADeadlockRunsAgain_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("new description") << false;
        QTest::newRow("rewrite of a stored one") << true;
    }
    void saveCancelledAsADeadlockRunsAgain()
    {
        QFETCH(bool, stored);
        // Fixed ids let the other session name exactly the rows this save will need. The heading
        // and title texts equal those given to the description below, so the save uses these rows
        // instead of adding its own.
        QVERIFY(m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
                           "VALUES (7007, 7007, 'F', '', 'Kowalski, Adam', 'Kowalski, Adam', '100000000', 2);"
                           "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) VALUES (7201, '', 'Pamiętnik', '100000000')"));
        Opis o;
        if (stored) {
            // Starts with a different title, so the rewrite has to move to title row 7201 and
            // thereby touch the contested row.
            const int id = StoreLinked(11, "001  avey2000\r\n245 0aDziennik\r\n");
            QVERIFY(id > 0);
            QVERIFY(o.Load(id, Conn()) == Loaded::Row);
        } else {
            o.SetNewType(1, 1, Conn());
        }
        QString version = stored ? DescriptionSaver::RowVersion(Conn(), o.GetId()) : QString();
        o.title = QStringLiteral("Pamiętnik");
        o.authors = QStringList{QStringLiteral("Kowalski, Adam")};
        // Both statements write the values the rows already hold, so they take locks without
        // changing data. The circle: this session holds 7007, the save updates 7201 and waits for
        // 7007, then this session asks for 7201.
        DeadlockCross other(m_db->connectionString(), *Conn(), "UPDATE HASLA_OS SET HOS_ICON = 2 WHERE HOS_ID = 7007",
                            "UPDATE KAT_TYTUL SET KTYT_DODAT = '' WHERE KTYT_ID = 7201");
        TestMessageBoxes boxes;
        DescriptionSaver saver;
        const DescriptionSaver::Result result = saver.Save(o, {}, version);
        // Finished before the checks, since a failing one returns at once. The flag is checked
        // too, because a save that never met the deadlock would pass without proving anything.
        const bool crossed = other.Finish();
        QVERIFY2(result == DescriptionSaver::Result::Saved, qPrintable(saver.LastError()));
        QVERIFY2(crossed, qPrintable(other.State()));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(version, DescriptionSaver::RowVersion(Conn(), o.GetId()));
        // Exactly one link each for the heading and the title: the cancelled run must leave none
        // behind for the second run to double.
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_HOS WHERE WST_HOS_ID = 7007 AND WST_OPIS_ID = %1").arg(o.GetId())),
                 QString("1"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_TYT WHERE WST_KTYT_ID = 7201 AND WST_OPIS_ID = %1").arg(o.GetId())),
                 QString("1"));
    }

    // The same new heading, series, publisher or place at two workstations at once: the other
    // workstation has added it and not yet committed when this save looks and inserts; the save waits
    // for it, takes its row and is saved, and the dictionary holds one row.
    void sameNewEntryAtTwoWorkstations_data()
    {
        QTest::addColumn<QString>("other");
        // Counts the entry after both sessions are done; one row means the save took the other's
        // entry. The linked query keeps its %1 until the save has given the description an id.
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("linked");
        QTest::newRow("subject heading")
            << "INSERT INTO SLOWA_KL (SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
               "VALUES ('F', 'Koty', '', 'Koty', '100000000', 0, 0)"
            << "SELECT count(*) FROM SLOWA_KL WHERE SKL_TEKST = 'Koty'"
            << "SELECT count(*) FROM WYST_SKL w JOIN SLOWA_KL k ON k.SKL_ID = w.WST_SKL_ID AND k.SKL_TEKST = 'Koty' "
               "WHERE w.WST_OPIS_ID = %1";
        QTest::newRow("personal heading")
            << "INSERT INTO HASLA_OS (HOS_FLAGA, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
               "VALUES ('F', 'F', '', 'Kowalski, Adam', 'Kowalski, Adam', '100000000', 2)"
            << "SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST = 'Kowalski, Adam'"
            << "SELECT count(*) FROM WYST_HOS w JOIN HASLA_OS k ON k.HOS_ID = w.WST_HOS_ID AND k.HOS_TEKST = 'Kowalski, Adam' "
               "WHERE w.WST_OPIS_ID = %1";
        QTest::newRow("series")
            << "INSERT INTO SERIA (SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES ('', 'Poeci polscy', '100000000', 0)"
            << "SELECT count(*) FROM SERIA WHERE SER_TEKST = 'Poeci polscy'"
            << "SELECT count(*) FROM WYST_SER w JOIN SERIA k ON k.SER_ID = w.WST_SER_ID AND k.SER_TEKST = 'Poeci polscy' "
               "WHERE w.WST_OPIS_ID = %1";
        // The query asks for "czytelnik" in lower case yet must find "Czytelnik", as this
        // dictionary ignores case. No link query follows, because only the dictionary row is
        // checked for publishers and places.
        QTest::newRow("publisher") << "INSERT INTO SLOWN_WYD (SLWYD_TEXT) VALUES ('Czytelnik')"
                                   << "SELECT count(*) FROM SLOWN_WYD WHERE SLWYD_TEXT = 'czytelnik'" << QString();
        QTest::newRow("place") << "INSERT INTO SLOWN_MSCWYD (SLMSCWYD_TEXT) VALUES ('Kraków')"
                               << "SELECT count(*) FROM SLOWN_MSCWYD WHERE SLMSCWYD_TEXT = 'Kraków'" << QString();
    }
    void sameNewEntryAtTwoWorkstations()
    {
        QFETCH(QString, other);
        QFETCH(QString, count);
        QFETCH(QString, linked);
        TestMessageBoxes boxes;
        // Starts as Failed, so a callback that never ran cannot pass for a saved description.
        // Results are carried out in these variables because a check inside the lambda would only
        // leave the lambda.
        DescriptionSaver::Result result = DescriptionSaver::Result::Failed;
        int id = 0;
        QString error;
        const bool met = ChangedWhileWaiting(m_db->connectionString(), other, [&](CSQLConnection* connection) {
            Opis o;
            // Uses the connection passed in, not the fixture's, because the wait is arranged for
            // that one.
            o.SetNewType(1, 1, connection);
            // Supplies the publisher and place that two of the rows collide on; the author,
            // subject and series below serve the others. Each row therefore saves the same
            // description, and only the entry held by the other session changes.
            FillBook(o);
            o.authors = QStringList{"Kowalski, Adam"};
            o.subjects << "Koty";
            OpisSeries series;
            series.title = "Poeci polscy";
            o.series.Add(series);
            const DictionaryAddInput in = PublishersAndPlaces();
            DescriptionSaver saver;
            QString version;
            result = saver.Save(o, DictionaryAutoAdd::Plan(o, in), version);
            error = saver.LastError();
            id = o.GetId();
        });
        // Confirms that the save really had to wait; without that, the single row found below
        // would say nothing about two sessions meeting.
        QVERIFY(met);
        QVERIFY2(result == DescriptionSaver::Result::Saved, qPrintable(error));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(Scalar(count), QString("1"));
        if (!linked.isEmpty())
            QCOMPARE(Scalar(linked.arg(id)), QString("1"));
    }
};

// Runs without a GUI application, so the messages of a save have to go through the replaceable
// handler instead of a real window.
QTEST_GUILESS_MAIN(TestDescriptionSave)
#include "tst_description_save.moc"
