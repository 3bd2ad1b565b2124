// The counts of descriptions and copies by document type (whole catalogue and one heading), the
// parameters dialog before them, and the collection structure report by book kind with its chart and
// printout.
#include "CollectionTestCase.h"

#include "collection/CCollectionStructureDlg.h"
#include "collection/CCopyCountDlg.h"
#include "collection/CPieChartWnd.h"
#include "collection/CStatParamsDlg.h"
#include "collection/CollectionReportHooks.h"
#include "collection/CollectionReportsEntry.h"
#include "collection/CollectionStructureReport.h"
#include "collection/CopyCountReport.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYListCtrl.h"
#include "ui/CVEYTabCtrl.h"

#include <QPushButton>
#include <QRadioButton>

// Runs the count and structure reports against a small known stock and compares the result tables,
// dialogs and PDF text with figures worked out by hand. Prepare() inserts that stock, and the
// expected figures below rest on it, so a row added there shifts numbers in many tests. The report
// classes are tested first on their own: options are set, the fill method runs, then the table is
// read. The dialog tests go through the application's entry functions, with a replaceable runner
// standing in for the user and copying out what a dialog shows.
class TestCollectionCounts : public CollectionTestCase {
    Q_OBJECT
private:
    // Id of the title heading that Prepare() links to the book "Pan Tadeusz" and to the
    // periodical, so heading counts have exactly two descriptions to find.
    int m_title = 0;
    int m_lektury = 0;

    // Inserts one description and returns its id for the copies and heading links that follow. The
    // kind goes into the statement unquoted, which lets the default be the SQL word NULL, meaning
    // a description without a book kind. The title is placed between single quotes, so it must not
    // contain an apostrophe.
    int Description(int type, const QString& title, const QString& kind = "NULL")
    {
        // The arg() overload with several strings replaces all markers in one pass, so a percent
        // sign inside a title is not taken for another marker.
        return m_db->scalar(QString("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_RKS_ID) VALUES (%1, '%2', %3) RETURNING OPIS_ID")
                                .arg(QString::number(type), title, kind))
            .toInt();
    }
    // Adds one inventory row in the main book. Status 0 is a copy in stock and 1 a withdrawn one;
    // the type column is left to its database default, unlike the periodical issues, which set it
    // to 1.
    void BookCopy(int description, int number, int status = 0)
    {
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS, ZKS_DATA_WPS) "
                                   "VALUES (%1, %2, %3, %4, '2020-01-01')")
                               .arg(QString::number(description), QString::number(MainBook()), QString::number(number), QString::number(status))));
    }

    // Builds the stock behind the expected figures: three book descriptions with copies 1, 2
    // (withdrawn) and 3, one recording with copy 4, one periodical with two issue rows, and a card
    // and a map without copies.
    void Prepare() override
    {
        m_lektury = m_db->scalar("SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST = 'Lektury'").toInt();
        const QString podr = m_db->scalar("SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST = 'Podręczniki'");
        const int a = Description(10, "Pan Tadeusz", QString::number(m_lektury));
        BookCopy(a, 1);
        BookCopy(a, 2, 1);
        // No kind is given for this book or for the recording below, so copies 3 and 4 both land
        // in the "Inne" row of the structure report.
        BookCopy(Description(10, "Bez rodzaju"), 3);
        // A description of type 11 without copies: it raises the book descriptions to 3, which
        // shows that types 10 and 11 share one row, and it keeps "Podręczniki" at zero copies.
        Description(11, "Encyklopedia", podr);
        BookCopy(Description(20, "Nagranie"), 4);
        const int periodical = Description(70, "Czasopismo");
        // An issue row carries its own number of pieces, so the periodical count is a sum and not
        // a row count: 5 + 7 = 12 from two rows.
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ILOSC_RAZEM) "
                                   "VALUES (1, %1, %2, 100, 5), (1, %1, %2, 101, 7)")
                               .arg(QString::number(periodical), QString::number(MainBook()))));
        Description(60, "Karta");
        Description(80, "Mapa");
        m_title = m_db->scalar("INSERT INTO KAT_TYTUL (KTYT_TEKST) VALUES ('Pan Tadeusz') RETURNING KTYT_ID").toInt();
        // Links the heading to the book and the periodical only; the other descriptions must stay
        // out of heading counts.
        QVERIFY(m_db->exec(QString("INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (%1, %2), (%1, %3)")
                               .arg(QString::number(m_title), QString::number(a), QString::number(periodical))));
    }

    // Returns the rows as QList<QStringList>, the same type as the "rows" data column, which QTEST
    // needs to compare the two.
    static QList<QStringList> Rows(const CollectionReportTable& t) { return t.rows; }

private slots:
    void wholeCatalogue_data()
    {
        QTest::addColumn<int>("includeWithdrawn");
        QTest::addColumn<QList<QStringList>>("rows");
        // Only the number of book copies depends on the withdrawn option, so the rest of the table
        // is written once. The card file shows "---" in place of a number, while the map, which
        // merely has no copies, shows "0".
        const auto rows = [](const QString& books) {
            return QList<QStringList>{{"Książka", "3", books},
                                      {"Dźwiękowy", "1", "1"},
                                      {"Filmowy", "0", "0"},
                                      {"Elektroniczny", "0", "0"},
                                      {"Druk muzyczny", "0", "0"},
                                      {"Dokument kartograficzny", "1", "0"},
                                      {"Kartoteka", "1", "---"},
                                      {"Czasopismo", "1", "12"}};
        };
        // Inventory numbers 1, 2 and 3 belong to books, giving 3; the next row drops number 2,
        // whose status is 1, giving 2.
        QTest::newRow("withdrawn counted") << 1 << rows("3");
        QTest::newRow("withdrawn ignored") << 0 << rows("2");
    }
    void wholeCatalogue()
    {
        QFETCH(int, includeWithdrawn);
        CopyCountReport r(Conn());
        // The option has to be set before FillTotals(), which reads it while counting.
        r.m_includeWithdrawn = includeWithdrawn;
        QVERIFY(r.FillTotals());
        QTEST(Rows(r.m_table), "rows");
    }

    // Without withdrawals the periodical count leaves out a withdrawn issue and the issues bound into a
    // withdrawn volume, whose own status stays 0.
    void periodicalCountWithoutWithdrawals()
    {
        const QString periodical = m_db->scalar("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYTUL = 'Czasopismo'");
        // The bound volume is itself withdrawn. It carries no piece count and adds nothing to the
        // periodical figure in either pass.
        const QString volume = m_db->scalar(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZAS_STATUS) "
                                                    "VALUES (0, %1, %2, 50, 1, 1) RETURNING ZAS_ID")
                                                .arg(periodical, QString::number(MainBook())));
        // Issue 102 (4 pieces) is in stock by its own status but hangs on the withdrawn volume;
        // issue 103 (3 pieces) is unbound and withdrawn itself. The two rows test the two reasons
        // for exclusion separately.
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ILOSC_RAZEM, ZAS_RCZ_ID, ZAS_STATUS) "
                                   "VALUES (1, %1, 102, 4, %2, 0), (1, %1, 103, 3, NULL, 1)")
                               .arg(periodical, volume)));
        for (const int include : {1, 0}) {
            CopyCountReport r(Conn());
            r.m_includeWithdrawn = include;
            QVERIFY(r.FillTotals());
            // With withdrawals the sum is 5 + 7 + 4 + 3 = 19. Without them both new issues drop
            // out and the 12 from Prepare() remains. Had the volume's status been ignored, the
            // result would be 16.
            QCOMPARE(r.m_table.rows[7], (QStringList{"Czasopismo", "1", include ? "19" : "12"}));
        }
    }

    void heading()
    {
        CopyCountReport r(Conn());
        // Scope 0 together with the heading id and the three name fields restricts the count to
        // descriptions linked to that heading.
        r.m_scope = 0;
        r.m_headingId = m_title;
        r.m_occurrenceTable = "WYST_TYT";
        r.m_occurrenceKey = "WST_KTYT_ID";
        r.m_headingKey = "KTYT";
        r.m_filter = "101000001"; // books and periodicals
        // Pins the exact statement text, including the mixed case of "wyst_TYT". The table name is
        // put together from the heading key without its first letter: KTYT gives TYT.
        QCOMPARE(r.BuildCopiesQuery(1),
                 QString("SELECT COUNT(ZAS_OPIS_ID) FROM ZASOB, OPIS, wyst_TYT WHERE ZAS_OPIS_ID = OPIS_ID AND "
                         "CAST(OPIS_TYP AS text) LIKE '1_' and WST_OPIS_ID = OPIS_ID AND WST_KTYT_ID = %1")
                     .arg(m_title));
        QVERIFY(r.FillForHeading());
        // The book shows 2 copies although one is withdrawn, so a heading count takes in
        // withdrawals. "Bez rodzaju" and "Encyklopedia" are missing because they are not linked to
        // the heading.
        QCOMPARE(Rows(r.m_table), (QList<QStringList>{{"Książka", "1", "2"}, {"Czasopismo", "1", "12"}}));

        // With every position of the filter set, all eight document rows appear, including those
        // with nothing under this heading. The map exists in the catalogue but is not linked,
        // hence its zeros. The label here is the shorter "Dok. kartograficzny", unlike in the
        // whole catalogue.
        r.m_filter = "111111111";
        QVERIFY(r.FillForHeading());
        QCOMPARE(r.m_table.rows.size(), 8);
        QCOMPARE(r.m_table.rows[5], (QStringList{"Dok. kartograficzny", "0", "0"}));
        QCOMPARE(r.m_table.rows[6], (QStringList{"Kartoteka", "0", "---"}));

        // A classification heading: the table part loses its first letter.
        r.m_occurrenceTable = "WYST_UKD";
        r.m_occurrenceKey = "WST_KUKD_ID";
        r.m_headingKey = "KUKD";
        QVERIFY(r.BuildCopiesQuery(7).contains("FROM ZASOB, OPIS, wyst_UKD WHERE"));
        QVERIFY(r.BuildCopiesQuery(7).contains("WST_KUKD_ID = "));
        QVERIFY(r.FillForHeading());
        // No description is linked through WYST_UKD, and the sum over no issues must still read
        // "0" and not come out blank.
        QCOMPARE(r.m_table.rows[7], (QStringList{"Czasopismo", "0", "0"}));

        // Names outside the five heading kinds never reach a statement.
        r.m_occurrenceTable = "WYST_TYT t, OPIS; DELETE FROM OPIS; --";
        // An unknown table name yields an empty statement, and FillForHeading() then reports
        // failure and leaves no rows, not even those of the previous successful fill.
        QVERIFY(r.BuildDescriptionsQuery(1).isEmpty());
        QVERIFY(!r.FillForHeading());
        QVERIFY(r.m_table.rows.isEmpty());
        QVERIFY(!m_db->scalar("SELECT count(*) FROM OPIS").startsWith('0'));
    }

    void dialogs()
    {
        // The entries work on the application's main connection.
        VeyApp().m_mainConnection.Close();
        // The connection is closed, pointed at this test's database and opened again, in that
        // order; otherwise the entries would not read the rows made by Prepare().
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        // The catalogue window's entry: one heading, no printing.
        CCopyCountDlg* shown = nullptr;
        QString caption;
        bool printVisible = true;
        QList<QStringList> rows;
        // Stands in for running a dialog modally. Texts and visibility are copied out here, while
        // the dialog is certain to exist; the pointer kept in "shown" is only tested for null
        // afterwards.
        CollectionReportDialogRunner() = [&](QDialog& d) {
            if (auto* params = qobject_cast<CStatParamsDlg*>(&d)) {
                params->show();
                // Counting withdrawals must be the preset choice. If it is not, the parameters are
                // refused instead of accepted, and the comparisons after RunDescriptionCount() are
                // meant to notice.
                if (!params->IncludeRadio()->isChecked())
                    return int(QDialog::Rejected);
                params->IgnoreRadio()->click();
                return int(QDialog::Accepted);
            }
            if (auto* counts = qobject_cast<CCopyCountDlg*>(&d)) {
                counts->show();
                shown = counts;
                caption = counts->windowTitle();
                printVisible = counts->PrintButton()->isVisible();
                rows.clear();
                for (int r = 0; r < counts->List()->GetItemCount(); ++r)
                    rows << QStringList{counts->List()->GetItemText(r, 0), counts->List()->GetItemText(r, 2)};
            }
            return int(QDialog::Accepted);
        };
        // This filter differs from the first one in heading() only in its third character, and the
        // periodical row is gone. The 2 here is copies 1 and 2, withdrawn one included.
        RunHeadingCopyCount(nullptr, m_title, "WYST_TYT", "WST_KTYT_ID", "KTYT", "Pan Tadeusz", "100000001");
        QVERIFY(shown);
        QCOMPARE(caption, QString("Liczba egzemplarzy : \"Pan Tadeusz\""));
        QVERIFY(!printVisible);
        QCOMPARE(rows, (QList<QStringList>{{"Książka", "2"}}));

        // The main window's entry: the parameters first; "Ignorować ubytki" counts copies in stock only.
        RunDescriptionCount(nullptr);
        // Again 2, but for another reason: copies 1 and 3 are in stock and copy 2 is ignored.
        // value() gives an empty list for a missing row, so a short table fails the comparison
        // instead of being read out of range.
        QCOMPARE(rows.value(0), (QStringList{"Książka", "2"}));
        QCOMPARE(rows.value(7), (QStringList{"Czasopismo", "12"}));
        // The runner outlives this test while the lambda refers to its local variables, so it has
        // to be cleared before the function ends.
        CollectionReportDialogRunner() = nullptr;
        VeyApp().m_mainConnection.Close();

        CStatParamsDlg params;
        params.show();
        QVERIFY(params.IncludeRadio()->isChecked());
        QCOMPARE(params.m_nIncludeWithdrawn, 1);
        params.IgnoreRadio()->click();
        QCOMPARE(params.m_nIncludeWithdrawn, 0);

        CCopyCountDlg whole(nullptr, Conn());
        // The choice is handed over after construction but before show(), so that the list is
        // filled with it.
        whole.m_nIncludeWithdrawn = params.m_nIncludeWithdrawn;
        whole.resize(600, 400);
        whole.show();
        QCOMPARE(whole.List()->GetItemText(0, 2), QString("2"));
        QCOMPARE(whole.List()->GetItemText(7, 2), QString("12"));
        QVERIFY(whole.PrintButton()->isEnabled());
        // The printout has to be prepared before the printer is given to PrintToPdf(); the parts
        // are then searched for in the text read back from the PDF.
        whole.PreparePrintout();
        const QString text = PdfText(PrintToPdf(*whole.Printer(), "counts.pdf"));
        for (const char* part : {"Liczba egzemplarzy", "Dokument", "Liczba opisów", "Książka", "Dokument kartograficzny", "Kartoteka",
                                 "Czasopismo", "12"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    }

    // The copies cannot be counted (their table held by another session): the main window's entry shows
    // no counts, not empty ones, the user is told and nothing can be printed.
    void copyCountFails()
    {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        // The lock is released only after the entry returns, so a count that waited for it without
        // limit would never finish. The connection must therefore give up on its own.
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        TestMessageBoxes boxes;
        // The starting values are the opposite of what is expected at the end, so a dialog that
        // never opened cannot pass for one with no rows and a disabled button.
        bool shown = false, printable = true;
        int rows = -1;
        std::unique_ptr<LockWait::Holder> holder;
        CollectionReportDialogRunner() = [&](QDialog& d) {
            if (qobject_cast<CStatParamsDlg*>(&d)) {
                // The table is locked at the moment the parameters are answered: the entry has
                // already started, and the counting still lies ahead. Without the lock the
                // parameters are rejected, since the test would prove nothing.
                holder = std::make_unique<LockWait::Holder>(m_db->name(), "ZASOB");
                return int(holder->ok() ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto* counts = qobject_cast<CCopyCountDlg*>(&d)) {
                counts->show();
                shown = true;
                rows = counts->List()->GetItemCount();
                printable = counts->PrintButton()->isEnabled();
            }
            return int(QDialog::Accepted);
        };
        RunDescriptionCount(nullptr);
        // Releases the table before the connection is closed and the results are checked.
        holder.reset();
        CollectionReportDialogRunner() = nullptr;
        VeyApp().m_mainConnection.Close();
        QVERIFY(shown);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać liczby opisów i egzemplarzy."), qPrintable(boxes.texts().join('|')));
        QCOMPARE(rows, 0);
        QVERIFY(!printable);
    }

    void structure_data()
    {
        QTest::addColumn<int>("includeWithdrawn");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QList<QStringList>>("rows");
        // Four copies take part: 1 and 2 are "Lektury", 3 and 4 have no kind, so 2 / 4 = 50,0
        // each. The periodical issues 100 and 101 are not counted, and shares use a decimal comma.
        QTest::newRow("withdrawn counted") << 1 << ""
                                           << QList<QStringList>{{"Lektury", "2", "50,0"},
                                                                 {"Podręczniki", "0", "0,0"},
                                                                 {"\"Inne\"", "2", "50,0"},
                                                                 {"RAZEM", "4", "100"}};
        // Without copy 2 the total is 3: 1 / 3 gives 33,3 and 2 / 3 gives 66,7.
        QTest::newRow("in stock only") << 0 << ""
                                       << QList<QStringList>{{"Lektury", "1", "33,3"},
                                                             {"Podręczniki", "0", "0,0"},
                                                             {"\"Inne\"", "2", "66,7"},
                                                             {"RAZEM", "3", "100"}};
        // Both bounds are inclusive: copy 2 is "Lektury" and copy 3 has no kind, one each out of
        // two.
        QTest::newRow("numbers 2 to 3") << 1 << "(ZAS_NRI >= 2 AND ZAS_NRI <= 3)"
                                        << QList<QStringList>{{"Lektury", "1", "50,0"},
                                                              {"Podręczniki", "0", "0,0"},
                                                              {"\"Inne\"", "1", "50,0"},
                                                              {"RAZEM", "2", "100"}};
        // With a total of zero the shares read "0,0" and nothing is divided by zero; the total row
        // keeps its fixed "100".
        QTest::newRow("no copies") << 1 << "(ZAS_NRI >= 9000)"
                                   << QList<QStringList>{{"Lektury", "0", "0,0"},
                                                         {"Podręczniki", "0", "0,0"},
                                                         {"\"Inne\"", "0", "0,0"},
                                                         {"RAZEM", "0", "100"}};
    }
    void structure()
    {
        QFETCH(int, includeWithdrawn);
        QFETCH(QString, numbers);
        CollectionReportRange range;
        range.includeWithdrawn = includeWithdrawn;
        range.numbersCondition = numbers;
        CollectionStructureReport r(Conn(), range);
        // The kinds come first, because FillCounts() writes its numbers into the rows that
        // FillKinds() has made.
        QVERIFY(r.FillKinds());
        QVERIFY(r.FillCounts());
        QTEST(Rows(r.m_kinds), "rows");
    }

    // A kind made elsewhere after the list was filled counts among the other kinds.
    void structureKindAddedLater()
    {
        CollectionStructureReport r(Conn(), CollectionReportRange());
        QVERIFY(r.FillKinds());
        const QString kind = m_db->scalar("INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('Nowy') RETURNING RKS_ID");
        BookCopy(Description(10, "Nowa", kind), 50);
        QVERIFY(r.FillCounts());
        // The new copy raises "Inne" from 2 to 3 and the total from 4 to 5, so the share is 3 / 5
        // = 60,0. The total stays at index 3, which shows that no row was added for the new kind.
        QCOMPARE(r.m_kinds.rows[2], (QStringList{"\"Inne\"", "3", "60,0"}));
        QCOMPARE(r.m_kinds.rows[3], (QStringList{"RAZEM", "5", "100"}));
    }

    void structureDialog()
    {
        CollectionReportPrinterHook() = nullptr;
        CCollectionStructureDlg dlg(nullptr, Conn());
        // The range texts are filled in before show(), since the parameter list and the printout
        // display them.
        SetWholeRangeTexts(dlg.m_range);
        dlg.resize(700, 600);
        dlg.show();
        QVERIFY(!dlg.ParamsList()->isEnabled());
        QCOMPARE(dlg.ParamsList()->GetItemText(1, 2), QString("Ubytki"));
        QCOMPARE(dlg.ParamsList()->GetItemText(1, 3), QString("- Tak"));
        QCOMPARE(dlg.ParamsList()->GetItemText(0, 1), QString("- cała księga"));
        QCOMPARE(dlg.Tabs()->GetItemText(0), QString("Lista"));
        QCOMPARE(dlg.Tabs()->GetCurSel(), 0);
        QCOMPARE(dlg.KindsList()->GetItemCount(), 4);
        QCOMPARE(dlg.KindsList()->GetItemText(3, 1), QString("4"));
        // "Podręczniki" has no copies and the total is not a kind, so two of the four list rows
        // become slices.
        QCOMPARE(dlg.Chart()->SliceCount(), 2); // kinds with copies
        QCOMPARE(dlg.Chart()->GetChartData().GetLabel(0), QString("Lektury"));
        QCOMPARE(dlg.Chart()->GetViewMode(), int(CVEYStatGrid::PieView));
        QVERIFY(dlg.PrintButton()->isEnabled());
        dlg.PreparePrintout();
        const QString text = PdfText(PrintToPdf(*dlg.Printer(), "structure.pdf"));
        for (const char* part : {"Struktura zbiorów", "Zakres nr. inw", "- cała księga", "Uwzględniono ubytki", "- Tak",
                                 "Rodzaj książki", "Liczba egzemplarzy", "Lektury", "\"Inne\"", "RAZEM", "50,0"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    }

    // The copies cannot be counted: no kind shows "0" and no total, the user is told, nothing is printed.
    void structureCountFails()
    {
        CollectionReportPrinterHook() = nullptr;
        // Breaks the counting statement while the table of kinds stays readable, so the failure
        // comes after the list of kinds has been filled.
        QVERIFY(m_db->exec("ALTER TABLE ZASOB RENAME COLUMN ZAS_TYP TO gone"));
        TestMessageBoxes boxes;
        CCollectionStructureDlg dlg(nullptr, Conn());
        SetWholeRangeTexts(dlg.m_range);
        dlg.show();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać liczby egzemplarzy według rodzajów książek."),
                 qPrintable(boxes.texts().first()));
        // The four row labels remain, but the count cells are blank. A "0" there would read as a
        // real result.
        QCOMPARE(dlg.KindsList()->GetItemCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(dlg.KindsList()->GetItemText(row, 1), QString());
        QVERIFY(!dlg.PrintButton()->isEnabled());
    }
};

QTEST_MAIN(TestCollectionCounts)
#include "tst_collection_counts.moc"
