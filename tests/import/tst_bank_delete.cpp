// The deletion of a statement of the description bank with its descriptions, on a real bank database:
// headings shared with descriptions of other statements stay, headings of the deleted descriptions alone
// go; an aborted run keeps the statement with what is left; the dialog offscreen.
#include "tests/browse/BrowseTestCase.h"

#include "import/CBankDeleteDlg.h"
#include "import/CBankDeleteWorker.h"
#include "tests/support/TestMessageBoxes.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Each test checks the bank twice over: through what the worker or the dialog reports, and through
// direct counts on m_bank. The rows come from Prepare, and CheckDeleted is the common end state
// for the tests that delete the whole statement. They all delete m_a and expect it to be there at
// their start, so the rows have to be built anew for each test.
class TestBankDelete : public BrowseTestCase {
    Q_OBJECT

    int m_a = 0, m_b = 0;
    // Descriptions a1, a2 and a3 belong to statement m_a, and b1 to m_b. Their keys are kept
    // because the later checks ask for single rows.
    int m_a1 = 0, m_a2 = 0, m_a3 = 0, m_b1 = 0;
    // A "shared" entry is linked to a description of both statements, an "own" one to descriptions
    // of m_a alone. m_otherTitle is linked to b1 alone and serves as the control that must not be
    // touched.
    int m_sharedPerson = 0, m_ownPerson = 0, m_ownTitle = 0, m_otherTitle = 0, m_number = 0, m_sharedSubject = 0;

    QString S(const QString& sql) { return m_bank->scalar(sql); }
    // The statement passed in has to end with RETURNING, since the new key is read as the scalar
    // result. Text that is no number gives 0, so a key above 0 shows that the row was made.
    int Insert(const QString& sql) { return m_bank->scalar(sql).toInt(); }

    void Prepare() override
    {
        // The September statement is inserted first although it sorts second by name, so a list
        // left in order of insertion would fail the order check.
        m_a = Insert("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Import wrzesień') RETURNING ZST_ID");
        m_b = Insert("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Import październik') RETURNING ZST_ID");
        const auto opis = [this](const QString& title) {
            return Insert("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (11, '" + title + "') RETURNING OPIS_ID");
        };
        m_a1 = opis("Pierwszy");
        m_a2 = opis("Drugi");
        m_a3 = opis("Trzeci");
        m_b1 = opis("Obcy");
        m_sharedPerson = Insert("INSERT INTO HASLA_OS (HOS_TEKST, HOS_TYP_DOK) VALUES ('Nowak, Jan', '100000001') RETURNING HOS_ID");
        m_ownPerson = Insert("INSERT INTO HASLA_OS (HOS_TEKST, HOS_TYP_DOK) VALUES ('Lis, Ewa', '100000001') RETURNING HOS_ID");
        m_ownTitle = Insert("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Pierwszy', '100000001') RETURNING KTYT_ID");
        m_otherTitle = Insert("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Obcy', '100000001') RETURNING KTYT_ID");
        m_number = Insert("INSERT INTO KAT_NUMER (KNUM_TEKST, KNUM_TYP_DOK) VALUES ('b0001', '100000001') RETURNING KNUM_ID");
        m_sharedSubject = Insert("INSERT INTO SLOWA_KL (SKL_TEKST, SKL_TYP_DOK) VALUES ('Przyroda', '100000001') RETURNING SKL_ID");
        // The links decide what may go. The shared person hangs on a1 and b1, the own person on a1
        // and a2, the shared subject on a2 and b1. The own person therefore has to outlive the
        // deletion of a1 and go with a2, which the aborted and the refused run rely on. a3 has no
        // headings, so a description without links is covered too. All values go in by one arg
        // call, which fills %1 to %12 in a single pass.
        QVERIFY(m_bank->exec(QStringLiteral("INSERT INTO WYST_ZST VALUES (%1, %3), (%1, %4), (%1, %5), (%2, %6);"
                                            "INSERT INTO WYST_HOS VALUES (%7, %3), (%7, %6), (%8, %3), (%8, %4);"
                                            "INSERT INTO WYST_TYT VALUES (%9, %3), (%10, %6);"
                                            "INSERT INTO WYST_NUM VALUES (%11, %3);"
                                            "INSERT INTO WYST_SKL VALUES (%12, %4), (%12, %6);")
                                 .arg(QString::number(m_a),
                                      QString::number(m_b),
                                      QString::number(m_a1),
                                      QString::number(m_a2),
                                      QString::number(m_a3),
                                      QString::number(m_b1),
                                      QString::number(m_sharedPerson),
                                      QString::number(m_ownPerson),
                                      QString::number(m_ownTitle),
                                      QString::number(m_otherTitle),
                                      QString::number(m_number),
                                      QString::number(m_sharedSubject))));
    }

    // This is the end state after m_a is gone by whichever way: one run, two runs or the dialog.
    // It has to be called before a test adds further statements, because its last check counts the
    // whole table. A failed comparison returns from this helper, not from the test that called it.
    void CheckDeleted()
    {
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(m_a)), QStringLiteral("0"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_ID IN (%1, %2, %3)").arg(QString::number(m_a1), QString::number(m_a2), QString::number(m_a3))),
                 QStringLiteral("0"));
        // Shared entries and the other statement's description stay with their links.
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM HASLA_OS WHERE HOS_ID = %1").arg(m_sharedPerson)), QStringLiteral("1"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM SLOWA_KL WHERE SKL_ID = %1").arg(m_sharedSubject)), QStringLiteral("1"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_ID = %1").arg(m_otherTitle)), QStringLiteral("1"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(m_b1)), QStringLiteral("1"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM WYST_SKL WHERE WST_OPIS_ID = %1").arg(m_b1)), QStringLiteral("1"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(m_b)), QStringLiteral("1"));
        // Entries of the deleted descriptions alone go, the system number with its description.
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM HASLA_OS WHERE HOS_ID = %1").arg(m_ownPerson)), QStringLiteral("0"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_ID = %1").arg(m_ownTitle)), QStringLiteral("0"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM KAT_NUMER WHERE KNUM_ID = %1").arg(m_number)), QStringLiteral("0"));
        // Prepare added two statements to the two special ones of the bank, which makes 4; without
        // m_a there are 3.
        QCOMPARE(S("SELECT count(*) FROM ZESTAW"), QStringLiteral("3"));
    }

private slots:
    void deletionKeepsSharedHeadings()
    {
        CBankDeleteWorker worker(Bank());
        QList<QPair<int, QString>> list;
        int rows = 0;
        QVERIFY(worker.ListStatements(list, &rows));
        // The row count covers the whole table, 2 special statements and 2 from Prepare, while the
        // list holds the two that may be deleted.
        QCOMPARE(rows, 4);
        // The special statements are not offered; the names in Polish order.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].second, QStringLiteral("Import październik"));
        QCOMPARE(list[1].second, QStringLiteral("Import wrzesień"));
        QCOMPARE(worker.CountDescriptions(m_a), 3);
        worker.SetStatement(m_a);
        // The enumerator is cast to int because DeleteStatement is compared as a plain number, and
        // QCOMPARE wants the same type on both sides.
        QCOMPARE(worker.DeleteStatement(), int(CBankDeleteWorker::Deleted));
        QCOMPARE(worker.Done(), 3);
        QCOMPARE(worker.FailedCount(), 0);
        CheckDeleted();
    }

    // Stopped after the first description: the statement keeps the other two; a second run ends the work.
    void abortedThenRepeated()
    {
        CBankDeleteWorker worker(Bank());
        int asked = 0;
        // The first question is answered with no, so a1 is deleted, and the flag raised again
        // inside the callback brings the second question before a2. That one is answered with yes.
        // The run therefore ends with asked at 2 and one description done.
        worker.askAbort = [&] {
            ++asked;
            if (asked == 1) {
                worker.abortRequested = true; // ask again before the next one
                return false;
            }
            return true;
        };
        // Raised before the run starts, so the first question comes ahead of the first
        // description.
        worker.abortRequested = true;
        worker.SetStatement(m_a);
        QCOMPARE(worker.DeleteStatement(), int(CBankDeleteWorker::Aborted));
        QCOMPARE(asked, 2);
        QCOMPARE(worker.Done(), 1);
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(m_a)), QStringLiteral("1"));
        QCOMPARE(worker.CountDescriptions(m_a), 2);
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_ID = %1").arg(m_a1)), QStringLiteral("0"));
        // The own person was linked to a1 and a2. With a1 gone the link of a2 still holds it, so a
        // heading may go only with its last description.
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM HASLA_OS WHERE HOS_ID = %1").arg(m_ownPerson)), QStringLiteral("1"));

        // The second run must not ask. The statement set before is still in force, so SetStatement
        // is not repeated.
        worker.askAbort = nullptr;
        QCOMPARE(worker.DeleteStatement(), int(CBankDeleteWorker::Deleted));
        // Done counts the current run: 1 in the first and 2 in this one, not 3 in total.
        QCOMPARE(worker.Done(), 2);
        CheckDeleted();
    }

    // A description the procedure cannot delete stays, and so does its statement.
    void failureKeepsTheStatement()
    {
        // The trigger raises an error for a2 alone and lets the others through. It has to return
        // OLD, since a BEFORE DELETE trigger that returns NULL skips the row without an error.
        QVERIFY(m_bank->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                            "$$BEGIN IF OLD.OPIS_ID = %1 THEN RAISE EXCEPTION 'refused'; END IF; RETURN OLD; END$$;"
                                            "CREATE TRIGGER refuse BEFORE DELETE ON OPIS FOR EACH ROW EXECUTE FUNCTION refuse();")
                                 .arg(m_a2)));
        CBankDeleteWorker worker(Bank());
        worker.SetStatement(m_a);
        // One refusal does not stop the run: a1 and a3 are deleted around it, and a2 is left as
        // the one description of the statement.
        QCOMPARE(worker.DeleteStatement(), int(CBankDeleteWorker::Incomplete));
        QCOMPARE(worker.FailedCount(), 1);
        QCOMPARE(worker.CountDescriptions(m_a), 1);
        // The refused description is whole: its links and entries are all there.
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(m_a2)), QStringLiteral("1"));
        // The own person lost its link to a1 in this run and stays through the link of a2.
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM HASLA_OS WHERE HOS_ID = %1").arg(m_ownPerson)), QStringLiteral("1"));
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_ID IN (%1, %2)").arg(QString::number(m_a1), QString::number(m_a3))), QStringLiteral("0"));
    }

    void dialog()
    {
        TestMessageBoxes boxes;
        CBankDeleteDlg dlg(nullptr, Bank());
        QCOMPARE(dlg.List()->count(), 2);
        QVERIFY(dlg.List()->isEnabled());
        // Deleting needs a count first. The button is enabled once the check has found at least
        // one description in the chosen statement.
        QVERIFY(!dlg.DeleteButton()->isEnabled());
        dlg.List()->setCurrentRow(1); // "Import wrzesień"
        QCOMPARE(dlg.CountText(), QStringLiteral("---"));
        dlg.CheckButton()->click();
        QCOMPARE(dlg.CountText(), QStringLiteral("3"));
        QVERIFY(dlg.DeleteButton()->isEnabled());
        dlg.DeleteButton()->click();
        QVERIFY(!dlg.List()->isEnabled());
        // The wait runs the event loop, which the dialog needs to learn of the worker's end. Both
        // conditions are awaited, because the button's caption shows that the dialog itself has
        // left its running state. The limit is 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsRunning() && dlg.CancelButton()->text() == QStringLiteral("&Zamknij"), 20000);
        QCOMPARE(dlg.DeletedText(), QStringLiteral("3"));
        QCOMPARE(dlg.Progress()->value(), 3);
        // The deleted statement left the list.
        QCOMPARE(dlg.List()->count(), 1);
        QCOMPARE(dlg.List()->item(0)->text(), QStringLiteral("Import październik"));
        QCOMPARE(boxes.count(), 0);
        // The state is checked here, before "Pusty" is added, as the count of 3 statements would
        // no longer hold afterwards.
        CheckDeleted();

        // An empty statement cannot be deleted.
        const int empty = Insert("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Pusty') RETURNING ZST_ID");
        QVERIFY(empty > 0);
        // The row was inserted behind the dialog's back, so the list has to be read again. "Pusty"
        // sorts after "Import październik" and stands in row 1.
        dlg.FillList();
        dlg.List()->setCurrentRow(1);
        QCOMPARE(dlg.List()->currentItem()->text(), QStringLiteral("Pusty"));
        dlg.CheckButton()->click();
        QCOMPARE(dlg.CountText(), QStringLiteral("0"));
        QVERIFY(!dlg.DeleteButton()->isEnabled());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Brak opisów w zestawieniu.")});
    }

    // "&Przerwij" while the worker runs: it asks before its next description; Yes keeps the statement
    // with what is left, and a second run finishes it.
    void dialogAborted()
    {
        // Each deletion is held up for 0.3 seconds, so three descriptions take at least 0.9
        // seconds and the click on the cancel button falls within the run.
        QVERIFY(m_bank->exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$BEGIN PERFORM pg_sleep(0.3); RETURN OLD; END$$;"
                             "CREATE TRIGGER slow BEFORE DELETE ON OPIS FOR EACH ROW EXECUTE FUNCTION slow();"));
        TestMessageBoxes boxes;
        // The answer has to be queued before the run, because the question comes up while the test
        // is waiting in the event loop.
        boxes.queueAnswer(Vey::IDYES);
        CBankDeleteDlg dlg(nullptr, Bank());
        dlg.List()->setCurrentRow(1);
        dlg.CheckButton()->click();
        dlg.DeleteButton()->click();
        QCOMPARE(dlg.CancelButton()->text(), QStringLiteral("&Przerwij"));
        dlg.CancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsRunning() && dlg.CancelButton()->text() == QStringLiteral("&Zamknij"), 20000);
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Czy przerwać usuwanie opisów?       "));
        const int done = dlg.Worker().Done();
        // How many descriptions are gone when the question comes depends on timing, so the test
        // accepts 0 to 2 and derives the remainder from it: with 1 done, 2 must be left.
        QVERIFY(done < 3);
        QCOMPARE(dlg.Worker().CountDescriptions(m_a), 3 - done);
        QCOMPARE(S(QStringLiteral("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(m_a)), QStringLiteral("1"));
        QCOMPARE(dlg.List()->count(), 2);

        // Without the trigger the second run is no longer slowed down. The list was filled again
        // after the abort, so the statement has to be chosen and counted anew.
        QVERIFY(m_bank->exec("DROP TRIGGER slow ON OPIS"));
        dlg.List()->setCurrentRow(1);
        dlg.CheckButton()->click();
        QCOMPARE(dlg.CountText(), QString::number(3 - done));
        dlg.DeleteButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsRunning() && dlg.CancelButton()->text() == QStringLiteral("&Zamknij"), 20000);
        // The one box is the question of the first run; the second run finished without asking.
        QCOMPARE(boxes.count(), 1);
        CheckDeleted();
    }

    void noStatements()
    {
        // Removes the statements that may be deleted and leaves the special ones, so the table is
        // not empty but the dialog has nothing to offer. It then shows one line of text in a
        // disabled list.
        QVERIFY(m_bank->exec("DELETE FROM ZESTAW WHERE ZST_WWW = 0"));
        CBankDeleteDlg dlg(nullptr, Bank());
        QCOMPARE(dlg.List()->count(), 1);
        QCOMPARE(dlg.List()->item(0)->text(), QStringLiteral("Brak zestawień do usunięcia"));
        QVERIFY(!dlg.List()->isEnabled());
        QVERIFY(!dlg.CheckButton()->isEnabled());
    }
};

// The dialogs are widgets, so the test needs a main function with a full application object, not
// the one without a user interface.
QTEST_MAIN(TestBankDelete)
#include "tst_bank_delete.moc"
