// The Z39.50 client and its worker against yaz-ztest on 127.0.0.1: connect, search, paging through the
// result, Stop, the timeout of a slow database, connection errors, bounded reconnecting after the server
// goes away, damaged records read as far as they hold and named, and PQF quoting of the user's text.
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/CZ3950Worker.h"
#include "import/ImportCodePage.h"

#include "CodePageCases.h"
#include "Z3950TestServer.h"
#include "tests/support/LoopbackListener.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether a connection waits in the listener's queue.
bool ConnectionWaits(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) > 0;
}

} // namespace

// The worker signals its end from its own thread, which may come before a test would begin to wait for
// it: the tests look for the recorded signal instead of waiting for a new one.
class TestZ3950Client : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void options();
    void errorTexts();
    void quotePqf_data();
    void quotePqf();
    void decodeNormalises();
    void connectSearchAndPage();
    void quotedTermParses();
    void workerFetchesEverything();
    void stopKeepsWhatWasFetched();
    void slowDatabaseTimesOut();
    void refusedConnection();
    void reconnectingIsBounded();
    void stopEndsReconnecting();
    void stopCutsAWaitShort();
    void stopCutsAConnectShort_data();
    void stopCutsAConnectShort();
    void refusedRecordsEndTheSearchShort();
    void damagedRecordsAreReadAndNamed_data();
    void damagedRecordsAreReadAndNamed();
    void recordsReadByWhatTheirBytesAre_data();
    void recordsReadByWhatTheirBytesAre();
    void recordOfEachPage_data();
    void recordOfEachPage();

private:
    QTemporaryDir m_dir;
    Z3950TestServer m_server;
};

void TestZ3950Client::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("yaz-ztest")).isEmpty())
        QSKIP("yaz-ztest is not installed");
    QVERIFY(m_server.Start(QStringLiteral("yaz-ztest"), {QStringLiteral("-l"), m_dir.filePath("ztest.log")}));
}

void TestZ3950Client::options()
{
    using P = QPair<QByteArray, QByteArray>;
    QCOMPARE(CZ3950Client::Options(CZ3950Client::NationalLibrary),
             (QList<P>{{"count", "20"}, {"implementationName", "vavuzav"}, {"preferredRecordSyntax", "USmarc"},
                       {"elementSetName", "B"}, {"lang", "pl"}}));
    const QList<P> patron = CZ3950Client::Options(CZ3950Client::Patron);
    QCOMPARE(patron.at(4), P("charset", "ISO-10646"));
    QCOMPARE(patron.at(5), P("preferredRecordSyntax", "USMARC"));
}

void TestZ3950Client::errorTexts()
{
    QCOMPARE(CZ3950Client::ErrorText(10007, CZ3950Client::NationalLibrary),
             QStringLiteral("Upłynął czas oczekiwania na połączenie"));
    QCOMPARE(CZ3950Client::ErrorText(10004, CZ3950Client::Patron), QStringLiteral("Patron - Utracono połączenie"));
    QCOMPARE(CZ3950Client::ErrorText(10000, CZ3950Client::NationalLibrary), QStringLiteral("Błąd komunikacji"));
}

void TestZ3950Client::quotePqf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << QStringLiteral("Pan Tadeusz") << QStringLiteral("\"Pan Tadeusz\"");
    QTest::newRow("quote") << QStringLiteral("a\" @or x") << QStringLiteral("\"a\\\" @or x\"");
    QTest::newRow("backslash") << QStringLiteral("a\\") << QStringLiteral("\"a\\\\\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a b\"");
}

void TestZ3950Client::quotePqf()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(CZ3950Client::QuotePqf(text), quoted);
}

void TestZ3950Client::decodeNormalises()
{
    // Decomposed letters (as MARC-8 decoding gives them) come back precomposed.
    QCOMPARE(CZ3950Client::DecodeRendered(QStringLiteral("Z\u0307o\u0301n\u0301 l\u0301").toUtf8()),
             QStringLiteral("Żóń ĺ"));
    // A character outside the program's code page reaches the import engine, which names the record.
    QCOMPARE(CZ3950Client::DecodeRendered(QStringLiteral("Łódź 日").toUtf8()), QStringLiteral("Łódź 日"));
}

void TestZ3950Client::connectSearchAndPage()
{
    CZ3950Client client(CZ3950Client::NationalLibrary);
    QCOMPARE(client.Connect(m_server.Host("Default")), 0);
    QVERIFY(client.IsConnected());
    const int hits = client.Search(QStringLiteral("@attr 1=4 45"));
    QVERIFY2(hits == 45, qPrintable(QString::number(client.LastError()) + QLatin1Char(' ') + client.LastMessage()));
    // Past the first block of 20 records.
    for (int position : {0, 19, 20, 44}) {
        const std::optional<QString> text = client.Record(position);
        QVERIFY(text);
        CMarcRecordConverter c;
        c.Convert(*text);
        QVERIFY2(!c.RecordLines().isEmpty(), qPrintable(*text));
    }
    // A query that does not parse leaves 0 hits and an error.
    QCOMPARE(client.Search(QStringLiteral("@attr 1=4 @and x")), 0);
    QVERIFY(client.LastError() != 0);
    client.Close();
    QVERIFY(!client.IsConnected());
}

void TestZ3950Client::quotedTermParses()
{
    CZ3950Client client(CZ3950Client::NationalLibrary);
    QCOMPARE(client.Connect(m_server.Host("Default")), 0);
    // The user's quote cannot end the term and start query syntax of its own.
    QCOMPARE(client.Search(QStringLiteral("@attr 1=4 ") + CZ3950Client::QuotePqf(QStringLiteral("7 \" @or \\"))), 7);
    QCOMPARE(client.LastError(), 0);
}

void TestZ3950Client::workerFetchesEverything()
{
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    QSignalSpy records(&worker, &CZ3950Worker::record);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QSignalSpy status(&worker, &CZ3950Worker::status);
    QVERIFY(worker.Start(m_server.Host("Default"), QStringLiteral("@attr 1=4 25")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(records.size(), 25);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(finished.at(0).at(1).toInt(), 25);
    QCOMPARE(status.first().at(0).toString(), QStringLiteral("Łączę...   ") + m_server.Host("Default"));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Pobrano: 25 / 25"));

    // No hits: the loop ends at once.
    status.clear();
    finished.clear();
    QVERIFY(worker.Start(m_server.Host("Default"), QStringLiteral("@attr 1=4 0")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Pobrano: 0 / 0"));
}

void TestZ3950Client::stopKeepsWhatWasFetched()
{
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    int seen = 0;
    connect(&worker, &CZ3950Worker::record, this, [&](const QString&, int, int) {
        if (++seen == 3)
            worker.Stop();
    });
    QVERIFY(worker.Start(m_server.Host("Default"), QStringLiteral("@attr 1=4 500")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    const int fetched = finished.at(0).at(1).toInt();
    QVERIFY2(fetched >= 3 && fetched < 500, qPrintable(QString::number(fetched)));
    QCOMPARE(finished.at(0).at(2).toInt(), 500);
}

void TestZ3950Client::slowDatabaseTimesOut()
{
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    worker.timeoutSeconds = 2;
    QSignalSpy errors(&worker, &CZ3950Worker::connectionError);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(worker.Start(m_server.Host("Slow5"), QStringLiteral("@attr 1=4 10")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Upłynął czas oczekiwania na połączenie"));
    QCOMPARE(finished.at(0).at(2).toInt(), 0);
}

void TestZ3950Client::refusedConnection()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    CZ3950Worker worker(CZ3950Client::Patron);
    QSignalSpy errors(&worker, &CZ3950Worker::connectionError);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QVERIFY(worker.Start(QStringLiteral("127.0.0.1:%1/Default").arg(port), QStringLiteral("@attr 1=4 10")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(errors.size(), 1);
    // The message names the server and why it cannot be reached.
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Patron - Błąd komunikacji z serwerem 127.0.0.1:%1/Default: Connection refused").arg(port));
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QCOMPARE(finished.at(0).at(2).toInt(), 0);
}

void TestZ3950Client::reconnectingIsBounded()
{
    Z3950TestServer own;
    // Threads, not a process per session: killing the server ends the session too.
    QVERIFY(own.Start(QStringLiteral("yaz-ztest"), {QStringLiteral("-T"), QStringLiteral("-l"), m_dir.filePath("ztest2.log")}));
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    worker.timeoutSeconds = 2;
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QSignalSpy status(&worker, &CZ3950Worker::status);
    QSignalSpy errors(&worker, &CZ3950Worker::connectionError);
    int seen = 0;
    // The server goes away after the first block (killed on the worker's own thread, so at once):
    // every reconnect is refused.
    const qint64 pid = own.pid();
    connect(
        &worker, &CZ3950Worker::record, this,
        [&seen, pid](const QString&, int, int) {
            if (++seen == 20)
                ::kill(pid_t(pid), SIGKILL);
        },
        Qt::DirectConnection);
    QVERIFY(worker.Start(own.Host("Default"), QStringLiteral("@attr 1=4 300")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    QStringList texts;
    for (const QList<QVariant>& s : status)
        texts << s.at(0).toString();
    QVERIFY2(!finished.at(0).at(0).toBool(), qPrintable(texts.join(QLatin1Char('|')).right(600)));
    const int fetched = finished.at(0).at(1).toInt();
    QVERIFY2(fetched >= 20 && fetched < 300, qPrintable(QString::number(fetched)));
    int broken = 0, connects = 0;
    for (const QList<QVariant>& s : status) {
        broken += s.at(0).toString() == QStringLiteral("Połączenie zerwane");
        connects += s.at(0).toString().startsWith(QStringLiteral("Łączę..."));
    }
    QVERIFY(broken >= 1);
    QCOMPARE(connects, 1 + CZ3950Worker::MaxReconnects);
    // The search that ended short says why, once, with what it fetched.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Połączenie z serwerem zostało zerwane, wyszukiwanie nie zostało dokończone.\nPobrano: %1 / 300").arg(fetched));
}

void TestZ3950Client::stopEndsReconnecting()
{
    Z3950TestServer own;
    QVERIFY(own.Start(QStringLiteral("yaz-ztest"), {QStringLiteral("-T"), QStringLiteral("-l"), m_dir.filePath("ztest3.log")}));
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    worker.timeoutSeconds = 2;
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QSignalSpy status(&worker, &CZ3950Worker::status);
    const qint64 pid = own.pid();
    int seen = 0;
    connect(
        &worker, &CZ3950Worker::record, this,
        [&seen, pid](const QString&, int, int) {
            if (++seen == 20)
                ::kill(pid_t(pid), SIGKILL);
        },
        Qt::DirectConnection);
    // Stop comes while the link is broken: no reconnect follows.
    connect(
        &worker, &CZ3950Worker::status, this,
        [&worker](const QString& text) {
            if (text == QStringLiteral("Połączenie zerwane"))
                worker.Stop();
        },
        Qt::DirectConnection);
    QVERIFY(worker.Start(own.Host("Default"), QStringLiteral("@attr 1=4 300")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    int connects = 0;
    for (const QList<QVariant>& s : status)
        connects += s.at(0).toString().startsWith(QStringLiteral("Łączę..."));
    QCOMPARE(connects, 1);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Pobrano: 20 / 300"));
}

// A server that stops answering (the process stopped, its connections open): Stop ends the search at
// once, not at the end of the client's time limit.
void TestZ3950Client::stopCutsAWaitShort()
{
    Z3950TestServer own;
    QVERIFY(own.Start(QStringLiteral("yaz-ztest"), {QStringLiteral("-T"), QStringLiteral("-l"), m_dir.filePath("ztest4.log")}));
    const qint64 pid = own.pid();
    auto resume = qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    worker.timeoutSeconds = 30;
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    std::atomic<int> seen{0};
    connect(
        &worker, &CZ3950Worker::record, this,
        [&seen, pid](const QString&, int, int) {
            if (++seen == 20)
                ::kill(pid_t(pid), SIGSTOP);
        },
        Qt::DirectConnection);
    QVERIFY(worker.Start(own.Host("Default"), QStringLiteral("@attr 1=4 300")));
    QTRY_VERIFY_WITH_TIMEOUT(seen >= 20, 20000);
    QVERIFY(worker.Running());
    QElapsedTimer clock;
    clock.start();
    worker.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!worker.Running());
    QCOMPARE(finished.at(0).at(1).toInt(), seen.load());
}

void TestZ3950Client::stopCutsAConnectShort_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<bool>("waiting"); // Stop while the connect waits for the answer, else as it begins
    QTest::newRow("the first connect, waiting") << false << true;
    QTest::newRow("the first connect, beginning") << false << false;
    QTest::newRow("a reconnect, waiting") << true << true;
    QTest::newRow("a reconnect, beginning") << true << false;
}

// A server that takes the connection and never answers, from the start or (the first one gone in the
// middle of the search) at the reconnect: Stop ends the search at once, not at the end of the connect's
// time limit, whether the connect already waits or is just beginning, and says nothing of a connection
// error.
void TestZ3950Client::stopCutsAConnectShort()
{
    QFETCH(bool, reconnect);
    QFETCH(bool, waiting);
    Z3950TestServer own;
    QVERIFY(own.Start(QStringLiteral("yaz-ztest"), {QStringLiteral("-T"), QStringLiteral("-l"), m_dir.filePath("ztest5.log")}));
    const qint64 pid = own.pid();
    const quint16 port = own.port;
    std::atomic<int> silent{-1};
    auto closeSilent = qScopeGuard([&silent] {
        if (silent >= 0)
            ::close(silent);
    });
    // The server killed and its port taken by a listener that takes connections into its queue and never
    // answers (a server that hangs), once the port is no longer held.
    const auto hang = [&silent, pid, port] {
        ::kill(pid_t(pid), SIGKILL);
        QElapsedTimer held;
        held.start();
        while ((silent = ListenOnLoopback(port, 8)) < 0 && held.elapsed() < 5000)
            QThread::msleep(10);
    };
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    worker.timeoutSeconds = 30;
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QSignalSpy errors(&worker, &CZ3950Worker::connectionError);
    int seen = 0;
    if (reconnect) {
        // On the worker's thread, before it asks for the next record.
        connect(
            &worker, &CZ3950Worker::record, this,
            [&seen, hang](const QString&, int, int) {
                if (++seen == 20)
                    hang();
            },
            Qt::DirectConnection);
    } else {
        hang();
        QVERIFY(silent >= 0);
    }
    QElapsedTimer clock;
    // Stop as the connect begins: on the worker's thread, right before it connects.
    int connects = 0;
    if (!waiting)
        connect(
            &worker, &CZ3950Worker::status, this,
            [&](const QString& text) {
                if (text.startsWith(QStringLiteral("Łączę...")) && ++connects == (reconnect ? 2 : 1)) {
                    clock.start();
                    worker.Stop();
                }
            },
            Qt::DirectConnection);
    QVERIFY(worker.Start(own.Host("Default"), QStringLiteral("@attr 1=4 300")));
    if (waiting) {
        // The connect has reached the listener and waits for its answer.
        QTRY_VERIFY_WITH_TIMEOUT(ConnectionWaits(silent), 20000);
        QVERIFY(worker.Running());
        clock.start();
        worker.Stop();
    }
    // (The search may have ended before this thread looks: a wait would miss that.)
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 40000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.at(0).at(1).toInt(), reconnect ? 20 : 0);
    // Stopped by the user: no message of a connection error.
    QCOMPARE(errors.count(), 0);
}

// The server refuses the records after those it has with its diagnostic (its count of hits was more
// than it has): the search ends short and says why, with what it fetched.
void TestZ3950Client::refusedRecordsEndTheSearchShort()
{
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    // The search response's count of 25 hits (resultCount, [23] INTEGER) becomes 45.
    proxy.Damage(QByteArray("\x97\x01\x19", 3), QByteArray("\x97\x01\x2D", 3));
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    QSignalSpy records(&worker, &CZ3950Worker::record);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QSignalSpy status(&worker, &CZ3950Worker::status);
    QSignalSpy errors(&worker, &CZ3950Worker::connectionError);
    QVERIFY(worker.Start(proxy.Host("Default"), QStringLiteral("@attr 1=4 25")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QStringList texts;
    for (const QList<QVariant>& s : status)
        texts << s.at(0).toString();
    QVERIFY2(finished.at(0).at(2).toInt() == 45, qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(records.size(), 25);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(texts.last().startsWith(QStringLiteral("Błąd serwera nr 13: ")));
    // Once: the server's refusal is no broken link to reconnect after.
    QCOMPARE(texts.count(QStringLiteral("Połączony")), 1);
    QVERIFY2(errors.size() == 1, qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Serwer nie wydał pozostałych opisów, wyszukiwanie nie zostało dokończone.\n")
                                                + texts.last() + QStringLiteral("\nPobrano: 25 / 45"));
}

void TestZ3950Client::damagedRecordsAreReadAndNamed_data()
{
    // The first two of yaz-ztest's records differ in their numbers only; the third stays sound.
    QTest::addColumn<QList<QByteArray>>("damage");  // sound bytes, damaged bytes, ...
    QTest::addColumn<QStringList>("changes");       // what the damage leaves in the record's lines: from, to, ...
    // Leader/09 says UTF-8, but the bytes are no UTF-8: the record is sound, and DOS 852 reads it as text
    // (0xFF is its no-break space), so it is read in that page, not as damaged.
    QTest::newRow("invalid UTF-8 in the title")
        << QList<QByteArray>{"00366nam  22001698a", "00366nam a22001698a", "How to program", "How\xFFto program"}
        << QStringList{"How to program", "How\u00A0to program"};
    // The 100 field is said to run past the end of the record: it and the fields after it are read by their
    // terminators.
    QTest::newRow("wrong length in the directory")
        << QList<QByteArray>{"100001700100245003000117", "100009900100245003000117"} << QStringList();
    // A leader whose record length is not five digits: the record is checked all the same.
    QTest::newRow("letter in the record length") << QList<QByteArray>{"00366nam", "0036Xnam"} << QStringList();
    QTest::newRow("blanks in the record length") << QList<QByteArray>{"00366nam", "  366nam"} << QStringList();
    // The leader says 9 indicators: the fields show 2, and their first subfields stay subfields.
    QTest::newRow("indicator count 9") << QList<QByteArray>{"00366nam  22001698a", "00366nam  92001698a"} << QStringList();
    // The 100 field's terminator lost: it ends where the directory starts the 245 field.
    QTest::newRow("field terminator lost") << QList<QByteArray>{"Collins\x1e", "Collins "} << QStringList();
    // The same with a directory that gives the 100 field another length: where the fields part is not
    // known, so the record is not read at all.
    QTest::newRow("fields that cannot be told apart")
        << QList<QByteArray>{"Collins\x1e", "Collins ", "100001700100245003000117", "100009900100245003000117"}
        << QStringList{QStringLiteral("unreadable")};
}

// A record whose UTF-8 is not, or whose directory does not agree with its fields, is read as far as it
// holds (not a subfield or a field lost) and said to be damaged; the sound one after it is not.
void TestZ3950Client::damagedRecordsAreReadAndNamed()
{
    QFETCH(QList<QByteArray>, damage);
    QFETCH(QStringList, changes);
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    for (qsizetype i = 0; i + 1 < damage.size(); i += 2)
        proxy.Damage(damage.at(i), damage.at(i + 1));
    // The record lines and the damaged flags of the three records.
    const auto fetch = [](const QString& host, QList<QStringList>& lines, QList<bool>& damaged) {
        CZ3950Worker worker(CZ3950Client::NationalLibrary);
        QSignalSpy records(&worker, &CZ3950Worker::record);
        QSignalSpy finished(&worker, &CZ3950Worker::finished);
        QVERIFY(worker.Start(host, QStringLiteral("@attr 1=4 3")));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
        QCOMPARE(records.size(), 3);
        for (const QList<QVariant>& r : records) {
            CMarcRecordConverter c;
            c.Convert(r.at(0).toString());
            lines << c.RecordLines();
            damaged << r.at(3).toBool();
        }
    };
    QList<QStringList> sound, read;
    QList<bool> soundDamaged, readDamaged;
    fetch(m_server.Host("Default"), sound, soundDamaged);
    fetch(proxy.Host("Default"), read, readDamaged);
    QCOMPARE(soundDamaged, (QList<bool>{false, false, false}));
    const bool anotherPage = QTest::currentDataTag() == QByteArray("invalid UTF-8 in the title");
    QCOMPARE(readDamaged, anotherPage ? (QList<bool>{false, false, false}) : (QList<bool>{true, true, false}));
    for (int r = 0; r < 2; ++r) {
        if (changes == QStringList{QStringLiteral("unreadable")}) {
            QCOMPARE(read.at(r), QStringList());
            continue;
        }
        QStringList expected;
        for (QString line : sound.at(r)) {
            for (qsizetype i = 0; i + 1 < changes.size(); i += 2)
                line.replace(changes.at(i), changes.at(i + 1));
            expected << line;
        }
        QCOMPARE(read.at(r), expected);
    }
    QCOMPARE(read.at(2), sound.at(2));
    QVERIFY(sound.at(0).join('\n').contains(QStringLiteral("How to program a computer")));
}

void TestZ3950Client::recordsReadByWhatTheirBytesAre_data()
{
    // yaz-ztest's records have a blank leader/09; their titles' first words become Polish letters of the
    // same length in bytes.
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("titles"); // the title in the reading taken and in each other one named
    QTest::addColumn<int>("page"); // the page the user chose (0: recognised)
    const QString rest = QStringLiteral(" program a computer");
    const auto in = [&rest](const QByteArray& bytes, const char* page) {
        return QString::fromUtf8(QByteArray(page) == "MARC-8" ? CodePageCases::Run("yaz-iconv", {"-f", "marc8", "-t", "utf-8"}, bytes)
                                 : QByteArray(page) == "Mazovia" ? CodePageCases::MazoviaText(bytes).toUtf8()
                                                                 : CodePageCases::Run("iconv", {"-f", page, "-t", "UTF-8"}, bytes))
                   .normalized(QString::NormalizationForm_C)
               + rest;
    };
    QTest::newRow("UTF-8") << QByteArray("\xC5\x81\xC4\x85ka") << QStringLiteral("Łąka program a computer")
                           << QStringLiteral("ENC  |utf-8") << QStringList() << 0;
    const QByteArray meadows("\xA3\xB9kami");
    // Windows 1250, whose "Łąkami" is a word; ISO-8859-2's "Ł±kami" is none: no other reading named.
    QTest::newRow("Windows 1250") << meadows << QStringLiteral("Łąkami program a computer") << QStringLiteral("ENC  |cp1250") << QStringList()
                                  << 0;
    // MARC-8 without a combining mark ("Đakovo", which Windows 1250 reads as "Łakovo"): leader/09 holds, the
    // other readings named.
    const QByteArray dakovo = CodePageCases::Run("yaz-iconv", {"-f", "utf-8", "-t", "marc8"}, QByteArray("Đakovo"));
    QTest::newRow("MARC-8 without marks")
        << dakovo << in(dakovo, "MARC-8") << QStringLiteral("ENC  |marc8|cp1250,iso-8859-2,cp852,mazovia|tie")
        << QStringList{in(dakovo, "MARC-8"), in(dakovo, "CP1250"), in(dakovo, "ISO-8859-2"), in(dakovo, "CP852"), in(dakovo, "Mazovia")} << 0;
    // Czech in ISO-8859-2, which Windows 1250 reads as well ("Haąek"): the page the user chose reads it.
    const QByteArray hasek = CodePageCases::Run("iconv", {"-f", "UTF-8", "-t", "ISO-8859-2"}, QByteArray("Hašek,"));
    QTest::newRow("ISO-8859-2 chosen") << hasek << in(hasek, "ISO-8859-2") << QStringLiteral("ENC  |iso-8859-2") << QStringList()
                                       << int(ImportCodePage::Iso88592);
}

// A record is read in the encoding under which its bytes are text, whatever its leader/09 says; a reading
// other than the leader's is said in the record's text, with the record's title in each reading named.
void TestZ3950Client::recordsReadByWhatTheirBytesAre()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, read);
    QFETCH(QString, reading);
    QFETCH(QStringList, titles);
    QFETCH(int, page);
    QCOMPARE(title.size(), 6);
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    proxy.Damage("How to", title);
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    worker.codePage = page;
    QSignalSpy records(&worker, &CZ3950Worker::record);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QVERIFY(worker.Start(proxy.Host("Default"), QStringLiteral("@attr 1=4 1")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(records.size(), 1);
    const QString text = records.at(0).at(0).toString();
    CMarcRecordConverter c;
    c.Convert(text);
    QCOMPARE(c.Title(), read);
    QCOMPARE(records.at(0).at(3).toBool(), false);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString line = lines.value(1).startsWith(QStringLiteral("ENC  |")) ? lines.value(1) : QString();
    QCOMPARE(line.section(QStringLiteral("|t="), 0, 0), reading);
    const auto choice = ImportCodePage::ReadingOfRecord(text);
    QCOMPARE(choice ? choice->titles : QStringList(), titles);
}

void TestZ3950Client::recordOfEachPage_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("read");
    for (const CodePageCases::Case& c : CodePageCases::Cases())
        QTest::newRow(c.name) << CodePageCases::Bytes(c) << CodePageCases::Read(c);
}

// A record in each page and language, its title put in place of yaz-ztest's (padded with blanks): read
// with its own letters, as iconv and YAZ read them.
void TestZ3950Client::recordOfEachPage()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, read);
    QVERIFY(!title.isEmpty() && title.size() <= 25);
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    proxy.Damage("How to program a computer", title + QByteArray(25 - title.size(), ' '));
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    QSignalSpy records(&worker, &CZ3950Worker::record);
    QSignalSpy finished(&worker, &CZ3950Worker::finished);
    QVERIFY(worker.Start(proxy.Host("Default"), QStringLiteral("@attr 1=4 1")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(records.size(), 1);
    CMarcRecordConverter c;
    c.Convert(records.at(0).at(0).toString());
    QCOMPARE(c.Title().trimmed(), read);
}

QTEST_GUILESS_MAIN(TestZ3950Client)
#include "tst_z3950_client.moc"
