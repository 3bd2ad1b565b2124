// The collection value report on a fixture with known sums: copies and values by period and currency
// with the retrospective withdrawals, the table by way of acquisition and by kind of withdrawal, the
// ranges, and the printout read back from PDF.
#include "CollectionTestCase.h"

#include "collection/CCollectionValueDlg.h"
#include "collection/CRangeChoiceDlg.h"
#include "collection/CRangeConfirmDlg.h"
#include "collection/CollectionReportHooks.h"
#include "collection/CollectionReportsEntry.h"
#include "collection/CollectionValueReport.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYListCtrl.h"

#include <QPushButton>

class TestCollectionValueReport : public CollectionTestCase {
    Q_OBJECT
private:
    int m_zakup = 0, m_dar = 0, m_lost = 0, m_worn = 0;

    // One book copy of the main book with its own description.
    void Copy(int number, const QString& entered, const QString& price, int currency, const QString& way,
              const QString& withdrawal = "NULL")
    {
        QVERIFY(m_db->exec(QString("WITH o AS (INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (10, 'Tytuł %1') RETURNING OPIS_ID) "
                                   "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY, ZKS_DATA_WPS, "
                                   "ZKS_SPN_ID, ZKS_UB_ID, ZAS_STATUS) SELECT OPIS_ID, %2, %1, %3, %4, '%5', %6, %7, %8 FROM o")
                               .arg(QString::number(number),
                                    QString::number(MainBook()),
                                    price,
                                    QString::number(currency),
                                    entered, way, withdrawal,
                                    QString::number(withdrawal == "NULL" ? 0 : 1))));
    }
    QString Withdrawal(int number, int kind, const QString& date)
    {
        return m_db->scalar(QString("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, '%3') RETURNING UB_ID")
                                .arg(QString::number(kind), QString::number(number), date));
    }

    void Prepare() override
    {
        m_zakup = m_db->scalar("SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Zakup'").toInt();
        m_dar = m_db->scalar("SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Dar'").toInt();
        m_lost = m_db->scalar("SELECT RUB_ID FROM RODZ_UB WHERE RUB_TEKST = 'Zagubienie'").toInt();
        m_worn = m_db->scalar("SELECT RUB_ID FROM RODZ_UB WHERE RUB_TEKST = 'Zaczytanie'").toInt();
        const QString zakup = QString::number(m_zakup), dar = QString::number(m_dar);
        // Before 1995 in old złoty: two in stock (1 234 000 together), one withdrawn (50) without a way.
        Copy(1, "1990-05-01", "500000", 0, zakup);
        Copy(2, "1990-05-01", "734000", 0, zakup);
        Copy(3, "1993-02-02", "50", 0, "NULL", Withdrawal(1, m_worn, "2000-01-10"));
        // From 1995 in new złoty: three in stock (35,75), one withdrawn (12,00), one without a price.
        Copy(4, "2001-03-03", "10.00", 1, zakup);
        Copy(5, "2001-03-03", "20.50", 1, dar);
        Copy(6, "2001-03-03", "5.25", 1, dar);
        Copy(7, "2010-01-01", "12.00", 1, dar, Withdrawal(2, m_lost, "2011-05-05"));
        Copy(8, "2012-01-01", "NULL", 1, "NULL");
        // Entered in 1996 with an old-currency price: counted by its currency, with the old-złoty prices.
        Copy(9, "1996-06-06", "200000", 0, zakup);
        // A periodical volume is not a book copy.
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY, ZKS_DATA_WPS) "
                                   "SELECT 1, min(OPIS_ID), %1, 100, 99, 1, '2005-01-01' FROM OPIS")
                               .arg(MainBook())));
        // Retrospective withdrawals of the main book: 4 copies worth 10,00.
        QVERIFY(m_db->exec("UPDATE KSIEGA_INW SET KSINW_SUM_RU = 1, KSINW_OST_UB = 4, KSINW_WRT_UB = 10.00"));
    }

    static QStringList Row(const CollectionReportTable& t, int row)
    {
        QStringList cells = t.rows.value(row);
        for (QString& c : cells)
            c = c.trimmed();
        return cells;
    }

private slots:
    void amounts_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("total");
        QTest::newRow("tenths") << QStringList{"0,10", "0,20"} << "0,30";
        QTest::newRow("beyond a double's grosze") << QStringList{"90071992547409,91", "0,01"} << "90071992547409,92";
        // 2^53 + 1 grosze and one grosz more: neither a sum in złoty nor one in grosze kept as a double holds
        // them.
        QTest::newRow("past a double's whole grosze") << QStringList{"90071992547409,93", "0,01"} << "90071992547409,94";
        QTest::newRow("point or comma") << QStringList{"1234000.00", "35,75"} << "1234035,75";
        QTest::newRow("all missing") << QStringList{"brak", "brak"} << "brak";
        QTest::newRow("missing counts 0") << QStringList{"brak", "5,00"} << "5,00";
        QTest::newRow("failed cell counts 0") << QStringList{"", "brak"} << "0,00";
    }
    void amounts()
    {
        QFETCH(QStringList, parts);
        QTEST(CollectionValueReport::SumAmounts(parts).trimmed(), "total");
    }

    void collectionWhole()
    {
        CollectionValueReport r(Conn(), CollectionReportRange());
        QVERIFY(r.RangeFilter().isEmpty());
        r.Compute();
        // Every copy is counted, the one without a price too, and that one is shown apart.
        QCOMPARE(r.m_copies.rows.size(), 5);
        QCOMPARE(Row(r.m_copies, 0), (QStringList{"Ubytki retrospektywne", "--", "4", "4"}));
        QCOMPARE(Row(r.m_copies, 1), (QStringList{"Do 31.12.1994", "3", "1", "4"}));
        QCOMPARE(Row(r.m_copies, 2), (QStringList{"Od  1.01.1995", "4", "1", "5"}));
        QCOMPARE(Row(r.m_copies, 3), (QStringList{"Razem", "7", "6", "13"}));
        QCOMPARE(Row(r.m_copies, 4), (QStringList{"w tym bez ceny", "1", "0", "1"}));

        QCOMPARE(Row(r.m_values, 0), (QStringList{"Ubytki retrospektywne", "--", "10,00", "10,00"}));
        QCOMPARE(Row(r.m_values, 1), (QStringList{"Do 31.12.1994", "1434000,00", "50,00", "1434050,00"}));
        QCOMPARE(Row(r.m_values, 2), (QStringList{"Od  1.01.1995", "35,75", "12,00", "47,75"}));
        QCOMPARE(Row(r.m_values, 3), (QStringList{"Razem (nowe zł)", "179,15", "22,01", "201,16"}));

        QCOMPARE(r.m_byWay.columns.first().title, QString("Wpływy"));
        QCOMPARE(r.m_byWay.rows.size(), 4);
        QCOMPARE(Row(r.m_byWay, 0), (QStringList{"\"bez sposobu\"", "2", "22,2", "0,01", "0,0"}));
        QCOMPARE(Row(r.m_byWay, 1), (QStringList{"Zakup", "4", "44,4", "153,40", "80,2"}));
        QCOMPARE(Row(r.m_byWay, 2), (QStringList{"Dar", "3", "33,3", "37,75", "19,7"}));
        QCOMPARE(Row(r.m_byWay, 3), (QStringList{"RAZEM", "9", "100", "191,16", "100"}));
    }

    // Only a book whose retrospective withdrawals are to be counted (KSINW_SUM_RU = 1) gives its figures:
    // another book's are left out of the row and the totals, and with no such book there is no row.
    void retrospectiveRowTakesOnlyTheCountedBooks()
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA, KSINW_SUM_RU, KSINW_OST_UB, KSINW_WRT_UB) "
                           "VALUES ('R', 'Bez ubytków', 0, 7, 99.00)"));
        {
            CollectionValueReport r(Conn(), CollectionReportRange());
            r.Compute();
            QCOMPARE(Row(r.m_copies, 0), (QStringList{"Ubytki retrospektywne", "--", "4", "4"}));
            QCOMPARE(Row(r.m_copies, 3), (QStringList{"Razem", "7", "6", "13"}));
            QCOMPARE(Row(r.m_values, 0), (QStringList{"Ubytki retrospektywne", "--", "10,00", "10,00"}));
            QCOMPARE(Row(r.m_values, 3), (QStringList{"Razem (nowe zł)", "179,15", "22,01", "201,16"}));
        }
        QVERIFY(m_db->exec("UPDATE KSIEGA_INW SET KSINW_SUM_RU = 0 WHERE KSINW_NAZWA <> 'Bez ubytków'"));
        CollectionValueReport r(Conn(), CollectionReportRange());
        r.Compute();
        QCOMPARE(r.m_copies.rows.size(), 4);
        QCOMPARE(Row(r.m_copies, 0), (QStringList{"Do 31.12.1994", "3", "1", "4"}));
        QCOMPARE(Row(r.m_copies, 2), (QStringList{"Razem", "7", "2", "9"}));
    }

    // Old data that marks a withdrawal one way alone: the stock is told by the register (ZKS_UB_ID), so a
    // copy with the withdrawn status and no withdrawal is in stock, and one with a withdrawal and the status
    // of a copy in stock is withdrawn.
    void stockToldByTheRegister()
    {
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_STATUS = 1 WHERE ZAS_NRI = 4"));
        Copy(10, "2003-03-03", "3.00", 1, "NULL", Withdrawal(3, m_lost, "2004-04-04"));
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_STATUS = 0 WHERE ZAS_NRI = 10"));
        CollectionValueReport r(Conn(), CollectionReportRange());
        r.Compute();
        QCOMPARE(Row(r.m_copies, 2), (QStringList{"Od  1.01.1995", "4", "2", "6"}));
        QCOMPARE(Row(r.m_values, 2), (QStringList{"Od  1.01.1995", "35,75", "15,00", "50,75"}));
    }

    // A price without a recorded currency (old data) counts as an old-currency one, as in the inventory
    // book: in the period rows and in the table by way, valued as the other old prices.
    void priceWithoutACurrency()
    {
        Copy(10, "1990-01-01", "29950", 0, "NULL");
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_R_CENY = NULL WHERE ZAS_NRI = 10"));
        CollectionValueReport r(Conn(), CollectionReportRange());
        r.Compute();
        QCOMPARE(Row(r.m_copies, 1), (QStringList{"Do 31.12.1994", "4", "1", "5"}));
        QCOMPARE(Row(r.m_values, 1), (QStringList{"Do 31.12.1994", "1463950,00", "50,00", "1464000,00"}));
        // 29 950 old złoty are 3,00 (2,995 rounded), 50 old złoty 0,01.
        const QStringList noWay = Row(r.m_byWay, 0);
        QCOMPARE((QStringList{noWay[0], noWay[1], noWay[3]}), (QStringList{"\"bez sposobu\"", "3", "3,01"}));
    }

    // The currency's boundary: a copy entered on the last day of the old złoty and one entered on the
    // first day of the new one each fall in the row of their currency.
    void currencyBoundaryDays()
    {
        Copy(10, "1994-12-31", "30000", 0, "NULL");
        Copy(11, "1995-01-01", "7.00", 1, "NULL");
        CollectionValueReport r(Conn(), CollectionReportRange());
        r.Compute();
        QCOMPARE(Row(r.m_copies, 1), (QStringList{"Do 31.12.1994", "4", "1", "5"}));
        QCOMPARE(Row(r.m_copies, 2), (QStringList{"Od  1.01.1995", "5", "1", "6"}));
        QCOMPARE(Row(r.m_values, 1), (QStringList{"Do 31.12.1994", "1464000,00", "50,00", "1464050,00"}));
        QCOMPARE(Row(r.m_values, 2), (QStringList{"Od  1.01.1995", "42,75", "12,00", "54,75"}));
    }

    void collectionRanges()
    {
        // Ways 2 and 5 only: no row for copies without a way; rows from SPOS_NAB filtered by the ids.
        CollectionReportRange ways;
        ways.waysCondition = QString("(ZKS_SPN_ID = %1 OR ZKS_SPN_ID = 5)").arg(m_dar);
        ways.waysChosen = true;
        ways.wayIds = {m_dar, 5};
        CollectionValueReport byWays(Conn(), ways);
        byWays.Compute();
        QCOMPARE(byWays.m_byWay.rows.size(), 2);
        QCOMPARE(Row(byWays.m_byWay, 0), (QStringList{"Dar", "3", "100,0", "37,75", "100,0"}));
        QCOMPARE(Row(byWays.m_copies, 2), (QStringList{"Od  1.01.1995", "2", "1", "3"}));

        // A book outside the chosen books has the retrospective row "brak"; an empty range gives 0 and
        // "brak", every way with 0 and "---".
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga')"));
        const int second = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        CollectionReportRange empty;
        empty.booksCondition = QString("(ZAS_KSINW_ID = %1)").arg(second);
        CollectionValueReport none(Conn(), empty);
        QCOMPARE(none.RangeFilter(), QString("((ZAS_KSINW_ID = %1))").arg(second));
        none.Compute();
        QCOMPARE(Row(none.m_copies, 0), (QStringList{"Ubytki retrospektywne", "--", "brak", "brak"}));
        QCOMPARE(Row(none.m_copies, 1), (QStringList{"Do 31.12.1994", "0", "0", "0"}));
        QCOMPARE(Row(none.m_copies, 3), (QStringList{"Razem", "0", "0", "0"}));
        QCOMPARE(Row(none.m_values, 1), (QStringList{"Do 31.12.1994", "brak", "brak", "brak"}));
        QCOMPARE(Row(none.m_values, 3), (QStringList{"Razem (nowe zł)", "brak", "brak", "brak"}));
        QCOMPARE(Row(none.m_byWay, 1), (QStringList{"Zakup", "0", "---", "0,00", "---"}));
        QCOMPARE(Row(none.m_byWay, 3), (QStringList{"RAZEM", "0", "---", "0,00", "---"}));

        // Entry dates before 1995 only.
        CollectionReportRange early;
        early.datesCondition = "(ZKS_DATA_WPS <= '1994-12-31')";
        CollectionValueReport old(Conn(), early);
        old.Compute();
        QCOMPARE(Row(old.m_values, 3), (QStringList{"Razem (nowe zł)", "123,40", "10,01", "133,41"}));
    }

    void withdrawalsMode()
    {
        CollectionReportRange range;
        range.withdrawalsMode = 1;
        CollectionValueReport r(Conn(), range);
        QCOMPARE(r.RangeFilter(), QString(" (ZKS_UB_ID IS NOT NULL) "));
        QVERIFY(r.Statement("SELECT 1 FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID WHERE ", "X")
                    .endsWith(" (ZKS_UB_ID IS NOT NULL)  AND X"));
        r.Compute();
        QCOMPARE(Row(r.m_copies, 0), (QStringList{"Ubytki retrospektywne", "4"}));
        QCOMPARE(Row(r.m_copies, 1), (QStringList{"Do 31.12.1994", "1"}));
        QCOMPARE(Row(r.m_copies, 2), (QStringList{"Od  1.01.1995", "1"}));
        QCOMPARE(Row(r.m_copies, 3), (QStringList{"Razem", "6"}));
        QCOMPARE(Row(r.m_copies, 4), (QStringList{"w tym bez ceny", "0"}));
        QCOMPARE(Row(r.m_values, 3), (QStringList{"Razem (nowe zł)", "22,01"}));
        QCOMPARE(r.m_values.rows[3][1], QString("22,01")); // trimmed in this mode
        QCOMPARE(r.m_byWay.columns.first().title, QString("Rodzaje"));
        // Withdrawals without a kind have a row of their own (none here).
        QCOMPARE(r.m_byWay.rows.size(), 5);
        QCOMPARE(Row(r.m_byWay, 0), (QStringList{"\"bez rodzaju\"", "0", "0,0", "0,00", "0,0"}));
        QCOMPARE(Row(r.m_byWay, 1), (QStringList{"Zagubienie", "1", "50,0", "12,00", "99,9"}));
        QCOMPARE(Row(r.m_byWay, 2), (QStringList{"Zaczytanie", "1", "50,0", "0,01", "0,1"}));
        QCOMPARE(Row(r.m_byWay, 3), (QStringList{"Przekazanie", "0", "0,0", "0,00", "0,0"}));
        QCOMPARE(Row(r.m_byWay, 4), (QStringList{"RAZEM", "2", "100", "12,01", "100"}));

        // Withdrawal dates and kinds.
        CollectionReportRange lost;
        lost.withdrawalsMode = 1;
        lost.datesCondition = "(UB_DATA >= '2011-01-01')";
        lost.waysCondition = QString("(UB_RUB_ID = %1)").arg(m_lost);
        lost.waysChosen = true;
        lost.wayIds = {m_lost};
        CollectionValueReport l(Conn(), lost);
        QCOMPARE(l.RangeFilter(), QString("((UB_DATA >= '2011-01-01') AND (UB_RUB_ID = %1) AND ZKS_UB_ID IS NOT NULL)").arg(m_lost));
        l.Compute();
        QCOMPARE(Row(l.m_copies, 1), (QStringList{"Do 31.12.1994", "0"}));
        QCOMPARE(Row(l.m_values, 2), (QStringList{"Od  1.01.1995", "12,00"}));
        QCOMPARE(l.m_byWay.rows.size(), 2);
        QCOMPARE(Row(l.m_byWay, 0), (QStringList{"Zagubienie", "1", "100,0", "12,00", "100,0"}));
    }

    // Kinds chosen one by one from the range dialog's items: the withdrawals without a kind can be chosen,
    // alone or with others, and the table by kind has their row and the chosen kinds' rows only.
    void withdrawalsWithoutAKindChosen_data()
    {
        QTest::addColumn<bool>("none");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("copies"); // the range's copies by currency: old, new
        QTest::newRow("no kind alone") << true << false << QStringList{"\"bez rodzaju\"|1|100,0|0,01|100,0", "RAZEM|1|100|0,01|100"}
                                       << QStringList{"1", "0"};
        QTest::newRow("no kind and lost") << true << true
                                          << QStringList{"\"bez rodzaju\"|1|50,0|0,01|0,1", "Zagubienie|1|50,0|12,00|99,9",
                                                         "RAZEM|2|100|12,01|100"}
                                          << QStringList{"1", "1"};
        QTest::newRow("lost alone") << false << true << QStringList{"Zagubienie|1|100,0|12,00|100,0", "RAZEM|1|100|12,00|100"}
                                    << QStringList{"0", "1"};
    }
    void withdrawalsWithoutAKindChosen()
    {
        QFETCH(bool, none);
        QFETCH(bool, lost);
        // Copy 3 (50 old złoty, 0,01 zł) loses its kind.
        QVERIFY(m_db->exec("UPDATE UBYTEK SET UB_RUB_ID = NULL WHERE UB_NUMER = 1"));
        CollectionRangeChoice c;
        c.withdrawalsMode = true;
        c.waysOneByOne = true;
        c.ways = {{0, CollectionRangeBuilder::NoKindItemText(), none, true}, {m_lost, "Zagubienie", lost}, {m_worn, "Zaczytanie", false}};
        const CollectionReportRange range = CollectionRangeBuilder::Build(c);
        CollectionValueReport r(Conn(), range);
        r.Compute();
        QVERIFY(!r.ReadFailed());
        QStringList rows;
        for (int i = 0; i < r.m_byWay.rows.size(); ++i)
            rows << Row(r.m_byWay, i).join('|');
        QTEST(rows, "rows");
        // The copies of the table by kind are the range's copies: the counts by currency hold them and no
        // withdrawal of a kind not chosen.
        QStringList copies;
        for (const QString label : {"Do 31.12.1994", "Od  1.01.1995"})
            for (const QStringList& cells : r.m_copies.rows)
                if (cells.value(0) == label)
                    copies << cells.value(1).trimmed();
        QTEST(copies, "copies");
    }

    void dialogAndPrintout()
    {
        CVEYPrinter* registered = nullptr;
        int registrations = 0;
        CollectionReportPrinterHook() = [&](CVEYPrinter* p) {
            registered = p;
            ++registrations;
        };
        {
            CCollectionValueDlg dlg(nullptr, Conn());
            SetWholeRangeTexts(dlg.m_range);
            dlg.resize(700, 600);
            dlg.show();
            QCOMPARE(registered, dlg.Printer());
            QCOMPARE(dlg.CopiesList()->GetItemCount(), 5);
            QCOMPARE(dlg.ValuesList()->GetItemText(3, 3).trimmed(), QString("201,16"));
            QCOMPARE(dlg.WaysList()->GetItemText(3, 0), QString("RAZEM"));
            QCOMPARE(dlg.WaysList()->horizontalHeaderItem(4)->text(), QString("Procent"));
            QVERIFY(dlg.PrintButton()->isEnabled());
            dlg.PreparePrintout();
            const QString pdf = PrintToPdf(*dlg.Printer(), "value.pdf");
            QVERIFY(!pdf.isEmpty());
            const QString text = PdfText(pdf);
            for (const char* part : {"Wartość księgozbioru", "Zakres nr. inw", "- cała księga", "Sposoby nab.", "- wszystkie sposoby",
                                     "Ilość", "Wpływy", "Ubytki retrospektywne", "Razem (nowe zł)", "179,15", "22,01", "201,16",
                                     "1434050,00", "Zakup", "153,40", "191,16", "w tym bez ceny"})
                QVERIFY2(text.contains(QString::fromUtf8(part)), part);
            QVERIFY(text.contains("Wydruk wykonano programem VeyLumetra w dniu " + QDate::currentDate().toString("yyyy-MM-dd")));
            QVERIFY(!text.contains(QString::fromUtf8("księgozbioru - ubytki")));
        }
        QCOMPARE(registered, nullptr);
        QCOMPARE(registrations, 2);

        CCollectionValueDlg withdrawn(nullptr, Conn());
        withdrawn.m_range.withdrawalsMode = 1;
        withdrawn.m_range.waysText = "wszystkie rodzaje";
        withdrawn.resize(700, 600);
        withdrawn.show();
        QCOMPARE(withdrawn.CopiesList()->columnCount(), 2);
        withdrawn.PreparePrintout();
        const QString text = PdfText(PrintToPdf(*withdrawn.Printer(), "withdrawn.pdf"));
        for (const char* part : {"Wartość księgozbioru - ubytki", "Rodzaje", "Zagubienie", "12,01", "22,01"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        CollectionReportPrinterHook() = nullptr;
    }

    // The copies cannot be read (their table held by another session) when the report is computed from
    // the main window's entry: no figures are shown, none printed, and the user is told.
    void unreadFiguresAreNotShown()
    {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        CollectionReportPrinterHook() = nullptr;
        TestMessageBoxes boxes;
        std::unique_ptr<LockWait::Holder> holder;
        bool shown = false, printable = true;
        int rows = -1;
        CollectionReportDialogRunner() = [&](QDialog& d) {
            if (auto* range = qobject_cast<CRangeChoiceDlg*>(&d)) {
                range->show();
                range->OnOK();
            } else if (auto* confirm = qobject_cast<CRangeConfirmDlg*>(&d)) {
                confirm->show();
                holder = std::make_unique<LockWait::Holder>(m_db->name(), "ZASOB");
                if (holder->ok())
                    confirm->OnYes();
            } else if (auto* value = qobject_cast<CCollectionValueDlg*>(&d)) {
                value->show();
                shown = true;
                rows = value->CopiesList()->GetItemCount() + value->ValuesList()->GetItemCount() +
                       value->WaysList()->GetItemCount();
                printable = value->PrintButton()->isEnabled();
            }
            return int(QDialog::Accepted);
        };
        RunCollectionValueReport(nullptr, 0);
        holder.reset();
        CollectionReportDialogRunner() = nullptr;
        VeyApp().m_mainConnection.Close();
        QVERIFY(shown);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać liczby i wartości egzemplarzy."), qPrintable(boxes.texts().join('|')));
        QCOMPARE(rows, 0);
        QVERIFY(!printable);
    }
};

QTEST_MAIN(TestCollectionValueReport)
#include "tst_collection_value_report.moc"
