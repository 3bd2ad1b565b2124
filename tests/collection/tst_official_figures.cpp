// Every official figure of the collection and of the statistics against SQL written here, on one small
// library made to meet each rule: old-złoty prices ending in 50 (half a grosz), a price of 12 345 old
// złoty (1,2345 zł), copies whose entry date and currency disagree and one without an entry date,
// withdrawals without a kind, a stocktaking with shortages in old złoty, a reader without a class, and
// statistics periods starting in March and on 1 January.
//
// The value of a copy in złoty, as the tests' own SQL states it: the price in złoty, or for a price in old
// złoty (kind 0 or none) a ten-thousandth of it rounded to whole grosze, one grosz for less than 100 old
// złoty; a sum of values is the exact sum of the copies' values.
#include "CollectionTestCase.h"

#include "app/admin/CAcquisitionsPrintout.h"
#include "circulation/CStatsData.h"
#include "circulation/CStatsTables.h"
#include "collection/CHoldingCheckInfoDlg.h"
#include "collection/CInventoryBookPrintDlg.h"
#include "collection/CollectionValueReport.h"
#include "collection/InventoryBookPrintout.h"
#include "collection/NumberRangeEdits.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "collection/WithdrawalsPrintout.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYStatGrid.h"

#include <QPushButton>

using namespace StocktakingReport;

namespace {

// A copy's value in złoty (numeric, two decimals) over ZASOB or HOLDINGCHECKENTRY columns.
QString ValueSql(const QString& price, const QString& kind)
{
    return QStringLiteral("CASE WHEN COALESCE(NULLIF(btrim(CAST(%2 AS text)), ''), '0')::int = 0 THEN CASE WHEN %1 > 0 AND %1 < 100 THEN 0.01 "
                          "ELSE round(%1 / 10000.0, 2) END ELSE %1 END")
        .arg(price, kind);
}
const QString kCopyValue = ValueSql(QStringLiteral("ZKS_CENA"), QStringLiteral("ZKS_R_CENY"));
const QString kEntryValue = ValueSql(QStringLiteral("price"), QStringLiteral("currency"));
const QString kOld = QStringLiteral("COALESCE(ZKS_R_CENY, 0) = 0");

// An amount as the reports print it, with a decimal point, from a sum in hundredths.
QString Shown(qint64 hundredths)
{
    const qint64 m = hundredths < 0 ? -hundredths : hundredths;
    return QStringLiteral("%1%2.%3").arg(QString(hundredths < 0 ? "-" : ""), QString::number(m / 100), QString::number(m % 100).rightJustified(2, QLatin1Char('0')));
}

} // namespace

class TestOfficialFigures : public CollectionTestCase {
    Q_OBJECT
private:
    int m_bookB = 0, m_zakup = 0, m_dar = 0, m_lost = 0, m_worn = 0;
    CProgramSettings m_settings;

    QString Q(const QString& sql) { return m_db->scalar(sql); }
    // An amount the SQL gives, as the program shows it with a decimal point ("0.00" for NULL).
    QString SumText(const QString& sql) { return Q(QString("SELECT round(COALESCE((%1), 0), 2)::text").arg(sql)); }
    // The same with a decimal comma, as the value report shows amounts.
    QString SumComma(const QString& sql) { return SumText(sql).replace('.', ','); }

    // One book copy with its own description: book, number, price (or NULL), kind of price (or NULL),
    // entry date (or NULL), way, withdrawal.
    void Copy(int book, int number, const QString& price, const QString& kind, const QString& entered, int way = 0,
              int withdrawal = 0)
    {
        QVERIFY(m_db->exec(QString("WITH o AS (INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (10, 'Tytuł %1-%2', "
                                   "'Autor') RETURNING OPIS_ID) INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, "
                                   "ZKS_R_CENY, ZKS_DATA_WPS, ZKS_SPN_ID, ZKS_UB_ID, ZAS_STATUS) SELECT OPIS_ID, %1, %2, %3, %4, "
                                   "%5, %6, %7, %8 FROM o")
                               .arg(QString::number(book), QString::number(number), price, kind,
                                    entered == "NULL" ? entered : "'" + entered + "'",
                                    way ? QString::number(way) : QString("NULL"),
                                    withdrawal ? QString::number(withdrawal) : QString("NULL"),
                                    QString::number(withdrawal ? 1 : 0))));
    }
    int Withdrawal(int number, int kind)
    {
        return Q(QString("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, '2020-05-05') RETURNING UB_ID")
                     .arg(kind ? QString::number(kind) : QString("NULL"), QString::number(number)))
            .toInt();
    }

    void Prepare() override
    {
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        const int main = MainBook();
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_NUM, KSINW_WYR_LIT, KSINW_NAZWA) VALUES (2, 'B', 'Druga')"));
        m_bookB = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        m_zakup = Q("SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Zakup'").toInt();
        m_dar = Q("SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Dar'").toInt();
        m_lost = Q("SELECT RUB_ID FROM RODZ_UB WHERE RUB_TEKST = 'Zagubienie'").toInt();
        m_worn = Q("SELECT RUB_ID FROM RODZ_UB WHERE RUB_TEKST = 'Zaczytanie'").toInt();
        // Page 1 of the main book: ten copies of 60 old złoty (0,01 each, 0,06 as a sum), 150 old złoty
        // (half a grosz over), 12 345 old złoty (1,2345 zł), copies whose date and currency disagree, one
        // without an entry date, and new złoty.
        for (int n = 1; n <= 10; ++n)
            Copy(main, n, "60", "0", "1990-03-03", m_zakup);
        Copy(main, 11, "150", "0", "1993-01-01", m_zakup);
        Copy(main, 12, "12345", "0", "1992-02-02", m_dar);
        Copy(main, 13, "350", "0", "1996-06-06", m_dar);       // old złoty entered after 1994
        Copy(main, 14, "7.00", "1", "1993-03-03", m_dar);      // new złoty entered in 1993
        Copy(main, 15, "12.50", "1", "NULL");                  // no entry date, no way
        Copy(main, 16, "250", "NULL", "1991-01-01", m_zakup);  // kind never recorded: old złoty
        for (int n = 17; n <= 24; ++n)
            Copy(main, n, "2.00", "1", "2001-01-01", m_zakup);
        // Withdrawals 1..4: with a kind, two without one, with another kind.
        Copy(main, 25, "250", "0", "1990-01-01", m_zakup, Withdrawal(1, m_lost));
        Copy(main, 26, "10.00", "1", "2003-01-01", m_dar, Withdrawal(2, 0));
        Copy(main, 27, "150", "0", "1990-01-01", 0, Withdrawal(3, 0));
        Copy(main, 28, "5.55", "1", "2003-01-01", m_dar, Withdrawal(4, m_worn));
        Copy(main, 29, "NULL", "1", "2004-01-01", m_dar);      // no price
        // Book B: old-złoty prices ending in 50.
        Copy(m_bookB, 1, "150", "0", "1990-01-01", m_zakup);
        Copy(m_bookB, 2, "150", "0", "1990-01-01", m_zakup);
        Copy(m_bookB, 3, "50", "0", "1990-01-01", m_zakup);
        Copy(m_bookB, 4, "3.00", "1", "2001-01-01", m_zakup);
    }

    // A stocktaking of both books with shortages of every kind of price.
    int Stocktaking()
    {
        Stocktaking::StartRequest r;
        r.startDate = QStringLiteral("2026-12-01");
        r.books = {MainBook(), m_bookB};
        if (!Stocktaking::Start(Conn(), r).Started())
            return 0;
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        // Main book: 11 (150 old) and 16 (250, no kind) relative, 12 (12 345 old) absolute, 13 relative,
        // the rest found; book B: 1 and 3 relative, 2 absolute.
        if (!m_db->exec(QString("UPDATE HOLDINGCHECKENTRY SET status = 3 WHERE holdingcheckid = %1 AND status = 1;"
                                "UPDATE HOLDINGCHECKENTRY SET status = 1 WHERE holdingcheckid = %1 AND ((inventorybookid = %2 "
                                "AND inventorynumber IN (11, 13, 16)) OR (inventorybookid = %3 AND inventorynumber IN (1, 3)));"
                                "UPDATE HOLDINGCHECKENTRY SET status = 2 WHERE holdingcheckid = %1 AND ((inventorybookid = %2 "
                                "AND inventorynumber = 12) OR (inventorybookid = %3 AND inventorynumber = 2))")
                            .arg(QString::number(id), QString::number(MainBook()), QString::number(m_bookB))))
            return 0;
        return id;
    }

    // Statistics: readers of class SP1 1a, one without a class, a teacher; loans and visits in
    // January to December 2026 (November before and after the 15th), February (before and after the 14th)
    // and March 2027.
    void StatisticsData()
    {
        QVERIFY(m_db->exec(
            "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES ('Ala', 'X', 'Ala X', '1a', 'SP1', 1), "
            "('Bez', 'Klasy', 'Bez Klasy', NULL, 'SP1', 1), ('Tom', 'X', 'Tom X', 'N', '', 1)"));
        QVERIFY(m_db->exec(
            "WITH r AS (SELECT ID, NAZW FROM uCZYTL), z AS (SELECT min(ZAS_ID) AS b FROM ZASOB WHERE ZAS_KSINW_ID = "
            + QString::number(MainBook()) +
            "), d(n, day, k) AS (VALUES ('Ala', '2026-01-12', 1), ('Ala', '2026-02-03', 2), ('Bez', '2026-03-02', 3), "
            "('Ala', '2026-03-02', 1), ('Tom', '2026-03-20', 2), ('Bez', '2026-04-14', 1), ('Ala', '2026-05-05', 1), "
            "('Ala', '2026-06-10', 2), ('Bez', '2026-07-01', 1), ('Ala', '2026-08-25', 1), ('Ala', '2026-09-09', 3), "
            "('Tom', '2026-10-10', 1), ('Ala', '2026-11-05', 2), ('Ala', '2026-11-20', 1), ('Ala', '2026-12-01', 1), ('Bez', '2027-02-10', 1), "
            "('Bez', '2027-02-20', 1), ('Ala', '2027-03-03', 5), ('Bez', '2027-03-04', 2)) "
            "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) SELECT r.ID, z.b, d.day::date FROM d JOIN r ON r.NAZW = d.n "
            "CROSS JOIN z CROSS JOIN generate_series(1, d.k)"));
        QVERIFY(m_db->exec("INSERT INTO uODW (CZ_ID, DT_ODW) SELECT (SELECT min(ID) FROM uCZYTL), d::date FROM unnest(ARRAY["
                           "'2026-01-12', '2026-02-03', '2026-03-02', '2026-03-20', '2026-04-14', '2026-05-05', '2026-06-10', "
                           "'2026-07-01', '2026-08-25', '2026-09-09', '2026-10-10', '2026-11-05', '2026-11-20', '2026-12-01', '2027-02-10', "
                           "'2027-02-20', '2027-03-03', '2027-03-04']) d"));
        QVERIFY(m_db->exec("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('2026-03-02', 7), ('2026-03-20', 3), ('2027-03-03', 40)"));
    }

    static int Column(const CVEYStatGrid& g, const QString& title)
    {
        for (int c = 0; c < g.GetColCount(); ++c)
            if (g.GetText(c, 0) == title)
                return c;
        return -1;
    }
    static int Row(const CVEYStatGrid& g, const QString& label)
    {
        for (int r = 1; r < g.GetRowCount(); ++r)
            if (g.GetText(0, r) == label)
                return r;
        return -1;
    }

private slots:
    // The inventory book: the final total of the book printed whole is the total printed from page 2
    // with the carry-over its print dialog computes (through the dialog's amount field), and both are the
    // copies' values; the carried amount is the first page's copies.
    void inventoryBook()
    {
        const QString all = SumText(QString("SELECT sum(%1) FROM ZASOB WHERE ZAS_KSINW_ID = %2").arg(kCopyValue, QString::number(MainBook())));
        const QString page1 =
            SumText(QString("SELECT sum(%1) FROM ZASOB WHERE ZAS_KSINW_ID = %2 AND ZAS_NRI < 21").arg(kCopyValue, QString::number(MainBook())));
        InventoryBookPrintRange whole;
        whole.bookId = MainBook();
        whole.bookName = "Główna";
        InventoryBookPrintout::NumbersToPrint(1, 29, true, whole.first, whole.last);
        CVEYPrinter printer;
        InventoryBookPrintout::Result wholeResult;
        QVERIFY(InventoryBookPrintout::Build(printer, Conn(), whole, &wholeResult));

        TestMessageBoxes boxes;
        CInventoryBookPrintDlg dlg(nullptr, Conn());
        dlg.show();
        dlg.Numbers()->fromEdit()->setText("21");
        QVERIFY(dlg.Numbers()->CommitFrom());
        dlg.RecountAmountButton()->click();
        dlg.accept();
        const InventoryBookPrintRange fromPage2 = dlg.Range();
        QCOMPARE(fromPage2.first, 21);
        InventoryBookPrintout::Result part;
        QVERIFY(InventoryBookPrintout::Build(printer, Conn(), fromPage2, &part));
        const QStringList got{dlg.AmountEdit()->text(), Shown(wholeResult.finalSum), Shown(part.finalSum)};
        QCOMPARE(got, (QStringList{QString(page1).replace('.', ','), all, all}));
        QCOMPARE(boxes.count(), 0);
    }

    // The list of acquisitions values its copies one by one, as the inventory book does.
    void acquisitions()
    {
        AcquisitionsParams params;
        params.bookId = MainBook();
        params.fromNumber = 1;
        params.toNumber = 29;
        CVEYPrinter printer;
        AcquisitionsTotals t;
        QVERIFY(CAcquisitionsPrintout::Build(printer, Conn(), params, &t));
        const QString range = QString(" FROM ZASOB WHERE ZAS_KSINW_ID = %1").arg(MainBook());
        QCOMPARE(QString::number(t.count), Q("SELECT count(*)" + range));
        QCOMPARE(Shown(t.sumPln), SumText("SELECT sum(ZKS_CENA)" + range + " AND NOT " + kOld));
        QCOMPARE(Shown(t.sumPlz), SumText("SELECT sum(ZKS_CENA)" + range + " AND " + kOld));
        QCOMPARE(Shown(t.totalPln), SumText(QString("SELECT sum(%1)").arg(kCopyValue) + range));
    }

    // The register of withdrawals, withdrawals without a kind included.
    void withdrawalsRegister()
    {
        WithdrawalsPrintOptions o;
        o.bookId = MainBook();
        o.bookName = "Główna";
        o.from = 1;
        o.to = 4;
        o.firstOrdinal = 1;
        CVEYPrinter printer;
        WithdrawalsPrintout::Result r;
        QVERIFY(WithdrawalsPrintout::Build(printer, Conn(), o, &r));
        const QString withdrawn = " FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID";
        QCOMPARE(QString::number(r.rows), Q("SELECT count(*)" + withdrawn));
        QCOMPARE(Shown(r.pln), SumText("SELECT sum(ZKS_CENA)" + withdrawn + " WHERE NOT " + kOld));
        QCOMPARE(Shown(r.plz), SumText("SELECT sum(ZKS_CENA)" + withdrawn + " WHERE " + kOld));
        QCOMPARE(Shown(r.total), SumText(QString("SELECT sum(%1)").arg(kCopyValue) + withdrawn));
    }

    // The collection value report: every book copy counted by its currency, whatever its entry date;
    // its values in złoty copy by copy; withdrawals without a kind in the table by kind.
    void valueReport()
    {
        const QString books = " FROM ZASOB WHERE ZAS_TYP = 0";
        const QString oldIn = books + " AND " + kOld + " AND ZKS_UB_ID IS NULL";
        const QString oldOut = books + " AND " + kOld + " AND ZKS_UB_ID IS NOT NULL";
        const QString newIn = books + " AND NOT " + kOld + " AND ZKS_UB_ID IS NULL";
        const QString newOut = books + " AND NOT " + kOld + " AND ZKS_UB_ID IS NOT NULL";
        const QString value = QString("SELECT sum(%1)").arg(kCopyValue);
        CollectionValueReport r(Conn(), CollectionReportRange());
        r.Compute();
        QVERIFY(!r.ReadFailed());
        // The row of a label, its cells trimmed.
        const auto row = [](const CollectionReportTable& t, const QString& label) {
            for (QStringList cells : t.rows) {
                for (QString& c : cells)
                    c = c.trimmed();
                if (cells.value(0) == label)
                    return cells;
            }
            return QStringList();
        };
        const QString count = "SELECT count(*)";
        QCOMPARE(row(r.m_copies, "Do 31.12.1994"), (QStringList{"Do 31.12.1994", Q(count + oldIn), Q(count + oldOut), Q(count + books + " AND " + kOld)}));
        QCOMPARE(row(r.m_copies, "Od  1.01.1995"), (QStringList{"Od  1.01.1995", Q(count + newIn), Q(count + newOut), Q(count + books + " AND NOT " + kOld)}));
        QCOMPARE(row(r.m_copies, "Razem"), (QStringList{"Razem", Q(count + books + " AND ZKS_UB_ID IS NULL"),
                                                  Q(count + books + " AND ZKS_UB_ID IS NOT NULL"), Q(count + books)}));
        const QString sum = "SELECT sum(ZKS_CENA)";
        QCOMPARE(row(r.m_values, "Do 31.12.1994"), (QStringList{"Do 31.12.1994", SumComma(sum + oldIn), SumComma(sum + oldOut),
                                                  SumComma(sum + books + " AND " + kOld)}));
        QCOMPARE(row(r.m_values, "Razem (nowe zł)"), (QStringList{"Razem (nowe zł)", SumComma(value + books + " AND ZKS_UB_ID IS NULL"),
                                                  SumComma(value + books + " AND ZKS_UB_ID IS NOT NULL"), SumComma(value + books)}));
        // A table by way or kind as shown ("name|copies|value" a row) and as the SQL gives it: each row's
        // copies and value, the row without a key, and the total over all (from).
        const auto grouped = [&](const CollectionReportTable& t, const QString& from, const QString& noKey, const QString& key,
                                 const QString& names) {
            QPair<QStringList, QStringList> shownAndSql;
            for (const QStringList& cells : t.rows) {
                const QString name = cells.value(0);
                const QString condition = name == "RAZEM" ? from
                                          : name == noKey ? from + QString(" AND %1 IS NULL").arg(key)
                                                          : from + QString(" AND %1 = (%2 '%3')").arg(key, names, name);
                shownAndSql.first << QStringList{name, cells.value(1), cells.value(3).trimmed()}.join('|');
                shownAndSql.second << QStringList{name, Q(count + condition), SumComma(value + condition)}.join('|');
            }
            return shownAndSql;
        };
        const auto ways = grouped(r.m_byWay, books, "\"bez sposobu\"", "ZKS_SPN_ID", "SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST =");
        QCOMPARE(ways.first, ways.second);

        // Withdrawals mode: by kind, the withdrawals without a kind in a row of their own and in the total.
        CollectionReportRange withdrawals;
        withdrawals.withdrawalsMode = 1;
        CollectionValueReport w(Conn(), withdrawals);
        w.Compute();
        QVERIFY(!w.ReadFailed());
        const QString out = " FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID WHERE ZAS_TYP = 0";
        QCOMPARE(row(w.m_values, "Razem (nowe zł)"), (QStringList{"Razem (nowe zł)", SumComma(value + out)}));
        const auto kinds = grouped(w.m_byWay, out, "\"bez rodzaju\"", "UB_RUB_ID", "SELECT RUB_ID FROM RODZ_UB WHERE RUB_TEKST =");
        QCOMPARE(kinds.first, kinds.second);
        QVERIFY2(kinds.first.first().startsWith("\"bez rodzaju\"|"), qPrintable(kinds.first.join(' ')));
    }

    // A stocktaking: the lists (each book and the whole report), the control protocol and the
    // information dialog give the value of one set of entries alike, and the book lines add up to the
    // report's total.
    void stocktaking()
    {
        const int id = Stocktaking();
        QVERIFY(id > 0);
        CVEYPrinter printer;
        StocktakingPrintOptions o;
        o.bookSummary = true;
        ListResult list;
        QVERIFY(BuildList(printer, Conn(), id, ReportShortages, o, &list));
        ProtocolResult protocol;
        QVERIFY(BuildProtocol(printer, Conn(), id, StocktakingPrintOptions(), &protocol));
        QCOMPARE(protocol.books.size(), 2);
        std::decay_t<decltype(list.report.value[1])> booksValue = 0;
        const QString entries = QString(" FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1").arg(id);
        for (int i = 0; i < 2; ++i) {
            const int book = i == 0 ? MainBook() : m_bookB;
            const QString scope = entries + QString(" AND inventorybookid = %1").arg(book);
            const QString toFind = SumText(QString("SELECT sum(%1)").arg(kEntryValue) + scope + " AND status IN (1, 2)");
            const QString absolute = SumText(QString("SELECT sum(%1)").arg(kEntryValue) + scope + " AND status = 2");
            const StatusSums& sums = list.byBook[book];
            const CHoldingCheckInfoDlg::Totals info = CHoldingCheckInfoDlg::GetBookTotals(Conn(), id, book, 5);
            const CHoldingCheckInfoDlg::Totals infoAbsolute = CHoldingCheckInfoDlg::GetBookTotals(Conn(), id, book, 7);
            QVERIFY(info.read && infoAbsolute.read);
            // As shown and printed: the one amount text, with the decimal comma.
            const QStringList got{Money::Text(sums.value[1] + sums.value[2]), protocol.books.at(i).missingValue,
                                  Money::Text(info.value), Money::Text(sums.value[2]), protocol.books.at(i).missingAgainValue,
                                  Money::Text(infoAbsolute.value)};
            const QString toFindShown = QString(toFind).replace('.', ','), absoluteShown = QString(absolute).replace('.', ',');
            QCOMPARE(got, (QStringList{toFindShown, toFindShown, toFindShown, absoluteShown, absoluteShown, absoluteShown}));
            QCOMPARE(Shown(sums.plz[1] + sums.plz[2]), SumText("SELECT sum(price)" + scope + " AND status IN (1, 2) AND "
                                                                   "COALESCE(NULLIF(currency, ''), '0')::int = 0"));
            QCOMPARE(Shown(info.old), Shown(sums.plz[1] + sums.plz[2]));
            booksValue += sums.value[1] + sums.value[2];
        }
        const QString all = SumText(QString("SELECT sum(%1)").arg(kEntryValue) + entries + " AND status IN (1, 2)");
        QCOMPARE((QStringList{Shown(booksValue), Shown(list.report.value[1] + list.report.value[2]),
                              protocol.total.missingValue}),
                 (QStringList{all, all, QString(all).replace('.', ',')}));
    }

    // The statistics of periods starting in March, on 1 January and in mid-November, of twelve months from
    // the 15th and of 366 days: every month cell counts the days of the period in its calendar month and no
    // other, a month that is not one whole month of the period is marked as a part of a month, and the days
    // of a period longer than twelve months after its twelfth month count in the year and in no month; the
    // reader without a class is in "Uczniowie" and "Razem".
    void statistics_data()
    {
        QTest::addColumn<QStringList>("dates"); // year start, second term, year end
        QTest::newRow("March to October") << QStringList{"2026-03-01", "2026-06-01", "2026-10-31"};
        QTest::newRow("calendar year") << QStringList{"2026-01-01", "2026-09-01", "2026-12-31"};
        QTest::newRow("mid-November to mid-February") << QStringList{"2026-11-15", "2027-01-01", "2027-02-14"};
        QTest::newRow("twelve months from 15 March") << QStringList{"2026-03-15", "2026-09-01", "2027-03-14"};
        QTest::newRow("366 days from 15 March") << QStringList{"2026-03-15", "2026-09-01", "2027-03-15"};
    }
    void statistics()
    {
        QFETCH(QStringList, dates);
        StatisticsData();
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        m_settings.m_nSchoolYearScheme = 0;
        m_settings.m_strYearStart = dates[0];
        m_settings.m_strTerm2Start = dates[1];
        m_settings.m_strTerm3Start = dates[1];
        m_settings.m_strYearEnd = dates[2];
        VeyApp().m_settings = &m_settings;
        TestMessageBoxes boxes;
        CStatsData d;
        QVERIFY(d.LoadVisitMonths());
        // Every period of the table has visits: the month loops below check something.
        QVERIFY(!d.m_months.isEmpty());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        const QString loans = " FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID JOIN uCZYTL c ON c.ID = s.CZ_ID WHERE ";
        const auto month = [](int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); };
        const int startMonth = dates[0].mid(5, 2).toInt();
        const int startYear = dates[0].left(4).toInt();
        // A month of the period is the calendar month of that number among the twelve from the start's.
        const auto yearMonth = [&](int m) { return QString::number(m >= startMonth ? startYear : startYear + 1) + '-' + month(m); };
        // The first month after the twelve.
        const QString thirteenth = QString::number(startYear + 1) + '-' + month(startMonth);
        // The condition of a month of the period on a date column: its days in the period.
        const auto inMonth = [&](const QString& column, int m) {
            return QString("%1 BETWEEN '%2' AND '%3' AND substr(%1::text, 1, 7) = '%4'").arg(column, dates[0], dates[2], yearMonth(m));
        };
        // Whether the period's days of a month are not its whole calendar month (none are none).
        const auto part = [&](int m) {
            return Q(QString("SELECT CASE WHEN count(*) > 0 AND count(*) <> max(extract(day FROM date_trunc('month', d) + "
                             "interval '1 month - 1 day')) THEN 'part' ELSE 'whole' END "
                             "FROM generate_series('%1'::date, '%2'::date, interval '1 day') d WHERE to_char(d, 'YYYY-MM') = '%3'")
                         .arg(dates[0], dates[2], yearMonth(m))) == "part";
        };
        const auto label = [&](const QString& text, int m) { return part(m) ? text + " (cz.)" : text; };
        // The month list: the months of the period with a visit on one of their days in the period.
        QStringList listed;
        for (int m : d.m_months)
            listed << month(m);
        QCOMPARE(listed.join(','), Q(QString("SELECT string_agg(substr(ym, 6, 2), ',' ORDER BY ym) FROM (SELECT DISTINCT "
                                             "substr(DT_ODW::text, 1, 7) AS ym FROM uODW WHERE DT_ODW BETWEEN '%1' AND '%2' AND "
                                             "substr(DT_ODW::text, 1, 7) < '%3') x")
                                         .arg(dates[0], dates[2], thirteenth)));

        // The term statistics: each month column's pupils, teachers and total; the year's total; the month
        // columns together hold every loan of the period's twelve months.
        QVERIFY(t.BuildTermStatistics());
        const int pupils = Row(grid, "Uczniowie"), teachers = Row(grid, "Nauczyciele"), total = Row(grid, "Razem");
        QVERIFY(pupils > 0 && teachers > 0 && total > 0);
        int monthsTotal = 0;
        for (int m : d.m_months) {
            const int c = Column(grid, label(month(m), m));
            QVERIFY2(c > 0, qPrintable(label(month(m), m)));
            const QString in = inMonth("s.DT_WYP", m);
            const QStringList got{month(m), QString::number(grid.GetInt(c, pupils)), QString::number(grid.GetInt(c, teachers)),
                                  QString::number(grid.GetInt(c, total))};
            QCOMPARE(got, (QStringList{month(m), Q("SELECT count(*)" + loans + in + " AND COALESCE(c.KLASA, '') <> 'N'"),
                                       Q("SELECT count(*)" + loans + in + " AND c.KLASA = 'N'"), Q("SELECT count(*)" + loans + in)}));
            monthsTotal += grid.GetInt(c, total);
        }
        const QString period = QString("s.DT_WYP BETWEEN '%1' AND '%2'").arg(dates[0], dates[2]);
        QCOMPARE(QString::number(grid.GetInt(Column(grid, "R.S. Suma"), total)), Q("SELECT count(*)" + loans + period));
        QCOMPARE(QString::number(grid.GetInt(Column(grid, "R.S. Suma"), pupils)),
                 Q("SELECT count(*)" + loans + period + " AND COALESCE(c.KLASA, '') <> 'N'"));
        QCOMPARE(QString::number(monthsTotal), Q("SELECT count(*)" + loans + period + QString(" AND substr(s.DT_WYP::text, 1, 7) < '%1'").arg(thirteenth)));

        // The synthetic table: twelve months from the start's month, each its period's days of the month;
        // "Razem" is the whole period's, as the year of the term table (also the days of a thirteenth month,
        // which no row holds).
        QVERIFY(t.BuildSynthetic());
        QCOMPARE(grid.GetRowCount(), 14);
        for (int r = 1; r <= 12; ++r) {
            const int m = (startMonth - 1 + r - 1) % 12 + 1;
            QCOMPARE((QStringList{grid.GetText(0, r), QString::number(grid.GetInt(1, r)), QString::number(grid.GetInt(2, r)),
                                  QString::number(grid.GetInt(4, r))}),
                     (QStringList{label(ToRoman(m), m), Q("SELECT count(*) FROM uODW WHERE " + inMonth("DT_ODW", m)),
                                  Q("SELECT count(*)" + loans + inMonth("s.DT_WYP", m) + " AND z.ZAS_TYP = 0"),
                                  Q("SELECT COALESCE(sum(ILOSC), 0) FROM uODWCZ WHERE " + inMonth("DT_ODW", m))}));
        }
        QCOMPARE((QStringList{grid.GetText(0, 13), QString::number(grid.GetInt(2, 13))}),
                 (QStringList{"Razem", Q("SELECT count(*)" + loans + period + " AND z.ZAS_TYP = 0")}));

        // Each listed month: the daily table, the reading room, the class averages and a title naming the
        // month, each of the period's days in the month.
        t.FillPeriodList(true);
        for (int m : d.m_months) {
            t.m_periodIndex = int(t.m_periodEntries.indexOf(label(ToRoman(m), m)));
            QVERIFY2(t.m_periodIndex >= 0, qPrintable(label(ToRoman(m), m)));
            QVERIFY(t.BuildDaily());
            QStringList days;
            for (int c = 4; c < grid.GetColCount(); ++c)
                days << grid.GetText(c, 0);
            QCOMPARE(days.join(','), Q(QString("SELECT string_agg(substr(day, 9, 2), ',' ORDER BY day) FROM (SELECT DISTINCT "
                                               "DT_ODW::text AS day FROM uODW WHERE %1) x")
                                           .arg(inMonth("DT_ODW", m))));
            QCOMPARE(QString::number(grid.GetInt(1, Row(grid, "Razem"))),
                     Q(QString("SELECT count(*)%1%2 AND s.DT_WYP IN (SELECT DT_ODW FROM uODW)").arg(loans, inMonth("s.DT_WYP", m))));
            QVERIFY(t.BuildReadingRoomVisits());
            QCOMPARE(QString::number(grid.GetInt(1, grid.GetRowCount() - 1)),
                     Q(QString("SELECT COALESCE(sum(ILOSC), 0) FROM uODWCZ WHERE %1").arg(inMonth("DT_ODW", m))));
            QVERIFY(t.BuildClassAverages(false));
            int sum = 0;
            for (int r = 1; r < grid.GetRowCount(); ++r)
                sum += grid.GetInt(1, r);
            QCOMPARE(QString::number(sum), Q("SELECT count(*)" + loans + inMonth("s.DT_WYP", m)));
            const QString name = label(ToRoman(m) + ' ' + yearMonth(m).left(4), m);
            QVERIFY2(grid.m_Title.endsWith(" w " + name), qPrintable(grid.m_Title));
        }
        QCOMPARE(boxes.count(), 0);
        VeyApp().m_settings = nullptr;
        VeyApp().m_mainConnection.Close();
    }
};

QTEST_MAIN(TestOfficialFigures)
#include "tst_official_figures.moc"
