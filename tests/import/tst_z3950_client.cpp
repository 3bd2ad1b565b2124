// The Z39.50 client and its worker against yaz-ztest on 127.0.0.1: connect, search, paging through the
// result, Stop, the timeout of a slow database, connection errors, bounded reconnecting after the server
// goes away, and PQF quoting of the user's text.
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/CZ3950Worker.h"

#include "Z3950TestServer.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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
    QVERIFY(finished.wait(20000));
    QCOMPARE(records.size(), 25);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(finished.at(0).at(1).toInt(), 25);
    QCOMPARE(status.first().at(0).toString(), QStringLiteral("Łączę...   ") + m_server.Host("Default"));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Pobrano: 25 / 25"));

    // No hits: the loop ends at once.
    status.clear();
    finished.clear();
    QVERIFY(worker.Start(m_server.Host("Default"), QStringLiteral("@attr 1=4 0")));
    QVERIFY(finished.wait(20000));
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
    QVERIFY(finished.wait(30000));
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
    QVERIFY(finished.wait(20000));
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
    QVERIFY(finished.wait(20000));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Patron - Błąd komunikacji"));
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
    QVERIFY(finished.wait(60000));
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
    QVERIFY(finished.wait(30000));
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
    QVERIFY(finished.wait(10000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!worker.Running());
    QCOMPARE(finished.at(0).at(1).toInt(), seen.load());
}

QTEST_GUILESS_MAIN(TestZ3950Client)
#include "tst_z3950_client.moc"
