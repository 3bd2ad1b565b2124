// The copies window of the inventory books and the two print dialogs on a real main database: the list
// and its filters, deletion of a copy (its questions and one transaction), the withdrawal's choice of
// copies and its report, and the ranges and amounts of the print dialogs.
#include "CollectionTestCase.h"

#include "collection/CAcquisitionsPrintDlg.h"
#include "collection/CInventoryBookPrintDlg.h"
#include "tests/support/LayoutCheck.h"
#include "collection/CKsinwForm.h"
#include "collection/CWithdrawCopyDlg.h"
#include "collection/NumberRangeEdits.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "db/SqlStatement.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

// Drives the copies window, the withdrawal dialog and the two print dialogs against a real
// database, and checks each outcome on the widgets and, where rows change, by SQL. The fixture is
// five copies in the main book; some tests delete copies while others count five again, so each
// test needs it fresh. Message boxes are answered from a queue filled beforehand, so the order of
// the queued answers must follow the order of the questions, and the recorded texts prove that
// order. The window reaches its dialogs through the shared CopiesHooks(), which a test replaces
// either by a lambda or by a call to the real dialog. Modal dialogs are worked by a zero timer set
// before the call that opens them.
class TestCopiesWindow : public CollectionTestCase {
    Q_OBJECT
private:
    void Prepare() override
    {
        // The hooks outlive a test, and lambdas set by one capture its local variables by
        // reference. Resetting them here keeps a later test from calling a lambda whose variables
        // are gone.
        CopiesHooks() = CopiesWindowHooks();
        // The expected sums come from these numbers: five copies at 4,00 make the 20,00 PLN of the
        // printout, and four missing ones make the 16,00 of the stocktaking protocol. Copies 2 and
        // 3 then get the way 'Dar', which leaves 1, 4 and 5 without a way.
        AddCopies(MainBook(), 1, 5, "4.00");
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_SPN_ID = (SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Dar') "
                           "WHERE ZAS_NRI IN (2, 3);"
                           "INSERT INTO uCZYTL (NAZW, IMIE) VALUES ('Nowak', 'Ala');"
                           "INSERT INTO SKONTRUM_INFO DEFAULT VALUES;"));
    }
    // Looks the copy up by its inventory number alone, without the book, so the number must be
    // unique in the data of the calling test.
    int CopyId(int number)
    {
        return m_db->scalar(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = %1").arg(number)).toInt();
    }
    int Reader() { return m_db->scalar("SELECT min(ID) FROM uCZYTL").toInt(); }
    // Rows that the window's combos or list must show are inserted before this call; a test that
    // changes them later works through the window's own refresh or opens the list again.
    std::unique_ptr<CKsinwForm> Open()
    {
        auto form = std::make_unique<CKsinwForm>(nullptr, Conn());
        form->resize(900, 500);
        form->show();
        return form;
    }
    // Makes the grid stand on the copy with the inventory number.
    static void StandOn(CKsinwForm& form, int number)
    {
        // Column 16 holds the inventory number and column 17 the ZAS_ID. With no matching row the
        // current row stays where it was, and the caller would then act on another copy.
        CVEYGrid* g = form.Grid();
        for (int r = 0; r < g->GetRowCount(); ++r)
            if (g->GetCellInt(16, r) == number)
                g->SetCurRow(r);
    }

private slots:
    void listAndFilters()
    {
        // Inserted before the window opens, so that its book combo offers the empty book.
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('P', 'Pusta')"));
        auto form = Open();
        QCOMPARE(form->windowTitle(), CKsinwForm::Title());
        QCOMPARE(form->Grid()->GetRowCount(), 5);
        QCOMPARE(form->Grid()->GetCellText(0, 0), QString("1"));
        QCOMPARE(form->WayCombo()->itemText(1), QString("'bez sposobu'"));
        // Item 1 stands for copies without a way: numbers 1, 4 and 5, hence three rows. 'Dar'
        // below gives the other two.
        form->WayCombo()->setCurrentIndex(1);
        QCOMPARE(form->Grid()->GetRowCount(), 3);
        form->WayCombo()->setCurrentIndex(form->WayCombo()->findText("Dar"));
        QCOMPARE(form->Grid()->GetRowCount(), 2);
        QVERIFY(form->Button(1302)->isEnabled());
        // The way filter still stands on 'Dar' here; the book has no copies at all, so the list is
        // empty whatever the way.
        form->BookCombo()->setCurrentIndex(form->BookCombo()->findText("Pusta"));
        QCOMPARE(form->Grid()->GetRowCount(), 0);
        // These three buttons are off while the list is empty, the first of them having been
        // enabled with two rows shown. The two checked next stay enabled without a copy.
        for (int id : {1302, 1065, 1380})
            QVERIFY(!form->Button(id)->isEnabled());
        QVERIFY(form->Button(1957)->isEnabled());
        QVERIFY(form->Button(1470)->isEnabled());
        QVERIFY(form->Button(1809)->isHidden());
    }

    // Tries to delete the same copy three times: stopped by a No to the last question, stopped by
    // the database, and carried through. After each try the copy, its stocktaking row and its loan
    // history are counted, so a partial deletion would show.
    void deleteAsksAndRunsInOneTransaction()
    {
        const int copy = CopyId(3);
        // One row of each kind makes the window ask both further questions, about the stocktaking
        // reports and about the loan statistics.
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID) SELECT min(SKI_ID), %1 FROM SKONTRUM_INFO;"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID) VALUES (%2, %1);")
                               .arg(QString::number(copy), QString::number(Reader()))));
        auto form = Open();
        StandOn(*form, 3);
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            boxes.queueAnswer(Vey::IDYES);
            // The No comes last, after two Yes answers, so the counts below prove that nothing is
            // deleted before all the questions are answered.
            boxes.queueAnswer(Vey::IDNO);
            // Checks that the grid stands on copy 3 before anything is deleted, since StandOn
            // changes nothing when it finds no row.
            QCOMPARE(form->Grid()->GetCellInt(17, form->Grid()->GetCurRow()), copy);
            form->DeleteCopy();
            QVERIFY2(boxes.count() == 3, qPrintable(boxes.texts().join("|")));
            QCOMPARE(boxes.texts().at(0), QString("Czy na pewno usunąć ten egzemplarz ?"));
            QVERIFY(boxes.texts().at(1).startsWith("Usunięcie egzemplarza - spowoduje jego usunięcie z raportów skontrum"));
            QVERIFY(boxes.texts().at(2).startsWith("Po usunięciu tego egzemplarza - jego statystyka wypożyczeń"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM SKONTRUM"), QString("1"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM uSTWYP"), QString("1"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM ZASOB"), QString("5"));
        }
        // A copy that cannot go (a reservation holds it) keeps its history and stocktaking rows.
        QVERIFY(m_db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS) VALUES (%1, %2, 0)").arg(QString::number(Reader()), QString::number(copy))));
        {
            TestMessageBoxes boxes;
            // Three answers for the three questions; the fourth box is the error message.
            for (int i = 0; i < 3; ++i)
                boxes.queueAnswer(Vey::IDYES);
            form->DeleteCopy();
            QCOMPARE(boxes.count(), 4);
            QVERIFY(boxes.texts().at(3).startsWith("Błąd usunięcia egzemplarza!"));
            // The two dependent rows are still there although the librarian agreed to their
            // removal: their deletion is undone together with the refused deletion of the copy.
            QCOMPARE(m_db->scalar("SELECT count(*) FROM SKONTRUM"), QString("1"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM uSTWYP"), QString("1"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM ZASOB"), QString("5"));
        }
        // With the reservation gone nothing holds the copy, and the same three answers now lead to
        // its deletion.
        QVERIFY(m_db->exec("DELETE FROM uZAM"));
        {
            TestMessageBoxes boxes;
            for (int i = 0; i < 3; ++i)
                boxes.queueAnswer(Vey::IDYES);
            form->DeleteCopy();
            QCOMPARE(boxes.count(), 3);
            QCOMPARE(m_db->scalar("SELECT count(*) FROM SKONTRUM"), QString("0"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM uSTWYP"), QString("0"));
            QCOMPARE(m_db->scalar("SELECT count(*) FROM ZASOB"), QString("4"));
        }
        // The list keeps its place: the row index stays.
        QCOMPARE(form->Grid()->GetRowCount(), 4);
        // Copy 3 stood at row index 2. The rows left are 1, 2, 4 and 5, so the same index now
        // shows number 4.
        QCOMPARE(form->Grid()->GetCellInt(16, form->Grid()->GetCurRow()), 4);
        // The last row deleted: the new last row becomes current.
        StandOn(*form, 5);
        {
            TestMessageBoxes boxes;
            // Copy 5 has no stocktaking row and no loan history, so a single question is asked.
            boxes.queueAnswer(Vey::IDYES);
            form->DeleteCopy();
        }
        QCOMPARE(form->Grid()->GetRowCount(), 3);
        // Row index 3 no longer exists with three rows, and the current row moves back to index 2,
        // number 4.
        QCOMPARE(form->Grid()->GetCellInt(16, form->Grid()->GetCurRow()), 4);
    }

    // A copy deleted while a stocktaking is open (entered in error): the window asks whether it leaves the
    // stocktaking; No keeps the copy and its entry, Yes takes both, and the protocol counts the copies that
    // are left. Rows: the copy deleted (1 found, 3 not yet found) and the answer; then the protocol's
    // subject|found|missing|value. A closed stocktaking keeps its entries and asks nothing.
    void deletedCopyLeavesTheOpenStocktaking_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("protocol");
        // Five copies at 4,00 with copy 1 found leave four missing, 16,00. Deleting copy 3, not
        // found, gives 4 copies and 3 missing, 12,00; deleting the found copy 1 gives 4 copies,
        // none found and 4 missing, again 16,00.
        QTest::newRow("not found yet, kept") << 3 << int(Vey::IDNO) << "5|1|4|16,00";
        QTest::newRow("not found yet, deleted") << 3 << int(Vey::IDYES) << "4|1|3|12,00";
        QTest::newRow("found, deleted") << 1 << int(Vey::IDYES) << "4|0|4|16,00";
    }
    // Starts a stocktaking, marks one copy found, deletes a copy through the window and builds the
    // protocol from what is left. The second half closes the stocktaking and deletes another copy,
    // to compare the two states.
    void deletedCopyLeavesTheOpenStocktaking()
    {
        QFETCH(int, number);
        QFETCH(int, answer);
        Stocktaking::StartRequest request;
        request.startDate = "2026-11-02";
        request.books = {MainBook()};
        QVERIFY(Stocktaking::Start(Conn(), request).Started());
        const int check = m_db->scalar("SELECT max(id) FROM HOLDINGCHECK").toInt();
        // Copy 1 is marked found in each data row, which makes it the found copy of the third row
        // and leaves copy 3 not found in the first two.
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), check, 1, MainBook()));
        const int copy = CopyId(number);
        auto form = Open();
        StandOn(*form, number);
        QStringList asked;
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            // The first answer agrees to the deletion; this one, from the data row, answers the
            // question about the stocktaking.
            boxes.queueAnswer(answer);
            form->DeleteCopy();
            // Kept outside the block, because the texts are checked only after the database and
            // the protocol have been compared.
            asked = boxes.texts();
        }
        // What the library holds then first, then what the librarian was asked.
        const QString left = answer == Vey::IDYES ? "0" : "1";
        // With the answer No both the copy and its entry must still be there, with Yes both must
        // be gone; one expected value serves the two queries because they may not differ.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM ZASOB WHERE ZAS_ID = %1").arg(copy)), left);
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE copyid = %1").arg(copy)), left);
        CVEYPrinter printer;
        StocktakingReport::ProtocolResult built;
        QVERIFY(StocktakingReport::BuildProtocol(printer, Conn(), check, StocktakingPrintOptions(), &built));
        const auto shown = [](const StocktakingReport::ProtocolRow& r) {
            return QString("%1|%2|%3|%4").arg(QString::number(r.subject), QString::number(r.found), QString::number(r.missing), r.missingValue);
        };
        QTEST(shown(built.total), "protocol");
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked.at(1).startsWith("Usunięcie egzemplarza - spowoduje jego usunięcie z raportów skontrum"), qPrintable(asked.join('|')));
        // Closed, the stocktaking keeps the entry of a copy deleted afterwards, and nothing is asked about it.
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), check, Stocktaking::CloseFields{"2026-11-20", "", "", "", "", "", ""}));
        // None of the data rows deletes copy 4, so it is present here whatever happened above.
        StandOn(*form, 4);
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            form->DeleteCopy();
            asked = boxes.texts();
        }
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM ZASOB WHERE ZAS_NRI = 4")), QString("0"));
        // The entry is looked up by the inventory number it holds itself, which remains when the
        // ZASOB row is gone.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE inventorynumber = 4")), QString("1"));
        QCOMPARE(asked, QStringList{"Czy na pewno usunąć ten egzemplarz ?"});
    }

    // A periodical volume with a bound issue stays, refused with the volume's own message.
    void volumeWithIssuesIsNotDeleted()
    {
        const int volume = CopyId(4);
        // Copy 4 is turned into a volume, and the issue inserted with it points to it through
        // ZAS_RCZ_ID; that link is what stops the deletion. The issue gets number 1 as well, so
        // from here number 1 no longer identifies one row.
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZCZ_ISROCZNIK = 1 WHERE ZAS_ID = %1;"
                                   "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZAS_RCZ_ID) "
                                   "SELECT 1, ZAS_OPIS_ID, 1, 2026, 1, '1', ZAS_ID FROM ZASOB WHERE ZAS_ID = %1")
                               .arg(volume)));
        auto form = Open();
        StandOn(*form, 4);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        form->DeleteCopy();
        QCOMPARE(boxes.texts(), (QStringList{"Czy na pewno usunąć ten egzemplarz ?", "Rocznik posiada zeszyty - nie można usunąć"}));
        // Two rows: the volume by its own id and the issue by its link to it.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM ZASOB WHERE ZAS_ID = %1 OR ZAS_RCZ_ID = %1").arg(volume)), QString("2"));
    }

    // A stocktaking opened at another desk takes the copy in while the librarian answers the question
    // about its loan history: the window asks about the stocktaking then, and the copy goes with its
    // stocktaking row.
    void copyListedMeanwhileIsAskedAbout()
    {
        // The copy starts with a loan history but no stocktaking row, so when the deletion begins
        // only the history question is due. The stocktaking row appears during that question,
        // which is the case being tested.
        const int copy = CopyId(2);
        QVERIFY(m_db->exec(QString("INSERT INTO uSTWYP (CZ_ID, WOL_ID) VALUES (%1, %2)").arg(QString::number(Reader()), QString::number(copy))));
        auto form = Open();
        StandOn(*form, 2);
        TestMessageBoxes boxes;
        for (int i = 0; i < 3; ++i)
            boxes.queueAnswer(Vey::IDYES);
        // Setting an empty handler returns the one installed by the recorder, so that the wrapper
        // below can add its step and still pass each request on for recording and a queued answer.
        const Vey::MessageBoxHandler recorded = Vey::SetMessageBoxHandler({});
        Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            // The row is inserted before the answer is returned, so it already exists when the
            // window goes on with the deletion.
            if (r.text.startsWith("Po usunięciu tego egzemplarza"))
                m_db->exec(QString("INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID) SELECT min(SKI_ID), %1 FROM SKONTRUM_INFO").arg(copy));
            return recorded(r);
        });
        form->DeleteCopy();
        // Put back while the local variables still exist, since the wrapper holds them by
        // reference.
        Vey::SetMessageBoxHandler(recorded);
        QCOMPARE(boxes.count(), 3);
        // The stocktaking question is third here, after the history one; when the row exists from
        // the start it comes second.
        QVERIFY(boxes.texts().at(2).startsWith("Usunięcie egzemplarza - spowoduje jego usunięcie z raportów skontrum"));
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM ZASOB WHERE ZAS_ID = %1").arg(copy)), QString("0"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SKONTRUM"), QString("0"));
    }

    void lentCopyIsNotDeleted()
    {
        QVERIFY(m_db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID) VALUES (%1, %2)").arg(QString::number(Reader()), QString::number(CopyId(1)))));
        auto form = Open();
        TestMessageBoxes boxes;
        // The grid is not moved: a newly opened window stands on its first row, copy 1, which is
        // the lent one. No answer is queued because the refusal comes in place of the question.
        form->DeleteCopy();
        QCOMPARE(boxes.texts(), QStringList{"Egzemplarz jest udostępniony - nie można usunąć"});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM ZASOB"), QString("5"));
    }

    void withdrawChoosesCopies()
    {
        // Gives the three copies marked below three different states: 1 is lent, 2 is already
        // withdrawn and 3 can be withdrawn.
        QVERIFY(m_db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID) VALUES (%1, %2);"
                                   "INSERT INTO UBYTEK (UB_ID, UB_RUB_ID, UB_NUMER) VALUES (1, 1, 1);"
                                   "UPDATE ZASOB SET ZAS_STATUS = 1, ZKS_UB_ID = 1 WHERE ZAS_NRI = 2;")
                               .arg(QString::number(Reader()), QString::number(CopyId(1)))));
        QList<int> handed;
        bool listed = false;
        // Stands in for the withdrawal dialog. It keeps what the window handed over and returns a
        // number, the list of numbers and the count withdrawn, from which the window makes up its
        // report.
        CopiesHooks().withdrawCopies = [&handed, &listed](QWidget*, int, const QList<int>& copies, bool listMode, int& number,
                                                          QString& numbers, int& count) {
            handed = copies;
            listed = listMode;
            number = 2;
            numbers = "2";
            count = int(copies.size());
            return true;
        };
        auto form = Open();
        CVEYGrid* g = form->Grid();
        for (int r = 0; r < 3; ++r)
            g->MarkRow(r, true, false);
        QCOMPARE(g->MarkCount(), 3);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        form->WithdrawCopies();
        QCOMPARE(handed, QList<int>{CopyId(3)});
        // List mode follows from the rows being marked, not from how many can go: it is on
        // although one copy is left to withdraw.
        QVERIFY(listed);
        // The marks are cleared after a run, so the next call takes the current row.
        QCOMPARE(g->MarkCount(), 0);
        QCOMPARE(boxes.count(), 2);
        // Three marked less one withdrawn leaves two skipped: one lent, one withdrawn before.
        QCOMPARE(boxes.texts().at(1), QString("Część wybranych pozycji została zubytkowana.\r\nNadane numery ubytków: 2\r\n\r\n"
                                              "Liczb pominiętych pozycji: 2 (w tym 1 było wypożyczonych, 1 było już "
                                              "zubytkowanych)\r\n"));
        // One copy, lent: refused before the dialog.
        handed.clear();
        boxes.clear();
        StandOn(*form, 1);
        form->WithdrawCopies();
        QCOMPARE(boxes.texts(), QStringList{"Egzemplarz jest wypożyczony. Nie można ubytkować."});
        QVERIFY(handed.isEmpty());
    }

    // The list of withdrawal kinds refused by the server as the withdrawal dialog opens (a lock held by
    // another session): the dialog says so, and its OK records no withdrawal of a kind nobody chose.
    void withdrawalKindsNotRead()
    {
        // Runs the real dialog here, so that its own reading of the kinds meets the lock.
        CopiesHooks().withdrawCopies = [this](QWidget* parent, int bookId, const QList<int>& copies, bool listMode, int& number,
                                              QString& numbers, int& handedOver) {
            return RunWithdrawCopyDialog(parent, Conn(), bookId, copies, listMode, number, numbers, handedOver);
        };
        auto form = Open();
        StandOn(*form, 3);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        // Makes a statement that waits for a lock fail instead of waiting on. Without it the
        // dialog would block on the table, and the timer that releases the lock would never get to
        // run.
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), "RODZ_UB");
        QVERIFY(holder.ok());
        bool shown = false;
        // The librarian presses OK in the dialog, the lock gone by then.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<CWithdrawCopyDlg*>(w); dlg && dlg->isVisible()) {
                    // Proves that the dialog was reached. Without this check the counts of nothing
                    // recorded would also hold if it had never opened.
                    shown = true;
                    holder.Release();
                    dlg->accept();
                    // When OK is refused the dialog stays open; rejecting it ends the modal call,
                    // or WithdrawCopies would not return.
                    if (dlg->isVisible())
                        dlg->reject();
                }
        });
        form->WithdrawCopies();
        // Releases the lock also when the timer found no dialog, and the next statement takes the
        // time limit off the connection.
        holder.Release();
        QVERIFY(Sql::Exec(Conn(), "SET lock_timeout = 0"));
        QVERIFY(shown);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać listy rodzajów ubytków."), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM UBYTEK"), QString("0"));
        // Status 0 and no withdrawal: the copy is still in stock.
        QCOMPARE(m_db->scalar(QString("SELECT ZAS_STATUS || '/' || COALESCE(ZKS_UB_ID, 0) FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(3))),
                 QString("0/0"));
    }

    // The report after the withdrawal dialog tells what was committed: a copy that failed in a run is
    // not counted as withdrawn, and a failed replacement announces no number.
    void withdrawalReportFollowsTheDialogsOutcome()
    {
        CopiesHooks().withdrawCopies = [this](QWidget* parent, int bookId, const QList<int>& copies, bool listMode, int& number,
                                              QString& numbers, int& handedOver) {
            return RunWithdrawCopyDialog(parent, Conn(), bookId, copies, listMode, number, numbers, handedOver);
        };
        // Copy 2 refuses to be withdrawn.
        QVERIFY(m_db->exec(QString("CREATE FUNCTION refuse_copy() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN IF NEW.ZAS_ID = %1 AND NEW.ZAS_STATUS = 1 THEN RAISE EXCEPTION 'copy refused'; "
                                   "END IF; RETURN NEW; END$$;"
                                   "CREATE TRIGGER refuse BEFORE UPDATE ON ZASOB FOR EACH ROW EXECUTE FUNCTION refuse_copy();")
                               .arg(CopyId(2))));
        auto form = Open();
        CVEYGrid* g = form->Grid();
        for (int r = 0; r < 2; ++r)
            g->MarkRow(r, true, false);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        // WithdrawCopies does not return until the dialog closes, so the press of OK is scheduled
        // first and runs in the dialog's event loop.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<CWithdrawCopyDlg*>(w))
                    dlg->accept();
        });
        form->WithdrawCopies();
        // The first question is left out of the comparison. Of two marked copies one is withdrawn
        // under number 1, and the other is counted as failed, not as lent or withdrawn before.
        QCOMPARE(boxes.texts().mid(1),
                 (QStringList{"Czy na pewno zubytkować wybrane pozycje?", "Ubytkowanie nie powiodło się",
                              "Część wybranych pozycji została zubytkowana.\r\nNadane numery ubytków: 1\r\n\r\n"
                              "Liczb pominiętych pozycji: 1 (w tym 0 było wypożyczonych, 0 było już zubytkowanych, "
                              "1 nie udało się zubytkować)\r\n"}));

        // Copy 2 (still refusing) is to take over the withdrawal of copy 1: the replacement fails.
        const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(1))).toInt();
        QVERIFY(ub > 0);
        form->OpenList(16);
        StandOn(*form, 2);
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        const int copy1 = CopyId(1);
        QTimer::singleShot(0, [ub, copy1] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<CWithdrawCopyDlg*>(w)) {
                    // Replaces the window for picking a withdrawal and returns the one of copy 1.
                    // The captures are by value, since the function is stored in the dialog.
                    dlg->m_pickWithdrawal = [ub, copy1](QWidget*, int, PickedWithdrawal& p) {
                        p.withdrawalId = ub;
                        p.copyId = copy1;
                        p.titleAuthor = "Tytuł 1/Autor 1";
                        p.number = "1";
                        return true;
                    };
                    // The tab is switched before picking, so that OK carries out a replacement and
                    // not a new withdrawal.
                    dlg->Tabs()->setCurrentIndex(1);
                    dlg->OnPick();
                    dlg->accept();
                }
        });
        form->WithdrawCopies();
        // Two questions and the failure message: a report announcing a number would be a fourth
        // box.
        QCOMPARE(boxes.count(), 3);
        QVERIFY(boxes.texts().at(2).startsWith("Zamiana ubytku nie powiodło się"));
        // Copy 1 keeps its status and its withdrawal, so the failed replacement has not taken them
        // away.
        QCOMPARE(m_db->scalar(QString("SELECT ZAS_STATUS || '/' || COALESCE(ZKS_UB_ID, 0) FROM ZASOB WHERE ZAS_ID = %1").arg(copy1)),
                 QString("1/%1").arg(ub));
    }

    // "&Wydruk": the range, the page set-up in landscape, the preview; the main print command prints the
    // laid-out pages and clears them.
    void printFromTheWindow()
    {
        bool landscapeAsked = false, previewed = false;
        const int book = MainBook();
        // Answers in place of the range dialog. The range runs to 20 though the book has five
        // copies, and the first page is 4, which the printed text must show.
        CopiesHooks().printRange = [book](QWidget*, int bookIndex, InventoryBookPrintRange& r) {
            r.bookId = book;
            r.bookName = "Główna";
            r.first = 1;
            r.last = 20;
            r.firstPage = 4;
            return bookIndex == 0;
        };
        CopiesHooks().pageSetup = [&](CVEYPrinter& printer, QWidget*) {
            // The margins already set on the printer when the page set-up is called are what shows
            // that landscape was asked for.
            landscapeAsked = printer.m_Margins == CVEYPrintRect(160, 100, 100, 50);
            return true;
        };
        CopiesHooks().preview = [&](CVEYPrinter&, QWidget*) { previewed = true; };
        auto form = Open();
        form->PrintInventoryBook();
        QVERIFY(landscapeAsked);
        QVERIFY(previewed);
        QVERIFY(form->HasPrintout());
        const QString pdf = m_home.filePath("okno.pdf");
        // The hook takes the place of the system print dialog and sends the pages to a PDF file.
        // It is static, so it is removed right after printing.
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        form->PrintPrepared();
        CVEYPrinter::SetPrintDialogHook(nullptr);
        QVERIFY(!form->HasPrintout());
        const QString text = PdfText(pdf);
        // Page 4 comes from the range, and the sum is five copies at 4,00.
        QVERIFY2(text.contains("str. 4") && text.contains("Tytuł 5") && text.contains("20,00 PLN"), qPrintable(text));
    }

    void inventoryPrintDialog()
    {
        // The copies go first, because they refer to the descriptions. The book is then filled
        // with 45 copies at 2,00, enough for more than two pages of 20.
        QVERIFY(m_db->exec("DELETE FROM ZASOB; DELETE FROM OPIS"));
        AddCopies(MainBook(), 1, 45, "2.00");
        // An old-currency price of 80 is divided by 10 000, giving 0,008, which is rounded to
        // 0,01.
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_CENA = 80, ZKS_R_CENY = 0 WHERE ZAS_NRI = 5"));
        TestMessageBoxes boxes;
        CInventoryBookPrintDlg dlg(nullptr, Conn());
        dlg.show();
        // Each label's mnemonic leads to its field rather than showing as "&".
        QCOMPARE(LayoutCheck::Faults(&dlg, "Wydruk księgi inwentarzowej", LayoutCheck::RawMnemonics), QStringList());
        QCOMPARE(dlg.Numbers()->From(), 1);
        QCOMPARE(dlg.Numbers()->To(), 45);
        QVERIFY(dlg.WholePagesCheck()->isChecked());
        // Whole pages hold 20 numbers, so a range ending at 45 is carried on to 60, the end of the
        // third page.
        QCOMPARE(dlg.LastToPrint(), 60);
        QCOMPARE(dlg.AmountEdit()->text(), QString("0,00"));
        dlg.Numbers()->fromEdit()->setText("25");
        // Setting the text alone does not change the range; the commit takes it over. The amount
        // and the page are then brought up to date by their own buttons.
        QVERIFY(dlg.Numbers()->CommitFrom());
        dlg.RecountAmountButton()->click();
        dlg.RecountPageButton()->click();
        // Number 25 lies on the page of 21 to 40, so printing starts at 21 on page 2, and the
        // amount carried over covers numbers 1 to 20.
        QCOMPARE(dlg.FirstToPrint(), 21);
        QCOMPARE(dlg.PageEdit()->text(), QString("2"));
        // Numbers 1 to 20: 19 at 2,00 and an old-currency price of 80 counted as its line counts it (0,01).
        QCOMPARE(dlg.AmountEdit()->text(), QString("38,01"));
        // "do" beyond the book's highest number: the previous value returns.
        dlg.Numbers()->toEdit()->setText("99");
        QVERIFY(!dlg.Numbers()->CommitTo());
        QCOMPARE(dlg.Numbers()->toEdit()->text(), QString("45"));
        // A third decimal place makes the amount invalid, and OK is off until it is corrected.
        dlg.AmountEdit()->setText("12,345");
        QVERIFY(!dlg.OkButton()->isEnabled());
        dlg.AmountEdit()->setText("12,34");
        QVERIFY(dlg.OkButton()->isEnabled());
        // Leaving out empty numbers excludes whole pages. That is why the range below is 25 to 45
        // as entered, and not 21 to 60.
        dlg.SkipEmptyCheck()->click();
        QVERIFY(!dlg.WholePagesCheck()->isChecked());
        QVERIFY(!dlg.WholePagesCheck()->isEnabled());
        dlg.accept();
        const InventoryBookPrintRange r = dlg.Range();
        QCOMPARE(r.first, 25);
        QCOMPARE(r.last, 45);
        QCOMPARE(r.firstPage, 2);
        // The amount is handed over in grosze: 12,34 becomes 1234.
        QCOMPARE(r.carryOver, 1234);
        QVERIFY(r.skipEmpty);
        QCOMPARE(r.bookName, QString("Główna"));
        QCOMPARE(boxes.count(), 0);
    }

    // The carry-over of the range cannot be read (the copies held by another session): the register is
    // not printed with an amount that is none of the range's.
    void inventoryPrintRefusedWithoutCarryOver()
    {
        QVERIFY(m_db->exec("DELETE FROM ZASOB; DELETE FROM OPIS"));
        AddCopies(MainBook(), 1, 45, "2.00");
        TestMessageBoxes boxes;
        CInventoryBookPrintDlg dlg(nullptr, Conn());
        dlg.show();
        QCOMPARE(dlg.AmountEdit()->text(), QString("0,00"));
        dlg.Numbers()->fromEdit()->setText("25");
        QVERIFY(dlg.Numbers()->CommitFrom());
        // Set once the dialog has read its book and range, so that the recount is the step that
        // fails.
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        {
            // The lock lasts for this block, and the later recount can read the copies again.
            LockWait::Holder holder(m_db->name(), "ZASOB");
            QVERIFY(holder.ok());
            dlg.RecountAmountButton()->click();
        }
        QCOMPARE(boxes.texts(), QStringList{"Błąd b1605 w odwołaniu do bazy!"});
        dlg.accept();
        // The dialog has not been accepted: the amount still shown belongs to the earlier range,
        // and a second box says why printing is refused.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.count(), 2);
        QVERIFY2(boxes.texts().last().startsWith("Nie udało się obliczyć kwoty \"z przeniesienia\"."), qPrintable(boxes.texts().last()));
        // A recount that succeeds lets it print.
        dlg.RecountAmountButton()->click();
        // Numbers 1 to 20 at 2,00 each, since the whole page starts at 21.
        QCOMPARE(dlg.AmountEdit()->text(), QString("40,00"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.count(), 2);
    }

    void acquisitionsDialog()
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('S', 'Siódemka')"));
        const int book = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Siódemka'").toInt();
        // A single copy, number 7, makes both ends of the book's range 7, which cannot be confused
        // with the main book's 1 to 5.
        AddCopies(book, 7, 7);
        TestMessageBoxes boxes;
        CAcquisitionsPrintDlg dlg(nullptr, Conn());
        dlg.show();
        QCOMPARE(dlg.Numbers()->From(), 1);
        QCOMPARE(dlg.Numbers()->To(), 5);
        // Choosing a book replaces the range with that book's lowest and highest numbers.
        dlg.BookCombo()->setCurrentIndex(dlg.BookCombo()->findText("Siódemka"));
        QCOMPARE(dlg.Numbers()->From(), 7);
        QCOMPARE(dlg.Numbers()->To(), 7);
        dlg.Numbers()->toEdit()->setText("9");
        // Number 9 is above the book's highest, so the commit fails and the field returns to 7
        // without a message.
        QVERIFY(!dlg.Numbers()->CommitTo());
        QCOMPARE(dlg.Numbers()->toEdit()->text(), QString("7"));
        dlg.IntroEdit()->setText("Nabytki");
        dlg.SummaryEdit()->setPlainText("Linia 1\nLinia 2");
        dlg.accept();
        QCOMPARE(dlg.m_nBookId, book);
        QCOMPARE(dlg.m_nFrom, 7);
        QCOMPARE(dlg.m_nTo, 7);
        QCOMPARE(dlg.m_strSummary, QString("Linia 1\nLinia 2"));
        QCOMPARE(boxes.count(), 0);
        // A book without copies disables the range and "&Dalej".
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('P', 'Pusta')"));
        // A new dialog is made after the insert, so that its combo contains the empty book.
        CAcquisitionsPrintDlg empty(nullptr, Conn());
        empty.show();
        empty.BookCombo()->setCurrentIndex(empty.BookCombo()->findText("Pusta"));
        QVERIFY(!empty.OkButton()->isEnabled());
        QVERIFY(!empty.Numbers()->fromEdit()->isEnabled());
    }
};

// Makes the program's main function, which runs the private slots as tests. The generated code is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestCopiesWindow)
#include "tst_copies_window.moc"
