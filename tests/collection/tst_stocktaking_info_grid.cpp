// The stocktaking window's list and information: the list as a data-bound grid (columns, status icons,
// header sort, a double-click opening the description, a mark leaving the list), the report kinds and
// "&Wydruk" of the reports mode, the Print command, and the information dialog with its counts and values
// per inventory book.

#include "CollectionTestCase.h"

#include "collection/CHoldingCheckInfoDlg.h"
#include "collection/CSkontrumInwForm.h"
#include "collection/CStocktakingInfoDlg.h"
#include "collection/CStocktakingReportListDlg.h"
#include "collection/StocktakingStore.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

// Checks the stocktaking window and its two information dialogs against a real database. Prepare
// lays down two inventory books, numbers 1 to 3 in the main one and 4 and 5 in "Druga"; StartBoth
// then starts a stocktaking over both, and the tests push entries to the statuses they need with
// SQL or the store's own calls. Dialogs that would wait for a user are answered through hooks or
// queued message box answers, which have to be in place before the call that asks. Expected
// numbers follow from the copies of Prepare, so a change there moves counts and sums in the tests.
class TestStocktakingInfoGrid : public CollectionTestCase {
    Q_OBJECT

    int m_bookB = 0;
    // Gives the first value of a query as text. Number checks go through toInt, which turns an
    // empty or non-numeric answer into 0, so ids are compared with > 0 before use.
    QString Q(const QString& sql) { return m_db->scalar(sql); }

    // Returns the id of the new stocktaking, or 0 when the store refused to start it. Callers
    // check for > 0 first, since the later updates and dialogs would otherwise run against no
    // stocktaking.
    int StartBoth()
    {
        Stocktaking::StartRequest r;
        r.startDate = "2026-12-01";
        r.note = "Początek";
        r.books = {MainBook(), m_bookB};
        if (!Stocktaking::Start(Conn(), r).Started())
            return 0;
        // Start reports success here but not the id, so the newest row is taken; this holds as
        // long as nothing else inserts a stocktaking in between.
        return Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
    }

protected:
    // The order matters: the second book has to exist before its id is read, and the copies before
    // their bar codes and authors are changed.
    void Prepare() override
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga')"));
        m_bookB = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        AddCopies(MainBook(), 1, 3);
        // Copies 4 and 5 cost 80.00 each in the old currency, which the last argument 0 selects.
        // The value columns of the information dialog rest on this.
        AddCopies(m_bookB, 4, 5, "80.00", 0);
        // The authors run against the numbers: copy 1 gets "Zet" and copy 3 "Alfa". A sort by
        // author therefore gives another order than a sort by number, and the two cannot be
        // mistaken for each other.
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_BARCOD = 'K' || ZAS_NRI;"
                           "UPDATE OPIS SET OPIS_AUTOR = 'Zet' WHERE OPIS_TYTUL = 'Tytuł 1';"
                           "UPDATE OPIS SET OPIS_AUTOR = 'Alfa' WHERE OPIS_TYTUL = 'Tytuł 3'"));
    }

private slots:
    void listIsAGridThatSortsMarksAndOpensDescriptions()
    {
        QVERIFY(StartBoth() > 0);
        TestMessageBoxes boxes;
        CSkontrumInwForm form(QString(), Conn());
        QVERIFY(form.IsValid());
        form.resize(900, 600);
        form.show();
        CVEYGrid* grid = form.m_grid;
        QVERIFY(grid->IsOpen());
        // Both books are in scope with five copies together, yet the list shows three rows:
        // numbers 1 to 3, those of the main book.
        QCOMPARE(form.RowCount(), 3);
        QStringList titles;
        for (int i = 0; i < 7; ++i)
            titles << grid->m_columns[i].m_title;
        QCOMPARE(titles, (QStringList{"Typ", "Nr inw.", "Kod kreskowy", "Sygnatura", "Autor - Hasło", "Tytuł", "Ozn. tomu"}));
        QVERIFY(grid->m_columns[0].m_iconColumn);
        QCOMPARE(grid->m_columns[1].m_icons.size(), 6);
        // The icon shown in the number column is picked by the value of another column, the
        // status, so the two indexes have to stay in step when columns are moved.
        QCOMPARE(grid->m_columns[1].m_iconSourceColumn, int(CSkontrumInwForm::ColStatus));
        // By the number at first; a click on "Autor - Hasło" sorts by the author, on "Nr inw." by the number again.
        QCOMPARE(grid->GetCellText(1, 0), QString("1"));
        // Grid cells are addressed by column first, then row. After this sort "Alfa" (copy 3) is
        // in row 0 and "Zet" (copy 1) in row 2, with copy 2 between them.
        form.SortBy(4);
        QCOMPARE(grid->GetCellText(4, 0), QString("Alfa"));
        QCOMPARE(grid->GetCellText(4, 2), QString("Zet"));
        form.SortBy(1);
        QCOMPARE(grid->GetCellInt(CSkontrumInwForm::ColInventoryNumber, 2), 3);

        // A double-click (Enter) opens the row's description with its type.
        int opened = 0, openedType = 0;
        // The lambda writes to two locals by reference, so the hook is emptied again further down,
        // before they go out of scope.
        StocktakingWindowServices().openDescription = [&](int id, int type) {
            opened = id;
            openedType = type;
        };
        // With the list sorted by number again, row 1 holds number 2, which is why the expected
        // description is looked up for that number. The signal is emitted directly in place of a
        // real mouse event.
        grid->SetCurRow(1);
        emit grid->DblClk(1, grid);
        QCOMPARE(opened, Q(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_NRI = 2 AND ZAS_KSINW_ID = %1").arg(MainBook())).toInt());
        QCOMPARE(openedType, 10);
        StocktakingWindowServices().openDescription = nullptr;

        // "&Usuń" marks the current row found: it leaves the list and the current row stays in place.
        boxes.queueAnswer(Vey::IDYES);
        // The queued Yes answers the question asked before marking. Rows 1, 2, 3 become 1, 3, so
        // the current row index stays 1 and now points at number 3; status 3 in the entry means
        // found.
        form.MarkCurrentRow();
        QCOMPARE(form.RowCount(), 2);
        QCOMPARE(Q(QString("SELECT status FROM HOLDINGCHECKENTRY WHERE inventorynumber = 2")), QString("3"));
        QCOMPARE(grid->GetCurRow(), 1);
        QCOMPARE(grid->GetCellInt(CSkontrumInwForm::ColInventoryNumber, 1), 3);
        // isHidden tells that the button itself was hidden, which isVisible could not tell apart
        // from a hidden parent.
        QVERIFY(form.m_printButton->isHidden());
        // Escape empties the code field first, then closes the window.
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.m_code->setText("12");
        // The same key does two things depending on the code field: with "12" in it the text goes
        // and the window stays, with the field empty the window closes.
        QTest::keyClick(form.m_code, Qt::Key_Escape);
        QVERIFY(form.m_code->text().isEmpty());
        QVERIFY(form.isVisible());
        QTest::keyClick(form.m_code, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    void reportsModeListsByKindAndPrints()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        // This leaves the main book with one entry of each sort: 1 found, 2 still missing and,
        // after the update below, 3 withdrawn. Each report kind can then be recognised by the
        // number it lists.
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, 1, MainBook()));
        QVERIFY(m_db->exec("UPDATE HOLDINGCHECKENTRY SET status = 4 WHERE inventorynumber = 3"));
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), id, Stocktaking::CloseFields{"2026-12-05", "", "Koniec", "", "", "", ""}));
        // The report list answers with this stocktaking.
        CStocktakingReportListDlg::TestHook() = [id](int& chosen, bool& legacy) {
            chosen = id;
            legacy = false;
            return true;
        };
        TestMessageBoxes boxes;
        // The argument "2" opens the reports mode, which asks the report list for a stocktaking
        // while the form is being built. The hook above must therefore be set before this line.
        CSkontrumInwForm form("2", Conn());
        QVERIFY(form.IsValid());
        form.resize(900, 600);
        form.show();
        QCOMPARE(form.windowTitle(), QString("Skontrum - raporty"));
        QCOMPARE(form.m_reportKind->count(), 5);
        QCOMPARE(form.m_reportKind->itemText(3), QString("Protokół skontrum"));
        QCOMPARE(form.RowCount(), 1); // shortages: number 2
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // The test emits it after each change, or the list would stay on the previous kind.
        form.m_reportKind->setCurrentIndex(1);
        emit form.m_reportKind->activated(1);
        QCOMPARE(form.RowCount(), 1);
        QCOMPARE(form.m_grid->GetCellInt(CSkontrumInwForm::ColInventoryNumber, 0), 1);
        form.m_reportKind->setCurrentIndex(2);
        emit form.m_reportKind->activated(2);
        QCOMPARE(form.m_grid->GetCellInt(CSkontrumInwForm::ColInventoryNumber, 0), 3);
        form.m_reportKind->setCurrentIndex(4);
        emit form.m_reportKind->activated(4);
        // The last kind lists the whole book: one missing, one found and one withdrawn make 3.
        // Copies 4 and 5 of the other book stay out here too.
        QCOMPARE(form.RowCount(), 3);
        QVERIFY(form.m_printButton->isEnabled());

        // "&Wydruk" hands the stocktaking and the kind to the report; the Print command prints what it laid out.
        int reportedId = 0, reportedKind = -1;
        StocktakingWindowServices().report = [&](CVEYPrinter& printer, CSQLConnection*, int hc, int kind, QWidget*) {
            reportedId = hc;
            reportedKind = kind;
            printer.Reset();
            printer.m_Title = "Raport";
            for (int f = 0; f < 3; ++f)
                printer.AddFont(10, 400, false, false, false, "Arial");
            printer.AddText("Spis inwentarzowy", 1500, 60, 1, 0);
            printer.NewLine();
            printer.AddText(CSkontrumInwDoc::MakePrintedOnText(), 1500, 60, 1, 0);
            return true;
        };
        form.PrintReport();
        StocktakingWindowServices().report = nullptr;
        QCOMPARE(reportedId, id);
        QCOMPARE(reportedKind, 4);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("raport.pdf");
        // Takes the place of the print dialog: it turns the printer to a PDF file and answers
        // true, as if the user had accepted. The path is captured by value.
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        QVERIFY(form.Document().Print());
        CVEYPrinter::SetPrintDialogHook(nullptr);
        QVERIFY(QFile::exists(pdf));
        QProcess text;
        // pdftotext is an external program and has to be on the path; without it waitForFinished
        // returns false and the test fails. The "-" sends the text to standard output, and -layout
        // keeps the columns side by side.
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(printed.contains("Spis inwentarzowy"));
        // The comparison stops before the date, which changes with the day of the run.
        QVERIFY(printed.contains("Wydruk wykonano programem VEY Lumetra w dniu"));
        QVERIFY(CSkontrumInwDoc::MakePrintedOnText().startsWith("Wydruk wykonano programem VEY Lumetra w dniu "));
        CStocktakingReportListDlg::TestHook() = nullptr;
    }

    void informationDialogCountsAndValuesPerBook()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        // Book A: 1 found, 2 on loan, 3 withdrawn. Book B (old currency, 80 each): 4 relative, 5 absolute shortage.
        QVERIFY(m_db->exec("UPDATE HOLDINGCHECKENTRY SET status = 3 WHERE inventorynumber = 1;"
                           "UPDATE HOLDINGCHECKENTRY SET status = 5 WHERE inventorynumber = 2;"
                           "UPDATE HOLDINGCHECKENTRY SET status = 4 WHERE inventorynumber = 3;"
                           "UPDATE HOLDINGCHECKENTRY SET status = 1 WHERE inventorynumber = 4;"
                           "UPDATE HOLDINGCHECKENTRY SET status = 2 WHERE inventorynumber = 5;"));
        // Each kind is a different filter over the same entries. Kind 1 takes the whole book (3
        // and 2). Kind 2 gives 1 in book A, where one copy is lent and one withdrawn, and 2 in
        // book B, whose copies are both missing. Kind 5 counts both shortages of book B together,
        // while 6 and 7 count one each: 1 + 1 = 2.
        for (int kind : {1, 2, 3, 4, 5, 6, 7, 8}) {
            const auto a = CHoldingCheckInfoDlg::GetBookTotals(Conn(), id, MainBook(), kind);
            const auto b = CHoldingCheckInfoDlg::GetBookTotals(Conn(), id, m_bookB, kind);
            const int expectedA[] = {3, 1, 1, 1, 0, 0, 0, 1};
            const int expectedB[] = {2, 2, 0, 0, 2, 1, 1, 0};
            QCOMPARE(a.count, expectedA[kind - 1]);
            QCOMPARE(b.count, expectedB[kind - 1]);
        }
        const auto all = CHoldingCheckInfoDlg::GetBookTotals(Conn(), id, m_bookB, 1);
        // Amounts are whole hundredths: 2 copies of 80.00 give 2 * 8000 = 16000. The old and the
        // current currency are summed apart, so the current sum stays 0.
        QCOMPARE(all.old, 16000);
        QCOMPARE(all.current, 0);

        TestMessageBoxes boxes;
        CHoldingCheckInfoDlg dlg(nullptr, Conn());
        dlg.SetHoldingCheckId(id);
        // Called directly, without showing the dialog. The id has to be set before, since this
        // call fills the fields from it.
        dlg.OnInitDialog();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg.StartDate()->text(), QString("2026-12-01"));
        QCOMPARE(dlg.StartNotes()->toPlainText(), QString("Początek"));
        QCOMPARE(dlg.Previous()->text(), QString("Nie wybrano poprzedniego skontrum"));
        QVERIFY(dlg.Ways()->text().contains("Bez sposobu nabycia"));
        QTreeWidget* list = dlg.Books();
        // Each of the two books takes seven rows, its name and six breakdown lines, so 2 * 7 = 14.
        // Book B begins at row 7, and its relative shortages are at 7 + 4 = 11.
        QCOMPARE(list->topLevelItemCount(), 14);
        QStringList labels;
        for (int i = 0; i < 7; ++i)
            labels << list->topLevelItem(i)->text(0);
        QCOMPARE(labels, (QStringList{"Główna", "  * w tym ubytki ", "  * w tym wypożyczone ", "  * podlegających skontrum",
                                      "  * braki względne", "  * braki bezwzględne", "  * zainwentaryzowano "}));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("3"));
        QCOMPARE(list->topLevelItem(0)->text(2), QString("3,00"));
        // Book B: 160 in the old currency is 0,016 in the current one; one entry of 80 counts as 0,01. The
        // amounts have the decimal comma of every amount the program shows.
        QTreeWidgetItem* b = list->topLevelItem(7);
        QCOMPARE(b->text(0), QString("Druga"));
        QCOMPARE(b->text(3), QString("160,00"));
        QCOMPARE(b->text(4), QString("0,02"));
        QCOMPARE(list->topLevelItem(11)->text(3), QString("80,00"));
        QCOMPARE(list->topLevelItem(11)->text(4), QString("0,01"));

        // Compared with an earlier stocktaking; a scope without books says there is nothing to list.
        QVERIFY(m_db->exec(QString("INSERT INTO HOLDINGCHECK (id, number, startdate, enddate, status) VALUES (900, 7, '2020-01-01', "
                                   "'2020-01-09', 1); UPDATE HOLDINGCHECK SET lastholdingcheck_id = 900 WHERE id = %1;"
                                   "DELETE FROM HOLDINGCHECKINVBOOK WHERE holdingcheckid = %1")
                               .arg(id)));
        // Filling again replaces the rows: the 14 of before give way to a single one. The message
        // box belongs to this empty case, as none had appeared up to here.
        dlg.FillInfo();
        QCOMPARE(dlg.Previous()->text(), QString("Poprzednie skontrum numer 7 zostało przeprowadzone w dniach od 2020-01-01 do 2020-01-09"));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("brak pozycji"));
        QCOMPARE(boxes.texts(), QStringList{"Wszystkie pozycje objęte skontrum zostały zinwentaryzowane."});
    }

    void oldStorageInformationCountsCopiesNotFound()
    {
        // In the old storage the books are a comma-separated list of ids in one field, and
        // SKONTRUM holds a row for each copy not yet found. Copies 1 and 2 belong to the main book
        // and 4 to the other, hence the expected 2 and 1.
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_UWAGI_START, SKI_KSINW_LISTA, SKI_STATUS) "
                                   "VALUES (5, '2010-04-01', 'stare', '%1, %2', 0);"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID) SELECT 5, ZAS_ID FROM ZASOB WHERE ZAS_NRI IN (1, 2, 4)")
                               .arg(QString::number(MainBook()), QString::number(m_bookB))));
        TestMessageBoxes boxes;
        CStocktakingInfoDlg dlg(nullptr, Conn());
        dlg.SetSkontrumId(5);
        dlg.OnInitDialog();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg.StartDate()->text(), QString("2010-04-01"));
        QCOMPARE(dlg.Notes()->text(), QString("stare"));
        QCOMPARE(dlg.Books()->topLevelItemCount(), 2);
        QCOMPARE(dlg.Books()->topLevelItem(0)->text(0) + "=" + dlg.Books()->topLevelItem(0)->text(1), QString("Główna=2"));
        QCOMPARE(dlg.Books()->topLevelItem(1)->text(0) + "=" + dlg.Books()->topLevelItem(1)->text(1), QString("Druga=1"));
        // Nothing left: "brak pozycji".
        QVERIFY(m_db->exec("DELETE FROM SKONTRUM"));
        // A second call reads the data again and starts the list afresh, so "brak pozycji" is in
        // row 0 and not below the old rows.
        dlg.OnInitDialog();
        QCOMPARE(dlg.Books()->topLevelItem(0)->text(0), QString("brak pozycji"));
        QCOMPARE(boxes.texts(), QStringList{"Wszystkie pozycje objęte skontrum zostały zainwentaryzowane."});
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here;
// without it the test slots would have no meta-object code to link with.
QTEST_MAIN(TestStocktakingInfoGrid)
#include "tst_stocktaking_info_grid.moc"
