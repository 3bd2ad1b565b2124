// Periodical loans: the copies of an issue, reservations, and two desks lending and returning the
// same issue at once.

#include "circulation/CCzyt.h"
#include "circulation/CPeriodicalChoice.h"
#include "CircFixture.h"
#include "db/Convert.h"
#include "SafeBoxes.h"
#include "tests/support/TestMessageBoxes.h"

#include <latch>
#include <thread>

class TestPeriodicals : public QObject {
    Q_OBJECT
    CircFixture f;

    int counter(int issue) { return f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(issue)); }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void lends_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("out");
        QTest::addColumn<QString>("reservation"); // none, own, other
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("free copy") << 2 << 0 << "none" << 1 << "";
        QTest::newRow("last copy reserved by another") << 2 << 1 << "other" << 0
                                                      << "Ta pozycja jest już zamówiona przez innego czytelnika.";
        QTest::newRow("a copy beyond the reservation") << 3 << 1 << "other" << 1 << "";
        QTest::newRow("own reservation") << 2 << 1 << "own" << 1 << "";
        QTest::newRow("all out, own reservation") << 2 << 2 << "own" << 0
                                                  << "Wszystkie egzemplarze tego numeru są wypożyczone.";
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
        if (reservation != "none")
            f.db->exec(QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES (%1, %2, '2099-01-01', 12, 1)")
                           .arg(reservation == "own" ? reader : other).arg(i));
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader));
        QCOMPARE(c.WypozCz(i, reader), result);
        QCOMPARE(counter(i), out + result);
        if (message.isEmpty())
            QCOMPARE(boxes.count(), 0);
        else
            QCOMPARE(boxes.texts(), QStringList{message});
        if (reservation == "own")
            QCOMPARE(f.count(QStringLiteral("SELECT STATUS FROM uZAM WHERE CZ_ID=%1").arg(reader)), result ? 2 : 1);
        if (result) {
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
        QVERIFY(c.LoadById(reader));
        QCOMPARE(c.WypozCz(i, reader), 1);
        QCOMPARE(c.WypozCz(i, reader), 0);
        QCOMPARE(boxes.texts(), QStringList{"Ta pozycja jest już na koncie tego czytelnika."});
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.ZwrotCz(i, reader, true), 1);
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz zwrócić wskazaną pozycję ?"});
        QCOMPARE(counter(i), 0);
        QCOMPARE(f.db->scalar("SELECT DT_ZWR FROM uSTWYP"), DateFromToday(0));
        boxes.clear();
        QCOMPARE(c.ZwrotCz(i, reader, false), 0);
        QCOMPARE(boxes.texts(), QStringList{"Tej pozycji nie ma na koncie tego czytelnika."});
    }

    // Two desks lend an issue of three copies to eight readers, then take them back, all at once: the
    // counter never passes the copies nor goes below zero and always equals the loans.
    void twoDesksShareTheCounter()
    {
        const int i = f.issue("Świerszczyk", 3);
        QList<int> readers;
        for (int n = 0; n < 8; ++n)
            readers.append(f.reader(QStringLiteral("Czytelnik%1").arg(n), "Jan", "3b"));
        SafeBoxes boxes;
        CSQLConnection c1, c2;
        c1.SetDSN(f.db->connectionString());
        c2.SetDSN(f.db->connectionString());
        QVERIFY(c1.Open() && c2.Open());
        std::atomic<int> lent{0}, back{0};
        {
            CCzyt d1(&c1), d2(&c2);
            std::latch start(2);
            auto desk = [&](CCzyt& d, int first) {
                start.arrive_and_wait();
                for (int n = first; n < 8; n += 2) {
                    d.LoadById(readers[n]);
                    lent += d.WypozCz(i, readers[n]);
                }
            };
            std::thread t1(desk, std::ref(d1), 0);
            std::thread t2(desk, std::ref(d2), 1);
            t1.join();
            t2.join();
            QCOMPARE(lent.load(), 3);
            QCOMPARE(counter(i), 3);
            QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 3);
            for (const QString& t : boxes.texts())
                QCOMPARE(t, QStringLiteral("Wszystkie egzemplarze tego numeru są wypożyczone."));
            std::latch again(2);
            auto giveBack = [&](CCzyt& d) {
                again.arrive_and_wait();
                for (int r : readers)
                    back += d.ZwrotCz(i, r, false);
            };
            std::thread t3(giveBack, std::ref(d1));
            std::thread t4(giveBack, std::ref(d2));
            t3.join();
            t4.join();
        }
        QCOMPARE(back.load(), 3);
        QCOMPARE(counter(i), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 0);
        c1.Close();
        c2.Close();
    }
};

QTEST_GUILESS_MAIN(TestPeriodicals)
#include "tst_periodicals.moc"
