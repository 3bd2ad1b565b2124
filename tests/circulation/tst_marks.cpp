// Open-reader marks between two workstations (two connections to one database).
#include "CircFixture.h"
#include "circulation/COpenReaderMarks.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"

#include <QThread>

class TestMarks : public QObject {
    Q_OBJECT
    CircFixture f;
    std::unique_ptr<CSQLConnection> other;

    std::unique_ptr<CSQLConnection> connect()
    {
        auto c = std::make_unique<CSQLConnection>();
        c->SetDSN(f.db->connectionString());
        return c->Open() ? std::move(c) : nullptr;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        f.settings.m_bSockets = 1;
        other = connect();
        QVERIFY(other);
    }
    void cleanup()
    {
        other.reset();
        f.tearDown();
    }

    // This workstation's link dies while it has a reader open (its session ended on the server) and the
    // connection is made again: the reader is still marked as held here and no other workstation opens him.
    void marksComeBackWithTheLink()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3b");
        CSQLConnection& main = VeyApp().m_mainConnection;
        COpenReaderMarks mine(&main), theirs(other.get());
        mine.m_address = "10.0.0.1";
        theirs.m_address = "10.0.0.2";
        QVERIFY(mine.Open(id));
        QString pid;
        QVERIFY(Sql::Scalar(&main, "SELECT pg_backend_pid()", pid));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("1"));
        QTRY_COMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)),
                     QStringLiteral("0"));
        QString out;
        QVERIFY(!Sql::Scalar(&main, "SELECT 1", out));
        QVERIFY(main.m_linkLost);
        QVERIFY(COpenReaderMarks::Reconnect(&main));
        QVERIFY(!theirs.Open(id));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uPROG WHERE ID_CZ=%1 AND IP='10.0.0.1'").arg(id)), 1);
        QVERIFY(mine.Close(id));
        QVERIFY(theirs.Open(id));
        QVERIFY(theirs.Close(id));
    }

    void oneWorkstationAtATime()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3b");
        COpenReaderMarks first(&VeyApp().m_mainConnection), second(other.get());
        first.m_address = "10.0.0.1";
        second.m_address = "10.0.0.2";
        QVERIFY(first.Open(id));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uPROG WHERE ID_CZ=%1 AND IP='10.0.0.1'").arg(id)), 1);
        // The other workstation, and this one again, are refused while he is open.
        QVERIFY(!second.Open(id));
        QVERIFY(!first.Open(id));
        QVERIFY(second.IsHeld(id));
        QVERIFY(first.Close(id));
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);
        QVERIFY(second.Open(id));
        QVERIFY(!first.Open(id));
        QVERIFY(second.Close(id));
        QCOMPARE(boxes.count(), 0);
        // Reader 0 (a new reader) and marks switched off never refuse.
        QVERIFY(first.Open(0));
        f.settings.m_bSockets = 0;
        QVERIFY(second.Open(id) && first.Open(id));
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);
    }

    void raceOfTwoWorkstations()
    {
        // Both ask at the same moment: exactly one gets him.
        const int id = f.reader("Kowal", "Ewa", "2a");
        for (int round = 0; round < 5; ++round) {
            COpenReaderMarks a(&VeyApp().m_mainConnection), b(other.get());
            bool ra = false, rb = false;
            QThread t;
            QObject::connect(&t, &QThread::started, [&] { rb = b.Open(id); });
            t.start();
            ra = a.Open(id);
            t.quit();
            t.wait();
            QVERIFY2(ra != rb, "exactly one workstation opens the reader");
            QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
            (ra ? a : b).Close(id);
        }
    }

    void crashedWorkstationDoesNotBlock()
    {
        const int id = f.reader("Lis", "Adam", "1a");
        auto crashed = connect();
        QVERIFY(crashed);
        COpenReaderMarks dead(crashed.get());
        dead.m_address = "10.0.0.9";
        QVERIFY(dead.Open(id));
        // The workstation dies: its session ends without removing the mark.
        int pid = 0;
        QVERIFY(Sql::ScalarInt(crashed.get(), "SELECT pg_backend_pid()", pid));
        QVERIFY(f.db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        QTRY_VERIFY_WITH_TIMEOUT(f.count(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)) == 0,
                                 5000);
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
        COpenReaderMarks alive(other.get());
        QVERIFY(!alive.IsHeld(id));
        QVERIFY(alive.Open(id));
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
        QVERIFY(alive.Close(id));
        // The start-up check removes the stale marks of ended sessions and keeps live ones.
        const int other2 = f.reader("Sowa", "Ola", "1a");
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uPROG (IP, ID_CZ) VALUES ('10.0.0.9', %1), ('10.0.0.9', %1)").arg(id)));
        QVERIFY(alive.Open(other2));
        QCOMPARE(COpenReaderMarks(&VeyApp().m_mainConnection).RemoveStale(), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
        f.uds->SearchKomp();
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uPROG WHERE ID_CZ=%1").arg(other2)), 1);
        QVERIFY(!f.uds->m_ownAddress.isEmpty());
    }

    void promotionWaitsForLiveMarksOnly()
    {
        const int id = f.reader("Nowak", "Jan", "3b");
        f.uds->m_today = [] { return QStringLiteral("2027-07-01"); };
        const QString refused = QStringLiteral("Dane lub karta wypożyczeń czytelnika są otwarte.\n\rPrzed wykonaniem "
                                               "promocji proszę zamknąć dane czytelnika i karty wypożyczeń.");
        // Another workstation has him open: refused.
        COpenReaderMarks theirs(other.get());
        QVERIFY(theirs.Open(id));
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            boxes.queueAnswer(Vey::IDYES);
            f.uds->Promocja();
            QCOMPARE(boxes.texts().last(), refused);
        }
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID=%1").arg(id)), QStringLiteral("3b"));
        // That workstation died: its mark does not block the promotion.
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!COpenReaderMarks(&VeyApp().m_mainConnection).IsHeld(id), 5000);
        {
            TestMessageBoxes boxes;
            for (int i = 0; i < 6; ++i)
                boxes.queueAnswer(Vey::IDYES);
            f.uds->Promocja();
            QVERIFY(!boxes.texts().contains(refused));
        }
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID=%1").arg(id)), QStringLiteral("4b"));
        other = connect();
    }
};

QTEST_MAIN(TestMarks)
#include "tst_marks.moc"
