// Open-reader marks between two workstations (two connections to one database).
#include "CircFixture.h"
#include "circulation/COpenReaderMarks.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"

#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Relays TCP connections to the database server on 127.0.0.1. Cut() closes the workstations' side of
// every relayed connection while the server's side stays open, as a lost link leaves it: the server
// keeps the session until the relay ends.
class LinkRelay {
public:
    // The thread is joined before any socket is closed, because Run() uses m_pairs and the
    // descriptors without a lock. An idle relay sees m_stop within the 20 ms poll timeout.
    ~LinkRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // A descriptor of -1 was closed earlier. After Cut() the client is -1 but the server
        // descriptor is still open, so this is where the lingering server session finally loses
        // its socket.
        for (const Pair& p : m_pairs)
            for (int fd : {p.client, p.server})
                if (fd >= 0)
                    ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    // Binds with port 0, so the system picks a free port, and reads it back into the public port
    // member. All members the thread reads are set before it starts. On false no thread runs, and
    // the destructor still closes the listening socket.
    bool Start(int targetPort)
    {
        m_target = targetPort;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    // Hands the cut over to the relay thread and waits until that thread clears the flag, so on
    // return the client sockets are already closed. Start() must have succeeded before, as nothing
    // else clears the flag.
    void Cut()
    {
        m_cut = true;
        while (m_cut)
            QThread::msleep(10);
    }
    int port = 0;

private:
    // One relayed connection. A client of -1 takes the pair out of relaying, even when its server
    // descriptor is still open.
    struct Pair {
        int client = -1, server = -1;
    };
    void Run()
    {
        char buffer[65536];
        while (!m_stop) {
            // Done here and not in Cut(), so that m_pairs is changed by this thread alone, and
            // before the poll list is built, so that no closed descriptor is polled.
            if (m_cut.load()) {
                for (Pair& p : m_pairs) {
                    if (p.client >= 0)
                        ::close(p.client);
                    p.client = -1;
                }
                m_cut = false;
            }
            // Rebuilt on each pass with the listening socket at index 0, then two entries for each
            // live pair. The server side of a cut pair is left out, so nothing it sends is read
            // and it stays open.
            QList<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair& p : m_pairs)
                if (p.client >= 0)
                    fds << pollfd{p.client, POLLIN, 0} << pollfd{p.server, POLLIN, 0};
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                Pair p;
                p.client = ::accept(m_listen, nullptr, nullptr);
                p.server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(m_target));
                if (p.client >= 0 && ::connect(p.server, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
                    m_pairs << p;
            }
            // Starts at 1 to pass over the listening socket. A pair accepted just above is not in
            // fds yet and is served from the next pass.
            for (qsizetype i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // The pair is found by descriptor, not by index. If the client's entry has just
                // closed a pair, the server's entry that follows finds no match and is skipped
                // instead of reading a closed descriptor.
                for (Pair& p : m_pairs) {
                    if (p.client < 0 || (fds[i].fd != p.client && fds[i].fd != p.server))
                        continue;
                    const int to = fds[i].fd == p.client ? p.server : p.client;
                    const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
                    // Zero bytes means the peer closed, and a short send counts as a broken link.
                    // Here, unlike in Cut(), both sides are closed. MSG_NOSIGNAL keeps a vanished
                    // peer from ending the test process with SIGPIPE.
                    if (n <= 0 || ::send(to, buffer, size_t(n), MSG_NOSIGNAL) != n) {
                        ::close(p.client);
                        ::close(p.server);
                        p.client = p.server = -1;
                    }
                    break;
                }
            }
        }
    }
    int m_listen = -1, m_target = 0;
    QList<Pair> m_pairs;
    std::atomic<bool> m_stop{false}, m_cut{false};
    std::thread m_thread;
};

} // namespace

// The fixture's main connection plays one workstation and "other" the second. Qt Test runs init()
// and cleanup() around every test slot, so each test gets its own set-up and a new second
// connection.
class TestMarks : public QObject {
    Q_OBJECT
    CircFixture f;
    std::unique_ptr<CSQLConnection> other;

    // Gives null when the connection cannot be opened, so callers check the pointer before use.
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
        // Marks are written only with this switched on; oneWorkstationAtATime() shows that 0
        // leaves uPROG empty.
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
        // The server process id names the session. It has to be read now, because it cannot be
        // asked for once the link is gone.
        QString pid;
        QVERIFY(Sql::Scalar(&main, "SELECT pg_backend_pid()", pid));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("1"));
        // Terminating only signals the server process, so the test polls until the session has
        // really disappeared.
        QTRY_COMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)),
                     QStringLiteral("0"));
        QString out;
        // The failing statement is what brings the loss to light; m_linkLost is checked right
        // after it.
        QVERIFY(!Sql::Scalar(&main, "SELECT 1", out));
        QVERIFY(main.m_linkLost);
        QVERIFY(COpenReaderMarks::Reconnect(&main));
        QVERIFY(!theirs.Open(id));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uPROG WHERE ID_CZ=%1 AND IP='10.0.0.1'").arg(id)), 1);
        // The same object closes the mark without a second Open(), so the mark restored by
        // Reconnect() still belongs to it.
        QVERIFY(mine.Close(id));
        QVERIFY(theirs.Open(id));
        QVERIFY(theirs.Close(id));
    }

    // The link is lost while the server keeps this workstation's session (it has not seen the link go) and
    // with it the reader's lock: the connection made again ends that old session of its own and takes the
    // reader again, without taking him for another workstation's.
    void ownLingeringSessionIsEnded()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Wrona", "Ela", "2c");
        // Declared before desk and therefore destroyed after it. The relay goes on accepting after
        // Cut(), so Reconnect() can come in through the same port.
        LinkRelay relay;
        QVERIFY(relay.Start(qEnvironmentVariableIntValue("PGPORT")));
        CSQLConnection desk;
        // Points the connection at the relay. The pattern needs Servername directly followed by
        // Port; without a match the string would stay unchanged and Cut() would not touch this
        // connection.
        desk.SetDSN(QString(f.db->connectionString())
                        .replace(QRegularExpression("Servername=[^;]*;Port=[^;]*;"),
                                 QStringLiteral("Servername=127.0.0.1;Port=%1;").arg(relay.port)));
        QVERIFY(desk.Open());
        COpenReaderMarks mine(&desk), theirs(other.get());
        mine.m_address = "10.0.0.1";
        QVERIFY(mine.Open(id));
        QString pid;
        QVERIFY(Sql::Scalar(&desk, "SELECT pg_backend_pid()", pid));
        relay.Cut();
        QString out;
        QVERIFY(!Sql::Scalar(&desk, "SELECT 1", out));
        QVERIFY(desk.m_linkLost);
        // Confirms the starting point of the test: the workstation has lost its link, yet the
        // server still lists the old session.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)), QStringLiteral("1"));
        // Drops anything shown during the failed statement, so the next check covers Reconnect()
        // alone.
        boxes.clear();
        QVERIFY(COpenReaderMarks::Reconnect(&desk));
        QCOMPARE(boxes.texts(), QStringList());
        // Checked once without polling, so the old session must be gone by the time Reconnect()
        // returns.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)), QStringLiteral("0"));
        QVERIFY(!theirs.Open(id));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uPROG WHERE ID_CZ=%1 AND IP='10.0.0.1'").arg(id)), 1);
        QVERIFY(mine.Close(id));
        QVERIFY(theirs.Open(id));
        QVERIFY(theirs.Close(id));
        desk.Close();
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
        // Marks are not counted per holder: a second Open() by the same object fails too, and one
        // Close() is enough to free the reader.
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
        // Also covers the Open(0) above, which succeeded without leaving a row.
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);
    }

    void raceOfTwoWorkstations()
    {
        // Both ask at the same moment: exactly one gets him.
        const int id = f.reader("Kowal", "Ewa", "2a");
        // A single round could happen to run one after the other, so the race is repeated. The
        // winner closes its mark, and each round starts with an empty table.
        for (int round = 0; round < 5; ++round) {
            COpenReaderMarks a(&VeyApp().m_mainConnection), b(other.get());
            bool ra = false, rb = false;
            QThread t;
            // Connected without a receiver object, the lambda runs in the thread that emits
            // started(), which is the new one. The two Open() calls can so overlap, each on its
            // own connection.
            QObject::connect(&t, &QThread::started, [&] { rb = b.Open(id); });
            t.start();
            ra = a.Open(id);
            t.quit();
            // The thread must have ended before rb is read and b is used from this thread.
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
        // The row outlives its session, so the checks below show that a row alone does not hold a
        // reader.
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
        COpenReaderMarks alive(other.get());
        QVERIFY(!alive.IsHeld(id));
        QVERIFY(alive.Open(id));
        // Still one row and not two: opening the reader replaced the dead workstation's mark.
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
        QVERIFY(alive.Close(id));
        // The start-up check removes the stale marks of ended sessions and keeps live ones.
        const int other2 = f.reader("Sowa", "Ola", "1a");
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uPROG (IP, ID_CZ) VALUES ('10.0.0.9', %1), ('10.0.0.9', %1)").arg(id)));
        QVERIFY(alive.Open(other2));
        // Three rows exist here, two inserted without a session holding them and one live mark of
        // the other connection. The two are removed and counted, the live one stays.
        QCOMPARE(COpenReaderMarks(&VeyApp().m_mainConnection).RemoveStale(), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 1);
        f.uds->SearchKomp();
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uPROG WHERE ID_CZ=%1").arg(other2)), 1);
        QVERIFY(!f.uds->m_ownAddress.isEmpty());
    }

    void promotionWaitsForLiveMarksOnly()
    {
        const int id = f.reader("Nowak", "Jan", "3b");
        // Fixes the date the promotion sees, so the result does not depend on the day of the run.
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
        // The server may notice the closed connection a little later, so this polls for up to five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!COpenReaderMarks(&VeyApp().m_mainConnection).IsHeld(id), 5000);
        {
            TestMessageBoxes boxes;
            for (int i = 0; i < 6; ++i)
                boxes.queueAnswer(Vey::IDYES);
            f.uds->Promocja();
            QVERIFY(!boxes.texts().contains(refused));
        }
        // The dead workstation's row was never closed, so the promotion itself must have cleared
        // it away.
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID=%1").arg(id)), QStringLiteral("4b"));
        other = connect();
    }
};

QTEST_MAIN(TestMarks)
#include "tst_marks.moc"
