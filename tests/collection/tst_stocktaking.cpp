// The stocktaking in the database: start (statuses of the entries, refusals, long scopes, a failed start
// keeping nothing), marking by inventory number and barcode, reopening, deleting, closing, the old
// storage's close (its shortages, its error number, two closing at once), and two workstations starting at
// the same moment.

#include "CollectionTestCase.h"

#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "collection/WithdrawalRegister.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYPrinter.h"

#include <thread>

using namespace Stocktaking;

class TestStocktaking : public CollectionTestCase {
    Q_OBJECT

    int m_bookA = 0;
    int m_bookB = 0;

    QString Q(const QString& sql) { return m_db->scalar(sql); }
    QString Entries(int id)
    {
        return Q(QStringLiteral("SELECT string_agg(k.KSINW_WYR_LIT || e.inventorynumber || ':' || e.status, ',' "
                                "ORDER BY k.KSINW_NUM, e.inventorynumber) FROM HOLDINGCHECKENTRY e "
                                "JOIN KSIEGA_INW k ON k.KSINW_ID = e.inventorybookid WHERE e.holdingcheckid = %1")
                     .arg(id));
    }
    StartRequest All()
    {
        StartRequest r;
        r.startDate = QStringLiteral("2026-12-01");
        r.note = QStringLiteral("Początek");
        r.books = {m_bookA, m_bookB};
        return r;
    }
    int StartAll()
    {
        const StartOutcome o = Start(Conn(), All());
        if (!o.Started())
            return 0;
        return Q(QStringLiteral("SELECT max(id) FROM HOLDINGCHECK")).toInt();
    }

protected:
    // Book A (main, no letter mark): copies 1..4, 2 on loan, 3 withdrawn. Book B (mark "B"): copies 1, 2,
    // 7. Barcodes: A1 "1001", A4 "7", B1 "2001", B2 "2002"; B7 has none.
    void Prepare() override
    {
        m_bookA = MainBook();
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga')"));
        m_bookB = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        QVERIFY(m_bookA > 0 && m_bookB > 0);
        AddCopies(m_bookA, 1, 4, "12.50");
        AddCopies(m_bookB, 101, 102, "3.00", 0);
        AddCopies(m_bookB, 107, 107, "150000", 0);
        QVERIFY(m_db->exec(QStringLiteral(
            "UPDATE ZASOB SET ZAS_NRI = ZAS_NRI - 100 WHERE ZAS_KSINW_ID = %1;"
            "UPDATE ZASOB SET ZAS_BARCOD = CASE ZAS_NRI WHEN 1 THEN '1001' WHEN 4 THEN '7' END WHERE ZAS_KSINW_ID = %2;"
            "UPDATE ZASOB SET ZAS_BARCOD = CASE ZAS_NRI WHEN 1 THEN '2001' WHEN 2 THEN '2002' END WHERE ZAS_KSINW_ID = %1;"
            "INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (NULL, 5, '2025-01-01');"
            "UPDATE ZASOB SET ZAS_STATUS = 1, ZKS_UB_ID = (SELECT max(UB_ID) FROM UBYTEK) WHERE ZAS_KSINW_ID = %2 AND ZAS_NRI = 3;"
            "INSERT INTO uCZYTL (NAZIM) VALUES ('Nowak Anna');"
            "INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) SELECT (SELECT max(ID) FROM uCZYTL), ZAS_ID, '2026-11-01', "
            "'2026-11-30' FROM ZASOB WHERE ZAS_KSINW_ID = %2 AND ZAS_NRI = 2")
                               .arg(QString::number(m_bookB), QString::number(m_bookA))));
    }

    // An old-storage stocktaking (12) of both books, open, with the copies A1, A4 and B1 not found yet.
    // The latest earlier one of book A (10, of both books) did not find A1 either, nor B1; the latest
    // earlier one of book B (11) found everything.
    void PrepareLegacy()
    {
        QVERIFY(m_db->exec(QStringLiteral(
            "INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES "
            "(10, '2020-01-01', '%1, %2', 0), (11, '2022-01-01', '%2', 0), (12, '2026-12-01', '%1,%2', 2);"
            "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT 10, ZAS_ID, 1 FROM ZASOB "
            "WHERE (ZAS_KSINW_ID = %1 AND ZAS_NRI = 1) OR (ZAS_KSINW_ID = %2 AND ZAS_NRI = 1);"
            "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT 12, ZAS_ID, 0 FROM ZASOB "
            "WHERE (ZAS_KSINW_ID = %1 AND ZAS_NRI IN (1, 4)) OR (ZAS_KSINW_ID = %2 AND ZAS_NRI = 1);"
            "UPDATE PARAM SET PAR_INT = 12 WHERE PAR_ID = 14")
                               .arg(QString::number(m_bookA), QString::number(m_bookB))));
    }
    QString LegacyEntries()
    {
        return Q("SELECT string_agg(k.KSINW_WYR_LIT || z.ZAS_NRI || ':' || s.SK_UB, ',' ORDER BY k.KSINW_NUM, z.ZAS_NRI) "
                 "FROM SKONTRUM s JOIN ZASOB z ON z.ZAS_ID = s.SK_ZAS_ID JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID "
                 "WHERE s.SK_SKI_ID = 12");
    }

private slots:
    void startFreezesTheExpectedList()
    {
        const int id = StartAll();
        QVERIFY(id > 0);
        QCOMPARE(Entries(id), QStringLiteral("1:1,2:5,3:4,4:1,B1:1,B2:1,B7:1"));
        QCOMPARE(Q("SELECT par_int || ' ' || par_chr FROM PARAM WHERE PAR_ID = 14"), QString::number(id) + " aktualne skontrum");
        QCOMPARE(Q(QString("SELECT number || ' ' || startdate || ' ' || startnote || ' ' || status FROM HOLDINGCHECK WHERE id = %1").arg(id)),
                 QStringLiteral("1 2026-12-01 Początek 0"));
        QCOMPARE(Q(QString("SELECT string_agg(lastinventorynumber || '/' || lastlossnumber, ',' ORDER BY inventorybookid) "
                           "FROM HOLDINGCHECKINVBOOK WHERE holdingcheckid = %1").arg(id)),
                 m_bookA < m_bookB ? QStringLiteral("4/5,7/0") : QStringLiteral("7/0,4/5"));
        // Every way of acquisition and the row without one.
        QCOMPARE(Q(QString("SELECT count(*) || '/' || count(wayacquisitionid) FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1").arg(id)),
                 QStringLiteral("3/2"));
        // A copy added after the start is not in the list.
        AddCopies(m_bookA, 5, 5);
        QCOMPARE(Q(QString("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1").arg(id)), QStringLiteral("7"));
        QCOMPARE(FindActiveStocktaking(Conn()).id, id);
    }

    // The scope of ways: the copies without a way of acquisition are in it exactly when "Bez sposobu
    // nabycia" is (the start dialog sends its id 0 with the flag), in either storage. A1 and B1 are bought,
    // A4 a gift, the others have no way.
    void startTakesInTheCopiesWithoutAWay_data()
    {
        QTest::addColumn<QStringList>("ways");
        QTest::addColumn<bool>("withoutWay");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("legacyEntries");
        QTest::newRow("without a way and Zakup") << QStringList{"0", "Zakup"} << true << "1:1,2:5,3:4,B1:1,B2:1,B7:1"
                                                 << "1:0,B1:0,B2:0,B7:0";
        QTest::newRow("only without a way") << QStringList{"0"} << true << "2:5,3:4,B2:1,B7:1" << "B2:0,B7:0";
        QTest::newRow("Zakup alone") << QStringList{"Zakup"} << false << "1:1,B1:1" << "1:0,B1:0";
        QTest::newRow("every way") << QStringList() << true << "1:1,2:5,3:4,4:1,B1:1,B2:1,B7:1" << "1:0,4:0,B1:0,B2:0,B7:0";
    }
    void startTakesInTheCopiesWithoutAWay()
    {
        QFETCH(QStringList, ways);
        QFETCH(bool, withoutWay);
        QFETCH(QString, entries);
        QFETCH(QString, legacyEntries);
        QVERIFY(m_db->exec(QStringLiteral(
            "UPDATE ZASOB SET ZKS_SPN_ID = (SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Zakup') WHERE ZAS_NRI = 1;"
            "UPDATE ZASOB SET ZKS_SPN_ID = (SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Dar') WHERE ZAS_NRI = 4")));
        StartRequest r = All();
        for (const QString& w : ways)
            r.ways << (w == "0" ? 0 : Q("SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = '" + w + "'").toInt());
        r.withoutWay = withoutWay;
        QVERIFY(Start(Conn(), r).Started());
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        QCOMPARE(Entries(id), entries);
        QCOMPARE(Q(QString("SELECT count(*) - count(wayacquisitionid) FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1").arg(id)),
                 withoutWay ? QStringLiteral("1") : QStringLiteral("0"));

        // The old storage's start, given the same list of ways.
        QVERIFY(m_db->exec("UPDATE HOLDINGCHECK SET status = 1; UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14; "
                           "SELECT setval(pg_get_serial_sequence('skontrum_info', 'ski_id'), 11)"));
        QCOMPARE(Q(QString("SELECT res FROM vey_skontrum_init('2026-12-02', '', '%1', '%2')").arg(JoinIds(r.books), JoinIds(r.ways))),
                 QStringLiteral("0"));
        QCOMPARE(LegacyEntries(), legacyEntries);
    }

    void startRefusalsAndFailures()
    {
        // Nothing in the book list: the start fails inside, keeps nothing and is not taken for a success.
        StartRequest none = All();
        none.books.clear();
        const StartOutcome failed = Start(Conn(), none);
        QCOMPARE(failed.res, 9);
        QVERIFY(!failed.Started());
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QStringLiteral("0"));
        QCOMPARE(Q("SELECT par_int FROM PARAM WHERE PAR_ID = 14"), QStringLiteral("0"));

        // A scope far longer than a hundred characters: sixty books.
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) SELECT 'X' || n, 'Księga ' || n FROM generate_series(1, 60) n"));
        StartRequest many = All();
        QList<int> ids;
        QVERIFY(Sql::Ints(Conn(), "SELECT KSINW_ID FROM KSIEGA_INW ORDER BY KSINW_NUM", ids));
        many.books = ids;
        many.ways = {Q("SELECT min(SPN_ID) FROM SPOS_NAB").toInt()};
        many.withoutWay = false;
        QVERIFY(JoinIds(ids).size() > 100);
        const StartOutcome started = Start(Conn(), many);
        QVERIFY(started.Started());
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECKINVBOOK"), QString::number(ids.size()));
        // Only copies of the chosen way: none of the fixture's copies has one.
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECKENTRY"), QStringLiteral("0"));

        // One open: a second start is refused and changes nothing.
        const StartOutcome refused = Start(Conn(), All());
        QVERIFY(refused.Refused());
        QCOMPARE(refused.status, 10);
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QStringLiteral("1"));

        // An open stocktaking of the old storage refuses as well.
        QVERIFY(m_db->exec("UPDATE HOLDINGCHECK SET status = 1; UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14;"
                           "INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES ('2010-01-01', '1', 2)"));
        QCOMPARE(Start(Conn(), All()).status, 10);
        const Active legacy = FindActiveStocktaking(Conn());
        QVERIFY(legacy.legacy && legacy.id > 0);
    }

    // A closed stocktaking of the old storage (status 0) is history: none is reported open and a new one
    // starts.
    void closedOldStocktakingLetsANewOneStart()
    {
        QVERIFY(m_db->exec("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES ('2010-01-01', '1', 0)"));
        bool ok = false;
        const Active none = FindActiveStocktaking(Conn(), &ok);
        QVERIFY(ok);
        QCOMPARE(none.id, 0);
        QVERIFY(!none.legacy);
        const int id = StartAll();
        QVERIFY(id > 0);
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK WHERE status = 0"), QStringLiteral("1"));
        const Active active = FindActiveStocktaking(Conn());
        QCOMPARE(active.id, id);
        QVERIFY(!active.legacy);
    }

    // Copies missing already at the last stocktaking (status 2) are still to be found: they count in what
    // is left, with the ones not found yet (status 1), and stop counting once found.
    void copiesMissingBeforeAreLeftToFind()
    {
        const int id = StartAll();
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECKENTRY SET status = 2 WHERE holdingcheckid = %1 AND status = 1 "
                                   "AND inventorybookid = %2").arg(QString::number(id), QString::number(m_bookB))));
        QCOMPARE(RemainingCount(Conn(), id, m_bookB), 3);
        QCOMPARE(RemainingCount(Conn(), id), 5);
        // The library's main book (the first) counts its own copies only.
        QCOMPARE(RemainingCount(Conn(), id, m_bookA), 2);
        QCOMPARE(MarkCode(Conn(), id, "2002", m_bookB, "B"), MarkResult::Marked);
        QCOMPARE(RemainingCount(Conn(), id, m_bookB), 2);
        QCOMPARE(RemainingCount(Conn(), id), 4);
        QCOMPARE(RemainingCount(Conn(), id, m_bookA), 2);
    }

    void markByEachKindOfCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("inBookB");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<bool>("anyBook"); // the mark dialog's barcodes looked up in every book
        const QString start = QStringLiteral("1:1,2:5,3:4,4:1,B1:1,B2:1,B7:1");
        QTest::newRow("inventory number") << "1" << false << int(MarkResult::Marked) << "1:3,2:5,3:4,4:1,B1:1,B2:1,B7:1"
                                          << false;
        QTest::newRow("barcode") << "1001" << false << int(MarkResult::Marked) << "1:3,2:5,3:4,4:1,B1:1,B2:1,B7:1" << false;
        QTest::newRow("number with the book's mark")
            << "7b" << true << int(MarkResult::Marked) << "1:1,2:5,3:4,4:1,B1:1,B2:1,B7:3" << false;
        QTest::newRow("mark in front is no suffix") << "B7" << true << int(MarkResult::Unknown) << start << false;
        QTest::newRow("mark in the middle") << "1B7" << true << int(MarkResult::Unknown) << start << false;
        // "7" is an inventory number of book B and the barcode of A4: the number wins, and A has no 7.
        QTest::newRow("number of another book") << "7" << false << int(MarkResult::NotFound) << start << false;
        QTest::newRow("barcode of another book") << "2001" << false << int(MarkResult::NotFound) << start << false;
        QTest::newRow("barcode of another book, every book")
            << "2001" << false << int(MarkResult::Marked) << "1:1,2:5,3:4,4:1,B1:3,B2:1,B7:1" << true;
        QTest::newRow("on loan") << "2" << false << int(MarkResult::NotSubjectLoaned) << start << false;
        QTest::newRow("withdrawn") << "3" << false << int(MarkResult::NotSubjectWithdrawn) << start << false;
        QTest::newRow("unknown") << "999" << false << int(MarkResult::Unknown) << start << false;
    }
    void markByEachKindOfCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, inBookB);
        QFETCH(int, result);
        QFETCH(QString, entries);
        QFETCH(bool, anyBook);
        const int id = StartAll();
        QVERIFY(id > 0);
        EntryInfo info;
        MarkOptions options;
        options.anyBook = anyBook;
        QCOMPARE(int(MarkCode(Conn(), id, code, inBookB ? m_bookB : m_bookA, inBookB ? "B" : "", &info, options)), result);
        QCOMPARE(Entries(id), entries);
        if (result == int(MarkResult::Marked))
            QVERIFY(info.description.startsWith(QStringLiteral("Nr inwentarzowy: ")));
    }

    // A barcode label moved to another copy during the stocktaking: the copy that holds it now is the
    // one scanned. A1 had "1001" at the start; then A1 got "9001" and A4 (a shortage) got "1001".
    // A label taken off a copy with none put on another still names the copy that had it at the start.
    void movedBarcodeMarksItsCopyNow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("anyBook");
        QTest::addColumn<QString>("entries");
        QTest::newRow("label of A1 now on A4") << "1001" << false << "1:1,2:5,3:4,4:3,B1:1,B2:1,B7:1";
        QTest::newRow("label of A1 now on A4, every book") << "1001" << true << "1:1,2:5,3:4,4:3,B1:1,B2:1,B7:1";
        QTest::newRow("new label of A1") << "9001" << false << "1:3,2:5,3:4,4:1,B1:1,B2:1,B7:1";
        QTest::newRow("label of B2 taken off") << "2002" << true << "1:1,2:5,3:4,4:1,B1:1,B2:3,B7:1";
    }
    void movedBarcodeMarksItsCopyNow()
    {
        QFETCH(QString, code);
        QFETCH(bool, anyBook);
        const int id = StartAll();
        QVERIFY(id > 0);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_BARCOD = NULL WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI IN (1, 4);"
                                   "UPDATE ZASOB SET ZAS_BARCOD = '9001' WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 1;"
                                   "UPDATE ZASOB SET ZAS_BARCOD = '1001' WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 4;"
                                   "UPDATE ZASOB SET ZAS_BARCOD = NULL WHERE ZAS_KSINW_ID = %2 AND ZAS_NRI = 2")
                               .arg(QString::number(m_bookA), QString::number(m_bookB))));
        EntryInfo info;
        MarkOptions options;
        options.anyBook = anyBook;
        QCOMPARE(MarkCode(Conn(), id, code, code == "2002" ? m_bookB : m_bookA, code == "2002" ? "B" : "", &info, options),
                 MarkResult::Marked);
        QFETCH(QString, entries);
        QCOMPARE(Entries(id), entries);
    }

    // A copy renumbered or moved to another book while the stocktaking is open keeps its barcode: the
    // barcode marks that copy's entry (A1), whether scanned in the book it was in at the start, in the
    // book it is in now, or in every book; also when its new number was another entry's at the start
    // (A3, withdrawn, renumbered out of the way).
    void renumberedOrMovedCopyIsMarkedByItsBarcode_data()
    {
        QTest::addColumn<QString>("move");   // "renumbered", "onto A3" or "to B"
        QTest::addColumn<QString>("window"); // the book the code is marked in: "A", "B" or "every"
        QTest::newRow("renumbered") << "renumbered" << "A";
        QTest::newRow("renumbered, every book") << "renumbered" << "every";
        QTest::newRow("renumbered onto another entry's number") << "onto A3" << "A";
        QTest::newRow("moved to B, marked in A") << "to B" << "A";
        QTest::newRow("moved to B, marked in B") << "to B" << "B";
        QTest::newRow("moved to B, every book") << "to B" << "every";
    }
    void renumberedOrMovedCopyIsMarkedByItsBarcode()
    {
        QFETCH(QString, move);
        QFETCH(QString, window);
        const int id = StartAll();
        QVERIFY(id > 0);
        const QString a1 = QString("ZAS_KSINW_ID = %1 AND ZAS_NRI = 1").arg(m_bookA);
        if (move == "renumbered")
            QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_NRI = 50 WHERE " + a1));
        if (move == "onto A3")
            QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_NRI = 99 WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 3;"
                                       "UPDATE ZASOB SET ZAS_NRI = 3 WHERE %2").arg(QString::number(m_bookA), a1)));
        if (move == "to B")
            QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_KSINW_ID = %1, ZAS_NRI = 9 WHERE %2").arg(QString::number(m_bookB), a1)));
        EntryInfo info;
        MarkOptions options;
        options.anyBook = window == "every";
        const bool inB = window == "B";
        QCOMPARE(MarkCode(Conn(), id, "1001", inB ? m_bookB : m_bookA, inB ? "B" : "", &info, options), MarkResult::Marked);
        QCOMPARE(info.inventoryNumber, 1);
        QCOMPARE(info.bookId, m_bookA);
        QCOMPARE(Entries(id), QStringLiteral("1:3,2:5,3:4,4:1,B1:1,B2:1,B7:1"));
    }

    // A copy withdrawn while the stocktaking is open is counted once, as the register has it: one still to
    // be found (A1) and one found already (A4) become withdrawn entries, neither a shortage with its value
    // nor a copy on the shelves. The last withdrawal moved back makes its copy what it was before: A4 is
    // found again. A closed stocktaking keeps its entries.
    void withdrawnDuringTheStocktakingCountsOnce()
    {
        const int id = StartAll();
        QVERIFY(id > 0);
        QVERIFY(MarkByInventoryNumber(Conn(), id, 4, m_bookA));
        const auto copy = [&](int number) {
            return Q(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = %2").arg(QString::number(m_bookA), QString::number(number))).toInt();
        };
        const int kind = Q("SELECT min(RUB_ID) FROM RODZ_UB").toInt();
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        QCOMPARE(reg.WithdrawCopy(copy(1), m_bookA, kind, "2026-12-02"), 6);
        QCOMPARE(reg.WithdrawCopy(copy(4), m_bookA, kind, "2026-12-02"), 7);
        QCOMPARE(Entries(id), QStringLiteral("1:4,2:5,3:4,4:4,B1:1,B2:1,B7:1"));
        int count = 0;
        QString value;
        QVERIFY(CountEntries(Conn(), id, m_bookA, 4, count, value));
        QCOMPARE(count, 0);
        QCOMPARE(value, QStringLiteral("0,00"));
        QVERIFY(CountEntries(Conn(), id, m_bookA, 2, count, value));
        QCOMPARE(count, 0);
        QVERIFY(reg.MoveWithdrawalBack(copy(4), Q(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy(4))).toInt(), 7,
                                       m_bookA));
        QCOMPARE(Entries(id), QStringLiteral("1:4,2:5,3:4,4:3,B1:1,B2:1,B7:1"));
        QVERIFY(CloseHoldingCheck(Conn(), id, CloseFields{"2026-12-05", "", "", "", "", "", ""}));
        QCOMPARE(reg.WithdrawCopy(copy(4), m_bookA, kind, "2026-12-06"), 7);
        QCOMPARE(Entries(id), QStringLiteral("1:4,2:5,3:4,4:3,B1:1,B2:1,B7:1"));
        // (The fixture's descriptions have no record text to index again; that box is not this test's.)
        QVERIFY2(boxes.texts().contains("Ubytek został przeniesiony do księgozbioru"), qPrintable(boxes.texts().join('|')));
    }

    // Every state an entry can be in when its copy is withdrawn during the stocktaking comes back when the
    // withdrawal is moved back or given to another copy: a shortage (relative or absolute), a copy found, a
    // copy on loan at the start (returned since). An entry withdrawn before the start becomes what the
    // start makes of a copy in the collection: absolute when the earlier stocktaking named at the start
    // missed it. A copy moved to another book after the start is followed by its own entry.
    void movedBackEntryIsAsBeforeItsWithdrawal()
    {
        const auto copy = [&](int book, int number) {
            return Q(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = %2").arg(QString::number(book), QString::number(number))).toInt();
        };
        const int a1 = copy(m_bookA, 1), a2 = copy(m_bookA, 2), a3 = copy(m_bookA, 3), a4 = copy(m_bookA, 4);
        const int b1 = copy(m_bookB, 1), b2 = copy(m_bookB, 2), b7 = copy(m_bookB, 7);
        const int kind = Q("SELECT min(RUB_ID) FROM RODZ_UB").toInt();
        const auto withdrawal = [&](int c) { return Q(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(c)).toInt(); };
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        // The earlier stocktaking misses A1, B1 and B7; B7 is withdrawn before the next one starts.
        const int earlier = StartAll();
        QVERIFY(earlier > 0);
        QVERIFY(MarkByInventoryNumber(Conn(), earlier, 4, m_bookA) && MarkByInventoryNumber(Conn(), earlier, 2, m_bookB));
        QVERIFY(CloseHoldingCheck(Conn(), earlier, CloseFields{"2026-12-05", "", "", "", "", "", ""}));
        QCOMPARE(reg.WithdrawCopy(b7, m_bookB, kind, "2026-12-06"), 1);
        StartRequest r = All();
        r.lastHoldingCheckId = earlier;
        QVERIFY(Start(Conn(), r).Started());
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        QVERIFY(MarkByInventoryNumber(Conn(), id, 4, m_bookA));
        // A2, on loan at the start, is returned.
        QVERIFY(m_db->exec(QString("DELETE FROM uWYPOZ WHERE WOL_ID = %1").arg(a2)));
        const QString atStart = QStringLiteral("1:2,2:5,3:4,4:3,B1:2,B2:1,B7:4");
        QCOMPARE(Entries(id), atStart);

        // Withdrawn and moved back, one by one: each is withdrawn, then as before.
        const QList<QPair<int, int>> copies{{a1, m_bookA}, {a2, m_bookA}, {a4, m_bookA}, {b1, m_bookB}, {b2, m_bookB}};
        for (const auto& [c, book] : copies) {
            const int number = reg.WithdrawCopy(c, book, kind, "2026-12-07");
            QVERIFY(number > 0);
            QCOMPARE(Q(QString("SELECT status FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1 AND copyid = %2").arg(QString::number(id), QString::number(c))),
                     QStringLiteral("4"));
            QVERIFY(reg.MoveWithdrawalBack(c, withdrawal(c), number, book));
            QCOMPARE(Entries(id), atStart);
        }
        // The control protocol counts them as at the start: in scope, found (A4), on loan (A2), not found (A1,
        // B1, B2) and not found the second time (A1, B1).
        CVEYPrinter printer;
        StocktakingReport::ProtocolResult protocol;
        QVERIFY(StocktakingReport::BuildProtocol(printer, Conn(), id, StocktakingPrintOptions(), &protocol));
        const StocktakingReport::ProtocolRow& total = protocol.total;
        QCOMPARE(QStringList({QString::number(total.subject), QString::number(total.found), QString::number(total.loaned),
                              QString::number(total.missing), QString::number(total.missingAgain)})
                     .join('|'),
                 QStringLiteral("4|1|1|3|2"));
        // Withdrawn before the start: A3 (found in the earlier stocktaking's list as withdrawn) is to be found,
        // B7 (missed by the earlier one) an absolute shortage.
        QVERIFY(reg.MoveWithdrawalBack(a3, withdrawal(a3), 5, m_bookA));
        QVERIFY(reg.MoveWithdrawalBack(b7, withdrawal(b7), 1, m_bookB));
        QCOMPARE(Entries(id), QStringLiteral("1:2,2:5,3:1,4:3,B1:2,B2:1,B7:2"));

        // A found copy's withdrawal given to a shortage: the found copy is found again, the shortage withdrawn;
        // moved back, the shortage is an absolute one again.
        const int n4 = reg.WithdrawCopy(a4, m_bookA, kind, "2026-12-08");
        QVERIFY(reg.ReplaceWithdrawal(a1, 0, withdrawal(a4), a4, 0));
        QCOMPARE(Entries(id), QStringLiteral("1:4,2:5,3:1,4:3,B1:2,B2:1,B7:2"));
        QVERIFY(reg.MoveWithdrawalBack(a1, withdrawal(a1), n4, m_bookA));
        QCOMPARE(Entries(id), QStringLiteral("1:2,2:5,3:1,4:3,B1:2,B2:1,B7:2"));

        // B2 moved into book A as number 9 after the start: its withdrawal and its return follow its own entry.
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_KSINW_ID = %1, ZAS_NRI = 9 WHERE ZAS_ID = %2").arg(QString::number(m_bookA), QString::number(b2))));
        const int n9 = reg.WithdrawCopy(b2, m_bookA, kind, "2026-12-09");
        QCOMPARE(Entries(id), QStringLiteral("1:2,2:5,3:1,4:3,B1:2,B2:4,B7:2"));
        QVERIFY(reg.MoveWithdrawalBack(b2, withdrawal(b2), n9, m_bookA));
        QCOMPARE(Entries(id), QStringLiteral("1:2,2:5,3:1,4:3,B1:2,B2:1,B7:2"));
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE statusbeforewithdrawal IS NOT NULL"), QStringLiteral("0"));
        QVERIFY2(!boxes.anyContains("nie powiodło"), qPrintable(boxes.texts().join('|')));
    }

    void markTwiceAndAfterAClose()
    {
        const int id = StartAll();
        QCOMPARE(MarkCode(Conn(), id, "2002", m_bookB, "B"), MarkResult::Marked);
        QCOMPARE(MarkCode(Conn(), id, "2B", m_bookB, "B"), MarkResult::AlreadyFound);
        QVERIFY(MarkByBarcode(Conn(), id, "1001", 0));
        QCOMPARE(RemainingCount(Conn(), id), 3);
        QCOMPARE(RemainingCount(Conn(), id, m_bookB), 2);

        // Another workstation closes it: this one's marks are refused and change nothing.
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        QVERIFY(CloseHoldingCheck(&other, id, CloseFields{"2026-12-05", "Początek", "", "", "", "", ""}));
        QCOMPARE(MarkCode(Conn(), id, "4", m_bookA, ""), MarkResult::Closed);
        MarkResult r = MarkResult::Marked;
        QVERIFY(!MarkByInventoryNumber(Conn(), id, 1, m_bookB, &r));
        QCOMPARE(r, MarkResult::Closed);
        QCOMPARE(RemainingCount(Conn(), id), 3);
    }

    void closeKeepsTheTextsAndIsOneTransaction()
    {
        const int id = StartAll();
        CloseFields f{"2026-12-09", "Uwagi 'startowe'", "Koniec; DROP TABLE x --", "Anna O'Neil", "Brak", "Zarządzenie", "Załącznik"};
        QString error;
        QVERIFY2(CloseHoldingCheck(Conn(), id, f, &error), qPrintable(error));
        QCOMPARE(Q(QString("SELECT concat_ws('|', enddate, startnote, endnote, committee, committeenotes, inspectionbasis, "
                           "attachments, status) FROM HOLDINGCHECK WHERE id = %1").arg(id)),
                 QStringLiteral("2026-12-09|Uwagi 'startowe'|Koniec; DROP TABLE x --|Anna O'Neil|Brak|Zarządzenie|Załącznik|1"));
        QCOMPARE(Q("SELECT par_int FROM PARAM WHERE PAR_ID = 14"), QStringLiteral("0"));
        // Closing changes no entry.
        QCOMPARE(Entries(id), QStringLiteral("1:1,2:5,3:4,4:1,B1:1,B2:1,B7:1"));
        // Closing again fails and changes nothing.
        QVERIFY(!CloseHoldingCheck(Conn(), id, CloseFields{"2027-01-01", "", "", "", "", "", ""}));
        QCOMPARE(Q(QString("SELECT enddate FROM HOLDINGCHECK WHERE id = %1").arg(id)), QStringLiteral("2026-12-09"));

        // A failing second statement takes the first back: PARAM cannot be written.
        QCOMPARE(UnendHoldingCheck(Conn()), 0);
        QVERIFY(m_db->exec("CREATE FUNCTION no_param() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'nie'; END $$;"
                           "CREATE TRIGGER no_param BEFORE UPDATE ON PARAM FOR EACH ROW EXECUTE FUNCTION no_param()"));
        QVERIFY(!CloseHoldingCheck(Conn(), id, CloseFields{"2027-01-02", "", "", "", "", "", ""}));
        QCOMPARE(Q(QString("SELECT status || ' ' || enddate FROM HOLDINGCHECK WHERE id = %1").arg(id)), QStringLiteral("0 2026-12-09"));
    }

    // A reopening the server refuses part of (a statement of its following of the copies, or its commit)
    // is not done, and says so with the server's words: the stocktaking stays closed, its entries as they
    // were (a copy deleted meanwhile still has its entry). Once the server takes it, it is reopened.
    void refusedReopeningLeavesItClosed_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a statement of the reopening")
            << "CREATE TRIGGER zz_refuse BEFORE UPDATE OR DELETE ON HOLDINGCHECKENTRY FOR EACH STATEMENT EXECUTE FUNCTION zz_refuse()";
        QTest::newRow("the commit")
            << "CREATE CONSTRAINT TRIGGER zz_refuse AFTER UPDATE ON HOLDINGCHECK DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
               "EXECUTE FUNCTION zz_refuse()";
    }
    void refusedReopeningLeavesItClosed()
    {
        QFETCH(QString, refusal);
        const int id = StartAll();
        QVERIFY(id > 0);
        QVERIFY(CloseHoldingCheck(Conn(), id, CloseFields{"2026-12-09", "", "", "", "", "", ""}));
        // B7 deleted while it is closed.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 7").arg(m_bookB)));
        const QString closed = QStringLiteral("1:1,2:5,3:4,4:1,B1:1,B2:1,B7:1");
        QCOMPARE(Entries(id), closed);
        const QString state = QStringLiteral("SELECT h.status || ' ' || h.enddate || ' ' || p.par_int FROM HOLDINGCHECK h, PARAM p "
                                             "WHERE h.id = %1 AND p.PAR_ID = 14").arg(id);
        QCOMPARE(Q(state), QStringLiteral("1 2026-12-09 0"));
        QVERIFY(m_db->exec("CREATE FUNCTION zz_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'skontrum zablokowane'; "
                           "END $$"));
        QVERIFY(m_db->exec(refusal));
        QStringList messages;
        const int result = UnendHoldingCheck(Conn(), &messages);
        QCOMPARE(Q(state), QStringLiteral("1 2026-12-09 0"));
        QCOMPARE(Entries(id), closed);
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(result, 1);
        QVERIFY2(messages.join('\n').contains("skontrum zablokowane"), qPrintable(messages.join('\n')));

        QVERIFY(m_db->exec("DROP TRIGGER zz_refuse ON " + refusal.section(" ON ", 1).section(' ', 0, 0)));
        QCOMPARE(UnendHoldingCheck(Conn()), 0);
        QCOMPARE(Q(state), QStringLiteral("0 2026-12-09 %1").arg(id));
        QCOMPARE(Entries(id), QStringLiteral("1:1,2:5,3:4,4:1,B1:1,B2:1"));
    }

    void countsAndValues()
    {
        const int id = StartAll();
        QVERIFY(MarkByInventoryNumber(Conn(), id, 1, m_bookA));
        int count = -1;
        QString value;
        QVERIFY(CountEntries(Conn(), id, 0, 1, count, value));
        QCOMPARE(count, 5);
        QCOMPARE(value, QStringLiteral("0,00"));
        QVERIFY(CountEntries(Conn(), id, 0, 2, count, value));
        QCOMPARE(count, 1);
        QVERIFY(CountEntries(Conn(), id, 0, 3, count, value));
        QCOMPARE(count, 1);
        // Shortages: A4 12,50, B1 and B2 old currency below 100 (0,01 each), B7 150000 old = 15,00.
        QVERIFY(CountEntries(Conn(), id, 0, 4, count, value));
        QCOMPARE(count, 4);
        QCOMPARE(value, QStringLiteral("27,52"));
        QVERIFY(CountEntries(Conn(), id, m_bookB, 5, count, value));
        QCOMPARE(count, 0);
        QCOMPARE(value, QStringLiteral("0,00"));
        QCOMPARE(GetBookCaption(Conn(), m_bookB), QStringLiteral("Druga (B)"));
    }

    void unendAndDelete()
    {
        QCOMPARE(UnendHoldingCheck(Conn()), 2);
        QCOMPARE(Delete(Conn(), 12345), 1);
        const int first = StartAll();
        QCOMPARE(UnendHoldingCheck(Conn()), 3);
        QCOMPARE(Delete(Conn(), first), 2);
        QVERIFY(MarkByInventoryNumber(Conn(), first, 4, m_bookA));
        QVERIFY(CloseHoldingCheck(Conn(), first, CloseFields{"2026-12-02", "", "koniec", "", "", "", ""}));

        // The next one names the first: what was missing then and is still missing is an absolute shortage.
        StartRequest r = All();
        r.lastHoldingCheckId = first;
        QVERIFY(Start(Conn(), r).Started());
        const int second = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        QCOMPARE(Entries(second), QStringLiteral("1:2,2:5,3:4,4:1,B1:2,B2:2,B7:2"));
        QCOMPARE(Q(QString("SELECT number FROM HOLDINGCHECK WHERE id = %1").arg(second)), QStringLiteral("2"));
        QVERIFY(CloseHoldingCheck(Conn(), second, CloseFields{"2026-12-03", "", "", "", "", "", ""}));
        QCOMPARE(Delete(Conn(), first), 3);

        // Reopening takes the highest id, keeps its end fields and its entries.
        QCOMPARE(UnendHoldingCheck(Conn()), 0);
        QCOMPARE(Q(QString("SELECT status || ' ' || enddate FROM HOLDINGCHECK WHERE id = %1").arg(second)), QStringLiteral("0 2026-12-03"));
        QCOMPARE(Q("SELECT par_int FROM PARAM WHERE PAR_ID = 14"), QString::number(second));
        QVERIFY(CloseHoldingCheck(Conn(), second, CloseFields{"2026-12-04", "", "", "", "", "", ""}));

        QCOMPARE(Delete(Conn(), second), 0);
        QCOMPARE(Q(QString("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1").arg(second)), QStringLiteral("0"));
        QCOMPARE(Delete(Conn(), first), 0);
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QStringLiteral("0"));
    }

    // The old storage's close: a copy the book's latest earlier stocktaking did not find either is missing
    // for good, the others for now; a failed close answers the error's number and changes nothing.
    void legacyCloseMarksTheShortages()
    {
        PrepareLegacy();
        QCOMPARE(CloseLegacy(Conn(), "2026-12-20", QString(101, QLatin1Char('x'))), 23514);
        QCOMPARE(LegacyEntries(), QStringLiteral("1:0,4:0,B1:0"));
        QCOMPARE(Q("SELECT SKI_STATUS || ' ' || (SELECT PAR_INT FROM PARAM WHERE PAR_ID = 14) FROM SKONTRUM_INFO WHERE SKI_ID = 12"),
                 QStringLiteral("2 12"));
        QCOMPARE(CloseLegacy(Conn(), "2026-12-20", "Koniec"), 0);
        QCOMPARE(LegacyEntries(), QStringLiteral("1:2,4:1,B1:1"));
        QCOMPARE(Q("SELECT SKI_STATUS || ' ' || SKI_DATA_STOP || ' ' || SKI_UWAGI_STOP FROM SKONTRUM_INFO WHERE SKI_ID = 12"),
                 QStringLiteral("0 2026-12-20 Koniec"));
        QCOMPARE(CloseLegacy(Conn(), "2026-12-21", ""), 1);
    }

    // Two workstations close the old-storage stocktaking at once (both held until both wait): one closes
    // it, the other finds nothing to close and changes nothing.
    void legacyCloseTwiceAtOnce()
    {
        PrepareLegacy();
        CSQLConnection holder, a, b;
        for (CSQLConnection* c : {&holder, &a, &b}) {
            c->SetDSN(m_db->connectionString());
            QVERIFY(c->Open());
        }
        QVERIFY(holder.BeginTrans());
        QList<int> held;
        QVERIFY(Sql::Ints(&holder, "SELECT PAR_INT FROM PARAM WHERE PAR_ID = 14 FOR UPDATE", held));
        int first = -1, second = -1;
        std::thread ta([&] { first = CloseLegacy(&a, "2026-12-20", "A"); });
        std::thread tb([&] { second = CloseLegacy(&b, "2026-12-20", "B"); });
        QTRY_COMPARE_WITH_TIMEOUT(Q("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND wait_event_type = 'Lock' AND query LIKE '%vey_skontrum_end%'"),
                                  QStringLiteral("2"), 20000);
        QVERIFY(holder.RollbackTrans());
        ta.join();
        tb.join();
        QCOMPARE(QList<int>({qMin(first, second), qMax(first, second)}), QList<int>({0, 1}));
        QCOMPARE(LegacyEntries(), QStringLiteral("1:2,4:1,B1:1"));
    }

    // Two workstations start at the same moment: the second waits for the first and is refused.
    void twoConnectionsStartAtOnce()
    {
        CSQLConnection a;
        CSQLConnection b;
        a.SetDSN(m_db->connectionString());
        b.SetDSN(m_db->connectionString());
        QVERIFY(a.Open() && b.Open());
        // The first start is done but not yet committed when the second comes.
        QVERIFY(a.BeginTrans());
        const StartOutcome first = Start(&a, All());
        QVERIFY(first.Started());
        StartOutcome second;
        std::thread t([&] { second = Start(&b, All()); });
        QTest::qWait(500);
        QVERIFY(a.CommitTrans());
        t.join();
        QVERIFY(second.Refused());
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QStringLiteral("1"));

        // Both at once, many times over: never two open.
        QVERIFY(CloseHoldingCheck(&a, Q("SELECT max(id) FROM HOLDINGCHECK").toInt(), CloseFields{"2026-12-10", "", "", "", "", "", ""}));
        for (int round = 0; round < 5; ++round) {
            StartOutcome x;
            StartOutcome y;
            std::thread tx([&] { x = Start(&a, All()); });
            std::thread ty([&] { y = Start(&b, All()); });
            tx.join();
            ty.join();
            QVERIFY(x.Started() != y.Started());
            QVERIFY(x.Refused() || y.Refused());
            QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK WHERE status = 0"), QStringLiteral("1"));
            const int open = Q("SELECT max(id) FROM HOLDINGCHECK WHERE status = 0").toInt();
            QCOMPARE(Q("SELECT par_int FROM PARAM WHERE PAR_ID = 14").toInt(), open);
            QVERIFY(CloseHoldingCheck(&a, open, CloseFields{"2026-12-11", "", "", "", "", "", ""}));
        }
    }
};

QTEST_MAIN(TestStocktaking)
#include "tst_stocktaking.moc"
