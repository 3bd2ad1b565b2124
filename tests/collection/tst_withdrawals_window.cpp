// The withdrawals register window, the withdraw-copy dialog, the printed register and committee protocol
// (as a table of column widths and through PDF text), and the accessions register of periodicals.
#include "CollectionTestCase.h"

#include "collection/CAkcesjaForm.h"
#include "collection/CKsinwForm.h"
#include "collection/CUbytkiForm.h"
#include "collection/CWithdrawCopyDlg.h"
#include "collection/CWithdrawalsPrintDlg.h"
#include "collection/InventoryBooks.h"
#include "collection/NumberRangeEdits.h"
#include "collection/WithdrawalRegister.h"
#include "collection/WithdrawalsPrintout.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeWidget>

using Col = WithdrawalsPrintout::Column;

// Checks withdrawal numbering, layout and totals by running the real classes on a test database
// and comparing what they return, show or print with worked values. Slots that need a filled
// register call Withdraw first, so copy n carries withdrawal n, then often bend single rows with
// SQL to reach an edge case. The dialog slots start from copies still in stock and let the dialog
// number them. Message boxes are answered from a queue, which must be filled before the call that
// asks. Hooks and pickers replaced by lambdas stand in for other windows, and results are read
// back from both the object and the tables.
class TestWithdrawalsWindow : public CollectionTestCase {
    Q_OBJECT
private:
    // The lowest kind id in the database, read by Prepare; Withdraw gives it to each withdrawal it
    // makes, so Prepare has to run first.
    int m_kind = 0;
    void Prepare() override
    {
        m_kind = m_db->scalar("SELECT min(RUB_ID) FROM RODZ_UB").toInt();
        // Empty hooks drop the handler set by windowMovesBackTheLast, whose captured references
        // point at locals of that slot and are dead once it returns.
        CopiesHooks() = CopiesWindowHooks();
    }
    // Looks a copy up by its inventory number within the main book, since row ids are given by the
    // database. A number with no copy yields 0, because empty text converts to 0.
    int CopyId(int number)
    {
        return m_db->scalar(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = %2").arg(QString::number(MainBook()), QString::number(number)))
            .toInt();
    }
    // Copies 1..count of the main book withdrawn in order, numbers from 1.
    void Withdraw(int count)
    {
        AddCopies(MainBook(), 1, count, "2.50");
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        // The expected result n holds only while the book has no earlier withdrawals: the register
        // hands out the next number itself, and the copies go in by ascending inventory number.
        for (int n = 1; n <= count; ++n)
            QCOMPARE(reg.WithdrawCopy(CopyId(n), MainBook(), m_kind, "2024-05-17"), n);
    }
    // The register of the main book's numbers from..to laid out into the printer.
    bool PrintRegister(CVEYPrinter& printer, int from, int to, WithdrawalsPrintout::Result& r)
    {
        // Sets only the book and the range, so the other options keep their defaults. The caller
        // gets the row count and sums through r, in hundredths of a złoty.
        WithdrawalsPrintOptions o;
        o.bookId = MainBook();
        o.bookName = "Główna";
        o.from = from;
        o.to = to;
        return WithdrawalsPrintout::Build(printer, Conn(), o, &r);
    }

private slots:
    void columnWidths_data()
    {
        QTest::addColumn<QList<bool>>("extras"); // year, call mark, kind, date, remarks
        QTest::addColumn<QList<int>>("widths");
        // With no extras the description column takes what the fixed ones leave: 100 - 8 - 7 - 8 -
        // 10 = 67. Each extra is then paid for out of that column.
        QTest::newRow("none") << QList<bool>{false, false, false, false, false} << QList<int>{8, 7, 8, 67, 10};
        // A call mark on its own costs 15, so the description falls from 67 to 52; beside three
        // other extras, below, it gets 12.
        QTest::newRow("call mark") << QList<bool>{false, true, false, false, false} << QList<int>{8, 7, 8, 52, 10, 15};
        QTest::newRow("year and remarks") << QList<bool>{true, false, false, false, true} << QList<int>{8, 7, 8, 47, 10, 8, 12};
        QTest::newRow("kind and date") << QList<bool>{false, false, true, true, false} << QList<int>{8, 7, 8, 43, 10, 12, 12};
        // 67 - 8 for the year - 3 × 12 for the others leaves 23 for the description.
        QTest::newRow("four with year") << QList<bool>{true, true, true, true, false}
                                        << QList<int>{8, 7, 8, 23, 10, 8, 12, 12, 12};
        // A fifth extra no longer comes out of the description, which stays at 23. The three
        // leading columns shrink from 8, 7, 8 to 6, 6, 7 and the extras other than the year from
        // 12 to 10.
        QTest::newRow("all five") << QList<bool>{true, true, true, true, true} << QList<int>{6, 6, 7, 23, 10, 8, 10, 10, 10, 10};
    }
    void columnWidths()
    {
        QFETCH(QList<bool>, extras);
        QFETCH(QList<int>, widths);
        WithdrawalsPrintOptions o;
        o.year = extras[0];
        o.callMark = extras[1];
        o.kind = extras[2];
        o.date = extras[3];
        o.remarks = extras[4];
        QList<int> got;
        int sum = 0;
        for (const auto& c : WithdrawalsPrintout::Columns(o)) {
            got << c.second;
            sum += c.second;
        }
        QCOMPARE(got, widths);
        // Given the comparison above, this guards the expected rows themselves: a new row whose
        // percentages do not fill the page fails here.
        QCOMPARE(sum, 100);
    }

    void textRules()
    {
        // An empty committee still takes three lines in the protocol.
        QCOMPARE(WithdrawalsPrintout::CommitteeLines(QString()).size(), 3);
        // A comma and a CR LF pair both separate members. The pair counts as one break, so no
        // empty member is numbered between 2 and 3, and the space after the comma is trimmed.
        QCOMPARE(WithdrawalsPrintout::CommitteeLines("Anna Nowak, Jan Kowalski\r\nEwa Lis"),
                 (QStringList{"1. Anna Nowak", "2. Jan Kowalski", "3. Ewa Lis"}));
        // A title of exactly 50 characters is already followed by "(...)", with all 50 kept; the
        // mark belongs to the title, so the volume part comes after it.
        QCOMPARE(WithdrawalsPrintout::DescriptionText("Prus", QString(50, 'x'), "t. 2"),
                 QString("Prus - ") + QString(50, 'x') + "(...) - t. 2");
        // The row is higher than its text by 15 here and by 19 in the next case, so the height is
        // not the text plus a constant.
        QCOMPARE(WithdrawalsPrintout::RowHeight(60), 75);
        QCOMPARE(WithdrawalsPrintout::RowHeight(101), 120);
        // Just the first hyphen becomes a space; the printed register is searched for this same
        // form further down.
        QCOMPARE(WithdrawalsPrintout::DateCell("2024-05-17"), QString("2024 05-17"));
        // Counting one unit per character makes the wrapping independent of fonts: a limit of 7
        // fits "aaa bbb" exactly.
        const auto width = [](const QString& t) { return int(t.size()); };
        // Lines break at spaces, and the text stops after three lines: "ggg hhh" would be the
        // fourth and is left out.
        QCOMPARE(WithdrawalsPrintout::HandedToLines("aaa bbb ccc ddd eee fff ggg hhh", 7, width),
                 (QStringList{"aaa bbb", "ccc ddd", "eee fff"}));
    }

    void registerAndProtocolToPdf()
    {
        Withdraw(3);
        // A zero in ZKS_R_CENY makes the price old złoty. Copies 1 and 3 keep 2.50, hence pln 500
        // below, while copy 2 alone makes up plz 123456789.
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_CENA = 1234567.89, ZKS_R_CENY = 0 WHERE ZAS_ID = %1").arg(CopyId(2))));
        CVEYPrinter printer;
        WithdrawalsPrintOptions o;
        o.bookId = MainBook();
        o.bookName = "Główna";
        o.from = 1;
        o.to = 3;
        // Ordinals start here independently of the withdrawal numbers, so withdrawals 1 to 3 print
        // as 101. to 103.
        o.firstOrdinal = 101;
        WithdrawalsPrintout::Result r;
        QVERIFY(WithdrawalsPrintout::Build(printer, Conn(), o, &r));
        QCOMPARE(r.rows, 3);
        QCOMPARE(r.pln, 500);
        QCOMPARE(r.plz, 123456789);
        QString pdf = PrintToPdf(printer, "rejestr.pdf");
        QString text = PdfText(pdf);
        // "128,46" is the joint total: 1234567.89 old złoty at 10000 to one are 123.46, plus 5.00
        // in new ones.
        for (const char* part : {"Raport ubytków", "Księga inwentarzowa \"Główna\"", "101.", "103.", "Autor 1 - Tytuł 1",
                                 "1234567", "PLZ", "2024 05-17", "Razem ubytki", "5,00", "1234567,89", "128,46",
                                 "Wydruk wykonano programem VeyLumetra", "Strona 1/1"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + text));
        // A price of a million and more keeps its grosze.
        QVERIFY(text.contains("1234567,89"));
        // The rows and the summary write amounts one way: with a decimal comma.
        QVERIFY2(!text.contains(QRegularExpression("\\d\\.\\d\\d(\\D|$)")), qPrintable(text));

        o.protocol = true;
        o.committee = "Anna Nowak, Jan Kowalski\nEwa Lis";
        o.handedTo = "na makulaturę";
        // The printer is used a second time. Were pages of the register left in it, its footer
        // would turn up in the protocol's text and the last check of this slot would fail.
        QVERIFY(WithdrawalsPrintout::Build(printer, Conn(), o, &r));
        pdf = PrintToPdf(printer, "protokol.pdf");
        text = PdfText(pdf);
        for (const char* part : {"PROTOKÓŁ KOMISJI", "Komisja w składzie:", "1. Anna Nowak", "3. Ewa Lis",
                                 "stawia wniosek o wyłączenie", "Podpis kierownika biblioteki", "Podpisy członków komisji:",
                                 "Przekazano: na makulaturę", "Decyzja"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + text));
        QVERIFY(!text.contains("Wydruk wykonano"));
    }

    // The register values its old-currency copies as the inventory book does, each copy by itself: forty
    // copies of 60 old złoty are worth 0.40, the inventory book's value of the same copies.
    void registerValuesCopiesAsTheInventoryBook()
    {
        Withdraw(40);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_CENA = 60, ZKS_R_CENY = 0 WHERE ZAS_KSINW_ID = %1").arg(MainBook())));
        CVEYPrinter printer;
        WithdrawalsPrintout::Result r;
        QVERIFY(PrintRegister(printer, 1, 40, r));
        QCOMPARE(r.rows, 40);
        // 40 × 60.00 in hundredths, still in old złoty and not yet converted.
        QCOMPARE(r.plz, 240000);
        Money::Amount book = 0;
        // The bound is exclusive: 41 takes in numbers 1 to 40, the same copies as the printed
        // range.
        QVERIFY(InventoryBooks::ValueBelow(Conn(), MainBook(), 41, book));
        // 60 old złoty are 0.006, rounded to 0.01 for each copy, so 40 copies give 0.40.
        // Converting the sum instead, 2400 / 10000, would give 0.24.
        QCOMPARE(r.total, 40);
        QCOMPARE(book, 40);
    }

    // A withdrawal without a kind (the copy dialog leaves the kind empty when none is chosen) is in the
    // register like any other: in its window, in the print dialog's range of numbers, in the printout
    // and its totals.
    void withdrawalWithoutAKindIsInTheRegister()
    {
        Withdraw(3);
        QVERIFY(m_db->exec(QString("UPDATE UBYTEK SET UB_RUB_ID = NULL WHERE UB_ID = (SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1)")
                               .arg(CopyId(3))));
        CVEYPrinter printer;
        WithdrawalsPrintout::Result r;
        QVERIFY(PrintRegister(printer, 1, 3, r));
        QCOMPARE(r.rows, 3);
        QCOMPARE(r.pln, 750);
        // Reads the numbers by book from UBYTEK_KSINW. If a missing kind dropped the row there,
        // the result would be "1-2:2".
        QCOMPARE(m_db->scalar(QString("SELECT min(UB_NUMER) || '-' || max(UB_NUMER) || ':' || count(*) FROM UBYTEK_KSINW "
                                      "WHERE KSINW_ID = %1").arg(MainBook())),
                 QStringLiteral("1-3:3"));
    }

    void windowMovesBackTheLast()
    {
        Withdraw(3);
        CUbytkiForm form(nullptr, Conn());
        form.resize(900, 500);
        form.show();
        QCOMPARE(form.Grid()->GetRowCount(), 3);
        QCOMPARE(form.LastNumber(), 3);
        QPushButton* moveBack = form.Button(1538);
        // Rows count from 0, so this is withdrawal 2; only the highest number may go back, or the
        // register would have a gap.
        form.Grid()->SetCurRow(1);
        QVERIFY(!moveBack->isEnabled());
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            // Called directly although the button is disabled, because the method must refuse by
            // itself; even a waiting Yes does not carry it through.
            form.MoveBack();
            QCOMPARE(boxes.texts().last(),
                     QString("Ubytku nie można cofnąć, ponieważ nie ma on ostatniego numeru w księdze."));
        }
        form.Grid()->SetCurRow(2);
        QVERIFY(moveBack->isEnabled());
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            form.MoveBack();
            QVERIFY(boxes.anyContains("Ubytek został przeniesiony do księgozbioru"));
        }
        // Number 3 is free again and 2 has become the last one. The cursor lands on it, so the
        // button stays enabled and withdrawals can be undone one after another from the end.
        QCOMPARE(form.Grid()->GetRowCount(), 2);
        QCOMPARE(form.LastNumber(), 2);
        QCOMPARE(form.Grid()->GetCellInt(0, form.Grid()->GetCurRow()), 2);
        QVERIFY(moveBack->isEnabled());
        // Sorting by "Nr inw." goes by the number part; a second click reverses it.
        form.OnHeaderClicked(1);
        QCOMPARE(form.Grid()->GetCellText(1, 0), QString("1"));
        form.OnHeaderClicked(1);
        QCOMPARE(form.Grid()->GetCellText(1, 0), QString("2"));
        // "&Modyf." hands the marked copies and their withdrawals to the copy dialog.
        QList<int> ids;
        QStringList withdrawals;
        CopiesHooks().editWithdrawnCopies = [&](QWidget*, int copy, const QList<int>& many, const QStringList& ub) {
            // A copy of -1 means that the list holds the copies; otherwise the single id counts.
            // Both forms are brought to one list, so the checks need not know which was used.
            ids = copy == -1 ? many : QList<int>{copy};
            withdrawals = ub;
            return true;
        };
        form.Grid()->MarkRow(0, true, false);
        form.Grid()->MarkRow(1, true, false);
        form.Modify();
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids.contains(CopyId(1)));
        QCOMPARE(withdrawals.size(), 2);
        QVERIFY(withdrawals.contains(m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(1)))));
    }

    void printDialogDefaults()
    {
        Withdraw(4);
        TestMessageBoxes boxes;
        CWithdrawalsPrintDlg dlg(nullptr, Conn());
        dlg.show();
        // Each label's mnemonic leads to its field rather than showing as "&".
        QCOMPARE(LayoutCheck::Faults(&dlg, "Wydruk ubytków", LayoutCheck::RawMnemonics), QStringList());
        QCOMPARE(dlg.Numbers()->From(), 1);
        QCOMPARE(dlg.Numbers()->To(), 4);
        QVERIFY(dlg.Check(1044)->isChecked());
        QVERIFY(dlg.Check(1045)->isChecked());
        QVERIFY(dlg.Check(1049)->isChecked());
        // Three of the boxes checked here are on by default, yet ExtraCount gives 2 at the end:
        // not every one of them adds an extra column.
        QVERIFY(!dlg.Check(1046)->isChecked());
        QVERIFY(!dlg.HandedToEdit()->isEnabled());
        QCOMPARE(dlg.HandedToEdit()->text(), QString("na makulaturę komórce druków zbędnych bibliotece"));
        // 5 lies above the last withdrawal, 4. CommitFrom refuses it and puts 1 back without a
        // message, as the count of boxes at the end confirms.
        dlg.Numbers()->fromEdit()->setText("5");
        QVERIFY(!dlg.Numbers()->CommitFrom());
        QCOMPARE(dlg.Numbers()->fromEdit()->text(), QString("1"));
        // This box turns the printout into the protocol and with it opens the handed-to field,
        // which until then shows its default text but is disabled.
        dlg.Check(1066)->setChecked(true);
        QVERIFY(dlg.HandedToEdit()->isEnabled());
        dlg.accept();
        QVERIFY(dlg.Options().protocol);
        QCOMPARE(dlg.Options().ExtraCount(), 2);
        QCOMPARE(boxes.count(), 0);
    }

    void withdrawDialog()
    {
        AddCopies(MainBook(), 1, 10);
        // The book remembers its last withdrawal number, so setting it to 40 makes the dialog
        // continue with 41 although no withdrawal exists.
        QVERIFY(m_db->exec(QString("UPDATE KSIEGA_INW SET KSINW_OST_UB = 40 WHERE KSINW_ID = %1").arg(MainBook())));
        TestMessageBoxes boxes;
        CWithdrawCopyDlg list;
        list.m_pConnection = Conn();
        list.m_bSeveral = 1;
        list.m_nBookId = MainBook();
        // Numbers are given in the order of this list, so copy 1 gets 41 and copy 10 gets 50.
        for (int n = 1; n <= 10; ++n)
            list.m_copyIds << CopyId(n);
        list.show();
        QCOMPARE(list.windowTitle(), QString("Ubytkowanie wybranych egzemplarzy"));
        QCOMPARE(list.Tabs()->count(), 1);
        QCOMPARE(list.CopyList()->topLevelItemCount(), 10);
        boxes.queueAnswer(Vey::IDYES);
        list.accept();
        QCOMPARE(list.result(), int(QDialog::Accepted));
        // A line break follows the eighth number, after its comma and space, to keep a long run
        // readable in a message.
        QCOMPARE(list.m_strNumbers, QString("41, 42, 43, 44, 45, 46, 47, 48, \r\n49, 50"));
        QCOMPARE(list.m_nLastNumber, 50);

        // One copy: the replacement tab gives withdrawal 41 to copy 11 and copy 1 returns.
        AddCopies(MainBook(), 11, 11);
        boxes.clear();
        CWithdrawCopyDlg one;
        one.m_pConnection = Conn();
        one.m_nCopyId = CopyId(11);
        one.m_nBookId = MainBook();
        // Read before the dialog runs: the replacement moves this withdrawal to copy 11, after
        // which copy 1 no longer leads to it.
        const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(1))).toInt();
        // Stands in for the window that picks a withdrawal; returning true means that one was
        // chosen and p is filled.
        one.m_pickWithdrawal = [&](QWidget*, int, PickedWithdrawal& p) {
            p.withdrawalId = ub;
            p.copyId = CopyId(1);
            p.descriptionId = m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(1))).toInt();
            p.titleAuthor = "Tytuł 1/Autor 1";
            p.number = "41";
            return true;
        };
        one.show();
        QCOMPARE(one.Tabs()->count(), 2);
        QCOMPARE(one.CopyText(1535)->text(), QString("11"));
        QCOMPARE(one.CopyText(1532)->text(), QString("Tytuł 11 / Autor 11"));
        // Changing to the replacement tab asks first. No brings the first tab back, and the second
        // attempt with Yes goes through.
        boxes.queueAnswer(Vey::IDNO);
        one.Tabs()->setCurrentIndex(1);
        QCOMPARE(one.Tabs()->currentIndex(), 0);
        boxes.queueAnswer(Vey::IDYES);
        one.Tabs()->setCurrentIndex(1);
        // Without a picked withdrawal there is nothing to replace, so OK stays disabled until
        // OnPick has succeeded.
        QVERIFY(!one.OkButton()->isEnabled());
        one.OnPick();
        QVERIFY(one.OkButton()->isEnabled());
        boxes.queueAnswer(Vey::IDYES);
        one.accept();
        QCOMPARE(one.m_nModeUsed, 1);
        QCOMPARE(one.m_nReplacedNumber, 41);
        QCOMPARE(m_db->scalar(QString("SELECT ZAS_STATUS FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(1))), QString("0"));
        // Copy 11 holds the very same withdrawal row, so number 41 is reused and no new one is
        // spent.
        QCOMPARE(m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(11))), QString::number(ub));
    }

    // A copy whose withdrawal is rolled back gets no number in the run's text; the next copy takes it.
    void failedCopyInARun()
    {
        AddCopies(MainBook(), 1, 3);
        // The trigger makes the server refuse any update of copy 2, so its withdrawal fails
        // partway through while copies 1 and 3 go through.
        QVERIFY(m_db->exec(QString("UPDATE KSIEGA_INW SET KSINW_OST_UB = 40 WHERE KSINW_ID = %1;"
                                   "CREATE FUNCTION refuse_copy() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN IF NEW.ZAS_ID = %2 THEN RAISE EXCEPTION 'copy refused'; END IF; RETURN NEW; END$$;"
                                   "CREATE TRIGGER refuse BEFORE UPDATE ON ZASOB FOR EACH ROW EXECUTE FUNCTION refuse_copy();")
                               .arg(QString::number(MainBook()), QString::number(CopyId(2)))));
        TestMessageBoxes boxes;
        CWithdrawCopyDlg dlg;
        dlg.m_pConnection = Conn();
        dlg.m_bSeveral = 1;
        dlg.m_nBookId = MainBook();
        dlg.m_copyIds = {CopyId(1), CopyId(2), CopyId(3)};
        dlg.show();
        boxes.queueAnswer(Vey::IDYES);
        dlg.accept();
        // One refused copy does not stop the run: the dialog still closes as accepted, with a
        // single failure message and two of three copies committed.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.texts().count("Ubytkowanie nie powiodło się"), 1);
        QCOMPARE(dlg.m_strNumbers, QString("41, 42"));
        QCOMPARE(dlg.m_nCommitted, 2);
        QCOMPARE(dlg.m_nLastNumber, 42);
        // Copy 1 got 41 and copy 3 got 42; a row left behind by copy 2 would show as a further
        // number.
        QCOMPARE(m_db->scalar("SELECT string_agg(UB_NUMER::text, ',' ORDER BY UB_NUMER) FROM UBYTEK"), QString("41,42"));
        QCOMPARE(m_db->scalar(QString("SELECT ZAS_STATUS FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(2))), QString("0"));
    }

    void accessions()
    {
        // Both descriptions are linked to the same title, so when only "Redakcja" is listed below,
        // it is the type, 70 against 71, that keeps "Dodatek" out. "Lalka" must not appear among
        // the titles.
        QVERIFY(m_db->exec("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Świerszczyk', '101000000'), "
                           "('Lalka', '100000000');"
                           "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (70, 'Świerszczyk', 'Redakcja'), "
                           "(71, 'Świerszczyk', 'Dodatek');"
                           "INSERT INTO WYST_TYT (WST_OPIS_ID, WST_KTYT_ID) SELECT o.OPIS_ID, k.KTYT_ID FROM OPIS o, KAT_TYTUL k "
                           "WHERE o.OPIS_TYTUL = 'Świerszczyk' AND k.KTYT_TEKST = 'Świerszczyk'"));
        CAkcesjaForm form(nullptr, Conn());
        form.resize(700, 500);
        form.show();
        QCOMPARE(form.Grid()->GetRowCount(), 1);
        QCOMPARE(form.Grid()->GetCellText(0, 0), QString("Świerszczyk"));
        QVERIFY(form.Button(1609)->isHidden());
        form.ShowDescriptions(true);
        QCOMPARE(form.Level(), 1);
        QCOMPARE(form.Grid()->GetRowCount(), 1);
        QCOMPARE(form.Grid()->GetCellText(1, 0), QString("Redakcja"));
        QCOMPARE(form.windowTitle(), QString("Katalog tytułowy - <Świerszczyk>"));
        QVERIFY(!form.Button(1609)->isHidden());
        // Stays 0 if the hook is never called, which the check after EditDescription would catch.
        int edited = 0;
        AccessionsEditDescription() = [&](QWidget*, int id, int type) {
            edited = id;
            QCOMPARE(type, 70);
        };
        form.EditDescription();
        QVERIFY(edited > 0);
        // The hook is global and refers to a local variable, so it must be cleared before this
        // slot ends.
        AccessionsEditDescription() = nullptr;
        form.ShowTitles();
        QCOMPARE(form.Level(), 0);
        // Going back up puts the cursor on the title whose descriptions were open.
        QCOMPARE(form.Grid()->GetCellText(0, form.Grid()->GetCurRow()), QString("Świerszczyk"));
    }
};

// Supplies a main with a QApplication, which the windows above need before any widget is created.
QTEST_MAIN(TestWithdrawalsWindow)
#include "tst_withdrawals_window.moc"
