// Periodical loans: the copies of an issue, reservations, and two desks lending and returning the
// same issue at once.

#include "circulation/CCzyt.h"
#include "circulation/CPeriodicalChoice.h"
#include "CircFixture.h"
#include "DeskRace.h"
#include "db/Convert.h"
#include "SafeBoxes.h"
#include "tests/support/TestMessageBoxes.h"


// Tests how CCzyt lends and returns the copies of a periodical issue, run against a real database.
// Each test fills the tables through the fixture, acts through CCzyt and then compares three
// things: the returned 0 or 1, the counter kept in the issue's row, and the message boxes shown.
// The two-desk tests pass DeskRace a query that locks the contested row and a lambda that each
// desk runs. CPeriodicalChoice is tested apart from these, without reading the database.
class TestPeriodicals : public QObject {
    Q_OBJECT
    CircFixture f;

    // Copies of the issue now out, as kept in its own row: a loan must raise it by one and a
    // return lower it by one, so it can drift from the loan rows if either step is lost.
    int counter(int issue) { return f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(issue)); }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void lends_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("out");
        QTest::addColumn<QString>("reservation"); // none, own, other, otherThenOwn
        // What WypozCz must return: 1 lent, 0 refused. The test also adds it to out to get the
        // expected counter.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("free copy") << 2 << 0 << "none" << 1 << "";
        // 2 copies less 1 out leaves 1, and the other reader's reservation claims it, so nothing
        // is left to lend.
        QTest::newRow("last copy reserved by another") << 2 << 1 << "other" << 0
                                                      << "Ta pozycja jest już zamówiona przez innego czytelnika.";
        // 3 copies less 1 out less 1 reserved leaves 1 for this reader.
        QTest::newRow("a copy beyond the reservation") << 3 << 1 << "other" << 1 << "";
        // The same numbers as in the refused case above; only the owner of the reservation
        // differs.
        QTest::newRow("own reservation") << 2 << 1 << "own" << 1 << "";
        // A reservation does not make a copy: 2 less 2 is 0, and the message speaks of the copies,
        // not of the reservation.
        QTest::newRow("all out, own reservation") << 2 << 2 << "own" << 0
                                                  << "Wszystkie egzemplarze tego numeru są wypożyczone.";
        QTest::newRow("own reservation behind another's") << 2 << 0 << "otherThenOwn" << 1 << "";
        // Not a reservation: the issue is bound into a volume, which goes out whole or not at all.
        QTest::newRow("bound into a volume") << 2 << 0 << "bound" << 0
                                             << "Ten numer czasopisma jest oprawiony w rocznik. Można wypożyczyć tylko cały rocznik.";
    }

    void lends()
    {
        QFETCH(int, copies);
        QFETCH(int, out);
        QFETCH(QString, reservation);
        QFETCH(int, result);
        QFETCH(QString, message);
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int other = f.reader("Kowal", "Ewa", "3b");
        const int i = f.issue("Świerszczyk", copies, out);
        // The pickup date lies far ahead so that the reservation is still current; STATUS 1
        // becomes 2 once the loan fulfils it.
        const QString reserve = QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES (%1, %2, '2099-01-01', 12, 1)");
        // Another reader's reservation is the first row the server finds.
        if (reservation == "other" || reservation == "otherThenOwn")
            f.db->exec(reserve.arg(QString::number(other), QString::number(i)));
        if (reservation == "own" || reservation == "otherThenOwn")
            f.db->exec(reserve.arg(QString::number(reader), QString::number(i)));
        // One statement adds a volume row copied from the issue and points the issue's ZAS_RCZ_ID
        // at it. The new id has to come through RETURNING, since the outer UPDATE cannot yet see
        // the inserted row in the table.
        if (reservation == "bound")
            QVERIFY(f.db->exec(QStringLiteral("WITH v AS (INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, "
                                              "ZCZ_ISROCZNIK) SELECT 0, ZAS_OPIS_ID, %2, 77, 1 FROM ZASOB WHERE ZAS_ID = %1 "
                                              "RETURNING ZAS_ID) UPDATE ZASOB SET ZAS_RCZ_ID = (SELECT ZAS_ID FROM v) WHERE ZAS_ID = %1")
                                   .arg(QString::number(i), QString::number(f.bookB))));
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.WypozCz(i, reader), result);
        // A refusal must leave the counter alone: "all out" stays at 2 + 0, while "free copy" goes
        // to 0 + 1.
        QCOMPARE(counter(i), out + result);
        if (message.isEmpty())
            QCOMPARE(boxes.count(), 0);
        else
            QCOMPARE(boxes.texts(), QStringList{message});
        if (reservation == "own" || reservation == "otherThenOwn")
            QCOMPARE(f.count(QStringLiteral("SELECT STATUS FROM uZAM WHERE CZ_ID=%1").arg(reader)), result ? 2 : 1);
        // The loan uses up the borrower's own reservation only, even though the other reader's row
        // was stored first.
        if (reservation == "otherThenOwn")
            QCOMPARE(f.count(QStringLiteral("SELECT STATUS FROM uZAM WHERE CZ_ID=%1").arg(other)), 1);
        if (result) {
            // In uWYPOZ this column holds the date the loan is due, three days from today for an
            // issue.
            QCOMPARE(f.db->scalar(QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(i)), DateFromToday(3));
            QCOMPARE(f.count("SELECT count(*) FROM uODW"), 1);
        }
    }

    void choosesEachIssueOnce()
    {
        TestMessageBoxes boxes;
        CPeriodicalChoice choice;
        QVERIFY(choice.Add(7));
        QVERIFY(choice.Add(3));
        QVERIFY(!choice.Add(7));
        // The refused duplicate changes nothing, and the order of choosing is kept: 7 before 3,
        // not sorted.
        QCOMPARE(choice.Issues(), (QList<int>{7, 3}));
        QCOMPARE(boxes.texts(), QStringList{"Pozycję już wybrałeś!"});
        QCOMPARE(CPeriodicalChoice::CountText(1), QStringLiteral("Wybrano : 1 pozycję"));
        QCOMPARE(CPeriodicalChoice::CountText(3), QStringLiteral("Wybrano : 3 pozycje"));
        for (int n : {0, 5, 12, 22})
            QVERIFY(CPeriodicalChoice::CountText(n).endsWith(" pozycji"));
    }

    void holdsOneCopyAndReturnsIt()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int i = f.issue("Świerszczyk", 3);
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.WypozCz(i, reader), 1);
        // Two of the three copies are still free, so this refusal comes from the rule of one copy
        // per reader, not from the stock.
        QCOMPARE(c.WypozCz(i, reader), 0);
        QCOMPARE(boxes.texts(), QStringList{"Ta pozycja jest już na koncie tego czytelnika."});
        boxes.clear();
        // With true as its last argument ZwrotCz asks first, so the answer has to be queued before
        // the call.
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.ZwrotCz(i, reader, true), 1);
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz zwrócić wskazaną pozycję ?"});
        QCOMPARE(counter(i), 0);
        // In uSTWYP the same column name holds the day the copy really came back.
        QCOMPARE(f.db->scalar("SELECT DT_ZWR FROM uSTWYP"), DateFromToday(0));
        boxes.clear();
        QCOMPARE(c.ZwrotCz(i, reader, false), 0);
        QCOMPARE(boxes.texts(), QStringList{"Tej pozycji nie ma na koncie tego czytelnika."});
    }

    // An issue of 2 copies, one held for reader A by his current reservation: readers B and C borrow it
    // at two desks at once, both past the checks made before the transaction. One gets the free copy,
    // the other is refused, and A's copy is still there for him.
    void twoDesksLeaveTheReservedCopy()
    {
        const int i = f.issue("Świerszczyk", 2);
        const int a = f.reader("Adamski", "Adam", "3b");
        const int bc[2] = {f.reader("Bednarz", "Beata", "3b"), f.reader("Cichy", "Cezary", "3b")};
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES (%1, %2, '2099-01-01', 12, 1)")
                               .arg(QString::number(a), QString::number(i))));
        {
            SafeBoxes boxes;
            const DeskRace::Outcome o = DeskRace::Run(
                f.db->connectionString(), QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(QString::number(i)),
                [&](CCzyt& desk, int n) {
                    // A plain return of 0 counts as a failed desk; QVERIFY cannot be used here,
                    // because it leaves by a bare return and the lambda must return an int.
                    if (desk.LoadById(bc[n]) != Loaded::Row)
                        return 0;
                    return desk.WypozCz(i, bc[n]);
                });
            QVERIFY(o.met);
            QCOMPARE(o.succeeded, 1);
            // 2 copies less the 1 lent leaves the one that A's reservation holds.
            QCOMPARE(counter(i), 1);
            QCOMPARE(boxes.texts(), QStringList{"Ta pozycja jest już zamówiona przez innego czytelnika."});
        }
        TestMessageBoxes desk;
        CCzyt c;
        QVERIFY(c.LoadById(a) == Loaded::Row);
        QCOMPARE(c.WypozCz(i, a), 1);
        QCOMPARE(desk.count(), 0);
        // A takes the last copy, so the counter reaches 2 of 2.
        QCOMPARE(counter(i), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT STATUS FROM uZAM WHERE CZ_ID=%1").arg(a)), 2);
    }

    // Two desks lend the last copy of an issue at the same moment, both past the checks made before the
    // transaction: one gets it, the other is refused; then both return one reader's copy at once: it
    // comes back once and the other desk is told it was returned elsewhere.
    void twoDesksShareTheCounter()
    {
        const int i = f.issue("Świerszczyk", 3);
        QList<int> readers;
        for (int n = 0; n < 4; ++n)
            readers.append(f.reader(QStringLiteral("Czytelnik%1").arg(QString::number(n)), "Jan", "3b"));
        CCzyt c;
        // Two of the three copies go out beforehand, which leaves a single one for readers 2 and 3
        // to race for.
        QCOMPARE(c.WypozCz(i, readers[0]) + c.WypozCz(i, readers[1]), 2);
        // Lives through both races, so its texts pile up and the last check expects both refusals
        // in order.
        SafeBoxes boxes;
        const QString issueRow = QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(QString::number(i));
        DeskRace::Outcome o = DeskRace::Run(f.db->connectionString(), issueRow, [&](CCzyt& desk, int n) {
            if (desk.LoadById(readers[2 + n]) != Loaded::Row)
                return 0;
            return desk.WypozCz(i, readers[2 + n]);
        });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(counter(i), 3);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 3);
        QCOMPARE(boxes.texts(), QStringList{"Wszystkie egzemplarze tego numeru są wypożyczone."});

        // The second race is over the row of one loan, as both desks return for reader 0.
        const QString loanRow = QStringLiteral("SELECT WOL_ID FROM uWYPOZ WHERE WOL_ID=%1 AND CZ_ID=%2 FOR UPDATE")
                                    .arg(QString::number(i), QString::number(readers[0]));
        o = DeskRace::Run(f.db->connectionString(), loanRow, [&](CCzyt& desk, int) {
            if (desk.LoadById(readers[0]) != Loaded::Row)
                return 0;
            return desk.ZwrotCz(i, readers[0], false);
        });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        // 3 less one return is 2; a return counted twice would give 1.
        QCOMPARE(counter(i), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL AND CZ_ID=%1").arg(QString::number(readers[0]))), 0);
        QCOMPARE(boxes.texts(), (QStringList{"Wszystkie egzemplarze tego numeru są wypożyczone.",
                                             "Pozycja została już zwrócona na innym stanowisku."}));
    }
};

// Runs without a GUI. The moc include that follows is needed because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestPeriodicals)
#include "tst_periodicals.moc"
