// The printed stocktaking reports, each laid out on a stocktaking fixture, printed to PDF and read back:
// the lists with their status marks and summaries (totals equal the sum of their rows), "brak pozycji",
// the word option, the control protocol, the old-storage report; the steps around them (options, page
// set-up, status window, preview); the print options dialog and the report list.

#include "CollectionTestCase.h"

#include "collection/CHoldingCheckInfoDlg.h"
#include "collection/CSkontrumInwDoc.h"
#include "collection/CStocktakingPrintOptionsDlg.h"
#include "collection/CStocktakingReportListDlg.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingReportLayout.h"
#include "collection/StocktakingStore.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYPrintPrev.h"

#include <QAction>
#include <QCheckBox>
#include <QLocale>
#include <QPushButton>

using namespace StocktakingReport;

namespace {

// The margins the reports put into the printer.
const CVEYPrintRect kMargins(150, 100, 100, 100);
// Exactly 50 characters, and it must stay so: TitleCell adds its "(…)" at this length and leaves
// 49 and 51 characters as they are. Prepare also gives this title to copy 2, so the mark shows up
// in a printed list.
const QString kTitle50 = QStringLiteral("Tytuł o długości dokładnie pięćdziesięciu znaków!!");

} // namespace

// Lays out the stocktaking reports from a known fixture and checks them at three levels: the
// result structures the builders fill, the cells left in the printer, and the text read back from
// a PDF. Prepare starts and closes one stocktaking of three books and then writes a status into
// each of its eight entries; the expected sums are worked out from those copies. Tests of whole
// print runs replace the options, page set-up, status and preview steps through ReportHooks, and
// those of the report list through its TestHook. These hooks outlive a test, so Prepare empties
// them before the next one.
class TestStocktakingReports : public CollectionTestCase {
    Q_OBJECT

    int m_bookA = 0; // "Główna", no letter mark: copies 1..4
    int m_bookB = 0; // "Druga" (B): copies 5..7, old-currency prices
    int m_bookC = 0; // "Trzecia" (C): copy 8
    int m_id = 0;    // the closed stocktaking of the three books

    QString Q(const QString& sql) { return m_db->scalar(sql); }
    // Writes the status straight into the entry, so it works on a closed stocktaking and with
    // statuses that marking would not give. It needs m_id to be set. A failing QVERIFY leaves this
    // helper but not its caller, although the test is still recorded as failed.
    void SetStatus(int number, int status)
    {
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECKENTRY SET status = %1 WHERE holdingcheckid = %2 AND inventorynumber = %3")
                               .arg(QString::number(status), QString::number(m_id), QString::number(number))));
    }
    // Returns the id, or 0 when starting or closing was refused, so callers test for > 0. The note
    // carries single quotes so that its way into the database and back onto paper is tried with
    // them. A lastId of 0 means that no earlier stocktaking is named.
    int StartAndClose(const QString& start, const QString& end, int lastId = 0)
    {
        Stocktaking::StartRequest r;
        r.startDate = start;
        r.note = QStringLiteral("Początek 'A'");
        r.books = {m_bookA, m_bookB, m_bookC};
        r.lastHoldingCheckId = lastId;
        if (!Stocktaking::Start(Conn(), r).Started())
            return 0;
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        if (!Stocktaking::CloseHoldingCheck(Conn(), id,
                                            Stocktaking::CloseFields{end, QStringLiteral("Początek 'A'"), QStringLiteral("Koniec"),
                                                                     QStringLiteral("Jan Kowalski, Anna Nowak"), QString(),
                                                                     QStringLiteral("Zarządzenie dyrektora"), QString()}))
            return 0;
        return id;
    }
    // An empty path from PrintToPdf becomes an empty text. Checks that a phrase is present then
    // fail, but a check that a phrase is absent would pass, so it needs a positive check beside
    // it.
    QString Pdf(CVEYPrinter& printer, const QString& name)
    {
        const QString pdf = PrintToPdf(printer, name);
        return pdf.isEmpty() ? QString() : PdfText(pdf);
    }
    static void Contains(const QString& text, const QStringList& parts)
    {
        // Compared with runs of blanks and line ends made single blanks.
        const QString flat = text.simplified();
        for (const QString& part : parts)
            QVERIFY2(flat.contains(part.simplified()), qPrintable(part + "\n----\n" + text));
    }
    // Texts of the laid-out cells in a font of the report.
    static QStringList CellsInFont(CVEYPrinter& printer, int font)
    {
        // The cells come in layout order, which lets a test compare a whole list. Telling them by
        // font separates the cells of the rows from headings and legends that contain the same
        // characters; items that are not text are skipped.
        QStringList texts;
        for (int i = 0; i < printer.GetItemCount(); ++i)
            if (printer.GetItem(i)->m_Special == CVEYPrintItem::Text && printer.GetItem(i)->m_Font == font)
                texts << printer.GetItem(i)->m_Text;
        return texts;
    }

protected:
    // Statuses: A1 found, A2 relative shortage (50-character title), A3 absolute shortage (long author),
    // A4 withdrawn (price 1234567.89); B5 on loan, B6 relative shortage (3.00 PLZ), B7 found; C8 relative.
    void Prepare() override
    {
        // The default locale holds for the whole process. Fixing it here makes the layout
        // independent of the machine's own settings.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        QPrinter& p = CVEYPrinter::ApplicationPrinter();
        // The application printer is shared between tests, so its orientation is put back before
        // anything is measured against the page width.
        p.setPageOrientation(QPageLayout::Portrait);
        m_bookA = MainBook();
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_NUM, KSINW_WYR_LIT, KSINW_NAZWA) VALUES (2, 'B', 'Druga'), (3, 'C', 'Trzecia')"));
        m_bookB = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        m_bookC = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Trzecia'").toInt();
        // The main book gets number 1 to go with 2 and 3 above, so the books stand in the order
        // Główna, Druga, Trzecia that the tests expect in headings.
        QVERIFY(m_db->exec(QString("UPDATE KSIEGA_INW SET KSINW_NUM = 1 WHERE KSINW_ID = %1").arg(m_bookA)));
        AddCopies(m_bookA, 1, 4, "12.50");
        // The 0 marks the old currency. Inventory numbers run on from book to book, 1 to 8 without
        // a repeat, so a copy can be looked up by its number alone.
        AddCopies(m_bookB, 5, 7, "3.00", 0);
        AddCopies(m_bookC, 8, 8, "20.00");
        // Three awkward cells for the layout: a title at the length that gets a mark, an author
        // too long for one line, and a price of seven digits before the comma.
        QVERIFY(m_db->exec(QString("UPDATE OPIS SET OPIS_TYTUL = '%1' WHERE OPIS_TYTUL = 'Tytuł 2';"
                                   "UPDATE OPIS SET OPIS_AUTOR = 'Bardzo długie nazwisko autora, które się zawija' "
                                   "WHERE OPIS_TYTUL = 'Tytuł 3';"
                                   "UPDATE ZASOB SET ZKS_CENA = 1234567.89 WHERE ZAS_NRI = 4")
                               .arg(kTitle50)));
        // Closing comes first and the statuses after it, written by SQL. The tests thus get each
        // status from 1 to 5 in a closed stocktaking without going through marking and lending.
        m_id = StartAndClose("2026-12-01", "2026-12-05");
        QVERIFY(m_id > 0);
        const QList<QPair<int, int>> statuses = {{1, 3}, {2, 1}, {3, 2}, {4, 4}, {5, 5}, {6, 1}, {7, 3}, {8, 1}};
        for (const auto& [number, status] : statuses)
            SetStatus(number, status);
        // Empties hooks that an earlier test may have left set, for instance when one of its
        // checks failed before its own reset. Such a hook could point to locals that no longer
        // exist.
        CStocktakingReportListDlg::TestHook() = nullptr;
        ReportHooks() = Hooks();
    }

private slots:
    void sharedRules()
    {
        QCOMPARE(TitleCell(kTitle50), kTitle50 + QStringLiteral("(\u2026)"));
        QCOMPARE(TitleCell(kTitle50.left(49)), kTitle50.left(49));
        QCOMPARE(TitleCell(kTitle50 + "x"), kTitle50 + "x");
        // The quotient is rounded to the nearest whole line: 250 / 100 = 2.5 gives 3, while 249 /
        // 100 = 2.49 gives 2.
        QCOMPARE(WrappedLines(250, 100), 3);
        QCOMPARE(WrappedLines(249, 100), 2);
        // One amount text for every amount shown or printed: a decimal comma, two decimals, whatever the locale.
        const QStringList shown{Money::Shown("12.50"), Money::Shown("12.5"), Money::Shown(" 1234000.00 "), Money::Shown("-0.05"),
                                Money::Shown(""), Money::Shown("abc"), Money::Text(-5), Money::Padded(123456)};
        // Shown works on a text and gives back what it cannot read as a number, so "" stays empty
        // and "abc" stays "abc". Text and Padded take whole hundredths: -5 is "-0,05", and 123456
        // is "1234,56" with blanks before it to line up in a column.
        QCOMPARE(shown, (QStringList{"12,50", "12,50", "1234000,00", "-0,05", "", "abc", "-0,05", "        1234,56"}));
        const QStringList marks = {StatusMark(1), StatusMark(2), StatusMark(3), StatusMark(4), StatusMark(5), StatusMark(9)};
        // An unknown status such as 9 gets the same mark as a relative shortage.
        QCOMPARE(marks, (QStringList{"?", "!", "v", "U", "W", "?"}));
        // Sums are kept per status from 1 to 5, so a higher status has to be folded into that
        // range; 7 is counted with 5.
        QCOMPARE(CountedStatus(7), 5);
        // A book without a letter mark would read "Główna ()"; the empty pair of brackets is
        // dropped together with the blank before it.
        QCOMPARE(WithoutEmptyMark("Główna ()"), QString("Główna"));
    }

    void booksAndWaysTexts()
    {
        QList<int> order;
        // The last argument receives the book ids in the same order as the names in the text, so
        // the sections of a list can follow its heading.
        QCOMPARE(BooksText(Conn(), m_id, &order), QStringLiteral("Główna, Druga (B), Trzecia (C)"));
        QCOMPARE(order, (QList<int>{m_bookA, m_bookB, m_bookC}));
        // Every way with the row for copies without a way: all ways. Without that row the copies without
        // a way were not taken, and the ways taken are named.
        QCOMPARE(WaysText(Conn(), m_id), QStringLiteral("wszystkie sposoby"));
        QVERIFY(m_db->exec(QString("DELETE FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1 AND wayacquisitionid IS NULL").arg(m_id)));
        QCOMPARE(WaysText(Conn(), m_id), QStringLiteral("Zakup, Dar"));
        QVERIFY(m_db->exec(QString("DELETE FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1 AND wayacquisitionid = "
                                   "(SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Dar')")
                               .arg(m_id)));
        QCOMPARE(WaysText(Conn(), m_id), QStringLiteral("Zakup"));
        // Some ways and the copies without one: named.
        QVERIFY(m_db->exec(QString("INSERT INTO HOLDINGCHECKWAYACQ (holdingcheckid, wayacquisitionid) VALUES (%1, NULL)").arg(m_id)));
        QCOMPARE(WaysText(Conn(), m_id), QStringLiteral("Zakup, bez sposobu nabycia"));
        // Now the row with NULL is the one left, which stands for copies without a way of
        // acquisition. With that row gone as well, below, the text is empty and not "wszystkie
        // sposoby".
        QVERIFY(m_db->exec(QString("DELETE FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1 AND wayacquisitionid IS NOT NULL").arg(m_id)));
        QCOMPARE(WaysText(Conn(), m_id), QStringLiteral("bez sposobu nabycia"));
        QVERIFY(m_db->exec(QString("DELETE FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1").arg(m_id)));
        QCOMPARE(WaysText(Conn(), m_id), QString());
    }

    void shortagesListTotalsAreTheSumOfItsRows()
    {
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportShortages, StocktakingPrintOptions(), &r));
        QCOMPARE(printer.m_Title, QStringLiteral("Raport ze skontrum - VEY Lumetra"));
        // A2, A3, B6, C8; the report's sums are the books' sums, and their prices as stored.
        QCOMPARE(r.rowsListed, 4);
        // Count adds up the statuses of the report, so this ties the summary to the rows really
        // listed: 3 relative and 1 absolute make 4.
        QCOMPARE(r.report.Count(), r.rowsListed);
        // Status by status, the sums of the books have to give the sum of the report. The two
        // currencies are compared apart, so an amount put into the wrong one does not cancel out.
        for (int s = 1; s <= 5; ++s) {
            int count = 0;
            Money::Amount pln = 0, plz = 0;
            for (const StatusSums& b : r.byBook) {
                count += b.count[s];
                pln += b.pln[s];
                plz += b.plz[s];
            }
            QCOMPARE(count, r.report.count[s]);
            QCOMPARE(pln, r.report.pln[s]);
            QCOMPARE(plz, r.report.plz[s]);
        }
        QCOMPARE(r.report.count[1], 3);
        // Compares the prices at face value, without conversion: 32.50 + 12.50 in the current
        // currency and 3.00 in the old one make 48.00, the plain sum of the price column for
        // statuses 1 and 2.
        QCOMPARE(r.report.pln[1] + r.report.pln[2] + r.report.plz[1],
                 Money::FromText(Q(QString("SELECT sum(price) FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1 AND status < 3")
                                       .arg(m_id))));
        QCOMPARE(r.report.plz[1], 300);

        const QString text = Pdf(printer, "braki.pdf");
        Contains(text, {"Lista braków", "Załącznik do protokołu skontrum nr 1 przeprowadzonego w dniach od 2026-12-01 do 2026-12-05.",
                        "Księgi inwentarzowe zawarte w raporcie: Główna, Druga (B), Trzecia (C).",
                        "Sposoby nabycia użyte w skontrum: wszystkie sposoby.", "Wyjaśnienie oznaczeń:", "? - Brak względny,",
                        "! - Brak bezwzględny", "Księga inwentarzowa : Główna", "Księga inwentarzowa : Druga (B)", "Cena /",
                        "Hasło - Twórca", "(\u2026)", "12,50", "3,00", "PLZ", "Podsumowanie księgi", "Braki względne",
                        "Braki bezwzględne", "Wydruk wykonano programem VEY Lumetra w dniu", "Strona 1/"});
        QVERIFY(!text.contains("Księga inwentarzowa : Główna ()"));
        QVERIFY(!text.contains("Tytuł 1 ")); // found: not a shortage
        // The summary of the report, its sums written as the rows write prices: relative 25.00 + 3.00 PLZ
        // (0.01), absolute 12.50, together 50.01.
        const QString summary = text.mid(text.lastIndexOf("Podsumowanie "));
        // The columns are count, current currency, old currency and value. A2 and C8 give 12.50 +
        // 20.00 = 32.50. The 3.00 of B6 is worth 0.0003, which counts as a full 0.01, hence 32.51.
        QVERIFY2(QRegularExpression("Braki względne\\s+3\\s+32,50\\s+3,00\\s+32,51").match(summary).hasMatch(), qPrintable(summary));
        QVERIFY2(QRegularExpression("Braki bezwzględne\\s+1\\s+12,50\\s+0,00\\s+12,50").match(summary).hasMatch(), qPrintable(summary));
        QVERIFY2(QRegularExpression("Razem\\s+4\\s+45,00\\s+3,00\\s+45,01").match(summary).hasMatch(), qPrintable(summary));
        // Status marks of the rows: "?" for a relative shortage, "!" for an absolute one.
        const QStringList cells = CellsInFont(printer, StocktakingReportLayout::Verdena9);
        // The comparison is with the whole cell, so the explanations of the marks, such as "? -
        // Brak względny,", are not counted.
        QCOMPARE(cells.count("?"), 3);
        QCOMPARE(cells.count("!"), 1);
    }

    void inventoryListPrintsEveryStatusAndItsSummary()
    {
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportInventoryList, StocktakingPrintOptions(), &r));
        // This kind leaves no status out, so the eight copies of the fixture are all there.
        QCOMPARE(r.rowsListed, 8);
        QCOMPARE(r.report.Count(), 8);
        const QString text = Pdf(printer, "spis.pdf");
        Contains(text, {"Spis inwentarzowy", "v - Zainwentaryzowane", "U - Ubytek,", "W - Wypożyczony", "Zainwentaryzowano",
                        "Ubytków", "Wypożyczonych", "1234567"});
        // A price of a million and more keeps its grosze.
        QVERIFY2(text.contains("1234567,89"), qPrintable(text));
        QVERIFY2(QRegularExpression("Ubytków\\s+1\\s+1234567,89\\s+0,00\\s+1234567,89").match(text).hasMatch(), qPrintable(text));
        // B5 is the one copy on loan: its 3.00 stands in the old-currency column, the current one
        // is 0,00, and its value is the smallest amount, 0,01.
        QVERIFY2(QRegularExpression("Wypożyczonych\\s+1\\s+0,00\\s+3,00\\s+0,01").match(text).hasMatch(), qPrintable(text));
    }

    // A price without a recorded currency (old data) is an old-currency one in every report, as in the
    // inventory book: the list, the control protocol's counts and the information dialog value C8 alike.
    void priceWithoutACurrencyIsOldEverywhere()
    {
        // 150000 is large enough to tell the two readings apart: as an old price it is worth
        // 150000 / 10000 = 15.00, as a current one it would stay 150000.00.
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECKENTRY SET currency = NULL, price = 150000 WHERE holdingcheckid = %1 "
                                   "AND inventorynumber = 8").arg(m_id)));
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportShortages, StocktakingPrintOptions(), &r));
        QCOMPARE(r.byBook[m_bookC].plz[1] + r.byBook[m_bookC].pln[1], 15000000);
        // Together with the line before, this shows that the amount is in the old-currency sum in
        // full: 150000.00 is 15000000 hundredths, and nothing is left for the current one.
        QCOMPARE(r.byBook[m_bookC].plz[1], 15000000);
        int count = 0;
        QString value;
        // The kind numbers of CountEntries and GetBookTotals are two separate scales. Shortages
        // are asked for with 4 here and with 5 or 6 in the information dialog, so a number must
        // not be carried from one to the other.
        QVERIFY(Stocktaking::CountEntries(Conn(), m_id, m_bookC, 4, count, value));
        QCOMPARE(count, 1);
        QCOMPARE(value, QStringLiteral("15,00"));
        const CHoldingCheckInfoDlg::Totals t = CHoldingCheckInfoDlg::GetBookTotals(Conn(), m_id, m_bookC, 6);
        QCOMPARE(t.count, 1);
        QCOMPARE(t.old, 15000000);
        QCOMPARE(t.current, 0);
    }

    // Several old-currency copies missing: the shortages list, the control protocol's counts and the
    // information dialog give one value, each copy converted by itself as the inventory book prints it
    // (three copies of 60 old złoty are worth 0.03, not 180 old złoty converted as a whole).
    void severalOldCopiesMissingHaveOneValue()
    {
        // Sets the whole of book B to relative shortage, so B5 on loan and B7 found join B6 and
        // the book has three missing copies of the same price.
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECKENTRY SET status = 1, price = 60 WHERE holdingcheckid = %1 "
                                   "AND inventorybookid = %2").arg(QString::number(m_id), QString::number(m_bookB))));
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        StocktakingPrintOptions o;
        o.bookSummary = true;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportShortages, o, &r));
        int count = 0;
        QString protocol;
        QVERIFY(Stocktaking::CountEntries(Conn(), m_id, m_bookB, 4, count, protocol));
        const CHoldingCheckInfoDlg::Totals info = CHoldingCheckInfoDlg::GetBookTotals(Conn(), m_id, m_bookB, 5);
        QCOMPARE(count, 3);
        QCOMPARE(info.count, 3);
        // A price of 60 is worth 0.006 and counts as 0.01, so three copies give 0.03. Converting
        // the sum would give 180 / 10000 = 0.018, or 0.02, and one of the three texts would
        // differ.
        const QStringList values{protocol, Money::Text(r.byBook[m_bookB].value[1]), Money::Text(info.value)};
        QCOMPARE(values, (QStringList{"0,03", "0,03", "0,03"}));
        // The whole report: A2 12.50, A3 12.50, C8 20.00 and the three of book B.
        QCOMPARE(Money::Text(r.report.value[1] + r.report.value[2]), QStringLiteral("45,03"));
        const QString text = Pdf(printer, "braki-plz.pdf");
        // The row of book B alone: nothing in the current currency, 3 * 60 = 180,00 in the old
        // one, and the value 0,03.
        QVERIFY2(QRegularExpression("Braki względne\\s+3\\s+0,00\\s+180,00\\s+0,03").match(text).hasMatch(), qPrintable(text));
        const QString summary = text.mid(text.lastIndexOf("Podsumowanie "));
        // Three copies of book B and A2, A3, C8 make 6. In the current currency 12.50 + 12.50 +
        // 20.00 = 45.00, and with the 0.03 the value is 45,03.
        QVERIFY2(QRegularExpression("Razem\\s+6\\s+45,00\\s+180,00\\s+45,03").match(summary).hasMatch(), qPrintable(summary));
    }

    // The statuses are those of the start; the lists say what the lending desk did meanwhile: C8, still to
    // be found, was lent on 2026-12-03 (a shortage that a reader holds); B5, on loan at the start, came
    // back on 2026-12-02. A2's loan ended before the start and B6 was lent after the close: no remark.
    void listsSayWhatTheDeskDidMeanwhile()
    {
        const auto copy = [&](int number) { return Q(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = %1").arg(number)); };
        // The stocktaking runs from 2026-12-01 to 2026-12-05, and the four loans lie around these
        // dates: one starts inside, one ends inside, one is over before, one starts after. max(ID)
        // picks the reader inserted by the first statement.
        QVERIFY(m_db->exec(QString("INSERT INTO uCZYTL (NAZIM) VALUES ('Nowak Anna');"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) SELECT max(ID), %1, '2026-12-03', NULL FROM uCZYTL;"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) SELECT max(ID), %2, '2026-11-20', '2026-12-02' FROM uCZYTL;"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) SELECT max(ID), %3, '2026-11-01', '2026-11-10' FROM uCZYTL;"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) SELECT max(ID), %4, '2026-12-07', NULL FROM uCZYTL")
                               .arg(copy(8), copy(5), copy(2), copy(6))));
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportShortages, StocktakingPrintOptions(), nullptr));
        // A lambda, because the cells have to be read again after the second BuildList. The filter
        // keeps the cells with a remark, so a remark on a wrong copy shows up as an extra entry.
        const auto remarks = [&] { return CellsInFont(printer, StocktakingReportLayout::Verdena9).filter("w trakcie"); };
        QCOMPARE(remarks(), QStringList{"Tytuł 8 (wypożyczony w trakcie skontrum 2026-12-03)"});
        QVERIFY(!Pdf(printer, "braki-wypozyczone.pdf").isEmpty());
        // The second build goes into the same printer and replaces the first layout; otherwise the
        // remark for copy 8 would still be found below.
        QVERIFY(BuildList(printer, Conn(), m_id, ReportNotSubject, StocktakingPrintOptions(), nullptr));
        QCOMPARE(remarks(), QStringList{"Tytuł 5 (zwrócony w trakcie skontrum 2026-12-02)"});
    }

    void booksWithoutEntriesSayBrakPozycji()
    {
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportNotSubject, StocktakingPrintOptions(), &r));
        // A4 withdrawn and B5 on loan; the third book has nothing of the kind.
        QCOMPARE(r.rowsListed, 2);
        const QString text = Pdf(printer, "niepodlegajace.pdf");
        Contains(text, {"Lista pozycji niepodlegających skontrum", "Księga inwentarzowa : Trzecia (C)", "brak pozycji"});
        // An exact count, since the two books with a row must not print the empty row as well.
        QCOMPARE(text.count("brak pozycji"), 1);
        // No book summary under a book that listed nothing: two summaries for three books.
        QCOMPARE(text.count("Podsumowanie księgi"), 2);
    }

    void shortagesListWithoutShortages()
    {
        // Turns both kinds of shortage, 1 and 2, into found. The withdrawn and the lent copy keep
        // their status, and the list must not take them for shortages.
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECKENTRY SET status = 3 WHERE holdingcheckid = %1 AND status < 3").arg(m_id)));
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportShortages, StocktakingPrintOptions(), &r));
        QVERIFY(!r.anyListed);
        const QString text = Pdf(printer, "bez-brakow.pdf");
        // One empty row for each of the three books, followed by one closing sentence that names
        // them together.
        QCOMPARE(text.count("brak pozycji"), 3);
        const QString sentence = QStringLiteral("Wszystkie pozycje z księgi Główna, Druga (B), Trzecia (C) zostały zainwentaryzowane. "
                                                "Nie stwierdzono braków.");
        QVERIFY2(text.simplified().contains(sentence), qPrintable(text));
        // Both summaries are on in the default options, so their absence comes from the empty list
        // and not from the settings.
        QVERIFY(!text.contains("Podsumowanie"));
    }

    void wordOptionAndNotes()
    {
        StocktakingPrintOptions o;
        // The option replaces the word "skontrum" throughout the list and its title. In Polish the
        // participle has to follow the gender, so "przeprowadzonego" turns into "przeprowadzonej"
        // as well.
        o.word = true;
        o.notes = true;
        o.bookSummary = false;
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        QVERIFY(BuildList(printer, Conn(), m_id, ReportNotSubject, o));
        QCOMPARE(printer.m_Title, QStringLiteral("Raport z inwentaryzacji - VEY Lumetra"));
        const QString text = Pdf(printer, "slowo.pdf");
        Contains(text, {"Lista pozycji niepodlegających inwentaryzacji",
                        "Załącznik do protokołu inwentaryzacji nr 1 przeprowadzonej w dniach od 2026-12-01 do 2026-12-05",
                        "Sposoby nabycia użyte w inwentaryzacji: wszystkie sposoby.", "Uwagi przed rozpoczęciem inwentaryzacji",
                        "Początek 'A'", "Uwagi po zakończeniu inwentaryzacji", "Koniec"});
        QVERIFY(!text.contains("Podsumowanie księgi"));
        // Without the options: no notes, no summaries.
        StocktakingPrintOptions bare;
        bare.summary = false;
        bare.bookSummary = false;
        // Built into the same printer, so the texts of the first report must be gone for the
        // checks of absent phrases to hold. These phrases were seen in the first report or belong
        // to a summary, while the Contains before them proves that the PDF has text.
        QVERIFY(BuildList(printer, Conn(), m_id, ReportNotSubject, bare));
        const QString plain = Pdf(printer, "bez-opcji.pdf");
        Contains(plain, {"Lista pozycji niepodlegających skontrum", "przeprowadzonego"});
        for (const char* absent : {"Uwagi przed", "Uwagi po", "Podsumowanie", "inwentaryzacji"})
            QVERIFY2(!plain.contains(QString::fromUtf8(absent)), absent);
    }

    void singleBookHasNoBookSummary()
    {
        Stocktaking::StartRequest s;
        s.startDate = "2027-01-10";
        // One book in scope, where the book's summary would repeat that of the report. The default
        // options ask for both, and the report is expected to print the general one alone.
        s.books = {m_bookA};
        QVERIFY(m_db->exec("UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14"));
        QVERIFY(Stocktaking::Start(Conn(), s).Started());
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ListResult r;
        QVERIFY(BuildList(printer, Conn(), id, ReportInventoryList, StocktakingPrintOptions(), &r));
        // The four copies of book A. Their entries belong to the new stocktaking, so the statuses
        // written by Prepare to the first one have no part here.
        QCOMPARE(r.rowsListed, 4);
        const QString text = Pdf(printer, "jedna.pdf");
        QVERIFY(!text.contains("Podsumowanie księgi"));
        // Open: no end date yet.
        Contains(text, {"Załącznik do protokołu skontrum nr 2 przeprowadzonego w dniach od 2027-01-10 do .", "Podsumowanie"});
    }

    void protocolRowsAddUpToRazem()
    {
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ProtocolResult r;
        QVERIFY(BuildProtocol(printer, Conn(), m_id, StocktakingPrintOptions(), &r));
        QCOMPARE(printer.m_Title, QStringLiteral("Raport ze skontrum - VEY Lumetra"));
        QCOMPARE(r.books.size(), 3);
        // Adds up the books by hand to compare with the total row. The values arrive as printed
        // texts, so they are turned back into amounts first; FromText reads the decimal comma here
        // and the decimal point of database sums elsewhere.
        ProtocolRow sum;
        Money::Amount missing = 0, again = 0;
        for (const ProtocolRow& b : r.books) {
            sum.subject += b.subject;
            sum.found += b.found;
            sum.loaned += b.loaned;
            sum.missing += b.missing;
            sum.missingAgain += b.missingAgain;
            missing += Money::FromText(b.missingValue);
            again += Money::FromText(b.missingAgainValue);
        }
        QCOMPARE(r.total.subject, sum.subject);
        QCOMPARE(r.total.found, sum.found);
        QCOMPARE(r.total.loaned, sum.loaned);
        QCOMPARE(r.total.missing, sum.missing);
        QCOMPARE(r.total.missingAgain, sum.missingAgain);
        QCOMPARE(Money::FromText(r.total.missingValue), missing);
        QCOMPARE(Money::FromText(r.total.missingAgainValue), again);
        // On the shelves + not found = in scope.
        QCOMPARE(r.total.found + r.total.missing, r.total.subject);
        // Of the eight copies, withdrawn A4 and lent B5 are not subject to the check, which leaves
        // 6: A1 and B7 found and four missing.
        QCOMPARE(r.total.subject, 6);
        // The same 45.01 as the total of the shortages list: 12.50 + 12.50 + 20.00 and the 3.00 of
        // old currency counted as 0.01. The protocol and its attachment have to agree.
        QCOMPARE(r.total.missingValue, QStringLiteral("45,01"));

        const QString text = Pdf(printer, "protokol.pdf");
        Contains(text, {"Protokół z kontroli księgozbioru (skontrum)", "Skontrum zostało przeprowadzone w dniach od 2026-12-01 do 2026-12-05",
                        "Brak poprzedniego skontrum", "Członkowie komisji.", "Jan Kowalski, Anna Nowak", "Zakres skontrum.",
                        "Księgi inwentarzowe: Główna, Druga (B), Trzecia (C)", "Sposoby nabycia: wszystkie sposoby", "Stan początkowy.",
                        "W dniu rozpoczęcia skontrum stwierdzono stan.", "Stan stwierdzony podczas kontroli.", "półkach",
                        "Nieodnalezione", "Podstawa kontroli.", "Zarządzenie dyrektora", "Uwagi i zalecenia.", "brak danych",
                        "Załączniki.", "Strona 1/"});
        // The order of the columns is subject 6, found 2, lent 1, missing 4 with their value
        // 45,01, and last the absolute shortages, here A3 alone with 12,50.
        QVERIFY2(QRegularExpression("Razem\\s+6\\s+2\\s+1\\s+4\\s+45,01\\s+1\\s+12,50").match(text).hasMatch(), qPrintable(text));
        // The initial state: the last inventory numbers of the books.
        QVERIFY2(QRegularExpression("Trzecia \\(C\\)\\s+8\\s+0").match(text).hasMatch(), qPrintable(text));
    }

    void protocolWordOptionAndPreviousStocktakings()
    {
        QVERIFY(m_db->exec("UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14"));
        // Names the fixture's stocktaking as the previous one, from which the protocol takes the
        // dates of its sentence.
        const int second = StartAndClose("2027-06-01", "2027-06-03", m_id);
        QVERIFY(second > 0);
        StocktakingPrintOptions o;
        o.word = true;
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        ProtocolResult r;
        QVERIFY(BuildProtocol(printer, Conn(), second, o, &r));
        QCOMPARE(r.previous, QStringLiteral("Poprzednia inwentaryzacja przeprowadzona w dniach od 2026-12-01 do 2026-12-05"));
        // Unlike the lists, the protocol keeps "skontrum" in the document title even with the word
        // option; the heading and the texts on the page do change.
        QCOMPARE(printer.m_Title, QStringLiteral("Raport ze skontrum - VEY Lumetra"));
        const QString text = Pdf(printer, "protokol-slowo.pdf");
        Contains(text, {"Protokół z kontroli księgozbioru (inwentaryzacji)",
                        "Inwentaryzacja została przeprowadzona w dniach od 2027-06-01 do 2027-06-03", r.previous,
                        "Zakres inwentaryzacji.", "W dniu rozpoczęcia inwentaryzacji stwierdzono stan.", "inwentar."});
        // Naming an old-storage stocktaking as well: its dates stand.
        QVERIFY(m_db->exec("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_DATA_STOP, SKI_KSINW_LISTA, SKI_STATUS) "
                           "VALUES ('2019-05-01', '2019-05-20', '1', 0)"));
        // The stocktaking now refers to two earlier ones, m_id in the new storage and this one in
        // the old. The reference to the old storage wins.
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECK SET lastholdingcheckold_id = (SELECT max(SKI_ID) FROM SKONTRUM_INFO) "
                                   "WHERE id = %1").arg(second)));
        QVERIFY(BuildProtocol(printer, Conn(), second, StocktakingPrintOptions(), &r));
        QCOMPARE(r.previous, QStringLiteral("Poprzednie skontrum przeprowadzone w dniach od 2019-05-01 do 2019-05-20"));
    }

    void legacyReport()
    {
        // SK_UB gets a different value for each copy: 1 for copy 1, 2 for copy 2 and 0 for copy 5.
        // The report counts 1 as a relative shortage and the other two as absolute. Status 2
        // without an end date makes the stocktaking an open one.
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_UWAGI_START, SKI_KSINW_LISTA, SKI_STATUS) "
                                   "VALUES ('2020-01-10', 'Stare uwagi', '%1, %2, %3', 2);"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) "
                                   "SELECT (SELECT max(SKI_ID) FROM SKONTRUM_INFO), ZAS_ID, "
                                   "CASE ZAS_NRI WHEN 1 THEN 1 WHEN 2 THEN 2 ELSE 0 END FROM ZASOB WHERE ZAS_NRI IN (1, 2, 5)")
                               .arg(QString::number(m_bookA), QString::number(m_bookB), QString::number(m_bookC))));
        const int ski = Q("SELECT max(SKI_ID) FROM SKONTRUM_INFO").toInt();
        StocktakingPrintOptions o;
        o.notes = true;
        o.word = true; // makes no difference here
        o.bookSummary = true;
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        LegacyResult r;
        // Book 0 stands for no single book: the rows of the whole stocktaking are listed and the
        // line naming the book stays empty, which the expression ending in a line break checks
        // below.
        QVERIFY(BuildLegacy(printer, Conn(), ski, 0, o, &r));
        QCOMPARE(printer.m_Title, QStringLiteral("Raport ze skontrum - VEY Lumetra"));
        QCOMPARE(r.rowsListed, 3);
        QCOMPARE(r.relative, 1);
        QCOMPARE(r.absolute, 2); // the not-yet-found copy counts as absolute
        QCOMPARE(r.relative + r.absolute, r.rowsListed);
        // Absolute shortages: number and price in bold italic; a relative one in the current currency: bold price.
        QCOMPARE(CellsInFont(printer, StocktakingReportLayout::Verdena9BoldItalic),
                 (QStringList{"2", "12,50", "5B", "3,00"}));
        QVERIFY(CellsInFont(printer, StocktakingReportLayout::Verdena9Bold).contains("12,50"));
        const QString text = Pdf(printer, "stare.pdf");
        Contains(text, {"Raport ze skontrum rozpoczętego dnia 2020-01-10 (skontrum otwarte).", "Uwagi przed rozpoczęciem skontrum",
                        "Stare uwagi", "Lp", "Nr inw.", "Wal."});
        QVERIFY(text.contains(QRegularExpression("Księga inwentarzowa zawarta w raporcie:\\s*\\n")));
        QVERIFY2(QRegularExpression("Braki względne\\s+1\\s+12,50\\s+0,00\\s+12,50").match(text).hasMatch(), qPrintable(text));
        // Copy 2 gives 12.50 and copy 5 has 3.00 in the old currency, which adds 0.01: 12,51. With
        // the relative 12,50 the total is 25,01.
        QVERIFY2(QRegularExpression("Braki bezwzględne\\s+2\\s+12,50\\s+3,00\\s+12,51").match(text).hasMatch(), qPrintable(text));
        QVERIFY2(QRegularExpression("Razem\\s+3\\s+25,00\\s+3,00\\s+25,01").match(text).hasMatch(), qPrintable(text));
        // The word option was set above, so this shows that the old-storage report does not look
        // at it.
        QVERIFY(!text.contains("Inwentaryzac"));

        // One book: its name with "()" kept when it has no letter mark; a closed stocktaking.
        QVERIFY(m_db->exec(QString("UPDATE SKONTRUM_INFO SET SKI_DATA_STOP = '2020-02-01', SKI_STATUS = 0 WHERE SKI_ID = %1").arg(ski)));
        QVERIFY(BuildLegacy(printer, Conn(), ski, m_bookA, StocktakingPrintOptions(), &r));
        // Narrowed to book A: copies 1 and 2 stay and copy 5 of book B drops out.
        QCOMPARE(r.rowsListed, 2);
        const QString one = Pdf(printer, "stare-a.pdf");
        Contains(one, {"Raport ze skontrum rozpoczętego dnia 2020-01-10 i zakończonego dnia 2020-02-01.",
                       "Księga inwentarzowa zawarta w raporcie: Główna ()"});
        QVERIFY(!one.contains("Stare uwagi"));

        // A book without shortages: the empty row and the all-inventoried sentence.
        QVERIFY(BuildLegacy(printer, Conn(), ski, m_bookC, StocktakingPrintOptions(), &r));
        // Book C has no row in this stocktaking, which here means that nothing is missing, so the
        // sentence and not an error is expected.
        QCOMPARE(r.rowsListed, 0);
        const QString none = Pdf(printer, "stare-c.pdf");
        QVERIFY2(none.simplified().contains("Wszystkie pozycje z księgi Trzecia (C) zostały zainwentaryzowane. Nie stwierdzono braków."),
                 qPrintable(none));
        QVERIFY(!none.contains("Podsumowanie"));
    }

    // The entries cannot be read (a column of the query is gone): no report that says nothing is missing,
    // an error box instead, and no preview. The control protocol likewise, for its counts, its books and
    // its ways: no protocol with zero counts or without its books.
    void failedEntriesPrintNothing_data()
    {
        // A negative number stands for the old-storage report, which has its own entry function;
        // the others are report kinds passed on as they are.
        QTest::addColumn<int>("report");
        QTest::addColumn<QString>("injury");
        // Renaming a column makes the query itself fail, which is a different case from a query
        // that returns no rows. Each row breaks a column that a different read of the reports
        // depends on.
        QTest::newRow("list") << int(ReportShortages) << "ALTER TABLE HOLDINGCHECKENTRY RENAME COLUMN titlepartnumber TO gone";
        QTest::newRow("old storage") << -1 << "ALTER TABLE OPIS RENAME COLUMN OPIS_TYTUL TO gone";
        QTest::newRow("protocol counts") << int(ReportProtocol) << "ALTER TABLE HOLDINGCHECKENTRY RENAME COLUMN price TO gone";
        QTest::newRow("protocol books") << int(ReportProtocol)
                                        << "ALTER TABLE HOLDINGCHECKINVBOOK RENAME COLUMN inventorybookid TO gone";
        QTest::newRow("protocol ways") << int(ReportProtocol) << "ALTER TABLE SPOS_NAB RENAME COLUMN SPN_TEKST TO gone";
    }
    // Each data row inserts SKI_ID 5 and renames a column, so it relies on starting from a fresh
    // database.
    void failedEntriesPrintNothing()
    {
        QFETCH(int, report);
        QFETCH(QString, injury);
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) "
                                   "VALUES (5, '2020-01-10', '%1', 0);"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT 5, ZAS_ID, 1 FROM ZASOB WHERE ZAS_NRI = 1")
                               .arg(m_bookA)));
        // The damage comes last: Prepare and the insert above still need the tables whole.
        QVERIFY(m_db->exec(injury));
        int previewed = 0;
        Hooks& h = ReportHooks();
        // Options and page set-up are accepted so that the run gets as far as reading the entries.
        // Otherwise it would stop at a cancelled step and the test would pass for the wrong
        // reason.
        h.options = [](StocktakingPrintOptions&, bool, QWidget*) { return true; };
        h.pageSetup = [](CVEYPrinter&, QWidget*) { return true; };
        h.preview = [&](CVEYPrinter&, QWidget*) { ++previewed; };
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        TestMessageBoxes boxes;
        QVERIFY(report < 0 ? !PrintLegacyReport(printer, Conn(), 5, m_bookA, nullptr)
                           : !PrintReport(printer, Conn(), m_id, report, nullptr));
        ReportHooks() = Hooks();
        QCOMPARE(previewed, 0);
        // The printer has to be empty as well: a layout begun before the failure, such as a
        // heading, must not remain to be printed.
        QCOMPARE(printer.GetItemCount(), 0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Nie udało się odczytać pozycji skontrum"));
    }

    void printingStepsAndCancel()
    {
        int asked = 0, setUp = 0, previewed = 0;
        QStringList status;
        bool protocolMode = false;
        bool answer = false, pageAnswer = true;
        Hooks& h = ReportHooks();
        // Checks the defaults on each call while also switching the word option on. A later call
        // passes the check again, so PrintReport has to start from fresh options each time and not
        // keep the last ones.
        h.options = [&](StocktakingPrintOptions& o, bool protocol, QWidget*) {
            ++asked;
            protocolMode = protocol;
            // The defaults the dialog starts from.
            if (o.notes || !o.summary || !o.bookSummary || o.word)
                return false;
            o.word = true;
            return answer;
        };
        // The margins are compared at this point because the user sees them in the page set-up; a
        // wrong value makes the hook answer false, and the runs meant to succeed fail.
        h.pageSetup = [&](CVEYPrinter& p, QWidget*) {
            ++setUp;
            return p.m_Margins == CVEYPrintRect(150, 100, 100, 100) && pageAnswer;
        };
        h.preview = [&](CVEYPrinter&, QWidget*) { ++previewed; };
        // Notes showing as "+" and hiding as "-", so the list below proves the order and that the
        // window is taken down again.
        h.status = [&](const QString& text, bool show) { status << (show ? "+" : "-") + text; };
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        // Cancel in the options: nothing laid out.
        QVERIFY(!PrintReport(printer, Conn(), m_id, ReportShortages, nullptr));
        // One question asked and no page set-up: the options come first, and Cancel there ends the
        // run.
        QCOMPARE(asked, 1);
        QCOMPARE(setUp, 0);
        QCOMPARE(printer.GetItemCount(), 0);
        // Cancel in the page set-up.
        answer = true;
        pageAnswer = false;
        QVERIFY(!PrintReport(printer, Conn(), m_id, ReportShortages, nullptr));
        QCOMPARE(setUp, 1);
        QCOMPARE(previewed, 0);
        QCOMPARE(printer.GetItemCount(), 0);
        // A list: status window around the layout, then the preview.
        pageAnswer = true;
        QVERIFY(PrintReport(printer, Conn(), m_id, ReportShortages, nullptr));
        QCOMPARE(previewed, 1);
        QVERIFY(!protocolMode);
        QCOMPARE(status, (QStringList{"+Generowanie raportu...", "-Generowanie raportu..."}));
        // The word option was set inside the hook, so this title shows that the answer of the
        // options step reaches the layout.
        QCOMPARE(printer.m_Title, QStringLiteral("Raport z inwentaryzacji - VEY Lumetra"));
        QVERIFY(printer.GetItemCount() > 0);
        // The protocol: options in protocol mode, no status window.
        status.clear();
        QVERIFY(PrintReport(printer, Conn(), m_id, ReportProtocol, nullptr));
        QVERIFY(protocolMode);
        QVERIFY(status.isEmpty());
        QCOMPARE(previewed, 2);
        QCOMPARE(printer.m_Header.m_Text, QStringLiteral("Protokół z kontroli księgozbioru (inwentaryzacji)"));
        // A kind that is no report is refused with false, even though the hooks would accept each
        // step.
        QVERIFY(!PrintReport(printer, Conn(), m_id, 7, nullptr));
        ReportHooks() = Hooks();
    }

    void previewPrintsToPdf()
    {
        Hooks& h = ReportHooks();
        // The preview hook is left empty on purpose, so the real preview window opens over the
        // owner.
        h.options = [](StocktakingPrintOptions&, bool, QWidget*) { return true; };
        h.pageSetup = [](CVEYPrinter&, QWidget*) { return true; };
        QWidget owner;
        CVEYPrinter printer;
        printer.m_Margins = kMargins;
        QVERIFY(PrintReport(printer, Conn(), m_id, ReportProtocol, &owner));
        // A QPointer turns null when the window is destroyed, which is how the end of printing is
        // noticed below.
        QPointer<CVEYPrintPrev> preview = printer.GetPreview();
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QStringLiteral("VEY Lumetra - Raport ze skontrum - VEY Lumetra"));
        // The pages are waited for while events run, since the preview need not have counted them
        // when it opens.
        QTRY_COMPARE(preview->GetPageCount(), 1);
        // Printing from the preview: the protocol on paper (a PDF file here).
        const QString pdf = m_home.filePath("z-podgladu.pdf");
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        QAction* print = nullptr;
        for (QAction* a : preview->findChildren<QAction*>())
            if (a->text() == "&Drukuj...")
                print = a;
        QVERIFY(print);
        // The preview closes itself after printing. Waiting for that keeps the print dialog hook
        // in place until the job is done and the file can be read.
        print->trigger();
        QTRY_VERIFY(!preview);
        CVEYPrinter::SetPrintDialogHook(nullptr);
        QVERIFY(PdfText(pdf).contains(QStringLiteral("Protokół z kontroli księgozbioru (skontrum)")));
        ReportHooks() = Hooks();
    }

    void printOptionsDialog()
    {
        CStocktakingPrintOptionsDlg dlg;
        dlg.show();
        QVERIFY(!dlg.m_notes->isChecked());
        QVERIFY(dlg.m_summary->isChecked());
        QVERIFY(dlg.m_bookSummary->isChecked());
        QVERIFY(!dlg.m_word->isChecked());
        QVERIFY(dlg.m_notes->isEnabled());
        dlg.m_notes->setChecked(true);
        dlg.m_summary->setChecked(false);
        // The fields the caller reads are filled from the check boxes on accept, so they are
        // compared after it: notes were switched on, the summary off, and the book summary kept
        // its default.
        dlg.accept();
        QCOMPARE(dlg.m_bNotes, 1);
        QCOMPARE(dlg.m_bSummary, 0);
        QCOMPARE(dlg.m_bBookSummary, 1);

        CStocktakingPrintOptionsDlg protocol;
        // The mode has to be set before the dialog is shown. In this mode the word option is the
        // one that stays open to the user; the three others are greyed out.
        protocol.m_bProtocolMode = 1;
        protocol.show();
        QVERIFY(!protocol.m_notes->isEnabled());
        QVERIFY(!protocol.m_summary->isEnabled());
        QVERIFY(!protocol.m_bookSummary->isEnabled());
        QVERIFY(protocol.m_word->isEnabled());
        protocol.m_word->setChecked(true);
        protocol.accept();
        QCOMPARE(protocol.m_bWordInwentaryzacja, 1);
    }

    void reportListChoosesAndDeletesTheLatestClosed()
    {
        QVERIFY(m_db->exec("UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14"));
        const int second = StartAndClose("2027-06-01", "2027-06-03");
        QVERIFY(second > 0);
        TestMessageBoxes boxes;
        CStocktakingReportListDlg dlg(nullptr, Conn());
        dlg.show();
        // The highest number decides what may be deleted: the button is enabled for that row and
        // disabled for the older one, which the later stocktaking follows.
        QCOMPARE(dlg.m_nMaxNumber, 2);
        QCOMPARE(dlg.m_grid->GetRowCount(), 2);
        QCOMPARE(dlg.m_grid->GetCellInt(0, 0), 2); // newest first
        QVERIFY(dlg.m_choose->isEnabled());
        QVERIFY(dlg.m_delete->isEnabled());
        dlg.m_grid->SetCurRow(1);
        // Called by hand after moving the row, so the check does not depend on the grid's own
        // notification.
        dlg.UpdateButtons();
        QVERIFY(!dlg.m_delete->isEnabled());
        dlg.m_grid->SetCurRow(0);
        dlg.UpdateButtons();
        // Declined: nothing deleted.
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnDelete();
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QString("2"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Czy na pewno usunąć skontrum o numerze \"2\"")});
        // Forgets the question from the declined attempt, so the next check sees the messages of
        // the second attempt alone.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnDelete();
        QVERIFY(boxes.anyContains(QStringLiteral("Skontrum zostało usunięte.")));
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QString("1"));
        // The next one is the latest now, and can go in turn.
        QCOMPARE(dlg.m_nMaxNumber, 1);
        QCOMPARE(dlg.m_grid->GetRowCount(), 1);
        QVERIFY(dlg.m_delete->isEnabled());
        dlg.OnChoose();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // After the deletion the list was read again and its first row is the fixture's
        // stocktaking, so the choice must give its id and not that of the deleted one.
        QCOMPARE(dlg.m_nId, m_id);
        QVERIFY(!dlg.m_bLegacy);

        // An open stocktaking cannot be deleted.
        Stocktaking::StartRequest s;
        s.startDate = "2027-09-01";
        s.books = {m_bookA};
        QVERIFY(Stocktaking::Start(Conn(), s).Started());
        CStocktakingReportListDlg open(nullptr, Conn());
        open.show();
        // The number 2 is given out again, as the stocktaking that had it was deleted. Being the
        // latest is not enough for deletion; this one is still open.
        QCOMPARE(open.m_grid->GetCellInt(0, 0), 2);
        QVERIFY(!open.m_delete->isEnabled());
    }

    void reportListReportsADeletionThatFailedInside()
    {
        // The deletion fails on the entries: the procedure rolls back and answers status 0 with res 9.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_delete() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
                           "CREATE TRIGGER refuse_entry_delete BEFORE DELETE ON HOLDINGCHECKENTRY "
                           "FOR EACH ROW EXECUTE FUNCTION refuse_delete()"));
        TestMessageBoxes boxes;
        CStocktakingReportListDlg dlg(nullptr, Conn());
        dlg.show();
        QVERIFY(dlg.m_delete->isEnabled());
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnDelete();
        QVERIFY(!boxes.anyContains(QStringLiteral("Skontrum zostało usunięte.")));
        QVERIFY(boxes.anyContains(QStringLiteral("Nie udało się usunąć skontrum.")));
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QString("1"));
        // The rows of the ways are still there too, so the failure on the entries undid the whole
        // deletion and did not leave half a stocktaking behind.
        QCOMPARE(Q(QString("SELECT count(*) FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1").arg(m_id)).toInt() > 0, true);
        QCOMPARE(dlg.m_grid->GetRowCount(), 1);
    }

    void reportListOldStorageAndEmpty()
    {
        // The dependent rows go first and the stocktakings last, so no reference is left pointing
        // to a deleted row.
        QVERIFY(m_db->exec("DELETE FROM HOLDINGCHECKENTRY; DELETE FROM HOLDINGCHECKINVBOOK; DELETE FROM HOLDINGCHECKWAYACQ; "
                           "DELETE FROM HOLDINGCHECK"));
        CStocktakingReportListDlg dlg(nullptr, Conn());
        dlg.show();
        QCOMPARE(dlg.m_grid->GetRowCount(), 0);
        QVERIFY(!dlg.m_choose->isEnabled());
        QVERIFY(!dlg.m_delete->isEnabled());
        QVERIFY(m_db->exec("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_DATA_STOP, SKI_KSINW_LISTA, SKI_STATUS) VALUES "
                           "('2018-01-01', '2018-01-09', '1', 0), ('2019-01-01', '2019-01-09', '1', 0)"));
        dlg.m_legacy->setChecked(true);
        // setChecked does not emit clicked, so the handler is called by hand to load the other
        // list.
        dlg.OnLegacyClicked();
        QCOMPARE(dlg.m_grid->GetRowCount(), 2);
        QCOMPARE(dlg.m_grid->GetCellText(0, 0), QString("2019-01-01"));
        QVERIFY(dlg.m_delete->isHidden());
        QVERIFY(dlg.m_choose->isEnabled());
        dlg.OnChoose();
        QVERIFY(dlg.m_bLegacy);
        // The 2019 stocktaking was inserted last and has the highest id; it stands first in the
        // list, which has the newest on top here as well.
        QCOMPARE(dlg.m_nId, Q("SELECT max(SKI_ID) FROM SKONTRUM_INFO").toInt());
    }

    void reportsModeOpensThroughTheList()
    {
        CSkontrumInwDoc doc(Conn());
        // Answering false is the same as cancelling the report list, and the document then refuses
        // to open.
        CStocktakingReportListDlg::TestHook() = [](int&, bool&) { return false; };
        QVERIFY(!doc.OnOpenDocument("2"));
        CStocktakingReportListDlg::TestHook() = [this](int& id, bool& legacy) {
            id = m_id;
            legacy = false;
            return true;
        };
        QVERIFY(doc.OnOpenDocument("2"));
        QCOMPARE(doc.m_nCurGrid, 2);
        QCOMPARE(doc.GetHoldingCheckId(), m_id);
        QVERIFY(!doc.IsLegacy());
        // The other flag: the id is now one of the old storage. The document has to take over both
        // values from the answer, since the same number may exist in either storage.
        CStocktakingReportListDlg::TestHook() = [](int& id, bool& legacy) {
            id = 7;
            legacy = true;
            return true;
        };
        QVERIFY(doc.OnOpenDocument("2"));
        QCOMPARE(doc.GetHoldingCheckId(), 7);
        QVERIFY(doc.IsLegacy());
        CStocktakingReportListDlg::TestHook() = nullptr;
    }
};

QTEST_MAIN(TestStocktakingReports)
#include "tst_stocktaking_reports.moc"
