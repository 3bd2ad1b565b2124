// The printed inventory book: its page and slot arithmetic as a table, the old-currency rules, and the
// pages themselves printed to PDF and read back.
#include "CollectionTestCase.h"

#include "collection/InventoryBookPrintout.h"
#include "collection/InventoryBooks.h"

// Checks the printed book from the arithmetic up: first which numbers and pages a request covers,
// then how copies fall into the 20 slots of a page, then how prices and cell texts are read. The
// later tests add copies to the main book, fill a range, let Build lay it out on a printer and
// read the resulting PDF back as text. The last two compare the value carried onto a page, as
// InventoryBooks sums it, with what the pages themselves add up. Amounts are whole hundredths
// throughout, so 8801 is 88,01.
class TestPrintout : public CollectionTestCase {
    Q_OBJECT
private slots:
    // Qt Test pairs this table with pageArithmetic by name and runs that test once per row. With
    // wholePages the range grows outwards to page bounds: 25 lies on the page 21..40 and 45 on
    // 41..60, so 25..45 becomes 21..60. Without it the numbers stay as asked.
    void pageArithmetic_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("wholePages");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("firstPage");
        QTest::newRow("whole book of 45") << 1 << 45 << true << 1 << 60 << 1;
        QTest::newRow("from 25 widened") << 25 << 45 << true << 21 << 60 << 2;
        QTest::newRow("page bounds kept") << 20 << 21 << true << 1 << 40 << 1;
        QTest::newRow("7 to 9 as asked") << 7 << 9 << false << 7 << 9 << 1;
        QTest::newRow("41 as asked") << 41 << 41 << false << 41 << 41 << 3;
    }
    void pageArithmetic()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, wholePages);
        int first = 0, last = 0;
        InventoryBookPrintout::NumbersToPrint(from, to, wholePages, first, last);
        QTEST(first, "first");
        QTEST(last, "last");
        // The page is taken from the number asked for, not from the widened start. Both give the
        // same page, since widening stops at the bound of the page: 25 and 21 are both on page 2.
        QTEST(InventoryBookPrintout::PageOf(from), "firstPage");
    }

    // The two lists hold one figure per page: lines with a copy, and slots including the empty
    // ones. Without skipping a page is filled up to 20 slots; with skipping it holds just the
    // copies, so 1, 2 and 40 take three slots on one page.
    void slotPlan_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QList<int>>("linesPerPage"); // copies' lines of each page
        QTest::addColumn<QList<int>>("slotsPerPage");
        QList<int> all45;
        for (int i = 1; i <= 45; ++i)
            all45 << i;
        QTest::newRow("1..45 whole pages") << all45 << 1 << 60 << false << QList<int>{20, 20, 5} << QList<int>{20, 20, 20};
        QTest::newRow("skip empty: 1, 2, 40") << QList<int>{1, 2, 40} << 1 << 40 << true << QList<int>{3} << QList<int>{3};
        QTest::newRow("7..9 then empty lines") << QList<int>{7, 8, 9} << 7 << 9 << false << QList<int>{3} << QList<int>{20};
        // Number 25 is the fifth slot of the second page (21..40), so each page has a single copy
        // among 20 slots.
        QTest::newRow("gaps without skipping") << QList<int>{1, 25} << 1 << 40 << false << QList<int>{1, 1}
                                               << QList<int>{20, 20};
        // A range without copies gives no pages at all, rather than one page of empty lines.
        QTest::newRow("no copies") << QList<int>{} << 1 << 20 << false << QList<int>{} << QList<int>{};
    }
    void slotPlan()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, skip);
        QFETCH(QList<int>, linesPerPage);
        QFETCH(QList<int>, slotsPerPage);
        const QList<QList<int>> pages = InventoryBookPrintout::PlanPages(numbers, first, last, skip);
        // A mismatch ends the test here, which keeps the indexing by page below within the
        // expected lists.
        QCOMPARE(pages.size(), linesPerPage.size());
        int expectedCopy = 0;
        for (int p = 0; p < pages.size(); ++p) {
            QCOMPARE(pages[p].size(), slotsPerPage[p]);
            QCOMPARE(int(pages[p].size() - pages[p].count(-1)), linesPerPage[p]);
            // A slot holds the index of a copy in numbers, not its inventory number, and -1 marks
            // an empty line. Counting up across the pages proves that the copies come in order,
            // with none repeated or left out.
            for (int slot : pages[p])
                if (slot >= 0)
                    QCOMPARE(slot, expectedCopy++);
        }
        QCOMPARE(expectedCopy, int(numbers.size()));
        // The counts alone would not show where the empty lines stand: the copies 7, 8 and 9 must
        // come first and the padding after them.
        if (QTest::currentDataTag() == QByteArray("7..9 then empty lines"))
            QCOMPARE(pages[0].mid(0, 4), (QList<int>{0, 1, 2, -1}));
    }

    void currencyAndText()
    {
        // The second argument says that the price is in old złoty, 10 000 of which make a new one.
        // 5000 is 50,00 old, or half a grosz, and rounds up to 1; 80000 is 800,00 old and gives
        // exactly 8.
        QCOMPARE(Money::PriceValue(5000, true), 1);
        QCOMPARE(Money::PriceValue(0, true), 0);
        QCOMPARE(Money::PriceValue(80000, true), 8);
        QCOMPARE(Money::PriceValue(8000, true), 1);
        QCOMPARE(Money::PriceValue(8000, false), 8000);
        // Halves of a grosz go away from zero, copy by copy: 150 and 12 350 old złoty.
        QCOMPARE(Money::PriceValue("150.00", "0"), 2);
        // An empty currency text counts as the old currency, just as "0" does: 12 350 old złoty
        // are 123,5 grosze, rounded to 124.
        QCOMPARE(Money::PriceValue("12350", ""), 124);
        QCOMPARE(Money::PriceValue("12345", "1"), 1234500);
        // At most one comma is accepted, and three digits after it are too many.
        QVERIFY(!InventoryBookPrintout::AmountTextValid("12,345"));
        QVERIFY(!InventoryBookPrintout::AmountTextValid("1,2,3"));
        QVERIFY(InventoryBookPrintout::AmountTextValid("12,34"));
        QVERIFY(InventoryBookPrintout::AmountTextValid("1234"));
        QCOMPARE(InventoryBookPrintout::DateCell("2019-03-05"), QString("2019 03-05"));
        // Seven digits before the comma make a price long, six do not.
        QVERIFY(InventoryBooks::IsLongPrice("1234567,89"));
        QVERIFY(!InventoryBooks::IsLongPrice("123456,78"));
        int number = 0;
        QString mark;
        QVERIFY(InventoryBooks::ParseNumberText(" 12a ", number, mark));
        QCOMPARE(number, 12);
        QCOMPARE(mark, QString("a"));
        // mark still holds "a" from the call before, so this also proves that a number without a
        // letter clears it.
        QVERIFY(InventoryBooks::ParseNumberText("7", number, mark));
        QCOMPARE(mark, QString());
        // Zero is refused as an inventory number even when a letter follows it.
        QVERIFY(!InventoryBooks::ParseNumberText("0b", number, mark));
        QVERIFY(!InventoryBooks::ParseNumberText("abc", number, mark));
        QCOMPARE(InventoryBooks::NumberText(12, "A  "), QString("12A"));
    }

    void wholeBookToPdf()
    {
        const int book = MainBook();
        AddCopies(book, 1, 45, "2.00");
        // Currency 0 makes this an old price: 80 old złoty are 0,8 of a grosz, rounded to one.
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_CENA = 80, ZKS_R_CENY = 0 WHERE ZAS_NRI = 3"));
        CVEYPrinter printer;
        printer.m_Margins = CVEYPrintRect(160, 100, 100, 50);
        InventoryBookPrintRange range;
        range.bookId = book;
        range.bookName = "Główna";
        // The range becomes 1..60, so the third page has five copies and fifteen empty lines.
        InventoryBookPrintout::NumbersToPrint(1, 45, true, range.first, range.last);
        range.firstPage = 1;
        InventoryBookPrintout::Result result;
        QVERIFY(InventoryBookPrintout::Build(printer, Conn(), range, &result));
        QCOMPARE(result.pages, 3);
        // 44 copies at 2,00 and one old-currency price of 80 counted as 0,01.
        QCOMPARE(result.finalSum, 8801);
        const QString pdf = PrintToPdf(printer, "ksiega.pdf");
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(PdfPages(pdf), 3);
        const QString page1 = PdfText(pdf, 1);
        // Page 1 starts from nothing and hands on 19 copies at 2,00 and the old price as 0,01,
        // together 38,01. Page 2 adds 20 times 2,00, which is the 78,01 looked for on page 3.
        for (const char* part : {"Rok: 2019", "Księga inwentarzowa: 'Główna'.", "str. 1", "wpisu", "inwent.",
                                 "Uwagi", "8-12", "Z przeniesienia:", "0,00 PLN", "Do przeniesienia:", "38,01 PLN",
                                 "Tytuł 20", "Autor 20", "Wydawca 2001"})
            QVERIFY2(page1.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + page1));
        QVERIFY(!page1.contains("Tytuł 21"));
        const QString page3 = PdfText(pdf, 3);
        QVERIFY2(page3.contains("str. 3"), qPrintable(page3));
        QVERIFY(page3.contains("78,01 PLN")); // carried onto the page
        QVERIFY(page3.contains("88,01 PLN")); // the whole book's value
        QVERIFY(page3.contains("Tytuł 45"));
    }

    void skipEmptyAndCarryOver()
    {
        const int book = MainBook();
        AddCopies(book, 1, 2, "10.00");
        AddCopies(book, 40, 40, "5.00");
        CVEYPrinter printer;
        InventoryBookPrintRange range;
        range.bookId = book;
        range.bookName = "Główna";
        range.first = 1;
        range.last = 40;
        // The page number and the carry-over are taken from the range as given, not worked out
        // from first: the print starts at number 1 and is still headed page 7.
        range.firstPage = 7;
        range.carryOver = 10050;
        range.skipEmpty = true;
        InventoryBookPrintout::Result result;
        QVERIFY(InventoryBookPrintout::Build(printer, Conn(), range, &result));
        // Numbers 1..40 would fill two pages; with the empty ones skipped the three copies share
        // one. Their 25,00 on top of the 100,50 carried in makes 125,50.
        QCOMPARE(result.pages, 1);
        const QString pdf = PrintToPdf(printer, "pomin.pdf");
        QCOMPARE(PdfPages(pdf), 1);
        const QString text = PdfText(pdf);
        for (const char* part : {"str. 7", "100,50 PLN", "125,50 PLN", "Tytuł 1", "Tytuł 2", "Tytuł 40"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + text));
    }

    // A page of empty numbers names the year of the next copy; a price of a million and more is printed
    // whole, and its grosze are in the page's total.
    void emptyPageAndMillionPrice()
    {
        const int book = MainBook();
        AddCopies(book, 1, 1, "1234567.89");
        // Numbers 2 to 44 stay free, so page 2 (21..40) has no copy to take its year from and must
        // look ahead to number 45 on page 3.
        AddCopies(book, 45, 45, "0.11");
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_DATA_WPS = '2021-04-04' WHERE ZAS_NRI = 45"));
        CVEYPrinter printer;
        InventoryBookPrintRange range;
        range.bookId = book;
        range.bookName = "Główna";
        InventoryBookPrintout::NumbersToPrint(1, 45, true, range.first, range.last);
        range.firstPage = 1;
        InventoryBookPrintout::Result result;
        QVERIFY(InventoryBookPrintout::Build(printer, Conn(), range, &result));
        QCOMPARE(result.pages, 3);
        const QString pdf = PrintToPdf(printer, "puste.pdf");
        const QString page2 = PdfText(pdf, 2);
        QVERIFY2(page2.contains("Rok: 2021"), qPrintable(page2));
        QVERIFY(!page2.contains("Rok: 0"));
        const QString page1 = PdfText(pdf, 1);
        // Used just in the failure messages, to show the page from its carry-over line on.
        const QString row1 = page1.mid(page1.indexOf("Z przeniesienia"));
        // The copy's own line (not only the page's total) shows the whole price.
        QVERIFY2(QRegularExpression("1234567,89(?! PLN)").match(page1).hasMatch(), qPrintable(row1));
        QVERIFY2(page1.contains("1234567,89 PLN"), qPrintable(row1));
        // 1234567,89 and 0,11 make a round sum, which comes out only if the grosze of the long
        // price were kept.
        QVERIFY(PdfText(pdf, 3).contains("1234568,00 PLN"));
    }

    void carryOverSums()
    {
        const int book = MainBook();
        AddCopies(book, 1, 20, "1.50");
        AddCopies(book, 21, 21, "80", 0);
        AddCopies(book, 22, 30, "3.00");
        Money::Amount value = 0;
        // The bound itself is left out: below 21 are the 20 copies at 1,50, or 30,00. A print
        // starting at 21 can thus carry this value in without counting copy 21 twice.
        QVERIFY(InventoryBooks::ValueBelow(Conn(), book, 21, value));
        QCOMPARE(value, 3000);
        // The old-currency price of copy 21 counts as its line counts it: 0,01.
        QVERIFY(InventoryBooks::ValueBelow(Conn(), book, 22, value));
        QCOMPARE(value, 3001);
        // A price without a recorded currency is carried over as an old one, as its line counts it.
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_R_CENY = NULL WHERE ZAS_NRI = 21"));
        QVERIFY(InventoryBooks::ValueBelow(Conn(), book, 22, value));
        QCOMPARE(value, 3001);
        int lowest = 0, highest = 0;
        QVERIFY(InventoryBooks::NumberRange(Conn(), book, lowest, highest));
        QCOMPARE(lowest, 1);
        QCOMPARE(highest, 30);
    }

    // The book printed whole and printed from its second page with the carry-over its print dialog
    // computes carry the same amount onto page 2 and end at the same value: ten copies of 60 old złoty and
    // one of 12 345 on page 1 are 0,10 and 1,23 copy by copy, as the page adds them up.
    void carryOverIsWhatThePagesCarry()
    {
        const int book = MainBook();
        AddCopies(book, 1, 10, "60", 0);
        AddCopies(book, 11, 11, "12345", 0);
        AddCopies(book, 12, 30, "2.00");
        // Lays out one range on a printer of its own and returns its closing value as text. A
        // failed Build gives an empty string, so it shows up in the comparison of the lists.
        const auto sumOf = [&](int first, int last, Money::Amount carryOver) {
            CVEYPrinter printer;
            InventoryBookPrintRange range;
            range.bookId = book;
            range.bookName = "Główna";
            range.first = first;
            range.last = last;
            range.carryOver = carryOver;
            InventoryBookPrintout::Result result;
            return InventoryBookPrintout::Build(printer, Conn(), range, &result) ? Money::Text(result.finalSum)
                                                                                  : QString();
        };
        Money::Amount carried = -1;
        QVERIFY(InventoryBooks::ValueBelow(Conn(), book, 21, carried));
        // Below 21 are 0,10, 1,23 and nine copies at 2,00, together 19,33; the ten copies 21..30
        // add 20,00. Converting the old prices as one sum would give 12 945 old złoty, or 1,29
        // instead of 1,33, and the carry-over would differ from the page.
        const QStringList got{Money::Text(carried), sumOf(1, 20, 0), sumOf(21, 40, carried), sumOf(1, 40, 0)};
        QCOMPARE(got, (QStringList{"19,33", "19,33", "39,33", "39,33"}));
    }
};

QTEST_MAIN(TestPrintout)
#include "tst_printout.moc"
